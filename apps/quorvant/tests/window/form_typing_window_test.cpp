// Typing into a form in the real program's window under Xvfb, driven with xdotool at 20 ms a
// key, with no frames but those the input wakes: a Tab that commits nothing, then typing at once,
// keeps every key in the next field, twenty times over; a Tab that commits a value whose
// validation script sets the next field shows the script's value there, tabbing through it
// writes nothing back, and one Ctrl+Z undoes exactly the user's fill. The saved file is read
// back by qpdf and pdftk. Keys of two fields that reach the window in one frame keep both values.

#include "quorvant_engine/document.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace form_typing_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using App = quorvant_ui::app::QuorvantApp;
using namespace std::chrono_literals;

// Text fields A ("old"), B and C in tab order; A's validation script writes "set by A" into B.
constexpr std::string_view kForm = R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R] /Contents 8 0 R /Resources << /Font << /F1 7 0 R >> >> >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (A) /V (old) /Rect [100 700 300 720] /P 3 0 R /F 4 /AA << /V << /S /JavaScript /JS (this.getField\("B"\).value = "set by A";) >> >> >> endobj
5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (B) /Rect [100 650 300 670] /P 3 0 R /F 4 >> endobj
6 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (C) /Rect [100 600 300 620] /P 3 0 R /F 4 >> endobj
7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj
8 0 obj << /Length {{len}} >>
stream
BT /F1 12 Tf 100 740 Td (Three fields) Tj ET
endstream
endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)";

std::string str(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

// The value of field `name` in the active document, or "<none>". Main thread.
std::string value_of(App& app, const std::string& name) {
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    if (!doc || !doc->fields) return "<none>";
    for (const auto& f : *doc->fields)
        if (f.name == name) return f.value.empty() ? std::string() : f.value.front();
    return "<none>";
}

std::vector<std::string> history(Driver& d) {
    std::vector<std::string> out;
    d.on_main([&](App& app) {
        const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
        if (doc && doc->editor)
            for (const auto& e : doc->editor->undo) out.push_back(e.label.text);
    });
    return out;
}

std::string focused_field(Driver& d) {
    std::string out;
    d.on_main([&](App& app) {
        if (app.active && app.docs[*app.active].forms.focus)
            out = app.docs[*app.active].forms.focus->field_name;
    });
    return out;
}

// Clicks the middle of field A, which lies at (100, 700)–(300, 720) on the page.
void click_a(Driver& d) {
    std::optional<qt::Vec2> p;
    d.on_main([&](App& app) { p = quorvant_test::page_to_window(app, 0, 200, 792 - 710); });
    ASSERT_TRUE(p);
    // One call: with only input waking frames, nothing would come to settle between them.
    d.xdotool({"mousemove", "--window", d.window(), str(p->x), str(p->y), "click", "1"});
    ASSERT_TRUE(quorvant_test::Driver::wait([&] { return focused_field(d) == "A"; }, 30s));
}

void key(Driver& d, const std::string& k) { d.xdotool({"key", "--window", d.window(), k}); }
void type(Driver& d, const std::string& text) {
    d.xdotool({"type", "--window", d.window(), "--delay", "20", text});
}

}  // namespace

TEST(FormTypingWindow, KeysAfterATabAndScriptValuesAreKept) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("three-fields.pdf");
    {
        std::ofstream out(file, std::ios::binary);
        out << quorvant_testkit::build_pdf(kForm);
    }
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "form-typing");
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << d.labels_seen();
        // Only input wakes a frame, as on a desktop where nothing else moves.
        d.keep_frames_coming(false);

        // Twenty rounds: a Tab from A that commits nothing, then the keys at once.
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            click_a(d);
            if (::testing::Test::HasFatalFailure()) return;
            key(d, "Tab");
            const std::string typed = "abc" + std::to_string(round);
            type(d, typed);
            key(d, "Tab");
            ASSERT_TRUE(d.wait_main([&](App& app) { return value_of(app, "B") == typed; }, 30s))
                << "B holds " << [&] {
                       std::string v;
                       d.on_main([&](App& app) { v = value_of(app, "B"); });
                       return v;
                   }();
        }
        EXPECT_EQ(history(d).size(), 20u);
        // The rest needs no race: frames come again, so that settling has frames to count.
        d.keep_frames_coming(true);
        d.on_main([](App& app) { EXPECT_EQ(value_of(app, "A"), "old"); });

        // A Tab that commits A: its script sets B, which the editor on B shows; tabbing on
        // writes nothing back.
        click_a(d);
        if (::testing::Test::HasFatalFailure()) return;
        key(d, "ctrl+a");
        type(d, "typed");
        key(d, "Tab");
        ASSERT_TRUE(d.wait_main([](App& app) { return value_of(app, "B") == "set by A"; }, 30s));
        d.settle(4);
        d.screenshot(shots + "/script-set-b.png");
        key(d, "Tab");
        ASSERT_TRUE(quorvant_test::Driver::wait([&] { return focused_field(d) == "C"; }, 30s));
        d.settle(4);
        const auto steps = history(d);
        ASSERT_EQ(steps.size(), 21u);
        EXPECT_EQ(steps.back(), "Fill in A");
        d.on_main([](App& app) {
            EXPECT_EQ(value_of(app, "A"), "typed");
            EXPECT_EQ(value_of(app, "B"), "set by A");
        });

        // Saved: qpdf and pdftk read the values the user and the script left.
        key(d, "Escape");
        d.settle(2);
        key(d, "ctrl+s");
        ASSERT_TRUE(d.wait_main(
            [](App& app) {
                const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
                return doc && !doc->modified;
            },
            60s));
        const auto j = nlohmann::json::parse(
            quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=acroform", file}).out,
            nullptr, false);
        ASSERT_TRUE(j.is_object());
        std::map<std::string, std::string> saved;
        for (const auto& f : j["acroform"]["fields"])
            if (f.contains("value") && f["value"].is_string())
                saved[f.value("fullname", "")] = f["value"].get<std::string>();
        EXPECT_EQ(saved["A"], "u:typed");
        EXPECT_EQ(saved["B"], "u:set by A");
        if (quorvant_testkit::tool_exists("pdftk")) {
            const std::string dump =
                quorvant_testkit::run_tool({"pdftk", file, "dump_data_fields_utf8"}).out;
            const auto at = dump.find("FieldName: B\n");
            ASSERT_NE(at, std::string::npos) << dump;
            const std::string block = dump.substr(at, dump.find("---", at) - at);
            EXPECT_NE(block.find("FieldValue: set by A\n"), std::string::npos) << block;
        }

        // One Ctrl+Z undoes exactly the fill of A, with what its script did.
        key(d, "ctrl+z");
        ASSERT_TRUE(d.wait_main([](App& app) { return value_of(app, "A") == "old"; }, 30s));
        d.on_main([](App& app) { EXPECT_EQ(value_of(app, "B"), "abc19"); });
        EXPECT_EQ(history(d).size(), 20u);

        // Keys that reach the window in one frame, as on a busy machine: two fields typed and
        // tabbed through while the window drew nothing keep both values. The keys are sent
        // while the main thread is held, so the next frame takes them all at once.
        click_a(d);
        if (::testing::Test::HasFatalFailure()) return;
        int failed = 0;
        d.on_main([&](App&) {
            for (const char* text : {"xyz", "uvw"}) {
                failed += d.xdotool({"key", "--window", d.window(), "Tab"}) != 0;
                failed += d.xdotool({"type", "--window", d.window(), "--delay", "0", text}) != 0;
            }
            failed += d.xdotool({"key", "--window", d.window(), "Tab"}) != 0;
        });
        ASSERT_EQ(failed, 0);
        ASSERT_TRUE(d.wait_main(
            [](App& app) { return value_of(app, "B") == "xyz" && value_of(app, "C") == "uvw"; }, 30s))
            << [&] {
                   std::string v;
                   d.on_main([&](App& app) { v = "B " + value_of(app, "B") + ", C " + value_of(app, "C"); });
                   return v;
               }();
        d.on_main([](App& app) { EXPECT_EQ(value_of(app, "A"), "old"); });
    });
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.error.empty()) << run.error;
}

}  // namespace form_typing_window_test
