// Pruning XObject entries on small documents written out in the test: pages share resources,
// forms nest, content cannot be read, Type 3 fonts and other content that is not scanned use
// resources, and limits run out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_organize/prune.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace prune_test {

namespace {

using namespace quorvant_organize::prune;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;
using Keys = std::vector<std::string>;

// Objects 1 and 2 are the catalog and the page tree, whose kids are `kids`.
Document open(const std::string& kids, const std::string& body) {
    // The cross-reference table, the object count and the stream lengths are written as
    // placeholders in double braces that build_pdf fills in, so a test can change an object body
    // without working out offsets again. The page tree carries no /Count, and `body` must not
    // define objects 1 and 2 again.
    auto text = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] >> endobj\n" + body +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

// Prunes as an extraction of the listed pages would, with the resources each page inherits.
std::size_t prune(Document& doc, const std::vector<std::uint32_t>& pages) {
    // The walk gives each page together with the attributes it inherits, so a page whose
    // /Resources sits on a parent node is pruned through the same path as one that has its own.
    auto walked = quorvant_organize::pages::walk(doc);
    EXPECT_TRUE(walked);
    // The pages are chosen in page tree order, whatever the order of `pages`, and a number that is
    // no page of the tree is passed over without an error.
    std::vector<PageResources> chosen;
    for (const auto& entry : *walked)
        if (std::find(pages.begin(), pages.end(), entry.page.num) != pages.end())
            chosen.push_back({entry.page, entry.inherited.get("Resources")});
    // The result is the number of entries removed over all dictionaries together, and the document
    // is edited in place, so the tests read the dictionaries afterwards from the same `doc`.
    return prune_pages(doc, chosen);
}

// The keys of the dictionary reached from object `num` through `path` (references followed).
Keys keys_at(const Document& doc, std::uint32_t num, const std::vector<std::string>& path) {
    // `at` points into the object that `held` holds. When a reference is followed, `held` moves to
    // the new object first and `at` is set at the end of the step, so nothing may read `at`
    // between the two.
    auto held = doc.get(num);
    const Object* at = held.get();
    for (const auto& key : path) {
        // A stream is entered through its dictionary, which lets a path such as Resources, XObject
        // start at a form as well as at a page.
        const Dict* d = at->as_dict() ? at->as_dict() : at->as_stream() ? &at->as_stream()->dict : nullptr;
        const Object* next = d ? d->get(key) : nullptr;
        // A broken path comes back as a single odd key, for example "<missing XObject>", so the
        // failed comparison shows where it broke and cannot be mistaken for an empty dictionary.
        if (!next) return {"<missing " + key + ">"};
        if (const auto r = next->as_ref()) {
            held = doc.get(r->num);
            next = held.get();
        }
        at = next;
    }
    Keys out;
    // A path may end at a stream too. A last value that is neither a dictionary nor a stream gives
    // an empty list, the same as an empty dictionary.
    const Dict* d = at->as_dict() ? at->as_dict() : at->as_stream() ? &at->as_stream()->dict : nullptr;
    if (d)
        for (const auto& [k, v] : *d) out.push_back(k);
    return out;
}

// `dict` holds the inside of the stream dictionary without its brackets. /Length is added here, so
// callers must leave it out, and it counts as one more entry wherever a test counts the values of
// a stream.
std::string stream(std::uint32_t num, const std::string& dict, const std::string& data) {
    return std::to_string(num) + " 0 obj << " + dict + " /Length {{len}} >>\nstream\n" + data +
           "\nendstream endobj\n";
}

// Two small images every row can invoke.
const std::string kImages = stream(20, "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                       "/ColorSpace /DeviceGray /BitsPerComponent 8", "\x80") +
                            stream(21, "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                       "/ColorSpace /DeviceGray /BitsPerComponent 8", "\x40");

// The form has no /Resources of its own, so the names it invokes are looked up in the resources of
// the content that invokes it. Rows that want the other case append /Resources to this text.
const std::string kForm = "/Type /XObject /Subtype /Form /BBox [0 0 1 1]";

// Runs a table of small documents through the whole pruning path and compares both the number of
// entries removed and the keys that are left. A dictionary may lose an entry when everything that
// could use it was read; whatever cannot be read or is not scanned keeps the dictionaries it might
// draw from whole.
TEST(Prune, WhatStaysInEachDictionary) {
    // `path` leads from object `num` to the dictionary to check, and `keys` lists what must be
    // left there in the order of the dictionary, since the comparison is between vectors.
    struct Expect {
        std::uint32_t num;
        std::vector<std::string> path;
        Keys keys;
    };
    // `pages` holds object numbers, not page positions. `removed` is the total over all
    // dictionaries of the document, so it also catches a removal in a dictionary that `expect`
    // does not list.
    struct Row {
        const char* what;
        std::string kids;
        std::string body;
        std::vector<std::uint32_t> pages;
        std::size_t removed;
        std::vector<Expect> expect;
    };
    // Pages 3 and 4 differ in their content stream, 6 or 7, but point to the same resources object
    // 5. That makes an entry needed by one extracted page stay for the other as well.
    const std::string page3 = "3 0 obj << /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents 6 0 R >> endobj\n";
    const std::string page4 = "4 0 obj << /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents 7 0 R >> endobj\n";
    const std::string shared = "5 0 obj << /XObject << /Im1 20 0 R /Im2 21 0 R >> >> endobj\n";
    // In the row with resources by reference, page 3 invokes Fm1, so object 5 loses Im1. Form 10
    // invokes Fm2 from object 11, which loses Im2, and that makes 2. Form 12 invokes Im1 but has
    // no resources, so the name is looked up in object 11, where it is missing; it does not save
    // the Im1 of object 5. In the row where a Type 3 font has object 5 as its resources, object 5
    // stays whole although both pages invoke just Im1, while the inline dictionary of page 3 still
    // loses Im2, which makes 1.
    const std::vector<Row> rows = {
        {"two pages share a resources object; the extracted one keeps what it invokes",
         "3 0 R 4 0 R", page3 + page4 + shared + stream(6, "", "/Im1 Do") + stream(7, "", "/Im2 Do"),
         {3}, 1, {{5, {"XObject"}, {"Im1"}}}},
        {"both pages extracted keep both",
         "3 0 R 4 0 R", page3 + page4 + shared + stream(6, "", "/Im1 Do") + stream(7, "", "/Im2 Do"),
         {3, 4}, 0, {{5, {"XObject"}, {"Im1", "Im2"}}}},
        {"content that invokes nothing leaves the dictionary whole",
         "3 0 R", page3 + shared + stream(6, "", "0 0 m 1 1 l S"), {3}, 0,
         {{5, {"XObject"}, {"Im1", "Im2"}}}},
        {"a name missing from the dictionary changes nothing else",
         "3 0 R", page3 + shared + stream(6, "", "/Nope Do q /Im2 Do Q"), {3}, 1,
         {{5, {"XObject"}, {"Im2"}}}},
        {"a form's own resources by reference keep what the form invokes",
         "3 0 R",
         page3 + "5 0 obj << /XObject << /Fm1 10 0 R /Im1 20 0 R >> >> endobj\n" +
             stream(6, "", "/Fm1 Do") + stream(10, kForm + " /Resources 11 0 R", "/Fm2 Do") +
             "11 0 obj << /XObject << /Fm2 12 0 R /Im2 21 0 R >> >> endobj\n" +
             stream(12, kForm, "/Im1 Do"),
         {3}, 2, {{5, {"XObject"}, {"Fm1"}}, {11, {"XObject"}, {"Fm2"}}}},
        {"a form's own resources written inline keep what the form invokes",
         "3 0 R",
         page3 + "5 0 obj << /XObject << /Fm1 10 0 R /Im1 20 0 R >> >> endobj\n" +
             stream(6, "", "/Fm1 Do") +
             stream(10, kForm + " /Resources << /XObject << /Fm2 12 0 R /Im2 21 0 R >> >>", "/Fm2 Do") +
             stream(12, kForm, ""),
         {3}, 2, {{5, {"XObject"}, {"Fm1"}}, {10, {"Resources", "XObject"}, {"Fm2"}}}},
        {"a form without resources counts for the content that invokes it",
         "3 0 R",
         page3 + "5 0 obj << /XObject << /Fm1 10 0 R /Im1 20 0 R /Im2 21 0 R >> >> endobj\n" +
             stream(6, "", "/Fm1 Do") + stream(10, kForm, "/Im2 Do"),
         {3}, 1, {{5, {"XObject"}, {"Fm1", "Im2"}}}},
        {"a form that invokes itself is scanned once",
         "3 0 R",
         page3 + "5 0 obj << /XObject << /Fm1 10 0 R /Im1 20 0 R /Im2 21 0 R >> >> endobj\n" +
             stream(6, "", "/Fm1 Do") + stream(10, kForm, "/Fm1 Do /Im1 Do"),
         {3}, 1, {{5, {"XObject"}, {"Fm1", "Im1"}}}},
        {"a form invoked from two pages is scanned against each one's resources",
         "3 0 R 4 0 R",
         "3 0 obj << /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents 6 0 R >> endobj\n"
         "4 0 obj << /Type /Page /Parent 2 0 R /Resources << /XObject << /Fm1 10 0 R /Im1 20 0 R"
         " /Im2 21 0 R >> >> /Contents 6 0 R >> endobj\n"
         "5 0 obj << /XObject << /Fm1 10 0 R /Im1 20 0 R /Im2 21 0 R >> >> endobj\n" +
             stream(6, "", "/Fm1 Do") + stream(10, kForm, "/Im1 Do"),
         {3, 4}, 2, {{5, {"XObject"}, {"Fm1", "Im1"}}, {4, {"Resources", "XObject"}, {"Fm1", "Im1"}}}},
        {"page content that cannot be decoded spares the dictionary for every page",
         "3 0 R 4 0 R",
         page3 + page4 + shared + stream(6, "/Filter /NoSuchFilter", "data") +
             stream(7, "", "/Im2 Do"),
         {3, 4}, 0, {{5, {"XObject"}, {"Im1", "Im2"}}}},
        {"a form that cannot be decoded spares its resources",
         "3 0 R",
         page3 + "5 0 obj << /XObject << /Fm1 10 0 R /Im1 20 0 R >> >> endobj\n" +
             stream(6, "", "/Fm1 Do") +
             stream(10, kForm + " /Filter /NoSuchFilter /Resources 11 0 R", "data") +
             "11 0 obj << /XObject << /Im1 20 0 R /Im2 21 0 R >> >> endobj\n",
         {3}, 1, {{5, {"XObject"}, {"Fm1"}}, {11, {"XObject"}, {"Im1", "Im2"}}}},
        {"content the tokenizer cannot read completely spares the dictionary",
         "3 0 R", page3 + shared + stream(6, "", "/Im1 Do ) /Im2 ]"), {3}, 0,
         {{5, {"XObject"}, {"Im1", "Im2"}}}},
        {"a Type 3 font without resources spares the page's dictionary",
         "3 0 R",
         page3 + "5 0 obj << /Font << /T3 8 0 R >> /XObject << /Im1 20 0 R /Im2 21 0 R >> >> endobj\n" +
             stream(6, "", "/Im1 Do") + "8 0 obj << /Type /Font /Subtype /Type3 >> endobj\n",
         {3}, 0, {{5, {"XObject"}, {"Im1", "Im2"}}}},
        {"a Type 3 font's own resources spare what they reach, a page's resources too",
         "3 0 R 4 0 R",
         "3 0 obj << /Type /Page /Parent 2 0 R /Resources << /Font << /T3 8 0 R >>"
         " /XObject << /Im1 20 0 R /Im2 21 0 R >> >> /Contents 6 0 R >> endobj\n" + page4 +
             shared + stream(6, "", "/Im1 Do") + stream(7, "", "/Im1 Do") +
             "8 0 obj << /Type /Font /Subtype /Type3 /Resources 5 0 R >> endobj\n",
         {3, 4}, 1, {{5, {"XObject"}, {"Im1", "Im2"}}, {3, {"Resources", "XObject"}, {"Im1"}}}},
        {"a tiling pattern's own resources spare what they reach",
         "3 0 R",
         page3 + "5 0 obj << /Pattern << /P1 8 0 R >> /XObject << /Im1 20 0 R /Im2 21 0 R >> >> endobj\n" +
             stream(6, "", "/Im1 Do") +
             stream(8, "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1]"
                       " /XStep 1 /YStep 1 /Resources 5 0 R", "/Im2 Do"),
         {3}, 0, {{5, {"XObject"}, {"Im1", "Im2"}}}},
        {"an annotation's appearance sharing the page's resources spares them",
         "3 0 R",
         "3 0 obj << /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents 6 0 R /Annots [8 0 R] >> endobj\n" +
             shared + stream(6, "", "/Im1 Do") +
             "8 0 obj << /Type /Annot /Subtype /Stamp /Rect [0 0 1 1] /AP << /N 9 0 R >> >> endobj\n" +
             stream(9, kForm + " /Resources 5 0 R", "/Im2 Do"),
         {3}, 0, {{5, {"XObject"}, {"Im1", "Im2"}}}},
    };
    // Every row opens a document of its own because pruning edits it. The images are appended as
    // objects 20 and 21, so a row must not use those numbers for something else.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Document doc = open(row.kids, row.body + kImages);
        EXPECT_EQ(prune(doc, row.pages), row.removed);
        for (const auto& e : row.expect) EXPECT_EQ(keys_at(doc, e.num, e.path), e.keys) << e.num;
    }
}

// Checks the depth at which scanning of nested forms ends, and that the resources beyond that
// depth are left whole instead of being treated as unused.
TEST(Prune, FormsNineLevelsDownAreNotScanned) {
    // The page invokes F1, each Fk invokes F(k+1) from resources of its own that also list an
    // image nobody invokes. The resources of F1…F8 are scanned and lose the image; F9's are not.
    std::string body =
        "3 0 obj << /Type /Page /Parent 2 0 R /Resources << /XObject << /F1 101 0 R >> >>"
        " /Contents 6 0 R >> endobj\n" + stream(6, "", "/F1 Do");
    // Form Fk is object 100 + k and its resources are object 200 + k. For k = 8, stream 108
    // invokes /F9, and object 208 lists /F9 as 109 0 R beside /Junk. The last round names object
    // 111, which the body does not define; scanning ends before it matters.
    for (std::uint32_t k = 1; k <= 10; ++k) {
        const std::string next = "/F" + std::to_string(k + 1);
        body += stream(100 + k, kForm + " /Resources " + std::to_string(200 + k) + " 0 R",
                       next + " Do");
        body += std::to_string(200 + k) + " 0 obj << /XObject << " + next + " " +
                std::to_string(101 + k) + " 0 R /Junk 20 0 R >> >> endobj\n";
    }
    Document doc = open("3 0 R", body + kImages);
    // One /Junk goes from each of the objects 201 to 208, which makes 8. The page's own dictionary
    // lists just F1, which is invoked, and so adds nothing.
    EXPECT_EQ(prune(doc, {3}), 8u);
    // Object 208 belongs to F8, the deepest form that is scanned. Checking it beside 209 pins the
    // limit from both sides.
    EXPECT_EQ(keys_at(doc, 208, {"XObject"}), (Keys{"F9"}));
    EXPECT_EQ(keys_at(doc, 209, {"XObject"}), (Keys{"F10", "Junk"}));
    EXPECT_EQ(keys_at(doc, 210, {"XObject"}), (Keys{"F11", "Junk"}));
}

// Running out of a limit must leave the whole extraction as it was, because a scan that stopped
// halfway cannot tell an unused entry from one it has not reached yet.
TEST(Prune, LimitsMakeTheExtractionPruneNothing) {
    // A /Font dictionary of 10,001 entries, and a Type 3 font whose resources reach more than
    // 10,000 steps of values.
    std::string fonts;
    // The loop includes its upper bound, so it writes 10,001 entries, one more than 10,000. They
    // all point to the same plain Type 1 font, so the size of the dictionary is what matters here
    // and not what the fonts reach.
    for (int i = 0; i <= 10'000; ++i) fonts += " /F" + std::to_string(i) + " 8 0 R";
    std::string big_array;
    for (int i = 0; i <= 10'000; ++i) big_array += " 0";
    const std::string page =
        "3 0 obj << /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents 6 0 R >> endobj\n" +
        stream(6, "", "/Im1 Do") + "8 0 obj << /Type /Font /Subtype /Type1 >> endobj\n";
    // The first round has the long /Font dictionary, and object 9 is not used by the page. The
    // second has a single font entry, the Type 3 font 9, whose resources hold the long array.
    for (const std::string& font_dict :
         {fonts, std::string(" /T3 9 0 R")}) {
        Document doc = open(
            "3 0 R", page + "5 0 obj << /Font <<" + font_dict +
                         " >> /XObject << /Im1 20 0 R /Im2 21 0 R >> >> endobj\n"
                         "9 0 obj << /Type /Font /Subtype /Type3 /Resources << /X [" + big_array +
                         "] >> >> endobj\n" + kImages);
        // The page invokes just /Im1, so without the limit /Im2 would go, as it does in the first
        // row of the table above. A result of 0 therefore shows that the limit took effect.
        EXPECT_EQ(prune(doc, {3}), 0u);
        EXPECT_EQ(keys_at(doc, 5, {"XObject"}), (Keys{"Im1", "Im2"}));
    }
    // The walk itself: the steps run out, and gave_up stays set.
    Document doc = open("", kImages);
    Pruner pruner(doc);
    // The array itself takes one step and each element another, so kBudget elements need kBudget +
    // 1 steps, one more than there are.
    quorvant_cos::Array many(kBudget, Object(1));
    pruner.protect_glyph_object(Object(many));
    EXPECT_TRUE(pruner.gave_up());
    Pruner small(doc);
    // Ten references to the same image cost ten steps as elements, but the image behind them is
    // walked once.
    small.protect_glyph_object(Object(quorvant_cos::Array(10, Object(quorvant_cos::ObjRef{20, 0}))));
    EXPECT_FALSE(small.gave_up());
    // The steps are 1 for the array, 10 for its elements, 1 for object 20 and 7 for the values in
    // its dictionary: Type, Subtype, Width, Height, ColorSpace, BitsPerComponent and Length. A
    // change to the dictionary text of kImages changes the 7.
    EXPECT_EQ(small.budget(), kBudget - 1 - 10 - 1 - 7);  // the value, its elements, image 20
    // The key of a dictionary inline in the stream's inline resources is recorded although image
    // 20 has no /Resources at all.
    EXPECT_TRUE(small.distrusted().contains({XKey::Kind::InInline, {20, 0}}));
}

// The key names the place that has to be rewritten to change an /XObject dictionary. Two resources
// that lead to the same place must give the same key, or what one page uses would not count for
// the other.
TEST(Prune, XObjectsTellWhereTheDictionaryLives) {
    Document doc = open("", "5 0 obj << /Im1 20 0 R >> endobj\n" + kImages);
    Dict by_ref, inline_x, none, not_dict;
    by_ref.set("XObject", Object(quorvant_cos::ObjRef{5, 0}));
    Dict x;
    x.set("Im1", Object(quorvant_cos::ObjRef{20, 0}));
    inline_x.set("XObject", Object(x));
    not_dict.set("XObject", Object(1));
    const ObjRef r{7, 0};
    // A reference decides the key alone: the owner passed in is 7 0, yet the key names object 5,
    // where the dictionary is stored.
    EXPECT_EQ(Pruner::xobjects(doc, by_ref, Owner::inline_in(r))->second,
              (XKey{XKey::Kind::Object, {5, 0}}));
    // With an inline /XObject the owner decides. Resources that are object 7 themselves give
    // InObject, and resources written inline in object 7 give InInline, so the same number stands
    // for two different places.
    EXPECT_EQ(Pruner::xobjects(doc, inline_x, Owner::object(r))->second,
              (XKey{XKey::Kind::InObject, r}));
    EXPECT_EQ(Pruner::xobjects(doc, inline_x, Owner::inline_in(r))->second,
              (XKey{XKey::Kind::InInline, r}));
    EXPECT_EQ(Pruner::xobjects(doc, inline_x, Owner::inline_in(r))->first, x);
    // Resources without /XObject, and those whose /XObject is a number, give no result instead of
    // an empty dictionary.
    EXPECT_FALSE(Pruner::xobjects(doc, none, Owner::object(r)));
    EXPECT_FALSE(Pruner::xobjects(doc, not_dict, Owner::object(r)));
}

// Covers the writing half of pruning: for each kind of key, the entries not in the given names are
// removed from the right place, and the rest of the object stays as it was.
TEST(Prune, FilterAtWritesOnlyWhatChanged) {
    // Object 5 is an /XObject dictionary by itself, 6 holds one inline, 7 refers to object 5, and
    // form 8 has one inside its inline resources. These are the places a key can name, and the
    // reference that must not be followed.
    Document doc = open(
        "", "5 0 obj << /Im1 20 0 R /Im2 21 0 R >> endobj\n"
            "6 0 obj << /XObject << /Im1 20 0 R /Im2 21 0 R >> /Font << >> >> endobj\n"
            "7 0 obj << /XObject 5 0 R >> endobj\n" +
            stream(8, kForm + " /Resources << /XObject << /Im1 20 0 R /Im2 21 0 R >> >>", "/Im1 Do") +
            kImages);
    const Names both = {"Im1", "Im2"}, one = {"Im1"};
    // Nothing removed: nothing written.
    EXPECT_EQ(filter_at(doc, {XKey::Kind::InObject, {6, 0}}, both), 0u);
    EXPECT_EQ(filter_at(doc, {XKey::Kind::InInline, {8, 0}}, both), 0u);
    // Both calls kept all names, so no object may count as edited; otherwise saving would write
    // objects that did not change.
    EXPECT_TRUE(doc.edits().empty());
    // A holder whose /XObject is a reference is left to that dictionary's own key.
    EXPECT_EQ(filter_at(doc, {XKey::Kind::InObject, {7, 0}}, one), 0u);
    // Im2 is the entry removed. The empty /Font dictionary beside /XObject must survive the
    // rewrite, and the order of the keys must too.
    EXPECT_EQ(filter_at(doc, {XKey::Kind::InObject, {6, 0}}, one), 1u);
    EXPECT_EQ(keys_at(doc, 6, {"XObject"}), (Keys{"Im1"}));
    EXPECT_EQ(keys_at(doc, 6, {}), (Keys{"XObject", "Font"}));
    // With no names to keep, both entries go but the /XObject key stays with an empty dictionary.
    // That is why the next check expects no keys and not a "<missing XObject>" marker.
    EXPECT_EQ(filter_at(doc, {XKey::Kind::InInline, {8, 0}}, Names{}), 2u);
    EXPECT_EQ(keys_at(doc, 8, {"Resources", "XObject"}), Keys{});
    // Rewriting the dictionary of a stream must carry its data along, even though the content
    // still invokes an image that was just removed.
    const auto form = doc.get(8);
    EXPECT_EQ(std::string(form->as_stream()->data.view().begin(), form->as_stream()->data.view().end()),
              "/Im1 Do");
    // Object 5 still has both entries here because the call through holder 7 left it alone. The
    // name "Other" is not in the dictionary and changes nothing, so the count is 1, for Im1.
    EXPECT_EQ(filter_at(doc, {XKey::Kind::Object, {5, 0}}, Names{"Im2", "Other"}), 1u);
    EXPECT_EQ(keys_at(doc, 5, {}), (Keys{"Im2"}));
    // drop_unused keeps the order of what stays.
    Dict d;
    for (const char* k : {"C", "A", "B", "D"}) d.set(k, Object(1));
    // The names are given as D, C, B, but the dictionary had C, A, B, D, so C, B, D must be left.
    EXPECT_EQ(drop_unused(d, {"D", "C", "B"}), 1u);
    EXPECT_EQ(d.entries()[0].first, "C");
    EXPECT_EQ(d.entries()[2].first, "D");
}

// Checks how the /Contents of a page becomes one run of bytes, whether it is an array or a
// reference to one, and that a stream that cannot be decoded makes the whole call fail.
TEST(Prune, ContentBytesJoinsTheStreamsOfAPage) {
    // Object 7 names a filter that does not exist. It does no harm while nothing asks for it and
    // is added to the array in the last step.
    Document doc = open("", stream(5, "", "1 0 0 RG") + stream(6, "", "0 0 m") +
                                stream(7, "/Filter /NoSuchFilter", "data") +
                                "8 0 obj [5 0 R 6 0 R] endobj\n");
    // The number between the two references is no stream and is skipped without an error.
    quorvant_cos::Array two = {Object(quorvant_cos::ObjRef{5, 0}), Object(1),
                               Object(quorvant_cos::ObjRef{6, 0})};
    auto joined = content_bytes(doc, Object(two));
    ASSERT_TRUE(joined);
    // A newline follows each stream, so that the last token of one and the first of the next do
    // not run together: without it "RG" and "0" would read as "RG0".
    EXPECT_EQ(std::string(joined->begin(), joined->end()), "1 0 0 RG\n0 0 m\n");
    auto through_ref = content_bytes(doc, Object(quorvant_cos::ObjRef{8, 0}));
    ASSERT_TRUE(through_ref);
    // The streams have 8 and 5 bytes, and each gets a newline: 9 + 6 = 15.
    EXPECT_EQ(through_ref->size(), 15u);
    // An array with no stream in it is an empty content, not a failure. Callers must keep the two
    // apart, since a failure spares the dictionary.
    auto none = content_bytes(doc, Object(quorvant_cos::Array{Object(1), Object::name("X")}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    two.push_back(Object(quorvant_cos::ObjRef{7, 0}));
    // Two of the streams are readable, yet no partial content comes back, because a name invoked
    // in the lost part would look unused.
    auto failed = content_bytes(doc, Object(two));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, quorvant_cos::CosError::Kind::Decode);
}

}  // namespace

}  // namespace prune_test
