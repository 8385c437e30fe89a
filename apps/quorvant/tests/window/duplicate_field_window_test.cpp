// The Duplicate Field dialog in the real program's window under Xvfb, on
// pdfjs/form_two_pages.pdf: "From" 2 to 2 chosen with the pointer and the keyboard, OK copies
// a filled page-1 text field onto page 2, where its text shows in a screenshot; the same choice
// again copies nothing and says so; Ctrl+Z takes the copy back.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace duplicate_field_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using K = quorvant_ui::state::DialogKind;
using namespace std::chrono_literals;

constexpr const char* kField = "Text2";

std::string str(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

auto is(std::string text) {
    return [text = std::move(text)](const std::string& l) { return l == text; };
}

bool click(Driver& d, qt::Role role, const std::string& label) {
    auto n = d.wait_label(role, is(label), 30s);
    if (!n) return false;
    d.xdotool({"mousemove", "--window", d.window(), str(n->bounds.center().x),
               str(n->bounds.center().y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(3);
    return true;
}

// Clicks the number field and types `value` with Return.
bool type_number(Driver& d, const std::string& label, const std::string& value) {
    if (!click(d, qt::Role::SpinButton, label)) return false;
    d.xdotool({"type", "--window", d.window(), value});
    d.xdotool({"key", "--window", d.window(), "Return"});
    d.settle(3);
    return true;
}

// The pages (from 0) of the field's widgets in the active document.
std::vector<std::uint64_t> widget_pages(quorvant_ui::app::QuorvantApp& app) {
    std::vector<std::uint64_t> pages;
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    if (!doc || !doc->fields) return pages;
    for (const auto& f : *doc->fields) {
        if (f.name != kField) continue;
        for (const auto& w : f.widgets) pages.push_back(w.page.value_or(99));
    }
    return pages;
}

void open_dialog(Driver& d) {
    // What the form tool's "Duplicate…" entry leaves: the field, all pages, 1 to the count.
    ASSERT_TRUE(d.on_main([](auto& app) {
        app.duplicate_draft = quorvant_ui::app::DuplicateDraft{kField, true, 1, 2};
        app.dialog = quorvant_ui::state::Dialog(K::DuplicateField);
    }));
    ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Duplicate Field"), 60s)) << d.labels_seen();
    // The modal settles into its place over its first frames; a click before that misses it.
    d.settle(6);
    ASSERT_TRUE(click(d, qt::Role::RadioButton, "From"));
    ASSERT_TRUE(type_number(d, "From", "2")) << d.labels_seen();
    auto to = d.wait_node([](const auto& tree) -> const qt::AccessNode* {
        for (const auto& n : tree) {
            if (n.role == qt::Role::SpinButton && n.label == "to" && n.value == 2.0 && !n.disabled)
                return &n;
        }
        return nullptr;
    }, 30s);
    ASSERT_TRUE(to) << "the range does not read 2 to 2 with \"From\" chosen";
}

// The share (percent) of pixels inside `box` whose channels differ by more than 24 levels.
double changed_share(const qt::Screenshot& a, const qt::Screenshot& b, int l, int t, int r, int bt) {
    if (!a.rgba || !b.rgba || a.width != b.width || a.height != b.height) return 0;
    std::size_t off = 0, all = 0;
    for (int y = std::max(t, 0); y < std::min(bt, a.height); ++y) {
        for (int x = std::max(l, 0); x < std::min(r, a.width); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                                   static_cast<std::size_t>(x)) * 4;
            bool differs = false;
            for (std::size_t c = 0; c < 3; ++c)
                differs = differs || std::abs(static_cast<int>((*a.rgba)[i + c]) -
                                              static_cast<int>((*b.rgba)[i + c])) > 24;
            off += differs;
            ++all;
        }
    }
    return all == 0 ? 0 : 100.0 * static_cast<double>(off) / static_cast<double>(all);
}

}  // namespace

TEST(DuplicateFieldWindow, FromTwoToTwoCopiesTheFieldOntoPageTwoAndUndoTakesItBack) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("form.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "duplicate-field");
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 120s));
        ASSERT_TRUE(d.on_main([](auto& app) {
            auto& v = app.docs[*app.active];
            v.fit = quorvant_ui::canvas::Fit::Page;
            v.go_to_page(1);
        }));
        ASSERT_TRUE(d.page_with_text_focused(1, 120s)) << "the page never showed";
        std::vector<std::uint64_t> pages;
        ASSERT_TRUE(d.on_main([&](auto& app) { pages = widget_pages(app); }));
        ASSERT_EQ(pages, (std::vector<std::uint64_t>{0}));
        // Where the copy will lie on page 2: the field's rectangle, from the page's top left.
        std::array<double, 4> rect{};
        ASSERT_TRUE(d.on_main([&](auto& app) {
            const auto* doc = app.tab_document(*app.active);
            for (const auto& f : *doc->fields)
                if (f.name == kField) rect = f.widgets.at(0).rect;
        }));
        int box[4] = {0, 0, 0, 0};
        ASSERT_TRUE(d.on_main([&](auto& app) {
            const auto a = quorvant_test::page_to_window(app, 1, rect[0], 792 - rect[3]);
            const auto b = quorvant_test::page_to_window(app, 1, rect[2], 792 - rect[1]);
            if (!a || !b) return;
            box[0] = static_cast<int>(a->x) - 2;
            box[1] = static_cast<int>(a->y) - 2;
            box[2] = static_cast<int>(b->x) + 2;
            box[3] = static_cast<int>(b->y) + 2;
        }));
        ASSERT_GT(box[2] - box[0], 20);
        // Page 2 has a field of its own where the copy will lie, drawn alike; a value makes the
        // copy tell apart from it.
        ASSERT_TRUE(d.on_main([](auto& app) {
            namespace e = quorvant_engine::edit;
            (void)app.services().commands.apply_edit(
                app, e::FillIn{kField, quorvant_forms::FieldValue::Text{"COPIED HERE"}});
        }));
        ASSERT_TRUE(d.wait_main([](auto& app) {
            const auto* doc = app.tab_document(*app.active);
            if (!doc || !doc->fields) return false;
            for (const auto& f : *doc->fields)
                if (f.name == kField) return f.value == std::vector<std::string>{"COPIED HERE"};
            return false;
        }, 60s));
        d.settle(6);
        const auto before = d.screenshot(shots + "/page2-before.png");
        ASSERT_TRUE(before);

        open_dialog(d);
        if (::testing::Test::HasFatalFailure()) return;
        d.settle(4);
        d.screenshot(shots + "/dialog.png");
        ASSERT_TRUE(click(d, qt::Role::Button, "OK"));
        ASSERT_TRUE(d.wait_main([](auto& app) {
            return !app.dialog && widget_pages(app) == std::vector<std::uint64_t>{0, 1};
        }, 60s)) << d.labels_seen();
        // The copy's text is drawn on page 2 once the page is painted again.
        std::optional<qt::Screenshot> after;
        double changed = 0;
        Driver::wait([&] {
            d.settle(4);
            after = d.screenshot(shots + "/page2-copied.png");
            changed = after ? changed_share(*before, *after, box[0], box[1], box[2], box[3]) : 0;
            return changed >= 5;
        }, 60s);
        EXPECT_GE(changed, 5) << "nothing new was drawn where the copy lies";

        // The same choice again copies nothing.
        open_dialog(d);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(click(d, qt::Role::Button, "OK"));
        const std::string refused =
            std::string("Duplicate field failed: ") + kField + " is already on those pages";
        EXPECT_TRUE(d.wait_label_ever(is(refused), 30s))
            << d.labels_seen();
        ASSERT_TRUE(d.on_main([&](auto& app) { pages = widget_pages(app); }));
        EXPECT_EQ(pages, (std::vector<std::uint64_t>{0, 1}));

        d.xdotool({"key", "--window", d.window(), "ctrl+z"});
        EXPECT_TRUE(d.wait_main([](auto& app) {
            return widget_pages(app) == std::vector<std::uint64_t>{0};
        }, 60s));
        double left = 100;
        Driver::wait([&] {
            d.settle(4);
            after = d.screenshot(shots + "/page2-undone.png");
            left = after ? changed_share(*before, *after, box[0], box[1], box[2], box[3]) : 100;
            return left <= 1;
        }, 60s);
        EXPECT_LE(left, 1) << "the copy still shows after Ctrl+Z";
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.error, "");
}

}  // namespace duplicate_field_window_test
