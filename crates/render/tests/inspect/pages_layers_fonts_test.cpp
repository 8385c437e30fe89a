// Page transitions, layers with their radio groups, and the font inventory over small files.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "quorvant_render/inspect/inspector.hpp"
#include "structure_fixtures.hpp"

namespace pages_layers_fonts_test {

namespace {

using namespace quorvant_render::inspect;
using namespace quorvant_render::inspect::testing;

// Catalog 1 (with `catalog` added), page tree 2, and one page 10, 11, … per entry of `pages`
// (the text inside each page dictionary); then `objects`.
std::string doc(const std::string& catalog, const std::vector<std::string>& pages,
                const std::string& objects = "") {
    // Page objects take the numbers from 10 up, so `objects` may use 3 to 9 and anything from 10 +
    // pages.size(). With two pages, 10 and 11 are taken and 20 is free.
    std::string kids;
    std::string page_objects;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string num = std::to_string(10 + i);
        kids += num + " 0 R ";
        page_objects += num + " 0 obj << /Type /Page /Parent 2 0 R " + pages[i] + " >> endobj\n";
    }
    // The media box stands on the tree's root and is inherited, so an entry of `pages` needs to
    // give only the keys its test is about. An empty entry still makes a complete page.
    return pdf("1 0 obj << /Type /Catalog /Pages 2 0 R " + catalog + " >> endobj\n" +
               "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
               std::to_string(pages.size()) + " /MediaBox [0 0 200 200] >> endobj\n" +
               page_objects + objects);
}

// Gives an empty DocInfo when the structure cannot be built, so the size checks in the tests fail
// instead of a null structure being read. The page list is sized from the inspector's own page ids
// before the fill, an order to keep in new callers.
DocInfo filled(const std::string& bytes) {
    DocInfo info;
    auto s = lazy(bytes);
    if (!s) return info;
    Inspector ins(*s);
    info.pages.resize(ins.page_ids().size());
    ins.fill(info);
    return info;
}

// ---- transitions ----

TEST(Transitions, RecordsAsRead) {
    // The record most rows start from: the page index and direction 0, with the rest as
    // PageTransition sets it by default. Each edit then states just what its page text changes.
    const auto base = [](PageIndex page) {
        PageTransition t;
        t.page = page;
        t.direction = 0;
        return t;
    };
    // A row without a record is a page that must add nothing to the transitions, not one that adds
    // a default record.
    struct Row {
        const char* page;
        std::optional<PageTransition> record;
    };
    std::vector<Row> rows;
    // The edit is either a lambda or a plain nullptr. The call sits under `if constexpr` because a
    // nullptr_t cannot be called, and an ordinary `if` would not compile for it.
    const auto add = [&](const char* page, auto edit) {
        std::optional<PageTransition> t;
        if constexpr (!std::is_same_v<decltype(edit), std::nullptr_t>) {
            // The row's index doubles as its page index, which holds because the size is read
            // before the push. The third row, for example, gets page 2.
            t = base(rows.size());
            edit(*t);
        }
        rows.push_back({page, t});
    };
    add("/Dur 5", [](PageTransition& t) { t.duration = 5.0f; });
    // A negative duration counts as absent, and without a /Trans there is nothing left to record.
    add("/Dur -1", nullptr);
    // An empty /Trans dictionary is still a transition: it gives a record with the Replace style,
    // while the negative duration beside it is dropped.
    add("/Dur -1 /Trans << >>", [](PageTransition& t) { t.style = TransitionStyle::Replace; });
    add("/Dur 2.5 /Trans << /S /R >>", [](PageTransition& t) {
        t.duration = 2.5f;
        t.style = TransitionStyle::Replace;
    });
    // An effect duration of 0 is a value and is kept; only the negative one further down is
    // dropped.
    add("/Trans << /S /Glitter /Di 315 /D 0 >>", [](PageTransition& t) {
        t.style = TransitionStyle::Glitter;
        t.direction = 315;
        t.effect_duration = 0.0f;
    });
    // The dictionary is object 5, written below, so the reference has to be followed. Its /Di
    // /None clears the direction, /B true sets opaque, and /SS 0 leaves the scale at its default.
    add("/Trans 5 0 R", [](PageTransition& t) {
        t.style = TransitionStyle::Fly;
        t.direction.reset();
        t.opaque = true;
    });
    // Names match by case: /split falls back to Replace and /v leaves the dimension alone. The
    // angle 45 is not taken, so the direction stays 0, and the effect duration -2 is dropped. /M
    // /O is read even though the style fell back.
    add("/Trans << /S /split /Di 45 /D -2 /Dm /v /M /O >>", [](PageTransition& t) {
        t.style = TransitionStyle::Replace;
        t.inward = false;
    });
    // The direction stays 0 because 90.0 is a real and not an integer, and /B 1 is not a boolean,
    // so opaque keeps its default. /Dm /V and the scale 1.5 are both taken.
    add("/Trans << /S /Split /Di 90.0 /Dm /V /SS 1.5 /B 1 >>", [](PageTransition& t) {
        t.style = TransitionStyle::Split;
        t.horizontal = false;
        t.scale = 1.5f;
    });
    // A page duration of 0 is kept, where -1 is not. The negative scale is ignored and the default
    // stays.
    add("/Trans << /S /Wipe /Di 270 /SS -1 >> /Dur 0", [](PageTransition& t) {
        t.duration = 0.0f;
        t.style = TransitionStyle::Wipe;
        t.direction = 270;
    });
    // An array in place of the dictionary is no transition, and with no /Dur either the page is
    // left out.
    add("/Trans [1 2]", nullptr);
    add("", nullptr);

    std::vector<std::string> pages;
    for (const Row& r : rows) pages.emplace_back(r.page);
    const DocInfo info = filled(
        doc("", pages, "5 0 obj << /S /Fly /Di /None /SS 0 /B true >> endobj\n"));
    // Pages without a record leave no gap in the result: the eleven rows give eight records, in
    // page order.
    std::vector<PageTransition> expected;
    for (const Row& r : rows)
        if (r.record) expected.push_back(*r.record);
    // The sizes must agree before the loop, which indexes both vectors by the same i.
    ASSERT_EQ(info.transitions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The trace goes through the record's page, since i counts records and not rows: record 1
        // belongs to page 2.
        SCOPED_TRACE(rows[expected[i].page].page);
        EXPECT_EQ(info.transitions[i], expected[i]);
    }
}

TEST(Transitions, StyleNames) {
    // The lower-case "fade" near the end shows that the match is by case and that a name not in
    // the list gets the same style as /R.
    const std::vector<std::pair<std::string, TransitionStyle>> rows = {
        {"Split", TransitionStyle::Split},     {"Blinds", TransitionStyle::Blinds},
        {"Box", TransitionStyle::Box},         {"Wipe", TransitionStyle::Wipe},
        {"Dissolve", TransitionStyle::Dissolve}, {"Glitter", TransitionStyle::Glitter},
        {"R", TransitionStyle::Replace},       {"Fly", TransitionStyle::Fly},
        {"Push", TransitionStyle::Push},       {"Cover", TransitionStyle::Cover},
        {"Uncover", TransitionStyle::Uncover}, {"Fade", TransitionStyle::Fade},
        {"fade", TransitionStyle::Replace},    {"", TransitionStyle::Replace},
    };
    for (const auto& [name, style] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(transition_style_from_name(name), style);
    }
}

// ---- layers ----

TEST(Layers, DefaultVisibility) {
    // The base state hides the layers, /ON shows 5 and 6, and /OFF is applied over that, so 5,
    // which is in both lists, ends hidden. Of the seven entries the inline dictionary and the
    // array in object 3 give no layer. A name that is blank or absent becomes "Layer".
    const DocInfo info = filled(doc(
        "/OCProperties << /OCGs [5 0 R 6 0 R 7 0 R << /Type /OCG /Name (Direct) >> 8 0 R 9 0 R 3 0 R] "
        "/D << /BaseState /OFF /ON [5 0 R 6 0 R] /OFF [5 0 R] >> >>",
        {""},
        "5 0 obj << /Type /OCG /Name (Both) >> endobj\n"
        "6 0 obj << /Type /OCG /Name (On) >> endobj\n"
        "7 0 obj << /Type /OCG /Name (Neither) >> endobj\n"
        "8 0 obj << /Type /OCG /Name (   ) >> endobj\n"
        "9 0 obj << /Type /OCG >> endobj\n"
        "3 0 obj [1 2] endobj\n"));
    // Nothing has switched a layer after the file was read, so the current and the default
    // visibility are expected to be equal.
    const auto layer = [](const char* name, std::uint32_t num, bool visible) {
        Layer l;
        l.name = name;
        l.id = ObjId{num, 0};
        l.visible = visible;
        l.default_visible = visible;
        return l;
    };
    EXPECT_EQ(info.layers, (std::vector<Layer>{layer("Both", 5, false), layer("On", 6, true),
                                               layer("Neither", 7, false), layer("Layer", 8, false),
                                               layer("Layer", 9, false)}));

    // With /BaseState /Unchanged and no /ON or /OFF list, a layer counts as visible.
    const DocInfo unchanged = filled(doc(
        "/OCProperties << /OCGs [5 0 R] /D << /BaseState /Unchanged >> >>", {""},
        "5 0 obj << /Type /OCG /Name (L) >> endobj\n"));
    EXPECT_EQ(unchanged.layers, std::vector<Layer>{layer("L", 5, true)});

    // A catalog without /OCProperties gives neither layers nor groups.
    const DocInfo none = filled(doc("", {""}));
    EXPECT_TRUE(none.layers.empty());
    EXPECT_TRUE(none.layer_groups.empty());
}

TEST(Layers, RadioGroupsShareOneAllowance) {
    // Writes `count` consecutive references as PDF text: refs(1000, 2) is "1000 0 R 1001 0 R ".
    // The lambda below gives the same run as the ids expected back, so the two must keep the same
    // generation, 0.
    const auto refs = [](int from, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += std::to_string(from + i) + " 0 R ";
        return out;
    };
    const auto ids = [](std::uint32_t from, std::uint32_t count) {
        std::vector<ObjId> out;
        for (std::uint32_t i = 0; i < count; ++i) out.push_back(ObjId{from + i, 0});
        return out;
    };
    // A radio group needs at least two members, so the groups of one and of none are dropped, as
    // is the 5 that is no array. Inside a group the name /X is passed over and its neighbours
    // stay. Objects 4 and 5 are defined nowhere, so members are recorded as references without
    // being looked up.
    const DocInfo small = filled(
        doc("/OCProperties << /OCGs [] /D << /RBGroups [[1 0 R 2 0 R] [3 0 R] [] 5 [4 0 R /X 5 0 R]] "
            ">> >>",
            {""}));
    EXPECT_EQ(small.layer_groups,
              (std::vector<std::vector<ObjId>>{ids(1, 2), {ObjId{4, 0}, ObjId{5, 0}}}));

    // The groups draw on one allowance of 4096 members between them. The first takes 3000, the
    // second is cut from 2000 to the remaining 1096, and the third finds nothing left and is not
    // listed.
    const DocInfo cut = filled(doc("/OCProperties << /OCGs [] /D << /RBGroups [[" +
                                       refs(1000, 3000) + "] [" + refs(5000, 2000) + "] [" +
                                       refs(8000, 5) + "]] >> >>",
                                   {""}));
    EXPECT_EQ(cut.layer_groups, (std::vector<std::vector<ObjId>>{ids(1000, 3000), ids(5000, 1096)}));
}

// ---- fonts ----

TEST(Fonts, Inventory) {
    // The two pages make eleven references to ten font objects. Object 5 is on both pages and is
    // listed once, and 20 and 21 merge, which leaves nine entries. Object 9 names its font through
    // a reference to object 32; that reference is not followed, so the font counts as unnamed.
    const DocInfo info = filled(doc(
        "",
        {"/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R /F5 9 0 R >> >>",
         "/Resources << /Font << /A 5 0 R /B 20 0 R /C 21 0 R /D 22 0 R /E 23 0 R /F 24 0 R >> >>"},
        "5 0 obj << /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Calibri-Bold "
        "/FontDescriptor 30 0 R /Encoding /WinAnsiEncoding >> endobj\n"
        "6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /abcdef+Arial /Encoding 31 0 R >> endobj\n"
        "7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+ >> endobj\n"
        "8 0 obj << /Type /Font /Subtype /Type3 /Encoding << /Differences [0 /a] >> >> endobj\n"
        "9 0 obj << /Type /Font /Subtype /Type1 /BaseFont 32 0 R >> endobj\n"
        "20 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "21 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
        "endobj\n"
        "22 0 obj << /Type /Font /Subtype /Type0 /BaseFont /QWERTY+KozMin /Encoding /Identity-H "
        "/DescendantFonts [33 0 R] >> endobj\n"
        "23 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Courier >> endobj\n"
        "24 0 obj << /Type /Font /Subtype /Type1 /BaseFont /arial /Encoding 34 0 R >> endobj\n"
        "30 0 obj << /Type /FontDescriptor /Flags 32 /FontFile2 35 0 R >> endobj\n"
        "31 0 obj << /Differences [1 /b] >> endobj\n"
        "32 0 obj /Named endobj\n"
        "33 0 obj << /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMin "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> "
        "/FontDescriptor << /Flags 4 >> >> endobj\n"
        "34 0 obj << /Length 0 >> stream\n\nendstream endobj\n"
        "35 0 obj << /Length 0 >> stream\n\nendstream endobj\n"));
    std::vector<std::string> names;
    for (const FontInfo& f : info.fonts) names.push_back(f.name);
    // Sorted by bytes, stable: Helvetica twice (the same name, kind and embedding) is listed once.
    EXPECT_EQ(names, (std::vector<std::string>{"(unnamed)", "(unnamed)", "ABCDEF+",
                                               "Calibri-Bold", "Courier", "Helvetica", "KozMin",
                                               "abcdef+Arial", "arial"}));
    // Looks up by name and kind together, because two different fonts are called "(unnamed)". The
    // pointer leads into info.fonts and is null when nothing matches.
    const auto find = [&](const std::string& name, const std::string& kind) -> const FontInfo* {
        for (const FontInfo& f : info.fonts)
            if (f.name == name && f.kind == kind) return &f;
        return nullptr;
    };
    const FontInfo* calibri = find("Calibri-Bold", "TrueType");
    ASSERT_TRUE(calibri);
    // Six capitals and a plus sign are a subset tag: they are cut from the listed name and set
    // `subset`. The /FontFile2 in the descriptor is what makes the font embedded, and an embedded
    // font gets neither a substitute nor a note.
    EXPECT_TRUE(calibri->subset && calibri->embedded);
    EXPECT_EQ(calibri->encoding, "WinAnsiEncoding");
    EXPECT_FALSE(calibri->substitute);
    EXPECT_FALSE(calibri->substitution_note);

    const FontInfo* arial = find("abcdef+Arial", "Type1");
    ASSERT_TRUE(arial);
    // A lower-case prefix is no subset tag, so it stays part of the name.
    EXPECT_FALSE(arial->subset || arial->embedded);
    // The kind of object behind /Encoding decides the text: a name is given as it stands, a
    // dictionary such as object 31 is "Custom", and a stream such as object 34 is "Embedded CMap".
    EXPECT_EQ(arial->encoding, "Custom");
    EXPECT_EQ(find("arial", "Type1")->encoding, "Embedded CMap");
    // A tag with nothing after it is taken as the name itself, since cutting it would leave none.
    EXPECT_FALSE(find("ABCDEF+", "Type1")->subset);

    const FontInfo* type3 = find("(unnamed)", "Type3");
    ASSERT_TRUE(type3);
    // A Type3 font draws its glyphs with procedures held in the font dictionary, so it counts as
    // embedded without any descriptor or font file.
    EXPECT_TRUE(type3->embedded);
    EXPECT_FALSE(type3->substitution_note);
    ASSERT_TRUE(find("(unnamed)", "Type1"));

    const FontInfo* helvetica = find("Helvetica", "Type1");
    ASSERT_TRUE(helvetica);
    EXPECT_EQ(helvetica->substitute, "Helvetica");
    EXPECT_EQ(helvetica->substitution_note,
              "names one of the standard 14 fonts, or a well-known alias of one, whose metrics "
              "are exact");
    EXPECT_FALSE(helvetica->encoding);  // the first occurrence wins
    EXPECT_EQ(find("Courier", "Type1")->substitute, "Courier");

    const FontInfo* kozmin = find("KozMin", "Type0");
    ASSERT_TRUE(kozmin);
    // The tag is on the Type0 font alone; its descendant is plainly /KozMin. The descendant's
    // descriptor has flags but no font file, so the font is not embedded and carries a
    // substitution note.
    EXPECT_TRUE(kozmin->subset);
    EXPECT_EQ(kozmin->encoding, "Identity-H");
    EXPECT_TRUE(kozmin->substitution_note);
}

TEST(Fonts, ManyPagesSharingFontsStayBounded) {
    // Each of 200 pages names the same 50 fonts under its own resource names, and one more of
    // its own: every font is described once.
    std::vector<std::string> pages;
    std::string objects;
    for (int f = 0; f < 50; ++f)
        objects += std::to_string(1000 + f) + " 0 obj << /Type /Font /Subtype /Type1 /BaseFont /F" +
                   std::to_string(f) + " >> endobj\n";
    for (int p = 0; p < 200; ++p) {
        std::string fonts;
        // The resource names differ from page to page, as in /R3_7 and /R4_7, so the shared fonts
        // can be recognised only by what they refer to.
        for (int f = 0; f < 50; ++f)
            fonts += "/R" + std::to_string(p) + "_" + std::to_string(f) + " " +
                     std::to_string(1000 + f) + " 0 R ";
        fonts += "/Own << /Type /Font /Subtype /Type1 /BaseFont /Own" + std::to_string(p) + " >>";
        pages.push_back("/Resources << /Font << " + fonts + " >> >>");
    }
    const DocInfo info = filled(doc("", pages, objects));
    // The 50 shared fonts and 200 pages with one font of their own make 250, out of 10,200 font
    // entries in the resources.
    EXPECT_EQ(info.fonts.size(), 250u);
    EXPECT_TRUE(std::is_sorted(info.fonts.begin(), info.fonts.end(),
                               [](const FontInfo& a, const FontInfo& b) { return a.name < b.name; }));
}

}  // namespace

namespace {

// ---- hostile structures ----

InspObject name_of(const char* n) { return InspName{n}; }
InspObject ref(std::uint32_t num) { return ObjId{num, 0}; }

TEST(Steps, HostileStructuresStayBoundedAndLeaveTheOtherStepsIntact) {
    // A million label pairs, an outline 300 levels deep whose innermost item points back at the
    // outermost, a radio group of a million references, and 20 pages of 1,000 fonts each.
    constexpr std::uint32_t kPages = 20, kFontsPerPage = 1000, kLevels = 300;
    // The number ranges must stay apart: pages are 100 to 119, outline items 1000 to 1299, and the
    // single objects are 1, 2 and 5 to 7.
    constexpr std::uint32_t kPageBase = 100, kItemBase = 1000;
    std::map<ObjId, InspObject> objects;
    // Putting a number twice replaces the earlier object without a word, so each number may be
    // used once.
    const auto put = [&](std::uint32_t num, InspObject value) { objects[ObjId{num, 0}] = std::move(value); };

    // /Nums is a flat array of keys and values in turn, hence two million elements for a million
    // labels. The values all refer to the one style in object 5.
    std::vector<InspObject> nums;
    nums.reserve(2'000'000);
    for (std::int64_t i = 0; i < 1'000'000; ++i) {
        nums.emplace_back(i);
        nums.emplace_back(ref(5));
    }
    InspDict labels;
    labels.set("Nums", std::move(nums));
    InspDict style;
    style.set("S", name_of("r"));
    put(5, std::move(style));

    std::vector<InspObject> group;
    group.reserve(1'000'000);
    for (std::uint32_t i = 0; i < 1'000'000; ++i) group.push_back(ref(6 + i % 2));
    InspDict config;
    // The second group is small and valid, but it comes after one that uses up the whole
    // allowance, so it must not appear in the result.
    config.set("RBGroups", std::vector<InspObject>{std::move(group), std::vector<InspObject>{ref(6), ref(7)}});
    InspDict props;
    props.set("OCGs", std::vector<InspObject>{ref(6), ref(7)});
    props.set("D", std::move(config));
    for (std::uint32_t n : {6u, 7u}) {
        InspDict ocg;
        ocg.set("Type", name_of("OCG"));
        put(n, std::move(ocg));
    }

    for (std::uint32_t level = 0; level < kLevels; ++level) {
        InspDict item;
        item.set("Title", InspString{"L" + std::to_string(level)});
        // Each item has the next as its first child. The last, 1299, points back to 1000, so a
        // walk without a limit would never end.
        item.set("First", ref(level + 1 < kLevels ? kItemBase + level + 1 : kItemBase));
        put(kItemBase + level, std::move(item));
    }
    InspDict outlines;
    outlines.set("First", ref(kItemBase));

    std::vector<InspObject> kids;
    for (std::uint32_t p = 0; p < kPages; ++p) {
        InspDict fonts;
        // The fonts are direct dictionaries with names such as P3F7, so no two of them are the
        // same and none can be merged.
        for (std::uint32_t f = 0; f < kFontsPerPage; ++f) {
            InspDict font;
            font.set("Type", name_of("Font"));
            font.set("Subtype", name_of("Type1"));
            font.set("BaseFont", InspName{"P" + std::to_string(p) + "F" + std::to_string(f)});
            fonts.set("F" + std::to_string(f), std::move(font));
        }
        InspDict resources;
        resources.set("Font", std::move(fonts));
        InspDict page;
        page.set("Type", name_of("Page"));
        page.set("Parent", ref(2));
        page.set("Resources", std::move(resources));
        page.set("Dur", std::int64_t{3});
        put(kPageBase + p, std::move(page));
        kids.push_back(ref(kPageBase + p));
    }
    InspDict tree;
    tree.set("Type", name_of("Pages"));
    tree.set("Kids", std::move(kids));
    tree.set("Count", std::int64_t{kPages});
    put(2, std::move(tree));
    InspDict catalog;
    catalog.set("Type", name_of("Catalog"));
    catalog.set("Pages", ref(2));
    catalog.set("PageLabels", std::move(labels));
    catalog.set("Outlines", std::move(outlines));
    catalog.set("OCProperties", std::move(props));
    put(1, std::move(catalog));
    InspDict trailer;
    trailer.set("Root", ref(1));
    // The structure is handed over in memory and no PDF text is parsed. Both arguments are moved
    // from and must not be read after this.
    MemoryStructure s(std::move(trailer), std::move(objects));

    Inspector ins(s);
    DocInfo info;
    info.pages.resize(ins.page_ids().size());
    // The physical page numbers are set before the fill, which leaves them in place when the label
    // tree is skipped. That is why page 4 still reads "5" below.
    for (std::size_t i = 0; i < info.pages.size(); ++i) info.pages[i].label = std::to_string(i + 1);
    ins.fill(info);

    ASSERT_EQ(info.pages.size(), kPages);
    EXPECT_EQ(info.pages[4].label, "5");
    EXPECT_EQ(info.notes, std::vector<std::string>{"Page labels were skipped: the number tree has "
                                                   "too many entries; using physical page numbers."});
    EXPECT_TRUE(info.outline_truncated);
    // Goes down through the first child of each level. Reading stops at 33 levels, well before
    // item 300, so the link back to the outermost item is not reached.
    std::size_t depth = 0;
    for (const auto* level = &info.outline; !level->empty(); level = &level->front().children) ++depth;
    EXPECT_EQ(depth, 33u);
    ASSERT_EQ(info.layer_groups.size(), 1u);
    EXPECT_EQ(info.layer_groups[0].size(), 4096u);
    EXPECT_EQ(info.layers.size(), 2u);
    EXPECT_EQ(info.transitions.size(), kPages);
    // Fonts are not cut: the 20 pages give all 20,000, although the labels, the outline and the
    // radio group of the same file ran into their limits.
    EXPECT_EQ(info.fonts.size(), std::size_t{kPages} * kFontsPerPage);
}

}  // namespace

}  // namespace pages_layers_fonts_test
