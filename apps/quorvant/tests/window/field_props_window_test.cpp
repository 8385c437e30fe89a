// The field properties dialog in the real program's window under Xvfb, driven with xdotool on
// a copy of pdfjs/form_two_pages.pdf: a double click on a text widget in the Prepare-a-form
// tool opens "Text Field Properties" with its eight tabs; the General, Appearance and Position
// tabs and a locked field's notice are photographed in the light and dark themes; a new name
// typed into the Name box and Enter close the dialog and leave the field current under its
// new name, which its badge on the page shows. The Options tab of a real dropdown and check box
// of qpdf/appearances-1.pdf in both themes.

#include "quorvant_engine/document.hpp"
#include "quorvant_forms/actions.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/app/field_props.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

namespace field_props_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
namespace dr = quorvant_ui::tools::prepare::draft;
using quorvant_test::Driver;
using quorvant_ui::tools::prepare::FieldTab;
using namespace std::chrono_literals;

// Rounds to the nearest whole pixel, since the pointer is moved by whole pixels: 12.4 becomes "12"
// and 12.5 becomes "13".
std::string str(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

// Moves the pointer to a window position and lets the program draw before the caller goes on. The
// clicks in these tests name no window, so they land wherever the pointer is: a click needs a move
// before it.
void move(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), str(p.x), str(p.y)});
    d.settle(2);
}

// The first text field with a widget on page 1: its name and its widget's centre (user space).
std::optional<std::pair<std::string, std::array<double, 2>>> text_widget(quorvant_ui::app::QuorvantApp& app) {
    // Without an active tab, or while the document's fields are not there yet, the answer is
    // nullopt, and the caller's assertion then stops the test.
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    if (!doc || !doc->fields) return std::nullopt;
    for (const auto& f : *doc->fields) {
        // Pages count from 0. The first widget alone is looked at, so a field whose second widget
        // is on page 0 is passed over.
        if (f.kind != quorvant_forms::FieldKind::Text || f.widgets.empty() || f.widgets[0].page != 0) continue;
        // The rect holds two opposite corners, and their average is the centre whichever corner
        // comes first: {100, 700, 200, 720} gives (150, 710).
        const auto& r = f.widgets[0].rect;
        return std::pair{f.name, std::array{(r[0] + r[2]) / 2, (r[1] + r[3]) / 2}};
    }
    return std::nullopt;
}

// False also while no document is active or its fields are not there yet, so it can be polled from
// wait_main during loading or after a rename.
bool has_field(quorvant_ui::app::QuorvantApp& app, const std::string& name) {
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    if (!doc || !doc->fields) return false;
    for (const auto& f : *doc->fields)
        if (f.name == name) return true;
    return false;
}

}  // namespace

// Goes from a double click on the page to the dialog, photographs its tabs by changing the draft
// directly, puts the draft back as it was opened, and then renames the field through the keyboard.
// The steps share one dialog, so their order matters: whatever the draft holds when Enter is
// pressed is what gets applied.
TEST(FieldPropsWindow, ADoubleClickOpensTheTabsAndEnterInNameRenames) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("form.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf", file);
    // A copy can take over the mode bits of a read-only corpus file, so the owner's read and write
    // rights are set outright. The rename needs a document that can be changed.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "field-props");
    quorvant::Launch launch;
    launch.files = {file};
    // The steps run inside this lambda. A failed ASSERT in it returns from the lambda and not from
    // the test, so the checks on run after it are still reached.
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // Waits for app.active to be set, because the steps below dereference it without checking
        // again.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 120s));
        ASSERT_TRUE(d.on_main([](auto& app) {
            // With the whole page fitted, the widget is inside the window wherever it lies on the
            // page, so the pointer can reach it without scrolling.
            app.docs[*app.active].fit = quorvant_ui::canvas::Fit::Page;
            app.left_panel = quorvant_ui::state::LeftPanel::of_tool("form");
            app.left_panel_open = true;
        }));
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        std::optional<std::pair<std::string, std::array<double, 2>>> target;
        // The app's state is read on its main thread and copied into target, which stays valid for
        // the driver after the call returns.
        ASSERT_TRUE(d.on_main([&](auto& app) { target = text_widget(app); }));
        ASSERT_TRUE(target) << "no text field on page 1";
        std::optional<qt::Vec2> at;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            // The widget's y counts up from the bottom of the page and the helper takes it from
            // the top, so it is subtracted from 792, which the test takes as the page height. A
            // centre at y = 710 becomes 82. A form with another page height would need another
            // number here.
            at = quorvant_test::page_to_window(app, 0, target->second[0], 792 - target->second[1]);
        }));
        ASSERT_TRUE(at);

        // A double click on the widget opens its properties.
        move(d, *at);
        // The clicks come 60 ms apart, close enough to count as one double click.
        d.xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
        ASSERT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l == "Text Field Properties"; }, 30s))
            << d.labels_seen();
        d.settle(6);
        std::set<std::string> tabs;
        for (const char* t : {"General", "Appearance", "Position", "Options", "Format", "Validate", "Calculate", "Actions"}) {
            // A tab that does not appear costs its 5 seconds and is left out of the set, and the
            // loop goes on. The count below therefore judges all eight names together.
            if (d.wait_label(qt::Role::Button, [&](const std::string& l) { return l == t; }, 5s)) tabs.insert(t);
        }
        EXPECT_EQ(tabs.size(), 8u);

        // Each of the three tabs in both themes, and a locked field's notice.
        for (const bool dark : {false, true}) {
            ASSERT_TRUE(d.on_main([&](auto& app) {
                app.set_theme_preference(dark ? quorvant_ui::app::Theme::Dark : quorvant_ui::app::Theme::Light);
            }));
            d.settle(6);
            const std::string theme = dark ? "dark" : "light";
            // General comes last on purpose: the locked notice is photographed on that tab, and
            // the copy of the draft taken further down has it open too.
            for (const auto& [tab, label] : {std::pair{FieldTab::Appearance, "Appearance"},
                                              std::pair{FieldTab::Position, "Position"},
                                              std::pair{FieldTab::General, "General"}}) {
                auto button = d.wait_label(qt::Role::Button, [&](const std::string& l) { return l == label; }, 10s);
                ASSERT_TRUE(button) << d.labels_seen();
                move(d, button->bounds.center());
                d.xdotool({"click", "1"});
                // Waits for the draft to name the new tab, which shows that the click arrived, and
                // then lets the frame settle for the picture.
                ASSERT_TRUE(d.wait_main([&](auto& app) {
                    const auto& draft = dr::field_draft(app);
                    return draft && draft->tab == tab;
                }, 30s));
                d.settle(6);
                d.screenshot(shots + "/" + theme + "-" + label + ".png");
            }
            ASSERT_TRUE(d.on_main([&](auto& app) {
                // Draft and baseline get the same value, so the lock is no difference between
                // them. Setting the draft alone would look like an edit not yet applied.
                auto& draft = dr::field_draft(app);
                draft->locked = draft->baseline->locked = true;
            }));
            ASSERT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) {
                return l == "This field is locked. Unlock it to change its properties.";
            }, 30s));
            d.settle(6);
            d.screenshot(shots + "/" + theme + "-locked.png");
            // Unlocked again before the next theme, and before the draft is copied below.
            // Otherwise the copy put back for the rename would be a locked field.
            ASSERT_TRUE(d.on_main([&](auto& app) {
                auto& draft = dr::field_draft(app);
                draft->locked = draft->baseline->locked = false;
            }));
        }
        // The other five tabs of the text field with settings in them, then the Options tab of a
        // dropdown and of a check box (the draft's kind changed on screen only; the copy as opened
        // is put back before going on).
        std::optional<dr::FieldDraft> opened;
        // Copies the draft's value and not its handle, so the changes made on screen below leave
        // this copy as it was.
        ASSERT_TRUE(d.on_main([&](auto& app) { opened = *dr::field_draft(app); }));
        ASSERT_TRUE(opened);
        for (const bool dark : {false, true}) {
            ASSERT_TRUE(d.on_main([&](auto& app) {
                app.set_theme_preference(dark ? quorvant_ui::app::Theme::Dark : quorvant_ui::app::Theme::Light);
                auto& draft = *dr::field_draft(app);
                // Starts each theme from the opened copy. Without it the dark pass would begin
                // with the check box kind and the values left by the light pass.
                draft = *opened;
                // One setting for each of the Format, Validate, Calculate and Actions tabs, so the
                // pictures show filled-in controls.
                draft.format = quorvant_forms::af::Format::Number{2, 2, 2, "€", true};
                draft.validate = quorvant_forms::af::Validate{0.0, 100.0};
                draft.calculate = quorvant_forms::af::Calculate::Simple{0, {"Text2"}};
                draft.actions = {{quorvant_forms::actions::Trigger::MouseUp,
                                  quorvant_forms::actions::FieldAction::GoToPage{1}}};
            }));
            const std::string theme = dark ? "dark" : "light";
            const std::pair<FieldTab, const char*> tabs_shown[] = {
                {FieldTab::Options, "Options"}, {FieldTab::Format, "Format"}, {FieldTab::Validate, "Validate"},
                {FieldTab::Calculate, "Calculate"}, {FieldTab::Actions, "Actions"}};
            for (const auto& [tab, label] : tabs_shown) {
                // The tab is set in the draft here and not clicked; the loop further up already
                // covers switching by the buttons.
                ASSERT_TRUE(d.on_main([&](auto& app) { dr::field_draft(app)->tab = tab; }));
                d.settle(6);
                d.screenshot(shots + "/" + theme + "-" + label + ".png");
            }
            ASSERT_TRUE(d.on_main([&](auto& app) {
                // The loop above ended on Actions, so the tab is set back to Options along with
                // the kind. The default value is one of the three options listed.
                auto& draft = *dr::field_draft(app);
                draft.kind = quorvant_forms::FieldKind::Combo;
                draft.options = {"Red", "Green", "Blue"};
                draft.default_value = "Green";
                draft.tab = FieldTab::Options;
            }));
            d.settle(6);
            d.screenshot(shots + "/" + theme + "-dropdown-Options.png");
            ASSERT_TRUE(d.on_main([&](auto& app) {
                // The tab is still Options from the dropdown step. The default value equals the
                // export value.
                auto& draft = *dr::field_draft(app);
                draft.kind = quorvant_forms::FieldKind::CheckBox;
                draft.export_value = "Yes";
                draft.default_value = "Yes";
                draft.check_style = quorvant_forms::author::look::CheckStyle{};
            }));
            d.settle(6);
            d.screenshot(shots + "/" + theme + "-checkbox-Options.png");
        }
        // The whole draft goes back before anything is typed. Enter applies the draft, so the
        // check box kind and its values left from the pictures would otherwise be applied with the
        // new name.
        ASSERT_TRUE(d.on_main([&](auto& app) {
            *dr::field_draft(app) = *opened;
            app.set_theme_preference(quorvant_ui::app::Theme::Light);
        }));
        d.settle(4);

        // A new name typed into the Name box, then Enter: the dialog closes and the field stays
        // current under its new name.
        auto name = d.wait_label(qt::Role::TextField, [](const std::string& l) { return l == "Name:"; }, 10s);
        ASSERT_TRUE(name) << d.labels_seen();
        move(d, name->bounds.center());
        d.xdotool({"click", "1"});
        d.settle(2);
        // Selects the old name so that the typed text replaces it. Without this the new text would
        // be inserted into the old name. The click before it puts the focus in the box.
        d.xdotool({"key", "--window", d.window(), "ctrl+a"});
        d.xdotool({"type", "--window", d.window(), "Renamed field"});
        // Lets the typed characters reach the draft before Return applies it.
        d.settle(2);
        d.xdotool({"key", "--window", d.window(), "Return"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.dialog; }, 30s)) << d.labels_seen();
        // The expected name is worked out from the old full name and the typed text, and the typed
        // text is not taken as the whole name.
        const std::string renamed = dr::renamed_full_name(target->first, "Renamed field");
        // Polled separately from the closing of the dialog, because the renamed field may show up
        // in the document's list later than that.
        ASSERT_TRUE(d.wait_main([&](auto& app) { return has_field(app, renamed); }, 60s));
        ASSERT_TRUE(d.on_main([&](auto& app) {
            // The empty case is tested first, so a missing current field fails the check and is
            // not dereferenced.
            const auto& c = app.docs[*app.active].prepare.current;
            EXPECT_TRUE(c && c->first == renamed);
        }));
        d.settle(8);
        d.screenshot(shots + "/renamed.png");
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// A second "Add" on a trigger that has an action appends to it: the list shows the new action
// as the trigger's chain, OK writes it behind the first through /Next, and the dialog opened
// again counts it ("then 1 more action").
TEST(FieldPropsWindow, ASecondActionOnATriggerRunsAfterTheFirst) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("form.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "field-props");
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 120s));
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.left_panel = quorvant_ui::state::LeftPanel::of_tool("form");
            app.left_panel_open = true;
        }));
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        std::optional<std::pair<std::string, std::array<double, 2>>> target;
        ASSERT_TRUE(d.on_main([&](auto& app) { target = text_widget(app); }));
        ASSERT_TRUE(target) << "no text field on page 1";
        // Used twice, before and after OK. It opens the dialog by a direct call on the field's
        // first widget and waits for the draft to exist, since the next step dereferences it to
        // choose the tab.
        const auto open_actions = [&] {
            ASSERT_TRUE(d.on_main([&](auto& app) { dr::open_field_props(app, target->first, 0); }));
            ASSERT_TRUE(d.wait_main([](auto& app) { return dr::field_draft(app) != nullptr; }, 30s));
            ASSERT_TRUE(d.on_main([](auto& app) { dr::field_draft(app)->tab = FieldTab::Actions; }));
            ASSERT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l == "Add an Action"; }, 30s))
                << d.labels_seen();
            d.settle(4);
        };
        // Puts the script straight into the draft and leaves just the Add button to the pointer.
        // Both calls use the same trigger, which is what makes the second action join the first.
        const auto add = [&](const std::string& script) {
            ASSERT_TRUE(d.on_main([&](auto& app) {
                auto& draft = *dr::field_draft(app);
                draft.action = {script, 0};
                draft.action_trigger = quorvant_forms::actions::Trigger::MouseUp;
            }));
            d.settle(2);
            auto button = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Add"; }, 10s);
            ASSERT_TRUE(button) << d.labels_seen();
            move(d, button->bounds.center());
            d.xdotool({"click", "1"});
            // The emptied script text shows that Add has been handled. Without this wait, the
            // second call could overwrite the first script before it was taken.
            ASSERT_TRUE(d.wait_main([&](auto& app) {
                const auto& draft = dr::field_draft(app);
                return draft && draft->action.text.empty();
            }, 30s));
        };
        open_actions();
        // The two scripts differ in their argument, so the check after reopening can tell which of
        // them comes first.
        add("app.beep(0);");
        add("app.beep(1);");
        ASSERT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l == "then Run a JavaScript"; }, 10s))
            << d.labels_seen();
        // Before OK the draft lists the two actions as separate entries. Read back from the
        // document, they form one entry with a chain.
        ASSERT_TRUE(d.on_main([](auto& app) { EXPECT_EQ(dr::field_draft(app)->actions.size(), 2u); }));
        d.settle(4);
        d.screenshot(shots + "/actions-appended.png");
        auto ok = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "OK"; }, 10s);
        ASSERT_TRUE(ok);
        move(d, ok->bounds.center());
        d.xdotool({"click", "1"});
        // The dialog must be gone before it is opened again, so that the labels checked next come
        // from the new one.
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.dialog; }, 30s)) << d.labels_seen();

        open_actions();
        ASSERT_TRUE(d.wait_label(qt::Role::Label,
                                 [](const std::string& l) { return l == "Run a JavaScript, then 1 more action"; }, 30s))
            << d.labels_seen();
        ASSERT_TRUE(d.on_main([](auto& app) {
            const auto& draft = *dr::field_draft(app);
            // One entry for the trigger, holding the first script; the second is seen in the "1
            // more action" label. Being an ASSERT, it returns before an empty list could be
            // indexed.
            ASSERT_EQ(draft.actions.size(), 1u);
            EXPECT_EQ(draft.actions[0].second,
                      quorvant_forms::actions::FieldAction(quorvant_forms::actions::FieldAction::JavaScript{"app.beep(0);"}));
        }));
        d.settle(4);
        d.screenshot(shots + "/actions-chain-read-back.png");
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// The Options tab of a real dropdown and of a real check box of qpdf/appearances-1.pdf, opened
// from the Prepare-a-form tool, in the light and dark themes.
TEST(FieldPropsWindow, TheOptionsTabOfARealDropdownAndCheckBox) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    // No xdotool is asked for here: this test changes the app's state directly and uses neither
    // pointer nor keys.
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "field-props-options");
    quorvant::Launch launch;
    // Opens the corpus file itself and not a copy. That works because the dialogs below are
    // dropped without OK. The canonical path is absolute, with links resolved.
    launch.files = {fs::canonical(quorvant_testkit::corpus_dir() / "qpdf/appearances-1.pdf").string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // One wait covers both loading the document and reading its fields, because has_field is
        // false until then.
        ASSERT_TRUE(d.wait_main([](auto& app) { return has_field(app, "drop1") && has_field(app, "checkbox1"); }, 120s))
            << d.labels_seen();
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.left_panel = quorvant_ui::state::LeftPanel::of_tool("form");
            app.left_panel_open = true;
        }));
        d.settle(4);
        // Builds an exact-match test for a label. The lambda keeps a view and not a copy, which
        // holds here because the titles are string literals.
        const auto exact = [](std::string_view want) { return [want](const std::string& l) { return l == want; }; };
        for (const auto& [field, title, shown] :
             {std::tuple{"drop1", "Dropdown Properties", "ITEM LIST"},  // section titles are drawn in capitals
              std::tuple{"checkbox1", "Check Box Properties", "Check box is checked by default"}}) {
            ASSERT_TRUE(d.on_main([&](auto& app) {
                app.docs[*app.active].prepare.current = quorvant_ui::canvas::WidgetRef{field, 0};
                app.docs[*app.active].prepare.selection.clear();
                dr::open_field_props(app, field, 0);
                // If no draft came up, the tab is left alone and the wait for the title reports
                // the failure.
                if (auto draft = dr::field_draft(app)) draft->tab = FieldTab::Options;
            }));
            ASSERT_TRUE(d.wait_label(qt::Role::Label, exact(title), 30s)) << d.labels_seen();
            // Matches on the label whatever the node's role, since one text is a section title and
            // the other belongs to a check box.
            ASSERT_TRUE(d.wait_node(
                [&](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
                    // Iterates by reference because the address of the match is returned; the
                    // address of a loop copy would dangle.
                    for (const auto& n : nodes)
                        if (n.label == shown) return &n;
                    return nullptr;
                },
                30s))
                << d.labels_seen();
            for (const bool dark : {false, true}) {
                ASSERT_TRUE(d.on_main([&](auto& app) {
                    app.set_theme_preference(dark ? quorvant_ui::app::Theme::Dark : quorvant_ui::app::Theme::Light);
                }));
                d.settle(8);
                d.screenshot(shots + "/" + (dark ? "dark-" : "light-") + field + "-Options.png");
            }
            // Closes the dialog and discards its draft without applying it, so the next field
            // starts from a fresh draft and the file stays as it was.
            ASSERT_TRUE(d.on_main([](auto& app) {
                app.dialog.reset();
                dr::drop(app);
            }));
            d.settle(4);
        }
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace field_props_window_test
