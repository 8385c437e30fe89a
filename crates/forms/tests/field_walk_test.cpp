#include <gtest/gtest.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/field_walk.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <string>
#include <vector>

namespace field_walk_test {

namespace {

using quorvant_cos::document::Document;
using quorvant_forms::store::FieldNode;

Document open_text(const std::string& body) {
    auto text = quorvant_testkit::build_pdf(body);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return *doc;
}

// A parent field (5) with two named kids that inherit its type, flags and value, one of them
// overriding the value; a widget (9) on the page whose field (10) /Fields leaves out; a widget
// (11) whose /Parent chain loops; and a plain annotation that is no widget.
Document orphans_form() {
    return open_text(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 9 0 R 11 0 R 13 0 R] >> endobj
5 0 obj << /FT /Tx /Ff 4096 /T (address) /V (parent) /Kids [6 0 R 7 0 R] >> endobj
6 0 obj << /T (street) /Parent 5 0 R /Subtype /Widget /Rect [0 0 10 10] >> endobj
7 0 obj << /T (town) /Parent 5 0 R /V (own) /Kids [8 0 R] >> endobj
8 0 obj << /Parent 7 0 R /Subtype /Widget /Rect [0 20 10 30] >> endobj
9 0 obj << /Parent 10 0 R /Subtype /Widget /Rect [0 40 10 50] >> endobj
10 0 obj << /FT /Sig /T (missed) /Kids [9 0 R] >> endobj
11 0 obj << /FT /Btn /T (loop) /Parent 12 0 R /Subtype /Widget /Rect [0 60 10 70] >> endobj
12 0 obj << /T (up) /Parent 11 0 R /Kids [11 0 R] >> endobj
13 0 obj << /Subtype /Text /Rect [0 80 10 90] >> endobj
)");
}

TEST(WalkFields, InheritsFromAncestorsAndAdoptsWidgetsTheListMisses) {
    const Document doc = orphans_form();
    std::vector<FieldNode> seen;
    quorvant_forms::store::walk_fields(doc, [&](const FieldNode& f) { seen.push_back(f); });

    struct Row {
        std::string name;
        std::string type;
        std::int64_t flags;
        std::string value;
        std::uint32_t ref;
        std::vector<std::uint32_t> widgets;
    };
    const std::vector<Row> want = {
        {"address.street", "Tx", 4096, "parent", 6, {6}},
        {"address.town", "Tx", 4096, "own", 7, {8}},
        {"missed", "Sig", 0, "", 10, {9}},
        {"up.loop", "Btn", 0, "", 11, {11}},
    };
    ASSERT_EQ(seen.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        const FieldNode& f = seen[i];
        EXPECT_EQ(f.full_name, want[i].name);
        EXPECT_EQ(f.type.value_or(""), want[i].type);
        EXPECT_EQ(f.flags, want[i].flags);
        const auto* value = f.value.as_string();
        EXPECT_EQ(value ? value->to_text() : "", want[i].value);
        ASSERT_TRUE(f.ref.has_value());
        EXPECT_EQ(f.ref->num, want[i].ref);
        std::vector<std::uint32_t> widgets;
        for (const auto& w : f.widgets) widgets.push_back(w.num);
        EXPECT_EQ(widgets, want[i].widgets);
        // Each field hands out its own dictionary, never an ancestor's.
        const auto* title = f.dict.get("T");
        ASSERT_NE(title, nullptr);
        const std::string last = want[i].name.substr(want[i].name.rfind('.') + 1);
        EXPECT_EQ(title->as_string()->to_text(), last);
    }
}

// Told ahead which page annotations are widgets, the walk adopts the same fields in the same
// order; a reference the index lacks is read from the document, and the index is believed.
TEST(WalkFields, AWidgetIndexAdoptsTheSameFields) {
    const Document doc = orphans_form();
    auto names = [&](const quorvant_forms::store::WidgetIndex* known) {
        std::vector<std::string> out;
        quorvant_forms::store::walk_fields(
            doc,
            [&](const FieldNode& f) {
                std::string widgets;
                for (const auto& w : f.widgets) widgets += " " + std::to_string(w.num);
                out.push_back(f.full_name + widgets);
            },
            known);
        return out;
    };
    using Index = quorvant_forms::store::WidgetIndex;
    Index all, partial;
    for (std::uint32_t n : {6u, 9u, 11u, 13u}) {
        const quorvant_cos::ObjRef ref{n, 0};
        all.emplace(ref, quorvant_forms::store::page_widget(doc, quorvant_cos::Object(ref)));
    }
    partial.emplace(quorvant_cos::ObjRef{9, 0}, true);
    const auto plain = names(nullptr);
    EXPECT_EQ(names(&all), plain);
    EXPECT_EQ(names(&partial), plain);
    EXPECT_EQ(names(&all).size(), 4u);
    Index wrong = all;
    wrong[quorvant_cos::ObjRef{9, 0}] = false;
    EXPECT_EQ(names(&wrong), (std::vector<std::string>{"address.street 6", "address.town 8",
                                                       "up.loop 11"}));
}

}  // namespace

}  // namespace field_walk_test
