// The form-field step over a small file: names, kinds, values, pages and actions of the field
// tree, and the widgets the tree forgot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_render/inspect/inspector.hpp"
#include "structure_fixtures.hpp"

namespace field_step_test {

namespace {

using namespace quorvant_render::inspect;
using namespace quorvant_render::inspect::testing;

// A Parent chain from widget `first` up through `parents` objects; the top is a text field.
std::string chain(int first, int parents, const std::string& name) {
    std::string out;
    for (int i = 0; i < parents; ++i) {
        out += std::to_string(first + i) + " 0 obj << " + (i == 0 ? "/Subtype /Widget " : "") +
               "/Parent " + std::to_string(first + i + 1) + " 0 R >> endobj\n";
    }
    out += std::to_string(first + parents) + " 0 obj << /T (" + name + ") /FT /Tx >> endobj\n";
    return out;
}

std::string form_file() {
    std::string objects = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 13 0 R 14 0 R
  15 0 R 17 0 R 19 0 R 20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R 26 0 R 10 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] /Count 7 /MediaBox [0 0 200 200] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /Annots [40 0 R 50 0 R 100 0 R 200 0 R << /Subtype /Widget /T (direct) >>] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /Annots [31 0 R 42 0 R] >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /Annots [33 0 R] >> endobj
6 0 obj << /Type /Page /Parent 2 0 R >> endobj
7 0 obj << /Type /Page /Parent 2 0 R /Annots [30 0 R] >> endobj
8 0 obj << /Type /Page /Parent 2 0 R >> endobj
9 0 obj << /Type /Page /Parent 2 0 R /Annots [33 0 R] >> endobj
10 0 obj << /T (address) /FT /Tx /Kids [11 0 R 12 0 R] >> endobj
11 0 obj << /T (street) /Parent 10 0 R >> endobj
12 0 obj << /T (city) /Parent 10 0 R /V (Paris) >> endobj
13 0 obj << /T (contact) /FT /Tx /TU ( Your phone ) /Kids [<< /Subtype /Widget /Rect [3 4 1 2] >>] >> endobj
14 0 obj << /FT /Tx >> endobj
15 0 obj << /T (choice) /FT /Btn /Ff 49152 /V /Two /Kids [16 0 R << /Subtype /Widget /Rect [0 0 1 1] >>] >> endobj
16 0 obj << /Subtype /Widget /Rect [5 5 6 6] /P 4 0 R >> endobj
17 0 obj << /T (opts) /FT /Ch /Ff 131072 /Kids [18 0 R] >> endobj
18 0 obj << /T (size) /V [(a) (b) 5] >> endobj
19 0 obj << /T (flag) /FT /Btn /Ff 27 0 R >> endobj
20 0 obj << /T (p) /V (x) /Kids [28 0 R] >> endobj
21 0 obj << /T (sig) /FT /Sig /V << /Type /Sig >> >> endobj
22 0 obj << /T (pages) /FT /Tx /Kids [30 0 R 31 0 R] >> endobj
23 0 obj << /T (twice) /FT /Tx /Kids [33 0 R] >> endobj
24 0 obj << /T (merged) /FT /Tx /Rect [10 20 30 40] /P 7 0 R /A << /S /JavaScript /JS (go) >> >> endobj
25 0 obj << /T (list) /FT /Ch /V [(a) (b)] >> endobj
26 0 obj << /T (bad) /FT /Xx /AA << >> >> endobj
27 0 obj 65536 endobj
28 0 obj << /T (q) /FT /Tx >> endobj
30 0 obj << /Subtype /Widget /Parent 22 0 R /Rect [0 0 1 1] >> endobj
31 0 obj << /Subtype /Widget /Parent 22 0 R /Rect [0 0 1 1] >> endobj
33 0 obj << /Subtype /Widget /Parent 23 0 R /Rect [0 0 1 1] >> endobj
40 0 obj << /Subtype /Widget /Parent 41 0 R /Rect [0 0 1 1] >> endobj
41 0 obj << /T (stray) /FT /Tx /Kids [42 0 R 40 0 R] >> endobj
42 0 obj << /Subtype /Widget /Parent 41 0 R /Rect [0 0 1 1] >> endobj
50 0 obj << /Subtype /Widget /Parent 51 0 R >> endobj
51 0 obj << /T (loop) /FT /Tx /Parent 50 0 R >> endobj
)";
    // 64 parents above the widget are one too many; 63 still lead to a field.
    objects += chain(100, 64, "far") + chain(200, 63, "deep");
    return pdf(objects);
}

TEST(FieldStep, TreeThenStrayWidgets) {
    auto s = lazy(form_file());
    ASSERT_TRUE(s);
    Inspector ins(*s);
    DocInfo info;
    ins.fields(info);

    struct Row {
        std::string name;
        FieldKind kind;
        std::optional<std::string> value;
        std::optional<PageIndex> page;
    };
    using K = FieldKind;
    const std::vector<Row> rows = {
        {"address.street", K::Text, std::nullopt, std::nullopt},
        {"address.city", K::Text, "Paris", std::nullopt},
        {"contact", K::Text, std::nullopt, std::nullopt},  // a widget kid, no page anywhere
        {"", K::Text, std::nullopt, std::nullopt},
        {"choice", K::Radio, "Two", 1},                     // one record for the group, P of its widget
        {"opts.size", K::Combo, "a, b", std::nullopt},      // type and flags inherited
        {"flag", K::CheckBox, std::nullopt, std::nullopt},  // Ff by reference is ignored
        {"p.q", K::Text, "x", std::nullopt},                // V is inherited from the parent
        {"sig", K::Signature, "signed", std::nullopt},
        {"pages", K::Text, std::nullopt, 1},                // widgets on pages 5 and 2
        {"twice", K::Text, std::nullopt, 2},                // one widget listed by pages 3 and 7
        {"merged", K::Text, std::nullopt, 4},
        {"list", K::List, "a, b", std::nullopt},
        {"bad", K::Unknown, std::nullopt, std::nullopt},
        // The second pass: found once from either of its widgets, at its first page.
        {"stray", K::Text, std::nullopt, 0},
        {"deep", K::Text, std::nullopt, std::nullopt},
    };
    ASSERT_EQ(info.fields.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        const Field& f = info.fields[i];
        EXPECT_EQ(f.name, rows[i].name);
        EXPECT_EQ(field_kind_name(f.kind), field_kind_name(rows[i].kind));
        EXPECT_EQ(f.value, rows[i].value);
        EXPECT_EQ(f.page, rows[i].page);
    }
    EXPECT_EQ(info.fields[2].tooltip, "Your phone");
    EXPECT_EQ(info.fields[2].rect, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(info.fields[4].rect, (Rect{5, 5, 6, 6}));
    EXPECT_FALSE(info.fields[0].rect);  // no widget
    const Field& merged = info.fields[11];
    EXPECT_EQ(merged.rect, (Rect{10, 20, 30, 40}));
    EXPECT_TRUE(merged.has_actions);
    EXPECT_TRUE(info.fields[13].has_actions);  // AA on the node counts whatever it holds
    EXPECT_FALSE(info.fields[13].rect);
    EXPECT_FALSE(info.fields[1].has_actions);
    EXPECT_TRUE(info.has_javascript);
}

// A radio group with one named kid beside its plain widgets: the named kid is a field of its
// own, showing the group's value, and the group is a field too, placed by its widgets.
TEST(FieldStep, AGroupWithANamedKidIsAFieldBesideIt) {
    auto s = lazy(pdf(R"(1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 20 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /Annots [11 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /Annots [12 0 R 13 0 R 22 0 R] >> endobj
10 0 obj << /T (r1) /FT /Btn /Ff 49152 /V /1 /Kids [11 0 R 12 0 R 13 0 R] >> endobj
11 0 obj << /T (choice1) /Parent 10 0 R /Subtype /Widget /Rect [0 0 10 10] /AS /1 >> endobj
12 0 obj << /Parent 10 0 R /Subtype /Widget /Rect [20 30 40 50] /AS /Off >> endobj
13 0 obj << /Parent 10 0 R /Subtype /Widget /Rect [0 0 10 10] /AS /Off >> endobj
20 0 obj << /T (all) /FT /Tx /V (top) /Kids [21 0 R 22 0 R] >> endobj
21 0 obj << /T (a) /Parent 20 0 R >> endobj
22 0 obj << /T (b) /Parent 20 0 R /V (own) /Subtype /Widget /Rect [0 0 1 1] >> endobj
)"));
    ASSERT_TRUE(s);
    Inspector ins(*s);
    DocInfo info;
    ins.fields(info);
    struct Row {
        std::string name;
        FieldKind kind;
        std::optional<std::string> value;
        std::optional<PageIndex> page;
    };
    const std::vector<Row> rows = {
        {"r1.choice1", FieldKind::Radio, "1", 0},
        {"r1", FieldKind::Radio, "1", 1},  // on the page of its first plain widget
        // Only named kids: the parent is no field of its own.
        {"all.a", FieldKind::Text, "top", std::nullopt},
        {"all.b", FieldKind::Text, "own", 1},
    };
    ASSERT_EQ(info.fields.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(info.fields[i].name, rows[i].name);
        EXPECT_EQ(field_kind_name(info.fields[i].kind), field_kind_name(rows[i].kind));
        EXPECT_EQ(info.fields[i].value, rows[i].value);
        EXPECT_EQ(info.fields[i].page, rows[i].page);
    }
    EXPECT_EQ(info.fields[1].rect, (Rect{20, 30, 40, 50}));
}

TEST(FieldStep, FormWithoutFieldsListsNothing) {
    for (const std::string form : {"", "/AcroForm 5", "/AcroForm << /Fields 7 >>",
                                   "/AcroForm << /Fields [null 5 1 0 R] >>"}) {
        SCOPED_TRACE(form);
        auto s = lazy(pdf("1 0 obj << /Type /Catalog /Pages 2 0 R " + form + R"( >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >> endobj
)"));
        ASSERT_TRUE(s);
        Inspector ins(*s);
        DocInfo info;
        ins.fields(info);
        // The catalog given as a field has no T and no kids: one nameless field of no kind.
        const std::size_t want = form.find("1 0 R") != std::string::npos ? 1 : 0;
        EXPECT_EQ(info.fields.size(), want);
        EXPECT_FALSE(info.has_javascript);
    }
}

}  // namespace

}  // namespace field_step_test
