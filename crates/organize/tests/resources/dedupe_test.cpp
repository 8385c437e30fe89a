// Merging equal resources on small documents written out in the test: which objects merge,
// which survive, how many passes a dependency needs, and what is rewritten and freed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_crypt/hash64.hpp"
#include "quorvant_organize/dedupe.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace dedupe_test {

namespace {

using namespace quorvant_organize::dedupe;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

// Takes object numbers 1 and 2, so a test body must number its own objects from 3. The page tree
// stays empty even in bodies that define /Type /Page objects; merging looks at objects and not at
// the tree.
const char* kHead =
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";

Document open(const std::string& body) {
    auto text = quorvant_testkit::build_pdf("%PDF-1.7\n" + std::string(kHead) + body +
                                            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                            "startxref\n{{startxref}}\n%%EOF\n");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

// Lists the objects as they stand at the time of the call. A second run needs a fresh list,
// because the first one frees some of the objects and a freed number gets a new generation.
std::vector<ObjRef> all_objects(const Document& doc) {
    std::vector<ObjRef> out;
    for (std::uint32_t n : doc.object_numbers()) out.push_back({n, doc.generation(n)});
    return out;
}

// Reads the result from the edit list, where rewritten objects appear next to freed ones, so the
// slot kind has to be checked. The tests compare the result with ascending lists and so rely on
// edits() going by object number.
std::vector<std::uint32_t> freed(const Document& doc) {
    std::vector<std::uint32_t> out;
    for (const auto& [n, slot] : doc.edits())
        if (std::holds_alternative<quorvant_cos::document::Slot::Freed>(slot.value))
            out.push_back(n);
    return out;
}

using Nums = std::vector<std::uint32_t>;

// Each row: objects from 3 on, and the numbers that a run over every object frees.
TEST(Dedupe, WhichObjectsMerge) {
    struct Row {
        const char* what;
        std::string body;
        // Ascending object numbers; an empty list means that nothing in the row may merge.
        Nums freed;
    };
    // Two questions decide a row: may the object take part, and is it equal to another? Taking
    // part depends on its own type, or on a font or resources dictionary that names it, which is
    // why 3 and 4 with /LW 2 stay apart until a form lists them. Equality looks through a
    // reference to a plain number, but not through one to an array. References to objects that
    // stay separate, such as the two OCGs, keep their holders apart. In the cycle row each pair
    // could merge only after the other, so neither starts.
    const std::vector<Row> rows = {
        {"image streams with reordered keys merge",
         "3 0 obj << /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length {{len}} >>\n"
         "stream\nabc\nendstream endobj\n"
         "4 0 obj << /Height 1 /Length {{len}} /Subtype /Image /Width 1 /Type /XObject >>\n"
         "stream\nabc\nendstream endobj\n",
         {4}},
        {"one byte of data apart",
         "3 0 obj << /Subtype /Image /Length {{len}} >>\nstream\nabc\nendstream endobj\n"
         "4 0 obj << /Subtype /Image /Length {{len}} >>\nstream\nabd\nendstream endobj\n",
         {}},
        {"a /Length by reference equals the number written directly",
         "3 0 obj << /Subtype /Form /Length 5 0 R >>\nstream\nq Q\nendstream endobj\n"
         "4 0 obj << /Subtype /Form /Length 3 >>\nstream\nq Q\nendstream endobj\n"
         "5 0 obj 3 endobj\n",
         {4}},
        {"a reference to an array never equals the array",
         "3 0 obj << /Type /ExtGState /D 5 0 R >> endobj\n"
         "4 0 obj << /Type /ExtGState /D [[3] 0] >> endobj\n"
         "5 0 obj [[3] 0] endobj\n",
         {}},
        {"literal and hexadecimal strings are equal",
         "3 0 obj << /Type /Font /N (AB) >> endobj\n4 0 obj << /Type /Font /N <4142> >> endobj\n",
         {4}},
        {"Real 1.0 and Integer 1 differ",
         "3 0 obj << /Type /Font /W 1.0 >> endobj\n4 0 obj << /Type /Font /W 1 >> endobj\n",
         {}},
        {"0.0 and -0.0 differ",
         "3 0 obj << /Type /Font /W 0.0 >> endobj\n4 0 obj << /Type /Font /W -0.0 >> endobj\n",
         {}},
        {"colour-space arrays by their first name",
         "3 0 obj [/ICCBased 5 0 R] endobj\n4 0 obj [/ICCBased 5 0 R] endobj\n"
         "5 0 obj << /N 3 /Length 2 >>\nstream\nxx\nendstream endobj\n"
         "6 0 obj [/Other 1] endobj\n7 0 obj [/Other 1] endobj\n",
         {4}},
        {"an ExtGState without /Type only when a resources dictionary lists it",
         "3 0 obj << /LW 2 >> endobj\n4 0 obj << /LW 2 >> endobj\n"
         "5 0 obj << /CA 1 >> endobj\n6 0 obj << /CA 1 >> endobj\n"
         "7 0 obj << /Type /Page /Resources << /ExtGState << /A 5 0 R /B 6 0 R >> >> >> endobj\n",
         {6}},
        {"a form's own resources list it too",
         "3 0 obj << /LW 2 >> endobj\n4 0 obj << /LW 2 >> endobj\n"
         "5 0 obj << /Subtype /Form /Resources << /ExtGState << /A 3 0 R /B 4 0 R >> >>"
         " /Length 0 >>\nstream\n\nendstream endobj\n",
         {4}},
        {"untyped descriptors and widths arrays that fonts name take part",
         "3 0 obj << /Type /Font /FontDescriptor 5 0 R /Widths 7 0 R >> endobj\n"
         "4 0 obj << /Type /Font /FontDescriptor 6 0 R /Widths 8 0 R >> endobj\n"
         "5 0 obj << /FontName /X /Flags 4 >> endobj\n6 0 obj << /FontName /X /Flags 4 >> endobj\n"
         "7 0 obj [500 600] endobj\n8 0 obj [500 600] endobj\n",
         {4, 6, 8}},
        {"typed objects that resources name keep their identity",
         "3 0 obj << /Subtype /Image /OC 5 0 R /Length 1 >>\nstream\nx\nendstream endobj\n"
         "4 0 obj << /Subtype /Image /OC 6 0 R /Length 1 >>\nstream\nx\nendstream endobj\n"
         "5 0 obj << /Type /OCG /Name (L) >> endobj\n6 0 obj << /Type /OCG /Name (L) >> endobj\n",
         {}},
        {"pages, object streams and nulls that no resources list",
         "3 0 obj << /Type /Page /MediaBox [0 0 1 1] >> endobj\n"
         "4 0 obj << /Type /Page /MediaBox [0 0 1 1] >> endobj\n"
         "5 0 obj << /Type /ObjStm /N 0 /First 0 /Length 0 >>\nstream\n\nendstream endobj\n"
         "6 0 obj << /Type /ObjStm /N 0 /First 0 /Length 0 >>\nstream\n\nendstream endobj\n"
         "7 0 obj null endobj\n8 0 obj null endobj\n"
         "9 0 obj << /Type /Page /Resources << /XObject << /A 7 0 R /B 8 0 R >> >> >> endobj\n",
         {}},
        {"a cycle of pairs never merges",
         "3 0 obj << /Type /Font /Other 4 0 R >> endobj\n"
         "4 0 obj << /Type /FontDescriptor /Font 3 0 R >> endobj\n"
         "5 0 obj << /Type /Font /Other 6 0 R >> endobj\n"
         "6 0 obj << /Type /FontDescriptor /Font 5 0 R >> endobj\n",
         {}},
        {"the lowest number survives among three",
         "3 0 obj << /Type /Font /X 1 >> endobj\n4 0 obj << /Type /Font /X 1 >> endobj\n"
         "5 0 obj << /X 1 /Type /Font >> endobj\n",
         {4, 5}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Document doc = open(row.body);
        const auto refs = all_objects(doc);
        // The returned count and the freed slots are checked separately: the count alone would not
        // show that the wrong one of two equal objects survived.
        EXPECT_EQ(dedupe_resources(doc, refs, false), row.freed.size());
        EXPECT_EQ(freed(doc), row.freed);
    }
}

TEST(Dedupe, EqualDescriptorsMergeFontsInTheSamePassOrTheNext) {
    // Descriptors numbered below the fonts: both levels in the first pass; above: two passes.
    const std::string low =
        "3 0 obj << /Type /FontDescriptor /F 1 >> endobj\n"
        "4 0 obj << /Type /FontDescriptor /F 1 >> endobj\n"
        "5 0 obj << /Type /Font /FontDescriptor 3 0 R >> endobj\n"
        "6 0 obj << /Type /Font /FontDescriptor 4 0 R >> endobj\n"
        "7 0 obj << /Type /Page /Resources << /Font << /A 5 0 R /B 6 0 R >> >> >> endobj\n";
    const std::string high =
        "3 0 obj << /Type /Font /FontDescriptor 5 0 R >> endobj\n"
        "4 0 obj << /Type /Font /FontDescriptor 6 0 R >> endobj\n"
        "5 0 obj << /Type /FontDescriptor /F 1 >> endobj\n"
        "6 0 obj << /Type /FontDescriptor /F 1 >> endobj\n"
        "7 0 obj << /Type /Page /Resources << /Font << /A 3 0 R /B 4 0 R >> >> >> endobj\n";
    // The pass count includes the last pass, which finds nothing and ends the run. With low, the
    // first pass maps 4 to 3 before it reaches the fonts, so 6 already equals 5, and the second
    // pass is the empty one: 2. With high, fonts 3 and 4 are looked at while 5 and 6 still differ,
    // so they merge in the second pass and the third is empty: 3.
    for (const auto& [body, passes, page_font] :
         {std::tuple{low, 2u, 5u}, std::tuple{high, 3u, 3u}}) {
        Document doc = open(body);
        const auto refs = all_objects(doc);
        const Outcome out = dedupe_resources_measured(doc, refs, false);
        EXPECT_EQ(out.freed, 2u);
        EXPECT_EQ(out.passes, passes);
        // The page names the surviving font under both names; the kept font is not rewritten
        // when it already pointed at the kept descriptor.
        const Dict fonts = *doc.get(7)->as_dict()->get("Resources")->as_dict()->get("Font")->as_dict();
        EXPECT_EQ(*fonts.reference("A"), (ObjRef{page_font, 0}));
        EXPECT_EQ(*fonts.reference("B"), (ObjRef{page_font, 0}));
        // In both bodies the surviving font names the surviving descriptor from the start, so an
        // edit here would be a needless write.
        EXPECT_FALSE(doc.is_edited(page_font));
        // A second run finds nothing left.
        EXPECT_EQ(dedupe_resources(doc, all_objects(doc), false), 0u);
    }
}

TEST(Dedupe, ADependencyChainLongerThanTheCapIsPartlyMerged) {
    // Two chains of 20 fonts, each naming the next; only the last links are equal at first and
    // each pass merges one more level, from the end.
    constexpr std::uint32_t kLevels = 20;
    std::string body;
    for (std::uint32_t side = 0; side < 2; ++side)
        for (std::uint32_t k = 0; k < kLevels; ++k) {
            // The two sides interleave: side 0 gets 3, 5, … 41 and side 1 gets 4, 6, … 42, so the
            // next link is always num + 2. Links point to higher numbers, so a font is compared
            // before the one it names has merged. That limits each pass to one level: 42 into 41
            // first, then 40 into 39. Links to lower numbers would let one pass merge the whole
            // chain.
            const std::uint32_t num = 3 + k * 2 + side;
            body += std::to_string(num) + " 0 obj << /Type /Font";
            if (k + 1 < kLevels) body += " /Next " + std::to_string(num + 2) + " 0 R";
            body += " >> endobj\n";
        }
    Document doc = open(body);
    Outcome out = dedupe_resources_measured(doc, all_objects(doc), false);
    EXPECT_EQ(out.passes, kMaxPasses);
    EXPECT_EQ(out.freed, kMaxPasses);
    // The next run goes on from there.
    out = dedupe_resources_measured(doc, all_objects(doc), false);
    EXPECT_EQ(out.freed, kLevels - kMaxPasses);
    EXPECT_EQ(dedupe_resources(doc, all_objects(doc), false), 0u);
}

TEST(Dedupe, NothingListedChangesNothing) {
    // The flag lets unlisted objects serve as survivors, but the two equal fonts are both unlisted
    // here, so neither value may merge them.
    for (bool existing : {false, true}) {
        Document doc = open("3 0 obj << /Type /Font >> endobj\n4 0 obj << /Type /Font >> endobj\n");
        EXPECT_EQ(dedupe_resources(doc, {}, existing), 0u);
        EXPECT_TRUE(doc.edits().empty());
    }
}

TEST(Dedupe, ImportedCopiesCollapseOntoExistingOnes) {
    // 3 and 4 were there before; 5…9 came with an import (a page, its resources and fonts).
    Document doc = open(
        "3 0 obj << /Type /Font /BaseFont /Helvetica >> endobj\n"
        "4 0 obj << /Type /Font /BaseFont /Helvetica >> endobj\n"
        "5 0 obj << /Type /Page /Resources 6 0 R >> endobj\n"
        "6 0 obj << /Font << /F1 7 0 R /F2 8 0 R /F3 9 0 R >> >> endobj\n"
        "7 0 obj << /Type /Font /BaseFont /Helvetica >> endobj\n"
        "8 0 obj << /Type /Font /BaseFont /Courier >> endobj\n"
        "9 0 obj << /Type /Font /BaseFont /Courier >> endobj\n");
    // Out of order on purpose: 9 comes before 8 in the list, yet 8 survives, so the number decides
    // and not the position. Objects 3 and 4 are left out, and passing true makes them possible
    // targets without letting them be freed.
    const std::vector<ObjRef> imported = {{9, 0}, {5, 0}, {7, 0}, {6, 0}, {8, 0}};
    EXPECT_EQ(dedupe_resources(doc, imported, true), 2u);
    // The existing font wins over the imported one (and the existing duplicate stays); of two
    // imported equals the lower number survives.
    EXPECT_EQ(freed(doc), (Nums{7, 9}));
    const Dict fonts = *doc.get(6)->as_dict()->get("Font")->as_dict();
    EXPECT_EQ(*fonts.reference("F1"), (ObjRef{3, 0}));
    EXPECT_EQ(*fonts.reference("F2"), (ObjRef{8, 0}));
    EXPECT_EQ(*fonts.reference("F3"), (ObjRef{8, 0}));
    EXPECT_FALSE(doc.is_edited(3));
    EXPECT_FALSE(doc.is_edited(4));
    // Freeing 7 raises its generation, so an old 7 0 R no longer names an object in use.
    EXPECT_EQ(doc.generation(7), 1);
}

TEST(Dedupe, ChangedObjectsOutsideTheListAreRewrittenBeforeFreeing) {
    // An import linked its page and a form font into the catalog before merging; the catalog
    // is no imported object, yet it names an imported font that merges away.
    Document doc = open("3 0 obj << /Type /Font /BaseFont /Helvetica >> endobj\n");
    Dict f;
    f.set("Type", Object::name("Font"));
    f.set("BaseFont", Object::name("Helvetica"));
    const ObjRef font = doc.add(Object(f));
    // Going through update_dict records the catalog as an edited object, which makes it one of the
    // changed objects that the run must look through although the list does not name it.
    doc.update_dict(1, 0, [&](Dict& catalog) {
        Dict fonts;
        fonts.set("Helv", Object(font));
        Dict dr;
        dr.set("Font", Object(fonts));
        Dict form;
        form.set("DR", Object(dr));
        catalog.set("AcroForm", Object(form));
    }).value();
    EXPECT_EQ(dedupe_resources(doc, std::vector<ObjRef>{font}, true), 1u);
    const Dict& catalog = *doc.get(1)->as_dict();
    // The reference sits four dictionaries deep inside the catalog, so the rewrite has to descend
    // into nested values and not only replace top-level entries.
    const Object* helv = catalog.get("AcroForm")->as_dict()->get("DR")->as_dict()->get("Font")->as_dict()->get("Helv");
    EXPECT_EQ(*helv->as_ref(), (ObjRef{3, 0}));
    // A freed number resolves to null. Had the catalog kept its old reference, the form would have
    // lost its font without any error.
    EXPECT_TRUE(doc.get(font.num)->is_null());
}

TEST(Dedupe, GuardsForCallersMistakes) {
    // The trailer names 4 as /Info, and the trailer is never rewritten: 4 is never merged away.
    // A reference with a stale generation (6 1 R) names no object in use; a repeated one counts
    // once.
    Document doc = open(
        "3 0 obj << /Type /Font /X 1 >> endobj\n4 0 obj << /Type /Font /X 1 >> endobj\n"
        "5 0 obj << /Type /Font >> endobj\n6 0 obj << /Type /Font >> endobj\n");
    doc.trailer_mut().set("Info", Object(ObjRef{4, 0}));
    // 3 and 4 are equal, but 4 has to stay because of the trailer. 5 equals 6, but the list gives
    // 6 with generation 1, so 6 does not take part. The second 5 must not be taken for a duplicate
    // of the first, or the object would be merged into itself and freed.
    const std::vector<ObjRef> refs = {{3, 0}, {4, 0}, {5, 0}, {6, 1}, {5, 0}};
    EXPECT_EQ(dedupe_resources(doc, refs, false), 0u);
    EXPECT_TRUE(doc.edits().empty());
    // With the true generations 6 merges into 5. 3 and 4 still stay apart, so the count is 1 and
    // not 2.
    EXPECT_EQ(dedupe_resources(doc, all_objects(doc), false), 1u);
    EXPECT_EQ(freed(doc), (Nums{6}));
}

TEST(Dedupe, HashAndEqualityFollowTheRules) {
    Document doc = open("3 0 obj 42 endobj\n4 0 obj (text) endobj\n5 0 obj [1] endobj\n");
    RefMap map;
    // Each call starts a new hasher, so results can be compared with each other. The map is
    // captured by reference, so calls made after it is filled below follow the new entries.
    auto hash = [&](const Object& v) {
        quorvant_crypt::SipHasher13 h;
        hash_obj(v, doc, map, h);
        return h.finish();
    };
    Dict ab, ba;
    ab.set("A", Object(1));
    // Object 3 holds 42, so this entry must match the direct 42 in ba. The keys are also set in
    // the opposite order, and neither difference may change the hash: equal values with different
    // hashes would never be compared and so never merge.
    ab.set("B", Object(ObjRef{3, 0}));
    ba.set("B", Object(42));
    ba.set("A", Object(1));
    EXPECT_EQ(hash(Object(ab)), hash(Object(ba)));
    EXPECT_TRUE(eq_obj(Object(ab), Object(ba), doc, map));
    EXPECT_TRUE(eq_obj(Object(ObjRef{4, 0}), Object::string("text", true), doc, map));
    EXPECT_EQ(hash(Object(ObjRef{4, 0})), hash(Object::string("text")));
    EXPECT_FALSE(eq_obj(Object(ObjRef{5, 0}), Object(Array{Object(1)}), doc, map));
    // Through the map: 9 → 8 → 7, so 9 and 7 are one object; contains_ref sees keys only.
    map = {{{9, 0}, {8, 0}}, {{8, 0}, {7, 0}}};
    EXPECT_TRUE(eq_obj(Object(ObjRef{9, 0}), Object(ObjRef{7, 0}), doc, map));
    EXPECT_EQ(hash(Object(ObjRef{9, 0})), hash(Object(ObjRef{7, 0})));
    // The generation is part of the identity: 9 0 leads to 7 0, while 9 1 has no entry in the map
    // and stands for itself.
    EXPECT_FALSE(eq_obj(Object(ObjRef{9, 0}), Object(ObjRef{9, 1}), doc, map));
    EXPECT_FALSE(contains_ref(Object(Array{Object(ObjRef{7, 0})}), map));
    EXPECT_TRUE(contains_ref(Object(Array{Object(1), Object(Array{Object(ObjRef{8, 0})})}), map));
    Dict d;
    d.set("Z", Object(ObjRef{9, 0}));
    d.set("A", Object(Array{Object(ObjRef{8, 0}), Object(ObjRef{3, 0})}));
    // The result keeps the order of the entries, Z before A, and leaves references outside the
    // map, such as 3 0 R, as they are.
    const Object out = rewrite(Object(d), map);
    EXPECT_EQ(out.as_dict()->entries().front().first, "Z");
    EXPECT_EQ(*out.as_dict()->reference("Z"), (ObjRef{7, 0}));
    EXPECT_EQ(*out.as_dict()->get("A")->as_array()->at(0).as_ref(), (ObjRef{7, 0}));
    EXPECT_EQ(*out.as_dict()->get("A")->as_array()->at(1).as_ref(), (ObjRef{3, 0}));
}

TEST(Dedupe, DeepValuesNeitherOverflowNorMislead) {
    // Nested to the parser's bound, two copies still merge.
    std::string deep(127, '[');
    deep += "1";
    deep += std::string(127, ']');
    Document doc = open("3 0 obj << /Type /Font /D " + deep + " >> endobj\n"
                        "4 0 obj << /Type /Font /D " + deep + " >> endobj\n");
    EXPECT_EQ(dedupe_resources(doc, all_objects(doc), false), 1u);
    // Built in memory far deeper: no merge, no crash, and rewriting still reaches the bottom.
    Document built = Document::new_empty();
    // Wraps from the inside out in a loop and moves the value at each step; copying it would
    // repeat the whole nest 5000 times.
    auto nest = [](Object leaf) {
        Object v = std::move(leaf);
        for (int i = 0; i < 5000; ++i) {
            Array wrap;
            wrap.push_back(std::move(v));
            v = Object(std::move(wrap));
        }
        Dict d;
        d.set("Type", Object::name("Font"));
        d.set("D", std::move(v));
        return Object(d);
    };
    const ObjRef a = built.add(nest(Object(1)));
    const ObjRef b = built.add(nest(Object(1)));
    // The two objects are equal, but too deep to compare in full. The run then has to treat them
    // as different: a missed merge costs only space, while a wrong one would change the document.
    EXPECT_EQ(dedupe_resources(built, std::vector<ObjRef>{a, b}, false), 0u);
    RefMap map = {{{a}, {b}}};
    const Object deep_ref = nest(Object(a));
    // Unlike comparing, these two may not give up at a depth. A reference missed at the bottom
    // would go on naming an object that has been merged away.
    EXPECT_TRUE(contains_ref(deep_ref, map));
    EXPECT_FALSE(contains_ref(rewrite(deep_ref, map), map));
}

TEST(Dedupe, AMillionCandidatesEndInOneLinearRun) {
    Document doc = Document::new_empty();
    std::vector<ObjRef> refs;
    constexpr int kObjects = 1'000'000;
    refs.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        Dict d;
        d.set("Type", Object::name("ExtGState"));
        // Integer division gives each value to two neighbours: 0, 0, 1, 1 and so on up to 499999.
        // That makes 500000 groups of two, and each frees one object. With so many distinct
        // values, comparing every object with every other would take about 5 × 10^11 comparisons,
        // so the test finishes in reasonable time only if candidates are grouped by hash first.
        d.set("CA", Object(i / 2));
        refs.push_back(doc.add(Object(d)));
    }
    EXPECT_EQ(dedupe_resources(doc, refs, false), static_cast<std::uint64_t>(kObjects / 2));
}

}  // namespace

}  // namespace dedupe_test
