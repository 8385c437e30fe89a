// Detecting form fields in the real program's window under Xvfb, on a copy of
// pdfjs/prefilled_f1040.pdf without its form: "Detect form fields" from the form tools of the
// tools list adds fields on both pages as one undo step with a counted notice (read from the
// accessibility tree), the widgets show on the page (screenshots), one Ctrl+Z takes them all
// away, and the "Prepare a form" command on the form-less document detects them by itself.

#include "quorvant/command_line.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/panels/side_panels.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <algorithm>
#include <string>
#include <vector>

namespace detect_fields_window_test {

namespace {

namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_ui::state::LeftPanel;
using StoreDoc = quorvant_cos::document::Document;
using quorvant_cos::Object;
using namespace std::chrono_literals;

std::string str(float v) { return std::to_string(static_cast<int>(v)); }

// The form with its /AcroForm and widget annotations removed through the store.
std::string without_form(const std::string& original) {
    auto store = StoreDoc::open_as(std::make_shared<const std::vector<std::uint8_t>>(original.begin(), original.end()),
                                   {}, StoreDoc::kMaxDecodeLimit);
    if (!store) return {};
    const auto root = store->root();
    if (!root || !store->update_dict(root->num, root->generation, [](quorvant_cos::Dict& d) { d.remove("AcroForm"); }))
        return {};
    for (const auto& page : quorvant_model::pages(*store)) {
        auto dict = store->dict(Object(page.id));
        if (!dict || !dict->get("Annots")) continue;
        const auto annots = store->resolve(*dict->get("Annots"));
        quorvant_cos::Array kept;
        if (annots && annots->as_array())
            for (const auto& a : *annots->as_array()) {
                const auto d = store->dict(a);
                if (!d || d->name("Subtype") != "Widget") kept.push_back(a);
            }
        if (!store->update_dict(page.id.num, page.id.generation, [&](quorvant_cos::Dict& d) {
                if (kept.empty()) d.remove("Annots");
                else d.set("Annots", Object(kept));
            }))
            return {};
    }
    const auto written = quorvant_cos::writer::write_full(*store, {});
    return written ? std::string(written->begin(), written->end()) : std::string();
}

std::size_t field_count(quorvant_ui::app::QuorvantApp& app) {
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    return doc && doc->fields ? doc->fields->size() : 0;
}

// "Detected {n} form fields" with n in plain digits.
bool counted_notice(const std::string& l) {
    const std::string head = "Detected ", tail = " form fields";
    if (!l.starts_with(head) || !l.ends_with(tail) || l.size() <= head.size() + tail.size()) return false;
    const std::string n = l.substr(head.size(), l.size() - head.size() - tail.size());
    return std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool click(Driver& d, const std::string& label) {
    const auto row = d.wait_label(qt::Role::Button, [&](const std::string& l) { return l == label; }, 60s);
    if (!row) return false;
    d.xdotool({"mousemove", "--window", d.window(), str(row->bounds.center().x), str(row->bounds.center().y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    return true;
}

// The counted notice once it shows; empty when it never does.
std::string wait_counted(Driver& d) {
    std::string shown;
    (void)d.wait_label_ever([&](const std::string& l) {
        if (!counted_notice(l)) return false;
        shown = l;
        return true;
    }, 120s);
    return shown;
}

std::size_t undo_steps(Driver& d) {
    std::size_t n = 99;
    (void)d.on_main([&](auto& app) { n = app.tab_document(*app.active)->editor->undo.size(); });
    return n;
}

}  // namespace

TEST(DetectFieldsWindow, DetectAddsTheFieldsAsOneUndoStepAndPrepareDetectsByItself) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("f1040-bare.pdf");
    const auto bare = without_form(quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / "pdfjs/prefilled_f1040.pdf").string()));
    ASSERT_FALSE(bare.empty());
    quorvant_testkit::write_file(file, bare);
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "detect-fields");
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 120s));
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.docs[*app.active].fit = quorvant_ui::canvas::Fit::Page;
            app.left_panel_open = true;
            app.left_panel = LeftPanel::all_tools();
        }));
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        ASSERT_TRUE(d.on_main([](auto& app) { EXPECT_EQ(field_count(app), 0u); }));
        d.settle(10);

        // The form tools from the tools list, then their "Detect form fields".
        ASSERT_TRUE(click(d, "Prepare a form")) << d.labels_seen();
        ASSERT_TRUE(click(d, "Detect form fields")) << d.labels_seen();
        const std::string shown = wait_counted(d);
        ASSERT_FALSE(shown.empty()) << d.labels_seen();
        std::size_t added = 0;
        ASSERT_TRUE(d.on_main([&](auto& app) { added = field_count(app); }));
        EXPECT_EQ(shown, "Detected " + std::to_string(added) + " form fields");
        EXPECT_GT(added, 20u);
        EXPECT_EQ(undo_steps(d), 1u);
        d.settle(30);
        ASSERT_TRUE(d.screenshot(shots + "/page1-detected.png"));

        // One Ctrl+Z takes every detected field away.
        d.xdotool({"key", "--window", d.window(), "ctrl+z"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return field_count(app) == 0; }, 60s));
        EXPECT_EQ(undo_steps(d), 0u);
        d.settle(20);
        ASSERT_TRUE(d.screenshot(shots + "/page1-undone.png"));

        // The "Prepare a form" command on a document without fields detects them by itself.
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.toast; }, 60s));
        ASSERT_TRUE(d.on_main([](auto& app) { (void)app.execute("form.prepare"); }));
        const std::string expected = "Detected " + std::to_string(added) + " form fields";
        EXPECT_TRUE(d.wait_main([&](auto& app) { return app.toast == expected; }, 120s)) << d.labels_seen();
        ASSERT_TRUE(d.wait_main([&](auto& app) { return field_count(app) == added; }, 60s));
        EXPECT_EQ(undo_steps(d), 1u);
        d.settle(30);
        ASSERT_TRUE(d.screenshot(shots + "/prepare.png"));
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.error, "");
}

}  // namespace detect_fields_window_test
