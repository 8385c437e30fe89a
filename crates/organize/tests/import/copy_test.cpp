// The object copier: sharing, cycles, nesting, annotations and the mapping of destinations.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorvant_organize/import/copy.hpp"
#include "support.hpp"

namespace copy_test {

namespace {

using namespace import_test;
using quorvant_organize::OrganizeError;
using quorvant_organize::import::Copier;
using quorvant_organize::import::RefMap;
using quorvant_organize::import::RefSet;
namespace import = quorvant_organize::import;

// Two pages sharing a font; named destinations in the old /Dests dictionary and in the name
// tree; page 4 is the one an import leaves behind in the tests below.
const char* kSource = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /Dests 30 0 R /Names << /Dests 31 0 R >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 6 0 R >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> >> endobj
5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
6 0 obj << /Length {{len}} >>
stream
BT /F1 12 Tf (Hi) Tj ET
endstream
endobj
7 0 obj [8 0 R] endobj
8 0 obj [9 0 R] endobj
9 0 obj [7 0 R] endobj
10 0 obj [10 0 R] endobj
11 0 obj << /S /URI /URI (https://example.org/) >> endobj
12 0 obj 42 endobj
13 0 obj 14 0 R endobj
14 0 obj 15 0 R endobj
15 0 obj 16 0 R endobj
16 0 obj 17 0 R endobj
17 0 obj [3 0 R /FitV 10] endobj
18 0 obj << /Type /OCG /Name (Layer) >> endobj
19 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [4 0 R /Fit] >> endobj
20 0 obj << /S /Hide /T 19 0 R >> endobj
30 0 obj << /old [3 0 R /XYZ 0 792 0] /viaD << /D [3 0 R /FitH 500] >> /gone [4 0 R /Fit] >> endobj
31 0 obj << /Kids [32 0 R] >> endobj
32 0 obj << /Names [(tree) [3 0 R /Fit] (second) 33 0 R] >> endobj
33 0 obj [3 0 R /FitB] endobj
)";

// A source, an empty destination and a copier set up so that page 3 counts as imported and page 4
// as left behind. The copier is built from the source, so the source has to be declared before it.
struct Fixture {
    Document source = open_body(kSource);
    Document dest = Document::new_empty();
    Copier copier{source};
    ObjRef page3;  // the destination page reserved for source page 3

    Fixture() {
        // A null object is enough here, since only its number is needed for the references that
        // will name the page.
        page3 = dest.add(Object::null());
        copier.page_map.emplace(ObjRef{3, 0}, page3);
    }
};

// Every reference inside `v`, depth first.
void refs_in(const Object& v, std::vector<ObjRef>& out) {
    if (auto r = v.as_ref()) out.push_back(*r);
    if (auto* a = v.as_array())
        for (const auto& e : *a) refs_in(e, out);
    const Dict* d = v.as_dict() ? v.as_dict() : v.as_stream() ? &v.as_stream()->dict : nullptr;
    if (d)
        for (const auto& [k, e] : *d) refs_in(e, out);
}

// Copies two pages that name font 5 with the same copier and expects both copies to name the same
// new font object.
TEST(Copier, SharedObjectsAreCopiedOnceAndStreamsKeepTheirBytes) {
    Fixture f;
    // The pages are copied as plain values with no source reference of their own, so the results
    // are held here and are not added to the destination as objects.
    auto r3 = f.copier.copy_value(f.dest, *f.source.get(3), std::nullopt);
    auto r4 = f.copier.copy_value(f.dest, *f.source.get(4), std::nullopt);
    ASSERT_TRUE(r3 && r4);
    // The pages' /Parent drags the tree along in this raw copy; the font is still one object.
    const auto font3 = r3->as_dict()->get("Resources")->as_dict()->get("Font")->as_dict()->reference("F1");
    const auto font4 = r4->as_dict()->get("Resources")->as_dict()->get("Font")->as_dict()->reference("F1");
    ASSERT_TRUE(font3 && font4);
    EXPECT_EQ(*font3, *font4);
    // The map is keyed by the source reference and gives the copy's reference in the destination.
    EXPECT_EQ(f.copier.object_map.at(ObjRef{5, 0}), *font3);
    EXPECT_EQ(dict_at(f.dest, *font3).name("BaseFont"), "Helvetica");

    const auto contents = r3->as_dict()->reference("Contents");
    ASSERT_TRUE(contents);
    const auto copied = f.dest.get(contents->num);
    const auto original = f.source.get(6);
    ASSERT_TRUE(copied->as_stream());
    // Compares the stored bytes, without decoding on either side.
    const auto a = copied->as_stream()->data.view(), b = original->as_stream()->data.view();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    // The nesting counter has to come back to zero after each copy, or the next one would start
    // with fewer levels to spend.
    EXPECT_EQ(f.copier.depth, 0u);
}

// A copy can only close a cycle if its number is known before its contents are copied. Otherwise 7
// would lead to 8, 9 and again 7 without end.
TEST(Copier, CyclesCloseOnTheReservedObject) {
    Fixture f;
    auto chain = f.copier.copy_ref(f.dest, ObjRef{7, 0});
    ASSERT_TRUE(chain);
    // 7 → 8 → 9 → 7 in the source: the copy of 9 points back at the copy of 7.
    ObjRef at = *chain;
    // Each array holds a single reference, so three steps from the copy of 7 pass the copies of 8
    // and 9 and arrive at the start.
    for (int step = 0; step < 3; ++step) {
        const auto obj = f.dest.get(at.num);
        ASSERT_TRUE(obj->as_array() && obj->as_array()->size() == 1);
        at = *obj->as_array()->front().as_ref();
    }
    EXPECT_EQ(at, *chain);
    // One entry for each of 7, 8 and 9, so closing the cycle made no further copy.
    EXPECT_EQ(f.copier.object_map.size(), 3u);

    // The shortest cycle: object 10 is an array that holds only itself.
    auto self = f.copier.copy_ref(f.dest, ObjRef{10, 0});
    ASSERT_TRUE(self);
    EXPECT_EQ(f.dest.get(self->num)->as_array()->front().as_ref(), *self);
    // Asked again, nothing new is copied.
    const auto before = f.dest.object_numbers().size();
    EXPECT_EQ(f.copier.copy_ref(f.dest, ObjRef{10, 0}), *self);
    EXPECT_EQ(f.dest.object_numbers().size(), before);
}

TEST(Copier, AbsentAndNullObjectsShareOneNull) {
    Fixture f;
    // Objects 500 and 501 do not exist and 41 is an explicit null. The array names 500 twice, so
    // it covers repeated, different and present nulls together.
    Document source = open_body(std::string(kSource) +
                                "41 0 obj null endobj\n"
                                "42 0 obj [500 0 R 501 0 R 41 0 R 500 0 R] endobj\n");
    // The fixture's copier reads the fixture's own source, so this longer source needs another
    // one.
    Copier copier(source);
    const auto before = f.dest.object_numbers().size();
    auto r = copier.copy_ref(f.dest, ObjRef{42, 0});
    ASSERT_TRUE(r);
    // The array and one null object: a hostile file naming many absent objects makes one.
    EXPECT_EQ(f.dest.object_numbers().size(), before + 2);
    ASSERT_TRUE(copier.shared_null);
    // All four elements stay references, to one shared null object, and are not written as direct
    // nulls. The array keeps its length and positions.
    EXPECT_EQ(*f.dest.get(r->num), arr({Object(*copier.shared_null), Object(*copier.shared_null),
                                        Object(*copier.shared_null), Object(*copier.shared_null)}));
    EXPECT_TRUE(f.dest.get(copier.shared_null->num)->is_null());
}

TEST(Copier, AnOlderGenerationsReferenceIsTheSameObject) {
    // A damaged update leaves references to an object's first generation beside ones to its
    // current, second one.
    Document source = open_body(kSource);
    Dict shared;
    shared.set("Kind", name("Shared"));
    // The object is added first and then stored again under generation 1, which leaves the
    // reference in made pointing at an outdated generation.
    const ObjRef made = source.add(Object(std::move(shared)));
    const ObjRef second{made.num, 1};
    source.set(second.num, second.generation, *source.get(made.num));
    ASSERT_EQ(source.generation(made.num), 1u);
    // Old, current and old again: a map that kept the two spellings apart would make a second copy
    // for the middle element.
    const ObjRef list = source.add(arr({Object(made), Object(second), Object(made)}));
    Document dest = Document::new_empty();
    Copier copier(source);
    const auto before = dest.object_numbers().size();
    auto r = copier.copy_ref(dest, list);
    ASSERT_TRUE(r);
    // The array and one copy of 43, which every spelling of it names.
    EXPECT_EQ(dest.object_numbers().size(), before + 2);
    const Array* items = dest.get(r->num)->as_array();
    ASSERT_TRUE(items && items->size() == 3);
    const auto first = (*items)[0].as_ref();
    ASSERT_TRUE(first);
    for (const auto& e : *items) EXPECT_EQ(e.as_ref(), first);
    EXPECT_EQ(dict_at(dest, *first).name("Kind"), "Shared");
    EXPECT_EQ(copier.copy_ref(dest, made), *first);
    // Generation 7 was never given to this object, yet it finds the same copy, so the object
    // number decides.
    EXPECT_EQ(copier.copy_ref(dest, ObjRef{made.num, 7}), *first);
}

// `levels` arrays inside one another, around `inner`.
Object nested(int levels, Object inner) {
    Object v = std::move(inner);
    // Each pass wraps the value once more: two levels around 1 give [[1]].
    for (int i = 0; i < levels; ++i) v = arr({std::move(v)});
    return v;
}

TEST(Copier, NestingStopsAfter256Levels) {
    struct Row {
        const char* what;
        int arrays;
        Object inner;
        bool ok;
    };
    // The rows sit on both sides of the limit. A number at the centre costs nothing, so 256 arrays
    // just fit. With an indirect dictionary inside, 254 + 2 = 256 fits and 255 + 2 = 257 fails.
    const Row rows[] = {
        {"256 arrays", 256, Object(1), true},
        {"257 arrays", 257, Object(1), false},
        // An indirect dictionary costs two levels: the reference and the dictionary.
        {"254 arrays and an indirect dictionary", 254, ref(5), true},
        {"255 arrays and an indirect dictionary", 255, ref(5), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new fixture for each row, because a font copied by an earlier row would already be in
        // the object map and could be answered without going down into it.
        Fixture f;
        auto r = f.copier.copy_value(f.dest, nested(row.arrays, row.inner), std::nullopt);
        EXPECT_EQ(r.has_value(), row.ok);
        if (!r) {
            EXPECT_EQ(r.error().kind, OrganizeError::Kind::Other);
            EXPECT_EQ(r.error().message(),
                      "the pages refer to objects nested more than 256 levels deep");
        }
        // This holds for the failing rows as well: the levels entered before the error are given
        // back.
        EXPECT_EQ(f.copier.depth, 0u);
    }
}

// An annotation has /Type /Annot, or no Type but both Subtype and Rect; another Type, such as
// XObject, rules it out. A field is listed when it has no Parent and carries either FT or both T
// and Kids. A widget that is its own field goes on both lists.
TEST(Copier, ClassifiesAnnotationsAndFields) {
    struct Row {
        const char* what;
        std::string body;
        bool annotation;
        bool field;
    };
    const Row rows[] = {
        {"typed annotation", "/Type /Annot /Subtype /Text /Rect [0 0 1 1]", true, false},
        {"untyped with Subtype and Rect", "/Subtype /Square /Rect [0 0 1 1]", true, false},
        {"XObject with Subtype and Rect", "/Type /XObject /Subtype /Form /Rect [0 0 1 1]", false,
         false},
        {"Subtype without Rect", "/Subtype /Square", false, false},
        {"widget that is its own field", "/Subtype /Widget /Rect [0 0 1 1] /FT /Tx /T (a)", true,
         true},
        {"non-terminal field", "/T (a) /Kids []", false, true},
        {"T without Kids", "/T (a)", false, false},
        {"field with a parent", "/FT /Tx /T (b) /Parent 12 0 R", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row also gets /P and /StructParent, so that the checks below can see whether the
        // copy dropped them.
        Document source = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                                    "3 0 obj << " + row.body + " /P 2 0 R /StructParent 4 >> endobj\n");
        Document dest = Document::new_empty();
        Copier copier(source);
        auto r = copier.copy_ref(dest, ObjRef{3, 0});
        ASSERT_TRUE(r);
        EXPECT_EQ(copier.annotations.size(), row.annotation ? 1u : 0u);
        EXPECT_EQ(copier.fields.size(), row.field ? 1u : 0u);
        const Dict d = dict_at(dest, *r);
        // Annotations lose these two entries, which speak of the source's page and structure.
        // Other dictionaries keep them, even if they look similar.
        EXPECT_EQ(d.get("P") == nullptr, row.annotation);
        EXPECT_EQ(d.get("StructParent") == nullptr, row.annotation);
        // Copied without an own reference, nothing is registered.
        Copier direct(source);
        ASSERT_TRUE(direct.copy_value(dest, *source.get(3), std::nullopt));
        EXPECT_TRUE(direct.annotations.empty());
        EXPECT_TRUE(direct.fields.empty());
    }
}

TEST(Copier, ListsEveryCopiedLayer) {
    Fixture f;
    // The layer is named twice and a font once. The second mention finds the existing copy, so the
    // layer is listed once, and the font is not listed.
    auto r = f.copier.copy_value(f.dest, arr({ref(18), ref(18), ref(5)}), std::nullopt);
    ASSERT_TRUE(r);
    ASSERT_EQ(f.copier.layers.size(), 1u);
    // Each pair holds the source reference first and the copy second.
    EXPECT_EQ(f.copier.layers[0].first, (ObjRef{18, 0}));
    EXPECT_EQ(f.copier.layers[0].second, *r->as_array()->front().as_ref());
}

// Copying an annotation object leaves /A and /Dest word for word as they were. Until
// fix_annotations has run, their numbers belong to the source and may name unrelated objects in
// the destination.
TEST(Copier, AnnotationLinksStayAsInTheSourceUntilFixed) {
    Document source = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "3 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 4 0 R /Dest [2 0 R /Fit] >> endobj\n"
        "4 0 obj << /S /GoTo /D [2 0 R /Fit] >> endobj\n");
    Document dest = Document::new_empty();
    Copier copier(source);
    auto r = copier.copy_ref(dest, ObjRef{3, 0});
    ASSERT_TRUE(r);
    const Dict d = dict_at(dest, *r);
    // Still 4 0 R in the source's numbering, although the destination has no copy of that action.
    EXPECT_EQ(*d.get("A"), ref(4));
    EXPECT_EQ(*d.get("Dest"), arr({ref(2), name("Fit")}));
    // Nothing behind them was copied.
    EXPECT_EQ(copier.object_map.size(), 1u);
}

// Only a destination that ends at a page in page_map can be mapped, here source page 3. For the
// others, such as page 4, a page number or an unknown name, the result is empty, and it is up to
// the caller to drop the link.
TEST(Copier, MapsDestinations) {
    Fixture f;
    const Object page = Object(f.page3);
    // A destination as the source writes it, and the array expected in its place, or nothing if it
    // leads to no imported page.
    struct Row {
        const char* what;
        Object dest;
        std::optional<Object> mapped;
    };
    const Row rows[] = {
        {"explicit, imported page", arr({ref(3), name("XYZ"), Object(10), Object(20), Object::null()}),
         arr({page, name("XYZ"), Object(10), Object(20), Object::null()})},
        {"page not imported", arr({ref(4), name("Fit")}), std::nullopt},
        {"page by number", arr({Object(0), name("Fit")}), std::nullopt},
        {"empty array", arr({}), std::nullopt},
        {"name in /Dests", name("old"), arr({page, name("XYZ"), Object(0), Object(792), Object(0)})},
        {"string in /Dests", str("old"), arr({page, name("XYZ"), Object(0), Object(792), Object(0)})},
        {"/Dests entry with /D", name("viaD"), arr({page, name("FitH"), Object(500)})},
        {"/Dests entry for a page not imported", name("gone"), std::nullopt},
        {"string in the name tree", str("tree"), arr({page, name("Fit")})},
        {"name looked up in the name tree", name("tree"), arr({page, name("Fit")})},
        {"tree value behind a reference", str("second"), arr({page, name("FitB")})},
        {"unknown name", str("nowhere"), std::nullopt},
        {"dictionary without /D", Object(Dict()), std::nullopt},
        {"four references, then the array", ref(14), arr({page, name("FitV"), Object(10)})},
        {"five references, then the array", ref(13), std::nullopt},
        {"number", Object(3), std::nullopt},
        // The fit operands are the destination's own: a reference among them is read, and what
        // cannot be written without naming a source object becomes null.
        {"operand behind a reference", arr({ref(3), name("FitH"), ref(12)}),
         arr({page, name("FitH"), Object(42)})},
        {"operand that is an array", arr({ref(3), name("FitH"), arr({ref(5)})}),
         arr({page, name("FitH"), Object::null()})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The second argument is the number of steps already used; 0 gives the full allowance.
        EXPECT_EQ(f.copier.map_dest_depth(row.dest, 0), row.mapped);
    }
    // A dictionary given directly is read through its /D, the same as the /viaD entry that is
    // reached by name above.
    Dict with_d;
    with_d.set("D", arr({ref(3), name("Fit")}));
    EXPECT_EQ(f.copier.map_dest_depth(Object(with_d), 0), arr({page, name("Fit")}));
    // Five references in a row use up every step before the array.
    Document chain = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
        "4 0 obj 5 0 R endobj 5 0 obj 6 0 R endobj 6 0 obj 7 0 R endobj 7 0 obj 8 0 R endobj\n"
        "8 0 obj [3 0 R /Fit] endobj\n");
    Copier c(chain);
    // Object 99 exists in neither document. Mapping only swaps the page reference and does not
    // look at the page it names.
    c.page_map.emplace(ObjRef{3, 0}, ObjRef{99, 0});
    // The steps go through 5, 6, 7 and 8, and object 8 holds the array.
    EXPECT_TRUE(c.map_dest_depth(ref(5), 0));   // four references, then the array
    EXPECT_FALSE(c.map_dest_depth(ref(4), 0));  // five
    EXPECT_FALSE(c.map_dest_depth(ref(5), 1));  // steps already taken count
}

// A GoTo action is written anew with only /S and /D, so /Next and /X vanish from the expected
// text. A URI action is kept as a direct copy. A link that leads to no imported page, or an /A
// that resolves to no dictionary, is removed and the annotation itself stays.
TEST(Copier, FixAnnotationsMapsOrRemovesLinks) {
    struct Row {
        const char* what;
        std::string entries;
        std::optional<std::string> dest;    // expected /Dest, as written by the test, or none
        std::optional<std::string> action;  // expected /A
    };
    // Written with "{page}" for the destination page.
    const Row rows[] = {
        {"Dest to an imported page", "/Dest [3 0 R /FitH 700]", "[{page} /FitH 700]", std::nullopt},
        {"Dest to a page left behind", "/Dest [4 0 R /Fit]", std::nullopt, std::nullopt},
        {"Dest through /Dests", "/Dest /old", "[{page} /XYZ 0 792 0]", std::nullopt},
        {"Dest through the name tree", "/Dest (tree)", "[{page} /Fit]", std::nullopt},
        {"Dest behind a reference", "/Dest 17 0 R", "[{page} /FitV 10]", std::nullopt},
        {"GoTo with extra entries", "/A << /S /GoTo /D [3 0 R /Fit] /Next 11 0 R /X 1 >>",
         std::nullopt, "<< /S /GoTo /D [{page} /Fit] >>"},
        {"GoTo to a page left behind", "/A << /S /GoTo /D [4 0 R /Fit] >>", std::nullopt,
         std::nullopt},
        {"GoTo without D", "/A << /S /GoTo >>", std::nullopt, std::nullopt},
        {"GoTo with a named D", "/A << /S /GoTo /D (tree) >>", std::nullopt,
         "<< /S /GoTo /D [{page} /Fit] >>"},
        {"URI action object", "/A 11 0 R", std::nullopt, "<< /S /URI /URI (https://example.org/) >>"},
        {"A that is no dictionary", "/A 12 0 R", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Fixture f;
        // The annotation is appended to the common source, so its entries can use the named
        // destinations and objects defined there.
        Document source = open_body(std::string(kSource) +
                                    "40 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] " +
                                    row.entries + " >> endobj\n");
        Copier copier(source);
        // The page map can be taken over since both sources number their pages alike.
        copier.page_map = f.copier.page_map;
        auto annot = copier.copy_ref(f.dest, ObjRef{40, 0});
        ASSERT_TRUE(annot);
        ASSERT_EQ(copier.annotations.size(), 1u);
        // Tells fix_annotations which destination page each copied annotation belongs to. It
        // becomes the annotation's /P, which the copier had dropped.
        RefMap pages{{*annot, f.page3}};
        ASSERT_TRUE(copier.fix_annotations(f.dest, pages));
        // The list is used up by the repair, so a second run would find nothing left to do.
        EXPECT_TRUE(copier.annotations.empty());
        const Dict d = dict_at(f.dest, *annot);
        EXPECT_EQ(d.reference("P"), f.page3);
        // Turns the expected text into an object by reading it from a small document, so values
        // are compared and not spelling. If the reserved page were object 3, "[{page} /Fit]" would
        // be read as [3 0 R /Fit].
        auto expect = [&](const std::optional<std::string>& text) -> std::optional<Object> {
            if (!text) return std::nullopt;
            std::string t = *text;
            if (const auto at = t.find("{page}"); at != std::string::npos)
                t.replace(at, 6, std::to_string(f.page3.num) + " 0 R");
            Document holder = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                        "2 0 obj " + t + " endobj\n");
            return *holder.get(2);
        };
        const Object* got_dest = d.get("Dest");
        const Object* got_action = d.get("A");
        // A missing entry becomes an empty optional, so "removed" is compared the same way as a
        // value.
        EXPECT_EQ(got_dest ? std::optional<Object>(*got_dest) : std::nullopt, expect(row.dest));
        EXPECT_EQ(got_action ? std::optional<Object>(*got_action) : std::nullopt,
                  expect(row.action));
    }
}

TEST(Copier, NoSourceReferenceSurvivesInAnnotationsHeldDirectly) {
    Fixture f;
    // Annotations written inside an array: never listed for fix_annotations, mapped as copied.
    Document source = open_body(
        std::string(kSource) +
        "40 0 obj [<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [3 0 R /Fit] /A 12 0 R >>\n"
        "          << /Subtype /Link /Rect [0 0 1 1] /Dest [4 0 R /Fit] /A << /S /GoTo /D (tree) >> >>\n"
        "          << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 20 0 R >>] endobj\n");
    // The three cases are a Dest to an imported page beside an /A that is a number, a Dest to a
    // page left behind beside a named GoTo, and an /A that refers to a Hide action.
    Copier copier(source);
    copier.page_map = f.copier.page_map;
    // Object 40 is an array, so the annotations in it have no reference by which a later repair
    // could find them. Their links must be right as soon as this returns.
    auto list = copier.copy_ref(f.dest, ObjRef{40, 0});
    ASSERT_TRUE(list);
    const auto copied = f.dest.get(list->num);
    const Array& items = *copied->as_array();
    ASSERT_EQ(items.size(), 3u);
    const Object page = Object(f.page3);
    EXPECT_EQ(*items[0].as_dict()->get("Dest"), arr({page, name("Fit")}));
    // /A led to object 12, the number 42, which is no action and is dropped.
    EXPECT_FALSE(items[0].as_dict()->get("A"));
    // This annotation has no /Type, so Subtype and Rect were enough for its links to be treated.
    EXPECT_FALSE(items[1].as_dict()->get("Dest"));
    Dict go;
    go.set("S", name("GoTo"));
    go.set("D", arr({page, name("Fit")}));
    EXPECT_EQ(*items[1].as_dict()->get("A"), Object(go));
    // The Hide action is an object of its own; the annotation it names is listed for repair.
    const auto hide = items[2].as_dict()->reference("A");
    ASSERT_TRUE(hide);
    EXPECT_EQ(*hide, copier.object_map.at(ObjRef{20, 0}));
    // Only object 19 is listed, which was reached through the Hide action's /T and has a reference
    // of its own.
    ASSERT_EQ(copier.annotations, std::vector<ObjRef>{copier.object_map.at(ObjRef{19, 0})});
    // An empty page map is accepted; the links are still repaired, and here the Dest to page 4
    // goes.
    ASSERT_TRUE(copier.fix_annotations(f.dest, {}));
    EXPECT_FALSE(dict_at(f.dest, copier.object_map.at(ObjRef{19, 0})).get("Dest"));
}

TEST(Copier, ActionsCopiedByFixRepairTheAnnotationsTheyName) {
    Fixture f;
    // The chain runs from annotation 40 to action 20, on to annotation 19 and its Dest to page 4.
    Document source = open_body(std::string(kSource) +
                                "40 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 20 0 R >> endobj\n");
    Copier copier(source);
    copier.page_map = f.copier.page_map;
    auto annot = copier.copy_ref(f.dest, ObjRef{40, 0});
    ASSERT_TRUE(annot);
    // When this starts, action 20 is not copied yet. Copying it adds annotation 19 to the list
    // during the repair, so the work has to go on until the list is empty and not stop at the
    // entries present at first.
    ASSERT_TRUE(copier.fix_annotations(f.dest, {}));
    // /A became a direct copy of the Hide action; the annotation it hides was copied through the
    // shared object map and lost its /Dest to a page left behind.
    const Dict d = dict_at(f.dest, *annot);
    ASSERT_TRUE(d.get("A") && d.get("A")->as_dict());
    const auto hidden = d.get("A")->as_dict()->reference("T");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(*hidden, copier.object_map.at(ObjRef{19, 0}));
    EXPECT_FALSE(dict_at(f.dest, *hidden).get("Dest"));
    EXPECT_TRUE(copier.annotations.empty());
    EXPECT_FALSE(copier.object_map.contains(ObjRef{20, 0}));  // copied direct, never as an object
}

TEST(Copier, AnnotationsSharingALargeActionEndUpSharingOneCopy) {
    // Direct copies of one action for every annotation would multiply its size by their count:
    // once the copies pass the budget, the action object is copied once and referred to.
    std::string big;
    // The padding takes two thirds of the budget. One direct copy fits, but a second would bring
    // the total to four thirds, so the change to sharing falls on the second annotation.
    for (std::uint64_t i = 0; i < import::kDirectActionBudget * 2 / 3; ++i) big += "0 ";
    Fixture f;
    Document source = open_body(
        std::string(kSource) + "41 0 obj << /S /URI /URI (https://example.org/) /Pad [" + big +
        "] >> endobj\n"
        "42 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 41 0 R >> endobj\n"
        "43 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 41 0 R >> endobj\n"
        "44 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 41 0 R >> endobj\n");
    Copier copier(source);
    std::vector<ObjRef> annots;
    // The order matters for the checks below: 42 is the one that gets the direct copy, while 43
    // and 44 come after it.
    for (std::uint32_t n : {42u, 43u, 44u}) annots.push_back(*copier.copy_ref(f.dest, {n, 0}));
    ASSERT_TRUE(copier.fix_annotations(f.dest, {}));
    const Dict first = dict_at(f.dest, annots[0]);
    ASSERT_TRUE(first.get("A") && first.get("A")->as_dict());
    EXPECT_EQ(first.get("A")->as_dict()->name("S"), "URI");
    // The source action enters the object map only because the budget ran out; a direct copy
    // leaves no entry there.
    const auto shared = copier.object_map.at(ObjRef{41, 0});
    EXPECT_EQ(dict_at(f.dest, annots[1]).reference("A"), shared);
    EXPECT_EQ(dict_at(f.dest, annots[2]).reference("A"), shared);
    EXPECT_EQ(dict_at(f.dest, shared).name("S"), "URI");
}

TEST(Copier, AnnotationsInsideAnActionSharedPastTheBudgetAreRepairedToo) {
    // An action too large to copy direct even once is copied as an object by the copier itself;
    // the annotation its /Next chain hides must still lose its link to a page left behind.
    std::string big;
    // The padding alone is as large as the budget and the action's other entries come on top, so
    // not even the first copy can be direct.
    for (std::uint64_t i = 0; i < import::kDirectActionBudget; ++i) big += "0 ";
    Fixture f;
    Document source = open_body(
        std::string(kSource) + "41 0 obj << /S /URI /URI (https://example.org/) /Next 20 0 R /Pad [" +
        big + "] >> endobj\n"
        "42 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 41 0 R >> endobj\n");
    Copier copier(source);
    copier.page_map = f.copier.page_map;
    auto annot = copier.copy_ref(f.dest, ObjRef{42, 0});
    ASSERT_TRUE(annot);
    ASSERT_TRUE(copier.fix_annotations(f.dest, {}));
    // Even the only annotation using this action gets a reference to it.
    EXPECT_EQ(dict_at(f.dest, *annot).reference("A"), copier.object_map.at(ObjRef{41, 0}));
    EXPECT_TRUE(copier.annotations.empty());
    // Reached from annotation 42 through action 41, its /Next 20 and that action's /T. Each of
    // these was copied during the repair, so object 19 was listed late as well.
    const ObjRef hidden = copier.object_map.at(ObjRef{19, 0});
    EXPECT_FALSE(dict_at(f.dest, hidden).get("Dest"));
}

TEST(Copier, AFailedActionCopyHandsTheMapsBack) {
    // An action whose /Next chain nests past the limit.
    std::string body = std::string(kSource) +
                       "40 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /Next 100 0 R >> >> endobj\n";
    // Objects 100 to 299 are arrays that each hold the next. A link costs two levels, the
    // reference and the array, so the limit of 256 is met after roughly 128 of the 200 links.
    for (int i = 100; i < 300; ++i)
        body += std::to_string(i) + " 0 obj [" + std::to_string(i + 1) + " 0 R] endobj\n";
    Fixture f;
    Document source = open_body(body);
    Copier copier(source);
    copier.page_map = f.copier.page_map;
    // This succeeds although the chain is too deep, because the annotation's /A is left unread
    // until the repair.
    auto annot = copier.copy_ref(f.dest, ObjRef{40, 0});
    ASSERT_TRUE(annot);
    auto fixed = copier.fix_annotations(f.dest, {});
    ASSERT_FALSE(fixed);
    EXPECT_EQ(fixed.error().message(), "the pages refer to objects nested more than 256 levels deep");
    // After the error the copier still knows what it had copied: the annotation, the start of the
    // chain and the page map. The repair does not undo its partial work, and the depth is back at
    // zero.
    EXPECT_TRUE(copier.object_map.contains(ObjRef{40, 0}));
    EXPECT_TRUE(copier.object_map.contains(ObjRef{100, 0}));
    EXPECT_EQ(copier.page_map.size(), 1u);
    EXPECT_EQ(copier.depth, 0u);
}

TEST(Copier, EncryptedSourcesHandOverPlainStreamData) {
    // Covered on a real file in corpus_test.cpp; here the copy of a stream is its data unchanged.
    Fixture f;
    // A stream copied by its reference becomes an object of its own in the destination, which is
    // why it is read back through the new number.
    auto r = f.copier.copy_ref(f.dest, ObjRef{6, 0});
    ASSERT_TRUE(r);
    auto decoded = f.dest.get(r->num)->as_stream()->decoded_strict();
    ASSERT_TRUE(decoded);
    // The text ends at ET: the line break before endstream is no part of the data.
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "BT /F1 12 Tf (Hi) Tj ET");
}

TEST(NameTree, LookupIsBoundedAndReadsOnlyStringKeys) {
    // Node 100 + i holds the key "at" followed by i, with the value i, so the key tells how far
    // down the lookup came. The last node names object 140, which does not exist.
    std::string deep;
    // 40 levels, each node's only kid the next; the value sits in the leaf.
    for (int i = 0; i < 40; ++i)
        deep += std::to_string(100 + i) + " 0 obj << /Kids [" + std::to_string(101 + i) +
                " 0 R] /Names [(at" + std::to_string(i) + ") " + std::to_string(i) + "] >> endobj\n";
    Document doc = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "3 0 obj << /Names [/key 1 (odd) 2 (last)] >> endobj\n"
        "4 0 obj << /Kids [4 0 R 5 0 R] >> endobj\n"
        "5 0 obj << /Limits [(a) (b)] /Names [(zz) 6 0 R] >> endobj\n"
        "6 0 obj (value) endobj\n" +
        deep);
    struct Row {
        const char* what;
        std::uint32_t root;
        const char* key;
        std::optional<Object> found;
    };
    // Object 3 pairs /key with 1 and (odd) with 2, and leaves (last) without a value. Under object
    // 4, the key zz lies outside the stated Limits (a) to (b) and is found all the same. In the
    // chain the root counts as level 0, so at32 in object 132 is the last key within reach.
    const Row rows[] = {
        {"key stored as a name", 3, "key", std::nullopt},
        {"string key", 3, "odd", Object(2)},
        {"unpaired last element", 3, "last", std::nullopt},
        {"node listing itself; Limits not read; value resolved", 4, "zz", str("value")},
        {"absent from a cycle", 4, "nothing", std::nullopt},
        {"level 32", 100, "at32", Object(32)},
        {"level 33", 100, "at33", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Must be empty for each lookup. Nodes remembered from the row before would be passed
        // over, and several rows start at the same root.
        RefSet visited;
        EXPECT_EQ(import::name_tree_lookup(doc, ref(row.root), row.key, 0, visited), row.found);
    }
}

TEST(NamedDest, DestsDictionaryComesBeforeTheTree) {
    // The name "both" leads to an array in /Dests and to the number 4 in the tree, so the result
    // shows which of them was asked first.
    Document doc = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /Dests << /both 3 0 R >> /Names << /Dests << /Names [(both) 4] >> >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "3 0 obj [2 0 R /Fit] endobj\n");
    // The value is returned with the reference behind it resolved, but its page is still the
    // source's 2 0 R; mapping pages is a separate step.
    EXPECT_EQ(import::named_dest(doc, "both"), arr({ref(2), name("Fit")}));
    EXPECT_EQ(import::named_dest(doc, "neither"), std::nullopt);
    // A document without named destinations gives no result rather than an error.
    Document bare = Document::new_empty();
    EXPECT_EQ(import::named_dest(bare, "both"), std::nullopt);
}

TEST(NamedDest, TheIndexFindsWhatTheTreeWalkFinds) {
    std::string deep;
    // The same chain as in the lookup test, but it hangs beneath object 3 here and so starts one
    // level lower. The keys at31, at32 and at33 lie around the depth limit.
    for (int i = 0; i < 40; ++i)
        deep += std::to_string(100 + i) + " 0 obj << /Kids [" + std::to_string(101 + i) +
                " 0 R] /Names [(at" + std::to_string(i) + ") " + std::to_string(i) + "] >> endobj\n";
    // A tree whose first kid lists itself and repeats a key later, a key stored as a name, a
    // value behind a reference, an odd Names array and a branch 40 levels deep.
    Document doc = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /Dests << /old [2 0 R /Fit] >> /Names << /Dests 3 0 R >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "3 0 obj << /Kids [4 0 R 5 0 R 100 0 R] >> endobj\n"
        "4 0 obj << /Kids [4 0 R] /Names [(dup) 1 (old) 7 /name 2 (ref) 6 0 R (odd)] >> endobj\n"
        "5 0 obj << /Names [(dup) 3 (odd) 4] >> endobj\n"
        "6 0 obj [2 0 R /FitB] endobj\n" +
        deep);
    // Built once and then used for every key, where the plain call walks the tree each time.
    const auto index = import::index_named_dests(doc);
    for (const char* key : {"dup", "old", "name", "ref", "odd", "at0", "at31", "at32", "at33",
                            "none"}) {
        SCOPED_TRACE(key);
        // Both ways must agree on misses too. "old" is in /Dests and, with the value 7, in the
        // tree; "odd" has no value in object 4 but has 4 in object 5.
        EXPECT_EQ(import::named_dest(doc, *index, key), import::named_dest(doc, key));
    }
    // Agreement alone would also hold if both found nothing, so two values are fixed here. "dup"
    // is 1 in object 4 and 3 in object 5, and the first in tree order wins, so the index must not
    // let a later entry replace an earlier one.
    EXPECT_EQ(import::named_dest(doc, *index, "dup"), Object(1));
    EXPECT_EQ(import::named_dest(doc, *index, "ref"), arr({ref(2), name("FitB")}));
}

}  // namespace

}  // namespace copy_test
