// Reading FDF files: the FDF dictionary, field trees of every shape, self-contained copies of
// annotations, and the one budget hostile files run into.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_xfdf/fdf.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fdf_read_test {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_xfdf::DataError;
using quorvant_xfdf::ValueEntry;
using quorvant_xfdf::Values;
using quorvant_xfdf::fdf::ReadBudget;
using xfdf_test::Document;

// An FDF file with the given objects; object 1 is the catalog.
Document fdf_of(const std::string& objects) {
    auto text = quorvant_testkit::build_pdf(
        "%FDF-1.2\n" + objects +
        "{{xref}}trailer << /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
    return doc ? std::move(*doc) : Document::new_empty();
}

// The pairs of the file's /Fields, read as the import reads them.
quorvant_xfdf::fdf::Result<Values> values_of(const Document& doc, ReadBudget& budget) {
    const Dict body = QV_TRY(quorvant_xfdf::fdf::fdf_body(doc));
    Values out;
    const Object* fields = body.get("Fields");
    if (!fields) return out;
    const auto list = doc.resolve(*fields);
    const Array* items = list->as_array();
    if (!items) return out;
    std::vector<ObjRef> ancestors;
    QV_TRY(quorvant_xfdf::fdf::walk_fdf(doc, *items, "", out, 0, ancestors, budget));
    EXPECT_TRUE(ancestors.empty());
    return out;
}

Values values_of(const Document& doc) {
    ReadBudget budget;
    auto r = values_of(doc, budget);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? *r : Values{};
}

std::string serialized(const Object& value) {
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(value, out);
    return std::string(out.begin(), out.end());
}

const DataError kBudget = DataError::unreadable(quorvant_xfdf::fdf::budget_message());

TEST(FdfBody, FindsTheFdfDictionary) {
    const struct {
        std::string objects;
        std::optional<DataError> error;
        std::string body;
    } rows[] = {
        {"1 0 obj << /FDF << /F (a.pdf) /Fields [] >> >> endobj\n", {}, "<</F (a.pdf)/Fields []>>"},
        // Through a reference, and from a stream's dictionary.
        {"1 0 obj << /FDF 2 0 R >> endobj\n2 0 obj << /F (b) >> endobj\n", {}, "<</F (b)>>"},
        {"1 0 obj << /FDF 2 0 R >> endobj\n2 0 obj << /F (s) /Length 0 >> stream\n\nendstream "
         "endobj\n",
         {},
         "<</F (s)/Length 0>>"},
        {"1 0 obj << /Type /Catalog >> endobj\n", DataError::not_form_data(), ""},
        {"1 0 obj << /FDF 5 >> endobj\n", DataError::not_form_data(), ""},
        {"1 0 obj << /FDF 9 0 R >> endobj\n", DataError::not_form_data(), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.objects);
        const auto doc = fdf_of(row.objects);
        const auto body = quorvant_xfdf::fdf::fdf_body(doc);
        if (row.error) {
            ASSERT_FALSE(body.has_value());
            EXPECT_EQ(body.error(), *row.error);
        } else {
            ASSERT_TRUE(body.has_value()) << body.error().message();
            EXPECT_EQ(serialized(Object(*body)), row.body);
        }
    }

    // A trailer whose /Root is no reference, or that has none.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        auto doc = fdf_of("1 0 obj << /FDF << >> >> endobj\n");
        if (keep) {
            doc.trailer_mut().set("Root", Object::integer(1));
        } else {
            doc.trailer_mut().remove("Root");
        }
        const auto body = quorvant_xfdf::fdf::fdf_body(doc);
        ASSERT_FALSE(body.has_value());
        EXPECT_EQ(body.error().message(), "the file can't be read: no /Root");
    }
}

TEST(WalkFdf, FieldTrees) {
    const struct {
        std::string fields; // the /Fields array and any further objects
        Values pairs;
    } rows[] = {
        // The flat form the export writes.
        {"[<< /T (a.b) /V (x) >> << /T (c) /V /Yes >>] >> >> endobj\n",
         {{"a.b", {"x"}}, {"c", {"Yes"}}}},
        // The same as a tree of partial names, a node's own pair before its kids'.
        {"[<< /T (a) /V (p) /Kids [<< /T (b) /V (x) >>] >> << /T (c) /V /Yes >>] >> >> endobj\n",
         {{"a", {"p"}}, {"a.b", {"x"}}, {"c", {"Yes"}}}},
        // An empty /T under a: "a."; at the top: the empty name.
        {"[<< /T (a) /Kids [<< /T () /V (1) >>] >> << /T () /V (2) >>] >> >> endobj\n",
         {{"a.", {"1"}}, {"", {"2"}}}},
        // No string /T: nothing, not even the kids.
        {"[<< /Kids [<< /T (k) /V (1) >>] >> << /T /N /V (2) >> << /T 3 0 R /V (3) >>] >> >> "
         "endobj\n3 0 obj (indirect) endobj\n",
         {{"indirect", {"3"}}}},
        // Names, arrays with their strings only, other values as an empty list, no /V as no
        // pair, the name's text keeping "#" written "#23".
        {"[<< /T (n) /V /A#20B >> << /T (arr) /V [(a) 1 (b) 3 0 R] >> << /T (five) /V 5 >> "
         "<< /T (none) >> << /T (hash) /V /#2341 >>] >> >> endobj\n3 0 obj (c) endobj\n",
         {{"n", {"A B"}}, {"arr", {"a", "b", "c"}}, {"five", {}}, {"hash", {"#2341"}}}},
        // Values and kids held in other objects; UTF-16 names and values.
        {"[3 0 R] >> >> endobj\n3 0 obj << /T <FEFF00E9> /Kids 4 0 R >> endobj\n"
         "4 0 obj [5 0 R] endobj\n5 0 obj << /T (x) /V 6 0 R >> endobj\n"
         "6 0 obj <FEFF0431> endobj\n",
         {{"\xC3\xA9.x", {"\xD0\xB1"}}}},
        // A kid pointing back at an ancestor is skipped; the same node elsewhere is read again.
        {"[3 0 R 4 0 R] >> >> endobj\n3 0 obj << /T (a) /Kids [3 0 R 4 0 R] >> endobj\n"
         "4 0 obj << /T (b) /V (1) /Kids [3 0 R] >> endobj\n",
         {{"a.b", {"1"}}, {"b", {"1"}}}},
        // Not dictionaries: skipped.
        {"[1 (s) null [<< /T (in) /V (no) >>] 9 0 R] >> >> endobj\n", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fields);
        const auto doc = fdf_of("1 0 obj << /FDF << /Fields " + row.fields);
        EXPECT_EQ(values_of(doc), row.pairs);
    }
}

TEST(WalkFdf, NodeListingItselfAndItsParent) {
    const auto doc = fdf_of("1 0 obj << /FDF << /Fields [3 0 R] >> >> endobj\n"
                            "3 0 obj << /T (a) /V (top) /Kids [4 0 R] >> endobj\n"
                            "4 0 obj << /T (b) /V (mid) /Kids [3 0 R 4 0 R] >> endobj\n");
    EXPECT_EQ(values_of(doc), (Values{{"a", {"top"}}, {"a.b", {"mid"}}}));
}

// A chain of `levels` nested nodes, each holding a value: level i is named "n" i.
std::string chain(int levels, bool indirect) {
    if (!indirect) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += "<< /T (n" + std::to_string(i) + ") /V (v) /Kids [";
            close += "] >> ";
        }
        return "1 0 obj << /FDF << /Fields [" + open + close + "] >> >> endobj\n";
    }
    std::string out = "1 0 obj << /FDF << /Fields [2 0 R] >> >> endobj\n";
    for (int i = 0; i < levels; ++i) {
        out += std::to_string(2 + i) + " 0 obj << /T (n) /V (v) /Kids [" +
               (i + 1 < levels ? std::to_string(3 + i) + " 0 R" : std::string()) + "] >> endobj\n";
    }
    return out;
}

TEST(WalkFdf, ReadsThirtyThreeLevels) {
    const auto doc = fdf_of(chain(34, false));
    const auto pairs = values_of(doc);
    ASSERT_EQ(pairs.size(), 33u);
    std::string name = "n0";
    for (int i = 1; i < 33; ++i)
        name += ".n" + std::to_string(i);
    EXPECT_EQ(pairs.back().first, name);
}

TEST(WalkFdf, DeepHostileChainReturns) {
    // 100,000 levels of /Kids through references: the first 33 are read and the walk returns.
    const auto doc = fdf_of(chain(100'000, true));
    ReadBudget budget;
    const auto pairs = values_of(doc, budget);
    ASSERT_TRUE(pairs.has_value());
    EXPECT_EQ(pairs->size(), 33u);
    // One value per node and one per text.
    EXPECT_EQ(budget.values, ReadBudget::kValues - 66);
}

TEST(WalkFdf, Charges) {
    // The node (1), its array (3) and its two texts (2); the name's bytes and the texts' bytes.
    const auto doc = fdf_of("1 0 obj << /FDF << /Fields [<< /T (ab) /V [(a) 1 (bc)] >>] >> >> "
                            "endobj\n");
    ReadBudget budget;
    ASSERT_TRUE(values_of(doc, budget).has_value());
    EXPECT_EQ(budget.values, ReadBudget::kValues - 6);
    EXPECT_EQ(budget.bytes, ReadBudget::kBytes - 2 - 3);

    // The budget is shared: a second walk with what is left runs out.
    ReadBudget small;
    small.values = 6;
    ASSERT_TRUE(values_of(doc, small).has_value());
    const auto again = values_of(doc, small);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), kBudget);
    EXPECT_EQ(again.error().message(),
              "the file can't be read: the file expands to more than 1000000 values or 64 MiB of "
              "text");
}

// A tree in which each level's node is listed `fan` times as a kid of the one above: `levels`
// levels reach fan ^ levels nodes from a few objects.
std::string fan_out(int levels, int fan) {
    std::string out = "1 0 obj << /FDF << /Fields [2 0 R] >> >> endobj\n";
    for (int i = 0; i < levels; ++i) {
        std::string kids;
        if (i + 1 < levels)
            for (int k = 0; k < fan; ++k)
                kids += std::to_string(3 + i) + " 0 R ";
        out += std::to_string(2 + i) + " 0 obj << /T (n) /V (v) /Kids [" + kids + "] >> endobj\n";
    }
    return out;
}

TEST(WalkFdf, FanOutStopsAtTheBudget) {
    // 32 levels of ten kids each: 10^32 nodes on paper.
    const auto doc = fdf_of(fan_out(32, 10));
    ReadBudget budget;
    const auto r = values_of(doc, budget);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), kBudget);
}

TEST(Deep, CopiesWithoutReferences) {
    const auto doc =
        fdf_of("1 0 obj << /FDF << /Annots [2 0 R] >> >> endobj\n"
               "2 0 obj << /Subtype /Text /Popup 2 0 R /C [1 0 0] /Shared 3 0 R /Again 3 0 R "
               "/AP << /N 4 0 R /D << /On 4 0 R >> >> /Self 2 0 R >> endobj\n"
               "3 0 obj << /K (v) /Up 2 0 R >> endobj\n"
               "4 0 obj << /Length 1 >> stream\nx\nendstream endobj\n");
    std::vector<ObjRef> ancestors{{2, 0}};
    ReadBudget budget;
    const auto held = doc.get(2);
    const auto copy = quorvant_xfdf::fdf::deep(doc, *held, 0, ancestors, budget);
    ASSERT_TRUE(copy.has_value()) << copy.error().message();
    EXPECT_EQ(ancestors, (std::vector<ObjRef>{{2, 0}}));
    // The pop-up and every way back to the annotation are null; a shared object is copied at
    // each place; streams are null.
    EXPECT_EQ(serialized(*copy),
              "<</Subtype /Text/Popup null/C [1 0 0]/Shared <</K (v)/Up null>>"
              "/Again <</K (v)/Up null>>/AP <</N null/D <</On null>>>>/Self null>>");
}

TEST(Deep, DepthLimit) {
    // What lies deeper than level 16 becomes null.
    std::string open, close;
    for (int i = 0; i < 20; ++i) {
        open += "[";
        close += "]";
    }
    const auto doc =
        fdf_of("1 0 obj << /FDF << >> >> endobj\n2 0 obj " + open + close + " endobj\n");
    std::vector<ObjRef> ancestors;
    ReadBudget budget;
    const auto copy = quorvant_xfdf::fdf::deep(doc, *doc.get(2), 0, ancestors, budget);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(serialized(*copy), std::string(17, '[') + "null" + std::string(17, ']'));
    // Through a reference the object counts one level deeper.
    const auto via = quorvant_xfdf::fdf::deep(doc, Object(ObjRef{2, 0}), 0, ancestors, budget);
    ASSERT_TRUE(via.has_value());
    EXPECT_EQ(serialized(*via), std::string(16, '[') + "null" + std::string(16, ']'));
}

TEST(Deep, Charges) {
    const auto doc = fdf_of("1 0 obj << /FDF << >> >> endobj\n");
    std::vector<ObjRef> ancestors;
    ReadBudget budget;
    Dict d;
    d.set("Key", Object::string("abcd"));
    d.set("N", Object::name("xy"));
    // The dictionary, its two values; the string, the name and the two keys.
    ASSERT_TRUE(quorvant_xfdf::fdf::deep(doc, Object(d), 0, ancestors, budget).has_value());
    EXPECT_EQ(budget.values, ReadBudget::kValues - 3);
    EXPECT_EQ(budget.bytes, ReadBudget::kBytes - 4 - 2 - 3 - 1);
}

TEST(Deep, FanOutStopsAtTheBudget) {
    // Each level an array listing the next level's object ten times: 10^16 copies on paper.
    std::string objects = "1 0 obj << /FDF << >> >> endobj\n";
    for (int i = 0; i < 17; ++i) {
        std::string items;
        for (int k = 0; k < 10; ++k)
            items += std::to_string(3 + i) + " 0 R ";
        objects += std::to_string(2 + i) + " 0 obj [" + items + "] endobj\n";
    }
    const auto doc = fdf_of(objects);
    std::vector<ObjRef> ancestors;
    ReadBudget budget;
    const auto copy = quorvant_xfdf::fdf::deep(doc, Object(ObjRef{2, 0}), 0, ancestors, budget);
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error(), kBudget);
    EXPECT_TRUE(ancestors.empty());
}

TEST(Deep, SharedLongKeysStopAtTheTextBudget) {
    // A dictionary whose one key is 1 MiB long, used 100 times: 100 MiB of keys from a file of
    // one.
    const std::string key(1u << 20, 'k');
    std::string uses;
    for (int i = 0; i < 100; ++i)
        uses += "3 0 R ";
    const auto doc = fdf_of("1 0 obj << /FDF << >> >> endobj\n2 0 obj [" + uses +
                            "] endobj\n3 0 obj << /" + key + " 1 >> endobj\n");
    std::vector<ObjRef> ancestors;
    ReadBudget budget;
    const auto copy = quorvant_xfdf::fdf::deep(doc, Object(ObjRef{2, 0}), 0, ancestors, budget);
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error(), kBudget);
}

} // namespace

}  // namespace fdf_read_test
