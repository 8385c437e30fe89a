// Typing into the fields of real forms in the headless application: the editor over a widget,
// Tab walking the widgets in their page's annotation order, the fresh value standing in until
// the page is drawn again, and a date picked from the calendar in the field's own pattern, each
// read back from the saved file by qpdf.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "forms_window.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_toolkit/access.hpp"

namespace typing_test {

namespace {

using namespace forms_test;

// qpdf's JSON of `bytes`, whole.
Json qpdf_json(const std::vector<std::uint8_t>& bytes) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("in.pdf"), std::string(bytes.begin(), bytes.end()));
    const auto r = quorvant_testkit::run_tool({"qpdf", "--json=2", dir.file("in.pdf")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Json::parse(r.out, nullptr, false);
}

std::string value_of(const std::vector<Json>& fields, const std::string& name) {
    for (const Json& f : fields)
        if (f.value("fullname", "") == name && f.contains("value") && f["value"].is_string())
            return f["value"].get<std::string>();
    return "<none>";
}

// Three text fields A, B and C in tab order; A holds "old", and its validation script, when
// `a_sets_b`, writes "set by A" into B.
Generated three_fields(bool a_sets_b) {
    const std::string script =
        a_sets_b ? " /AA << /V << /S /JavaScript /JS (this.getField\\(\"B\"\\).value = \"set by A\";) >> >>"
                 : "";
    return {"three-fields.pdf", quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (A) /V (old) /Rect [100 700 300 720] /P 3 0 R /F 4)" + script + R"( >> endobj
5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (B) /Rect [100 650 300 670] /P 3 0 R /F 4 >> endobj
6 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (C) /Rect [100 600 300 620] /P 3 0 R /F 4 >> endobj
7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)")};
}

void type_and(Window& w, const std::string& text, tk::Key key, tk::Modifiers m = {}) {
    w.h->type(text);
    w.h->step();
    w.h->key(key, m);
    w.settle();
}

TEST(FormTyping, TextGoesInPlaceAndShowsAtOnce) {
    QV_REQUIRE_CORPUS();
    Window w("qpdf/form-document-defaults.pdf");
    const auto r = w.widget_rect("Text Box 1", 0);
    ASSERT_TRUE(r);
    w.click_widget("Text Box 1", 0);
    ASSERT_TRUE(w.view().forms.focus);
    const tk::AccessNode* node = w.h->tree().find(tk::Role::TextField, "Text Box 1");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->bounds.min, r->min) << "the editor sits on the widget";

    w.h->type("hello");
    w.h->step();
    w.h->key(tk::Key::Tab);
    // The frame that reads Tab applies the edit after itself; no new picture can be in yet.
    w.h->step();
    EXPECT_EQ(w.history(), (std::vector<std::string>{"Fill in Text Box 1"}));
    EXPECT_EQ(w.field("Text Box 1").value, (std::vector<std::string>{"hello"}));
    // Only the field's page is drawn again; until it is, the new value stands in.
    const bool fresh = w.view().changed_widgets.contains({"Text Box 1", 0});
    w.settle();
    const bool after = w.view().changed_widgets.contains({"Text Box 1", 0});
    EXPECT_TRUE(fresh) << "the fill-in edit names its widget's page";
    EXPECT_FALSE(after) << "the new picture ends the stand-in";

    auto saved = w.app->session.save_bytes(w.view().doc);
    ASSERT_TRUE(saved);
    EXPECT_EQ(value_of(acroform_fields(**saved), "Text Box 1"), "u:hello");
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("out.pdf"), std::string((*saved)->begin(), (*saved)->end()));
    const auto text = quorvant_testkit::run_tool({"pdftotext", "-f", "1", "-l", "1", dir.file("out.pdf"), "-"});
    EXPECT_NE(text.out.find("hello"), std::string::npos) << text.out;
}

TEST(FormTyping, TabWalksTheAnnotationOrderAndWraps) {
    QV_REQUIRE_CORPUS();
    const std::string rel = "pdfjs/fields_order.pdf";
    Window w(rel);
    // The order the page lists its widgets, by qpdf.
    const std::string pdf = corpus_text(rel);
    const Json j = qpdf_json({pdf.begin(), pdf.end()});
    ASSERT_TRUE(j.is_object());
    const Json& objects = j["qpdf"][1];
    std::map<std::string, std::string> name_of;
    for (const Json& f : j["acroform"]["fields"])
        name_of[f["annotation"].value("object", "")] = f.value("fullname", "");
    const std::string page_ref = j["pages"][0].value("object", "");
    Json annots = objects["obj:" + page_ref]["value"]["/Annots"];
    if (annots.is_string()) annots = objects["obj:" + annots.get<std::string>()]["value"];
    std::vector<std::string> order;
    for (const Json& a : annots)
        if (name_of.contains(a.get<std::string>())) order.push_back(name_of[a.get<std::string>()]);
    ASSERT_EQ(order.size(), 6u);

    w.click_widget(order[0], 0);
    std::vector<std::string> visited;
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(w.view().forms.focus) << i;
        visited.push_back(w.view().forms.focus->field_name);
        type_and(w, "v" + std::to_string(i), tk::Key::Tab);
    }
    EXPECT_EQ(visited, order);
    ASSERT_TRUE(w.view().forms.focus);
    EXPECT_EQ(w.view().forms.focus->field_name, order[0]) << "the sixth Tab wraps";
    std::vector<std::string> steps;
    for (const auto& n : order) steps.push_back("Fill in " + n);
    EXPECT_EQ(w.history(), steps);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(w.field(order[i]).value, (std::vector<std::string>{"v" + std::to_string(i)}));
}

// Keys typed in the frame right after a Tab belong to the editor the Tab opened, whether the
// Tab committed an edit (which wakes the window for another frame) or not (which doesn't).
TEST(FormTyping, KeysRightAfterATabAreKept) {
    for (const bool commits : {false, true}) {
        SCOPED_TRACE(commits ? "the Tab commits" : "the Tab commits nothing");
        Window w(three_fields(false));
        w.click_widget("A", 0);
        ASSERT_TRUE(w.view().forms.focus);
        if (commits) {
            // Select the old value, to type over it.
            w.h->key(tk::Key::A, tk::Modifiers::command_only());
            w.h->step();
            w.h->type("new");
            w.h->step();
        }
        w.h->key(tk::Key::Tab);
        w.h->step();
        // The very next frame brings the keys.
        w.h->type("abc1");
        w.h->step();
        ASSERT_TRUE(w.view().forms.focus);
        EXPECT_EQ(w.view().forms.focus->field_name, "B");
        EXPECT_EQ(w.view().forms.focus->text, "abc1");
        w.h->key(tk::Key::Tab);
        w.settle();
        EXPECT_EQ(w.field("B").value, std::vector<std::string>{"abc1"});
        EXPECT_EQ(w.field("A").value, std::vector<std::string>{commits ? "new" : "old"});
    }
}

// Keys that a busy window reads in the same frame as the Tab before them go to the editor the
// Tab opens, not to the one it closes; the next keys follow them.
TEST(FormTyping, KeysInTheSameFrameAsATabGoToTheNextField) {
    Window w(three_fields(false));
    w.click_widget("A", 0);
    ASSERT_TRUE(w.view().forms.focus);
    w.h->key(tk::Key::Tab);
    w.h->type("a");
    w.h->type("b");
    w.h->step();
    w.h->type("c1");
    w.h->step();
    ASSERT_TRUE(w.view().forms.focus);
    EXPECT_EQ(w.view().forms.focus->field_name, "B");
    EXPECT_EQ(w.view().forms.focus->text, "abc1");
    w.h->key(tk::Key::Tab);
    w.settle();
    EXPECT_EQ(w.field("B").value, std::vector<std::string>{"abc1"});
    EXPECT_EQ(w.field("A").value, std::vector<std::string>{"old"});
    EXPECT_EQ(w.history(), std::vector<std::string>{"Fill in B"});
}

// An editor opened by Tab before the edit it follows is applied shows what that edit's script
// wrote into its field, and tabbing on through it writes nothing back.
TEST(FormTyping, TabbingThroughAFieldAScriptJustSetKeepsTheScriptsValue) {
    Window w(three_fields(true));
    w.click_widget("A", 0);
    ASSERT_TRUE(w.view().forms.focus);
    w.h->key(tk::Key::A, tk::Modifiers::command_only());
    w.h->step();
    type_and(w, "typed", tk::Key::Tab);
    EXPECT_EQ(w.field("B").value, std::vector<std::string>{"set by A"}) << "the script ran";
    ASSERT_TRUE(w.view().forms.focus);
    EXPECT_EQ(w.view().forms.focus->field_name, "B");
    EXPECT_EQ(w.view().forms.focus->text, "set by A") << "the open editor shows it";
    w.h->key(tk::Key::Tab);
    w.settle();
    ASSERT_TRUE(w.view().forms.focus);
    EXPECT_EQ(w.view().forms.focus->field_name, "C");
    EXPECT_EQ(w.history(), std::vector<std::string>{"Fill in A"}) << "no fill of B";
    EXPECT_EQ(w.field("B").value, std::vector<std::string>{"set by A"});

    // What the user types over it is kept; one undo takes back exactly that fill.
    w.h->key(tk::Key::Tab, tk::Modifiers::shift_only());
    w.settle();
    ASSERT_TRUE(w.view().forms.focus);
    EXPECT_EQ(w.view().forms.focus->text, "set by A");
    type_and(w, "mine", tk::Key::Tab);
    EXPECT_EQ(w.field("B").value, std::vector<std::string>{"mine"});
    EXPECT_EQ(w.history(), (std::vector<std::string>{"Fill in A", "Fill in B"}));
    w.app->undo();
    w.settle();
    EXPECT_EQ(w.field("B").value, std::vector<std::string>{"set by A"});
    EXPECT_EQ(w.field("A").value, std::vector<std::string>{"typed"});

    auto saved = w.app->session.save_bytes(w.view().doc);
    ASSERT_TRUE(saved);
    const auto fields = acroform_fields(**saved);
    EXPECT_EQ(value_of(fields, "A"), "u:typed");
    EXPECT_EQ(value_of(fields, "B"), "u:set by A");
}

// A number field N and a date field D with the standard format and keystroke scripts.
Generated number_and_date() {
    return {"number-and-date.pdf", quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (N) /Rect [100 700 300 720] /P 3 0 R /F 4 /AA << /F << /S /JavaScript /JS (AFNumber_Format\(2, 0, 0, 0, "", true\);) >> /K << /S /JavaScript /JS (AFNumber_Keystroke\(2, 0, 0, 0, "", true\);) >> >> >> endobj
5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (D) /Rect [100 650 300 670] /P 3 0 R /F 4 /AA << /F << /S /JavaScript /JS (AFDate_FormatEx\("mmm d, yyyy"\);) >> /K << /S /JavaScript /JS (AFDate_KeystrokeEx\("mmm d, yyyy"\);) >> >> >> endobj
7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)")};
}

// Number and date fields refuse, as they are typed, keys no value of their format can hold;
// keys in one frame are judged one after another, a paste as a whole, and the rest is kept.
TEST(FormTyping, NumberAndDateFieldsRefuseKeysNoValueHolds) {
    Window w(number_and_date());
    w.click_widget("N", 0);
    ASSERT_TRUE(w.view().forms.focus);
    for (const char* key : {"1", "a", "2", ","}) {
        w.h->type(key);
        w.h->step();
    }
    // Three keys in one frame, the middle one refused.
    w.h->type("3");
    w.h->type("x");
    w.h->type("4");
    w.h->step();
    w.h->push(tk::event::Paste{"5b"});
    w.h->step();
    w.h->push(tk::event::Paste{"5.5"});
    w.h->step();
    ASSERT_TRUE(w.view().forms.focus);
    EXPECT_EQ(w.view().forms.focus->text, "12,345.5");
    w.h->key(tk::Key::Tab);
    w.settle();
    EXPECT_EQ(w.field("N").value, std::vector<std::string>{"12345.5"});

    ASSERT_TRUE(w.view().forms.focus);
    ASSERT_EQ(w.view().forms.focus->field_name, "D");
    for (const char* key : {"J", "a", "q", "n", " ", "5", "k", ",", " ", "2", "0", "2", "4"}) {
        w.h->type(key);
        w.h->step();
    }
    EXPECT_EQ(w.view().forms.focus->text, "Jan 5, 2024");
    // Deleting inside a word is never refused, even where what is left is no word.
    w.h->key(tk::Key::Home);
    w.h->step();
    w.h->key(tk::Key::ArrowRight);
    w.h->step();
    w.h->key(tk::Key::Delete);
    w.h->step();
    EXPECT_EQ(w.view().forms.focus->text, "Jn 5, 2024");
    w.h->type("a");
    w.h->step();
    EXPECT_EQ(w.view().forms.focus->text, "Jan 5, 2024");
    w.h->key(tk::Key::Tab);
    w.settle();
    EXPECT_EQ(w.field("D").value, std::vector<std::string>{"Jan 5, 2024"});
    EXPECT_EQ(w.history(), (std::vector<std::string>{"Fill in N", "Fill in D"}));
}

TEST(FormTyping, CalendarPicksADateInTheFieldsPattern) {
    QV_REQUIRE_CORPUS();
    Window w("pdfjs/dates_save.pdf");
    w.click_widget("Date1_af_date", 0);
    ASSERT_TRUE(w.view().forms.focus);
    w.settle();
    ASSERT_TRUE(w.view().forms.focus->shown_month);
    EXPECT_EQ(*w.view().forms.focus->shown_month, (fu::YearMonth{2025, 7}));
    EXPECT_TRUE(w.h->get(tk::Role::Button, "1").selected);
    w.h->click_node(tk::Role::Button, "\u203a");
    w.settle();
    EXPECT_EQ(*w.view().forms.focus->shown_month, (fu::YearMonth{2025, 8}));
    w.h->click_node(tk::Role::Button, "5");
    w.settle();
    EXPECT_FALSE(w.view().forms.focus);
    EXPECT_EQ(w.history(), (std::vector<std::string>{"Fill in Date1_af_date"}));
    EXPECT_EQ(w.field("Date1_af_date").value, (std::vector<std::string>{"05-Aug-25"}));

    // Its pattern "m/d/yyyy HH:MM" writes the time at midnight.
    w.click_widget("Date3_af_date", 0);
    w.settle();
    ASSERT_TRUE(w.view().forms.focus);
    EXPECT_EQ(*w.view().forms.focus->shown_month, (fu::YearMonth{2025, 7}));
    w.h->click_node(tk::Role::Button, "5");
    w.settle();
    EXPECT_EQ(w.field("Date3_af_date").value, (std::vector<std::string>{"7/5/2025 00:00"}));

    auto saved = w.app->session.save_bytes(w.view().doc);
    ASSERT_TRUE(saved);
    const auto fields = acroform_fields(**saved);
    EXPECT_EQ(value_of(fields, "Date1_af_date"), "u:05-Aug-25");
    EXPECT_EQ(value_of(fields, "Date3_af_date"), "u:7/5/2025 00:00");
}

}  // namespace

}  // namespace typing_test
