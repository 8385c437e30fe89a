/*
 * Checks the texts that menus and tooltips show: a shortcut becomes a label in a Linux or a Mac
 * form, and a tooltip template gets the label of its command in place of "{key}". The lookups for
 * extra menu rows, panel names and English texts are tested by known and unknown keys, where an
 * unknown key gives an empty result. No state is shared, so the tests can run in any order.
 */
#include "quorvant_ui/commands.hpp"

#include <gtest/gtest.h>

#include <string>

namespace labels_test {

namespace {

using quorvant_engine::commands::Shortcut;
using quorvant_ui::commands::command_tip;
using quorvant_ui::commands::shortcut_label;

// The flags after the key are the main modifier, Shift and Control. The Linux form shows the first
// and the third both as "Ctrl", and once when both are set, as the row for Z shows; the Mac form
// has a sign for each.
TEST(CommandLabels, ShortcutLabel) {
    struct Row {
        Shortcut shortcut;
        const char* linux_label;
        const char* mac_label;
    } rows[] = {
        {{"S", true, true, false}, "Ctrl+Shift+S", "\u21e7\u2318S"},
        {{"F4", false, false, false}, "F4", "F4"},
        {{"F4", false, true, false}, "Shift+F4", "\u21e7F4"},
        {{"Tab", false, false, true}, "Ctrl+Tab", "\u2303Tab"},
        {{"Z", true, true, true}, "Ctrl+Shift+Z", "\u2303\u21e7\u2318Z"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.linux_label);
        EXPECT_EQ(shortcut_label(row.shortcut), row.linux_label);
        EXPECT_EQ(shortcut_label(row.shortcut, true), row.mac_label);
    }
}

TEST(CommandLabels, CommandTip) {
    EXPECT_EQ(command_tip("Save as ({key})", "file.save_as"), "Save as (Ctrl+Shift+S)");
    EXPECT_EQ(command_tip("Save as ({key})", "file.save_as", true), "Save as (\u21e7\u2318S)");
    EXPECT_EQ(command_tip("Panel ({key})", "view.side_panel"), "Panel (F4)");
    // An unknown command leaves the placeholder empty but keeps the brackets around it.
    EXPECT_EQ(command_tip("Nothing ({key})", "no.such.command"), "Nothing ()");
}

TEST(Menus, ExtraRows) {
    const auto out = quorvant_ui::menus::extra("view.zoom.out");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->label, "Zoom out");
    ASSERT_TRUE(out->shortcut);
    // The key is the minus sign U+2212, not the hyphen of the keyboard, so a comparison with a
    // plain "-" would fail.
    EXPECT_EQ(shortcut_label(*out->shortcut), "Ctrl+\u2212");
    // Ctrl with "+" zooms in whatever Shift says: turning the view clockwise has no chord.
    EXPECT_FALSE(quorvant_ui::menus::extra("view.rotate.cw")->shortcut);
    EXPECT_EQ(shortcut_label(*quorvant_ui::menus::extra("view.rotate.ccw")->shortcut),
              "Ctrl+Shift+\u2212");
    EXPECT_EQ(shortcut_label(*quorvant_ui::menus::extra("edit.delete")->shortcut), "Delete");
    EXPECT_FALSE(quorvant_ui::menus::extra("file.no_recent")->shortcut);
    EXPECT_FALSE(quorvant_ui::menus::extra("file.save"));  // a registry command
}

TEST(Menus, PanelNamesAndEnglishTexts) {
    using quorvant_ui::state::RightPanel;
    EXPECT_EQ(quorvant_ui::menus::panel_named("bookmarks"), RightPanel(RightPanel::Bookmarks));
    EXPECT_EQ(quorvant_ui::menus::panel_named("compare"), RightPanel(RightPanel::Compare));
    // Names are matched by exact case.
    EXPECT_FALSE(quorvant_ui::menus::panel_named("Bookmarks"));
    EXPECT_FALSE(quorvant_ui::menus::panel_named(""));

    EXPECT_EQ(quorvant_ui::menus::english_title("Fill & Sign"), "Fill & Sign");
    EXPECT_EQ(quorvant_ui::menus::english_title("Open Recent"), "Open Recent");
    EXPECT_FALSE(quorvant_ui::menus::english_title("Nonsense"));
    // The ellipsis is the single character U+2026, not three dots.
    EXPECT_EQ(quorvant_ui::menus::english_item("file.save_as"), "Save as\u2026");
    EXPECT_EQ(quorvant_ui::menus::english_item("edit.cut"), "Cut");
    EXPECT_FALSE(quorvant_ui::menus::english_item("edit.nothing"));
}

}  // namespace

}  // namespace labels_test
