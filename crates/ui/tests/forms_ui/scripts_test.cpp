// A fill whose field scripts run long: the frame goes on while they run on a worker, Escape
// stops them, and the fill is taken in with the form's scripts turned off.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "forms_window.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"

namespace scripts_test {

namespace {

using namespace forms_test;

// One text field A whose keystroke script never ends, beside a plain field B.
Generated endless_keystroke() {
    return {"endless.pdf", quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (A) /Rect [100 700 300 720] /P 3 0 R /F 4 /AA << /K << /S /JavaScript /JS (while \(true\) {}) >> >> >> endobj
5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (B) /Rect [100 650 300 670] /P 3 0 R /F 4 >> endobj
7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)")};
}

// Field A whose validate script refuses every value, beside a plain field B.
Generated refusing_validate() {
    return {"refusing.pdf", quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (A) /Rect [100 700 300 720] /P 3 0 R /F 4 /AA << /V << /S /JavaScript /JS (event.rc = false;) >> >> >> endobj
5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (B) /Rect [100 650 300 670] /P 3 0 R /F 4 >> endobj
7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)")};
}

// A push button Go whose script writes into A and then never ends, beside text field A.
Generated endless_button() {
    return {"button.pdf", quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (A) /Rect [100 700 300 720] /P 3 0 R /F 4 >> endobj
5 0 obj << /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (Go) /Rect [100 650 200 670] /P 3 0 R /F 4 /MK << /CA (Go) >> /A << /S /JavaScript /JS (this.getField\("A"\).value = "set"; while \(true\) {}) >> >> endobj
7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)")};
}

bool scripts_running(const quorvant_ui::app::QuorvantApp& app) {
    for (const auto& j : app.doc_jobs)
        if (j.kind == quorvant_ui::app::DocJobKind::Scripts) return true;
    return false;
}

TEST(FormScripts, AFillsLongScriptsLeaveTheFrameFreeAndEscapeStopsThem) {
    Window w(endless_keystroke());
    // The worker's run is held until the test lets it go: the scripts are "still running".
    std::vector<std::function<void()>> held;
    w.app->services().run_doc_job = [&](std::function<void()> work) { held.push_back(std::move(work)); };

    w.click_widget("A", 0);
    ASSERT_TRUE(w.view().forms.focus);
    w.h->type("typed");
    w.h->step();
    w.h->key(tk::Key::Tab);
    for (int i = 0; i < 5; ++i) w.h->step();
    ASSERT_EQ(held.size(), 1u) << "the fill runs on a worker";
    EXPECT_TRUE(scripts_running(*w.app));
    EXPECT_TRUE(w.app->doc_busy(w.view().doc));
    EXPECT_TRUE(w.history().empty()) << "nothing is taken in while the scripts run";

    // Escape stops the scripts; the run ends at its next check.
    w.h->key(tk::Key::Escape);
    w.h->step();
    ASSERT_EQ(w.app->doc_jobs.size(), 1u);
    EXPECT_TRUE(w.app->doc_jobs.front().slot->stop_scripts.load());
    held.front()();
    w.settle();
    EXPECT_FALSE(scripts_running(*w.app));
    EXPECT_EQ(w.field("A").value, std::vector<std::string>{"typed"});
    EXPECT_EQ(w.history(), std::vector<std::string>{"Fill in A"});
    EXPECT_TRUE(w.doc().scripts_off);

    // The next fill runs no script: it is applied at once, on the frame.
    w.click_widget("B", 0);
    w.h->type("next");
    w.h->step();
    w.h->key(tk::Key::Tab);
    w.settle();
    EXPECT_EQ(held.size(), 1u);
    EXPECT_EQ(w.field("B").value, std::vector<std::string>{"next"});
}

// The notice's button stops the scripts as Escape does, and the job stays until its answer.
TEST(FormScripts, TheNoticesStopScriptsButtonStopsThem) {
    Window w(endless_keystroke());
    std::vector<std::function<void()>> held;
    w.app->services().run_doc_job = [&](std::function<void()> work) { held.push_back(std::move(work)); };
    w.click_widget("A", 0);
    w.h->type("x");
    w.h->step();
    w.h->key(tk::Key::Tab);
    for (int i = 0; i < 5; ++i) w.h->step();
    ASSERT_EQ(held.size(), 1u);
    quorvant_ui::app::cancel_document_work(*w.app);
    ASSERT_TRUE(scripts_running(*w.app)) << "stopping is no cancel: the fill is still taken in";
    EXPECT_TRUE(w.app->doc_jobs.front().slot->stop_scripts.load());
    held.front()();
    w.settle();
    EXPECT_EQ(w.field("A").value, std::vector<std::string>{"x"});
    EXPECT_TRUE(w.doc().scripts_off);
}

// While a fill's scripts run the filled field shows as working, and the editor Tab opened
// takes no typing; keys typed in the Tab's own frame wait for it. Once the run's answer is
// taken in the editor takes typing again.
TEST(FormScripts, WhileTheScriptsRunTheFieldWorksAndTheEditorIsReadOnly) {
    Window w(endless_keystroke());
    std::vector<std::function<void()>> held;
    w.app->services().run_doc_job = [&](std::function<void()> work) { held.push_back(std::move(work)); };

    w.click_widget("A", 0);
    w.h->type("typed");
    w.h->step();
    // The Tab and a key typed in the same frame, as a busy window reads them.
    w.h->key(tk::Key::Tab);
    w.h->type("k");
    for (int i = 0; i < 5; ++i) w.h->step();
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(w.view().forms.working);
    EXPECT_EQ(w.view().forms.working->field, "A");
    ASSERT_TRUE(w.view().forms.focus);
    EXPECT_EQ(w.view().forms.focus->field_name, "B");
    // The field's node says it is working.
    bool said = false;
    for (const auto& n : w.h->tree().nodes())
        if (n.label == "A" && n.description == "Working\u2026") said = true;
    EXPECT_TRUE(said);

    w.h->type("more");
    for (int i = 0; i < 3; ++i) w.h->step();
    EXPECT_EQ(w.view().forms.focus->text, "") << "the editor takes no typing while the scripts run";

    held.front()();
    w.settle();
    EXPECT_FALSE(w.view().forms.working);
    EXPECT_EQ(w.field("A").value, std::vector<std::string>{"typed"});
    ASSERT_TRUE(w.view().forms.focus);
    EXPECT_EQ(w.view().forms.focus->text, "k") << "the key typed with the Tab waited for the editor";
    w.h->type("2");
    w.h->step();
    EXPECT_EQ(w.view().forms.focus->text, "k2");
}

// A button's script runs on a worker as a fill's do: the frame goes on, the user's stop ends
// it and turns the form's scripts off, and a later button script is refused.
TEST(FormScripts, AButtonsLongScriptLeavesTheFrameFree) {
    Window w(endless_button());
    std::vector<std::function<void()>> held;
    w.app->services().run_doc_job = [&](std::function<void()> work) { held.push_back(std::move(work)); };
    w.click_widget("Go", 0);
    for (int i = 0; i < 5; ++i) w.h->step();
    ASSERT_EQ(held.size(), 1u) << "the script runs on a worker";
    EXPECT_TRUE(scripts_running(*w.app));
    EXPECT_TRUE(w.app->doc_busy(w.view().doc));
    quorvant_ui::app::cancel_document_work(*w.app);
    held.front()();
    w.settle();
    EXPECT_FALSE(scripts_running(*w.app));
    EXPECT_TRUE(w.doc().scripts_off);

    w.click_widget("Go", 0);
    for (int i = 0; i < 5; ++i) w.h->step();
    EXPECT_EQ(held.size(), 1u) << "scripts off: the button's script is refused at once";
}

// A value the scripts refuse after the frame stopped waiting reopens the editor with the
// user's typing, as a value refused at once does.
TEST(FormScripts, AValueRefusedAfterTheWaitReopensItsEditor) {
    Window w(refusing_validate());
    std::vector<std::function<void()>> held;
    w.app->services().run_doc_job = [&](std::function<void()> work) { held.push_back(std::move(work)); };
    w.click_widget("A", 0);
    w.h->type("no");
    w.h->step();
    w.h->key(tk::Key::Tab);
    for (int i = 0; i < 5; ++i) w.h->step();
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(w.view().forms.working);
    held.front()();
    w.settle();
    EXPECT_FALSE(w.view().forms.working);
    EXPECT_TRUE(w.field("A").value.empty());
    EXPECT_TRUE(w.history().empty());
    ASSERT_TRUE(w.view().forms.focus);
    EXPECT_EQ(w.view().forms.focus->field_name, "A");
    EXPECT_EQ(w.view().forms.focus->text, "no");
}

}  // namespace

}  // namespace scripts_test
