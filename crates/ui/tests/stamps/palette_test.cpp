// The palette's Custom section and the "Create Custom Stamp" dialog, driven through the
// accessibility tree of headless passes.

#include <gtest/gtest.h>

#include "prefs/support.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/stamps_host.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/section_seams.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"

namespace palette_test {

namespace {

namespace tk = quorvant_toolkit;
namespace su = quorvant_ui::tools::stamps_ui;
using prefs_test::make_app;
using quorvant_ui::state::ActiveTool;
using Kind = ActiveTool::Kind;

// File name, page and the single data byte are the same for all stamps made here; the tests tell
// them apart by category and name.
su::CustomStamp stamp(std::string category, std::string name) {
    return su::CustomStamp{std::move(category), std::move(name), "f.png", 0, {1}};
}

// The labels of the section's buttons and labels in pass order.
std::vector<std::string> shown(const tk::AccessTree& tree, const tk::AccessNode& node) {
    std::vector<std::string> out;
    if ((node.role == tk::Role::Button || node.role == tk::Role::Label) && !node.label.empty()) {
        out.push_back(node.label);
    }
    // A node's own label is pushed before those of its children, so the result is in depth-first
    // order. Ids that the tree can't resolve are skipped.
    for (const tk::Id c : node.children) {
        if (const tk::AccessNode* n = tree.get(c)) {
            auto more = shown(tree, *n);
            out.insert(out.end(), more.begin(), more.end());
        }
    }
    return out;
}

TEST(CustomStampPalette, GroupsSelectionAndDeletion) {
    auto app = make_app();
    // The storage order, A at 0, B at 1, C at 2, differs from the expected display: group P with B
    // comes first, then group Q with A and C in stored order.
    app->custom_stamps = {stamp("Q", "A"), stamp("P", "B"), stamp("Q", "C")};
    tk::Harness h([&](tk::Ui& ui) {
        const auto tokens = quorvant_ui::theme::Tokens::get(ui.ctx());
        quorvant_ui::tools::stamps_ui::palette_section(ui, *app, tokens);
    });
    h.run(2);
    const auto labels = shown(h.tree(), *h.tree().root());
    const std::vector<std::string> want{"P", "B", "Q", "A", "C", "Create custom stamp\u2026"};
    // The heading comes first; what follows is the groups in byte order, then the button.
    ASSERT_GE(labels.size(), want.size());
    // Compares only the last six labels, so text ahead of the groups may change freely. The size
    // check above keeps the iterator from moving before begin().
    EXPECT_EQ(std::vector<std::string>(labels.end() - static_cast<std::ptrdiff_t>(want.size()), labels.end()),
              want);

    h.click_node(tk::Role::Button, "C");
    h.run(2);
    // The tool holds an index into custom_stamps, and 2 is C.
    EXPECT_EQ(app->tool, (ActiveTool{Kind::CustomStamp, 2}));
    EXPECT_TRUE(h.get(tk::Role::Button, "C").selected);
    EXPECT_FALSE(h.get(tk::Role::Button, "A").selected);
    h.click_node(tk::Role::Button, "C");  // no toggling off
    h.run(1);
    EXPECT_EQ(app->tool, (ActiveTool{Kind::CustomStamp, 2}));

    // Deleting the first stamp from its context menu ends the tool.
    const tk::Rect a = h.get(tk::Role::Button, "A").bounds;
    h.click(a.center(), tk::PointerButton::Secondary);
    h.run(2);
    h.click_node(tk::Role::Button, "Delete stamp");
    h.run(2);
    // With A gone the list is B, C, so C has moved from index 2 to 1 and the tool's old index 2
    // would point past the end. This is why the deletion has to reset the tool even though another
    // stamp was selected.
    ASSERT_EQ(app->custom_stamps.size(), 2u);
    EXPECT_EQ(app->custom_stamps[0].name, "B");
    EXPECT_EQ(app->tool, ActiveTool{});
    EXPECT_FALSE(h.get(tk::Role::Button, "C").selected);
}

TEST(CustomStampDialog, OkOnlyWithBothTextsAndItMakesTheStamp) {
    auto app = make_app();
    app->custom_stamps = {stamp("Sales", "a")};
    su::start_custom_stamp(*app, ".png", {7, 7});
    bool requested = false, closed = false;
    tk::Harness h([&](tk::Ui& ui) {
        // Pending is new in every frame, so the flags raised by the OK click are gathered with |=
        // into variables that outlive the closure.
        quorvant_ui::dialogs::Pending pending;
        EXPECT_FALSE(su::create_body(ui, *app, pending));
        requested |= pending.create_stamp;
        closed |= pending.close;
    });
    h.run(2);
    EXPECT_TRUE(h.get(tk::Role::Button, "OK").disabled);  // ".png" suggests no name
    // The category is prefilled from the one stamp that already exists.
    EXPECT_EQ(h.get(tk::Role::TextField, "Category:").value_text, "Sales");
    // The draft is changed directly between frames, and the next pass works from it. Three spaces
    // count as no name, so OK stays disabled.
    app->stamp_draft->name = "   ";
    h.run(1);
    EXPECT_TRUE(h.get(tk::Role::Button, "OK").disabled);
    app->stamp_draft->name = " Logo ";
    h.run(1);
    ASSERT_FALSE(h.get(tk::Role::Button, "OK").disabled);
    h.click_node(tk::Role::Button, "OK");
    h.run(1);
    EXPECT_TRUE(requested);
    EXPECT_TRUE(closed);
    // The dialog body only raises a request; the stamp is added by this call, which the test makes
    // itself. The list therefore has exactly two entries afterwards.
    su::create_from_draft(*app);
    ASSERT_EQ(app->custom_stamps.size(), 2u);
    // The spaces around " Logo " are gone from the stored name.
    EXPECT_EQ(app->custom_stamps[1].name, "Logo");
    // The new stamp is appended, at index 1, and becomes the active tool.
    EXPECT_EQ(app->tool, (ActiveTool{Kind::CustomStamp, 1}));
}

TEST(CustomStampPalette, CreateAsksForAFileAndOpensTheDialog) {
    quorvant_testkit::TempDir dir;
    const std::string path = dir.file("logo.final.png");
    quorvant_testkit::write_file(path, "\x89PNG not really");
    auto app = make_app();
    // The preset path answers the file request, so no real file dialog is needed.
    app->pickers.preset = std::vector<std::string>{path};
    tk::Harness h([&](tk::Ui& ui) {
        quorvant_ui::tools::stamps_ui::palette_section(ui, *app, quorvant_ui::theme::Tokens::get(ui.ctx()));
    });
    h.run(2);
    EXPECT_FALSE(app->dialog);
    h.click_node(tk::Role::Button, "Create custom stamp\u2026");
    h.run(1);
    // The request reached the picker service; its answer runs as the frame would run it.
    auto answers = app->pickers.picked->take();
    // These checks are fatal because the following lines dereference the answers, index the first
    // one and call its callback.
    ASSERT_TRUE(answers);
    ASSERT_EQ(answers->size(), 1u);
    ASSERT_TRUE((*answers)[0].then);
    (*answers)[0].then(*app, (*answers)[0].paths);
    ASSERT_TRUE(app->dialog);
    EXPECT_EQ(app->dialog->kind, quorvant_ui::state::DialogKind::CreateStamp);
    ASSERT_TRUE(app->stamp_draft);
    EXPECT_EQ(app->stamp_draft->file, "logo.final.png");
    // Only the last extension is dropped: "logo.final.png" gives "logo.final", and in the test
    // above ".png" gives an empty name.
    EXPECT_EQ(app->stamp_draft->name, "logo.final");
    // With no stamps in the list there is no category to reuse, so a default one is suggested.
    EXPECT_EQ(app->stamp_draft->category, "My stamps");
    // The whole file is held in the draft: one byte for \x89 and fourteen for "PNG not really"
    // make 15.
    EXPECT_EQ(app->stamp_draft->data.size(), 15u);
}

}  // namespace

}  // namespace palette_test
