// The Inspector's Pages, Attachments, Layers and Fields lists in a real window under Xvfb: a
// page thumbnail dragged two places down with xdotool moves the page; the Fields list opened
// from the rail, a row of page 2 clicked, two rows selected while the form is prepared and
// their shared properties opened; screenshots of the lists, light and dark.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace inspector_panes_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_test::Driver;
using quorvant_ui::state::RightPanel;
using namespace std::chrono_literals;

// The cast drops the fraction, so 10.9 becomes "10": xdotool is given whole pixels.
std::string str(float v) { return std::to_string(static_cast<int>(v)); }

// canonical() throws when the file does not exist, so the tests call this only after
// QV_REQUIRE_CORPUS.
std::string corpus(const char* rel) { return fs::canonical(quorvant_testkit::corpus_dir() / rel).string(); }

// The point is relative to the program's window, as label bounds are used throughout these tests.
// The pause between the move and the press lets the program take in the new pointer position
// before the button arrives.
void click(Driver& d, qt::Vec2 at) {
    d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(4);
}

// A failed ASSERT returns from this helper alone: the settle is skipped, but the calling test goes
// on and reports the failure at its end. The same holds for show().
void theme(Driver& d, bool dark) {
    ASSERT_TRUE(d.on_main([&](auto& app) {
        app.set_theme_preference(dark ? quorvant_ui::app::Theme::Dark : quorvant_ui::app::Theme::Light);
    }));
    d.settle(8);
}

// tab is an index into the open documents, which the first test takes to be in the order of
// launch.files: 0 for the bookmarks file, 1 for the attachments, 2 for the layers. Reordering that
// list means changing the calls to show() and the direct uses of docs[0] and tab_document(2).
void show(Driver& d, std::size_t tab, RightPanel kind) {
    ASSERT_TRUE(d.on_main([&](auto& app) {
        app.active = tab;
        quorvant_ui::panels::side_panels::open_inspector(app, kind);
    }));
    d.settle(10);
}

TEST(InspectorPanesWindow, ThumbnailDragAndTheThreeLists) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("panes"), "inspector_panes");
    quorvant::Launch launch;
    launch.files = {corpus("qpdf/examples_qtest_bookmarks_5.pdf"), corpus("qpdf/copy-attachments-2.pdf"),
                    corpus("pdfjs/Test-plusminus.pdf")};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 3 && app.active; }, 120s))
            << d.labels_seen();
        show(d, 0, RightPanel::Pages);
        // Both cells are located before the drag starts, and the whole path is worked out from
        // these bounds; they are not read again while the button is down.
        const auto first = d.wait_label(qt::Role::ListItem, [](const std::string& l) { return l == "Page 1"; }, 60s);
        const auto second = d.wait_label(qt::Role::ListItem, [](const std::string& l) { return l == "Page 2"; }, 60s);
        ASSERT_TRUE(first && second) << d.labels_seen();
        d.settle(20);
        ASSERT_TRUE(d.screenshot(shots + "/pages.png"));

        // Page 1 dragged to below the centre of page 2's cell: it becomes the second page.
        const qt::Vec2 from = first->bounds.center();
        const qt::Vec2 to{from.x, second->bounds.center().y + 10};
        d.xdotool({"mousemove", "--window", d.window(), str(from.x), str(from.y)});
        d.settle(2);
        d.xdotool({"mousedown", "1"});
        d.settle(2);
        // The pointer travels in twelve equal steps with a settle after each, so the program sees
        // a movement and not one jump. With from.y at 100 and to.y at 340 each step is 20 pixels,
        // and the last one, 12/12, lands exactly on to.y.
        for (int i = 1; i <= 12; ++i) {
            d.xdotool({"mousemove", "--window", d.window(), str(from.x),
                       str(from.y + (to.y - from.y) * static_cast<float>(i) / 12)});
            d.settle(1);
        }
        // Taken with the button still down, so the picture shows the drag itself; the release
        // comes only afterwards.
        ASSERT_TRUE(d.screenshot(shots + "/pages-dragging.png"));
        d.xdotool({"mouseup", "1"});
        d.settle(6);
        // The move counts as done when no edit is pending, the selection is index 1 alone, which
        // is the second page counted from zero, and the document has unsaved work. The selection
        // thus follows the dragged page from place 0 to place 1.
        ASSERT_TRUE(d.wait_main([](auto& app) {
            const auto& v = app.docs[0];
            return !v.pending_edit && v.selected_pages == std::set<std::uint64_t>{1} && app.has_unsaved_work(0);
        }, 30s));

        show(d, 1, RightPanel::Attachments);
        ASSERT_TRUE(d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Delete attachment"; },
                                 60s))
            << d.labels_seen();
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/attachments.png"));

        // The inspection lists no layers yet: the file's two optional-content groups are
        // given to it by hand, hidden and shown, for the picture.
        ASSERT_TRUE(d.on_main([](auto& app) {
            auto* doc = app.tab_document(2);
            if (!doc) return;
            quorvant_render::inspect::Layer plus, minus;
            plus.name = "Plus";
            minus.name = "Minus";
            minus.visible = false;
            doc->info.layers = {plus, minus};
        }));
        // The panel is opened after the layers were put in place, so it has them to draw from the
        // start.
        show(d, 2, RightPanel::Layers);
        d.settle(10);
        ASSERT_TRUE(d.screenshot(shots + "/layers.png"));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

TEST(InspectorPanesWindow, FormFieldsFromTheRailARowOfPageTwoAndTheSharedDialog) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("fields"), "fields_pane");
    quorvant::Launch launch;
    launch.files = {corpus("pdfjs/form_two_pages.pdf")};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // The active tab is tested before it is used to look up the document. Both info.fields and
        // the separate fields member must be there before the rail is clicked.
        ASSERT_TRUE(d.wait_main([](auto& app) {
            const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
            return doc && !doc->info.fields.empty() && doc->fields;
        }, 120s)) << d.labels_seen();
        // The predicate holds a string_view and not a copy, so the text passed in has to outlive
        // it. The string literals used below do; a temporary std::string would not.
        const auto exact = [](std::string_view want) { return [want](const std::string& l) { return l == want; }; };
        const auto rail = d.wait_label(qt::Role::Button, exact("Form fields"), 60s);
        ASSERT_TRUE(rail) << d.labels_seen();
        click(d, rail->bounds.center());
        const auto row = d.wait_label(qt::Role::ListItem, exact("Text3"), 60s);
        ASSERT_TRUE(row) << d.labels_seen();
        EXPECT_TRUE(d.wait_label(qt::Role::Label, exact("Page 2"), 10s));

        // A row of page 2: the view goes there and marks the widget.
        click(d, row->bounds.center());
        // Page indexes start at zero, so 1 is page 2. The view's page and the mark are tested in
        // one call, so both must hold at the same moment.
        ASSERT_TRUE(d.wait_main([](auto& app) {
            const auto& v = app.docs[0];
            return v.page == 1 && v.find_flash.on && v.find_flash.page == 1;
        }, 30s));
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/fields-page-two-light.png"));
        theme(d, true);
        ASSERT_TRUE(d.screenshot(shots + "/fields-dark.png"));

        // While the form is prepared: the arrows, the hints and the selection bar; a click and
        // a Ctrl-click select two fields, and "Properties…" opens what they share.
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.left_panel = quorvant_ui::state::LeftPanel::of_tool("form");
            app.left_panel_open = true;
        }));
        // This arrow is waited for as the sign that the list has switched to preparing the form.
        // Only then are the rows looked up, so their bounds belong to the list as it is now laid
        // out.
        ASSERT_TRUE(d.wait_label(qt::Role::Button, exact("Later in tab order: Text1"), 30s)) << d.labels_seen();
        d.settle(4);
        const auto text1 = d.wait_label(qt::Role::ListItem, exact("Text1"), 10s);
        const auto text2 = d.wait_label(qt::Role::ListItem, exact("Text2"), 10s);
        ASSERT_TRUE(text1 && text2);
        click(d, text1->bounds.center());
        // click() has no way to hold a key, so its steps are written out here with Ctrl around the
        // press. The settles keep the key down before the button arrives and until after it, and
        // keyup has to follow, or the later click on "Properties…" would be a Ctrl-click too.
        d.xdotool({"mousemove", "--window", d.window(), str(text2->bounds.center().x), str(text2->bounds.center().y)});
        d.settle(2);
        d.xdotool({"keydown", "ctrl"});
        d.settle(2);
        d.xdotool({"click", "1"});
        d.settle(2);
        d.xdotool({"keyup", "ctrl"});
        d.settle(4);
        ASSERT_TRUE(d.wait_label(qt::Role::Label, exact("2 selected"), 30s)) << d.labels_seen();
        ASSERT_TRUE(d.screenshot(shots + "/fields-preparing-dark.png"));
        theme(d, false);
        ASSERT_TRUE(d.screenshot(shots + "/fields-preparing-light.png"));
        // The label ends in the single ellipsis character, spelled as its three UTF-8 bytes. The
        // comparison is exact, so three full stops would not match.
        const auto props = d.wait_label(qt::Role::Button, exact("Properties\xE2\x80\xA6"), 10s);
        ASSERT_TRUE(props);
        click(d, props->bounds.center());
        // This is the dialog's text; "2 selected" above belongs to the selection bar, so the exact
        // match keeps the two apart.
        ASSERT_TRUE(d.wait_label(qt::Role::Label, exact("2 fields selected"), 30s)) << d.labels_seen();
        d.settle(10);
        ASSERT_TRUE(d.screenshot(shots + "/shared-light.png"));
        theme(d, true);
        ASSERT_TRUE(d.screenshot(shots + "/shared-dark.png"));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace

}  // namespace inspector_panes_window_test
