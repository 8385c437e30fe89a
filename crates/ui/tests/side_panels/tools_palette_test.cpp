// The parts of the tool detail that stand for more than one command: the menu of a row with
// several commands and the palette of built-in stamps.

#include "panels_fixture.hpp"

#include <cmath>
#include <limits>

#include "quorvant_annot/types.hpp"
#include "quorvant_ui/app/readiness.hpp"
#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_ui/panels/edit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace panels_test {

namespace tools_palette_test {

namespace {

using quorvant_ui::state::ActiveTool;
using quorvant_ui::state::LeftPanel;
using qt::Role;
namespace edit = quorvant_ui::panels::edit;

constexpr qt::Vec2 kTall{1100, 2400};

// The pane's button of a label (the rail draws before the pane and may share it).
qt::Vec2 pane_button(qt::Harness& h, std::string_view label) {
    const qt::AccessNode* last = nullptr;
    for (const qt::AccessNode* n : h.tree().find_by_label(label)) {
        if (n->role == Role::Button) last = n;
    }
    EXPECT_NE(last, nullptr) << label;
    return last ? last->bounds.center() : qt::Vec2{};
}

void click_at(qt::Harness& h, qt::Vec2 at) {
    h.move_to({1, 1});
    h.step();
    h.click(at);
    h.step();
    h.step();
}

TEST(ToolActionsMenu, RowOpensItsMenuAndAnEntryRunsItsCommand) {
    Panels p;
    p.open("a.pdf");
    QuorvantApp& app = *p.app;
    Frame f(p, kTall);
    app.left_panel = LeftPanel::of_tool("edit");
    f.h.step();
    // The Edit panel folds its rows after the fifth.
    click_at(f.h, pane_button(f.h, "More"));
    const char* const rows[][4] = {
        {"Header and footer", "Add header & footer\u2026", "Update header & footer\u2026",
         "Remove header & footer"},
        {"Watermark", "Add watermark\u2026", "Update watermark\u2026", "Remove watermark"},
        {"Background", "Add background\u2026", "Update background\u2026", "Remove background"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        p.calls.clear();
        const qt::Vec2 at = pane_button(f.h, row[0]);
        click_at(f.h, at);
        EXPECT_TRUE(p.calls.empty());
        // The entries in the registry's order, each enabled as the app says.
        std::vector<std::string_view> shown;
        for (const qt::AccessNode* n : f.h.tree().find_all(Role::MenuItem)) shown.push_back(n->label);
        EXPECT_EQ(shown, (std::vector<std::string_view>{row[1], row[2], row[3]}));
        const auto* item = quorvant_engine::catalog::first_item(
            std::string(row[0]) == "Watermark" ? "edit.watermark"
            : std::string(row[0]) == "Background" ? "edit.background"
                                                  : "edit.header_footer");
        ASSERT_NE(item, nullptr);
        for (std::size_t i = 0; i < item->variants.size(); ++i) {
            const auto* spec = quorvant_engine::commands::command(item->variants[i]);
            ASSERT_NE(spec, nullptr);
            EXPECT_EQ(f.h.get(Role::MenuItem, row[1 + i]).disabled, !app.command_enabled(*spec))
                << spec->id;
        }
        // A second click on the row closes the menu without a command.
        click_at(f.h, at);
        EXPECT_TRUE(f.h.tree().find_all(Role::MenuItem).empty());
        EXPECT_TRUE(p.calls.empty());
    }
    // Choosing the first entry runs the row's own command, once; while the library behind it
    // is not built, the entry says so instead.
    click_at(f.h, pane_button(f.h, "Watermark"));
    f.h.click_node(Role::MenuItem, "Add watermark\u2026");
    f.h.step();
    f.h.step();
    if (quorvant_ui::app::readiness(app, "edit.watermark") == quorvant_ui::app::Readiness::Ready) {
        EXPECT_EQ(p.calls, std::vector<std::string>{"command edit.watermark"});
    } else {
        EXPECT_TRUE(p.calls.empty());
        EXPECT_EQ(app.toast, "Watermark isn't available yet");
    }
    EXPECT_TRUE(f.h.tree().find_all(Role::MenuItem).empty());
}

// Without a document every entry is enabled: the command explains itself when it runs.
TEST(ToolActionsMenu, EveryEntryIsEnabledWithoutATab) {
    Panels p;
    QuorvantApp& app = *p.app;
    app.left_panel = LeftPanel::of_tool("edit");
    Frame f(p, kTall);
    f.h.step();
    click_at(f.h, pane_button(f.h, "Watermark"));
    const auto entries = f.h.tree().find_all(Role::MenuItem);
    ASSERT_EQ(entries.size(), 3u);
    for (const qt::AccessNode* n : entries) EXPECT_FALSE(n->disabled) << n->label;
}

// An id the registry lacks is left out of the menu; the others stay in order.
TEST(ToolActionsMenu, UnknownIdsAreLeftOut) {
    static constexpr std::string_view kActions[] = {"edit.watermark", "no.such.command",
                                                    "edit.watermark.remove"};
    Panels p;
    std::optional<std::string_view> chosen;
    qt::Harness h(
        [&](qt::Ui& ui) {
            const qt::Response r = ui.button("Marks");
            if (auto c = edit::actions_menu(ui, p.app->workbench(), r, kActions, qt::Color::black(), {40, 10}))
                chosen = c;
        },
        {400, 300});
    h.step();
    h.click_node(Role::Button, "Marks");
    h.step();
    h.step();
    std::vector<std::string_view> shown;
    for (const qt::AccessNode* n : h.tree().find_all(Role::MenuItem)) shown.push_back(n->label);
    EXPECT_EQ(shown, (std::vector<std::string_view>{"Add watermark\u2026", "Remove watermark"}));
    h.click_node(Role::MenuItem, "Remove watermark");
    h.step();
    EXPECT_EQ(chosen, "edit.watermark.remove");
}

// The tile labels of the palette in the order shown, with whether each shows as selected.
std::vector<std::pair<std::string, bool>> tiles(const qt::Harness& h) {
    std::vector<std::pair<std::string, bool>> out;
    for (const qt::AccessNode* n : h.tree().find_all(Role::Button)) {
        for (std::size_t k = 0; k < quorvant_annot::StampKind::kCount; ++k) {
            const quorvant_annot::StampKind kind(static_cast<quorvant_annot::StampKind::Value>(k));
            if (n->label == kind.label()) {
                out.emplace_back(n->label, n->selected);
                break;
            }
        }
    }
    return out;
}

TEST(StampPalette, SectionsInOrderAndTheChosenTileArmsTheStampTool) {
    Panels p;
    p.open("a.pdf");
    QuorvantApp& app = *p.app;
    Frame f(p, kTall);
    app.left_panel = LeftPanel::of_tool("stamp");
    f.h.step();
    EXPECT_FALSE(f.h.tree().find_by_label("Choose a stamp, then click on the page to place it.").empty());
    for (const char* heading : {"DYNAMIC", "SIGN HERE", "STANDARD BUSINESS"}) {
        EXPECT_FALSE(f.h.tree().find_by_label(heading).empty()) << heading;
    }
    const std::vector<std::string> expected{
        "APPROVED", "CONFIDENTIAL", "RECEIVED", "REVIEWED", "REVISED",                   // Dynamic
        "ACCEPTED", "INITIAL HERE", "REJECTED", "SIGN HERE", "WITNESS",                 // Sign Here
        "APPROVED", "COMPLETED", "CONFIDENTIAL", "DRAFT", "FINAL", "FOR COMMENT",       // Business
        "FOR PUBLIC RELEASE", "INFORMATION ONLY", "NOT APPROVED", "NOT FOR PUBLIC RELEASE",
        "PRELIMINARY RESULTS", "VOID"};
    std::vector<std::string> shown;
    for (const auto& [label, selected] : tiles(f.h)) {
        shown.push_back(label);
        EXPECT_FALSE(selected) << label;
    }
    EXPECT_EQ(shown, expected);

    struct Row {
        const char* label;
        std::size_t nth;  // which tile of that label
        quorvant_annot::StampKind::Value kind;
    };
    const Row rows[] = {
        {"SIGN HERE", 0, quorvant_annot::StampKind::SignHere},
        {"APPROVED", 0, quorvant_annot::StampKind::DynApproved},
        {"APPROVED", 1, quorvant_annot::StampKind::Approved},
        {"VOID", 0, quorvant_annot::StampKind::Void},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.label) + " #" + std::to_string(row.nth));
        std::vector<qt::Vec2> centres;
        for (const qt::AccessNode* n : f.h.tree().find_all(Role::Button)) {
            if (n->label == row.label) centres.push_back(n->bounds.center());
        }
        ASSERT_GT(centres.size(), row.nth);
        click_at(f.h, centres[row.nth]);
        EXPECT_EQ(app.tool, (ActiveTool{ActiveTool::Kind::Stamp, row.kind}));
        // Only the chosen tile shows as selected, though two tiles read APPROVED.
        std::size_t selected = 0, seen = 0;
        for (const auto& [label, on] : tiles(f.h)) {
            if (on) {
                ++selected;
                EXPECT_EQ(label, row.label);
            }
            if (label == row.label && on) {
                EXPECT_EQ(seen, row.nth);
            }
            if (label == row.label) ++seen;
        }
        EXPECT_EQ(selected, 1u);
    }
    // Another tool clears the selected look.
    app.tool = ActiveTool{};
    f.h.step();
    for (const auto& [label, selected] : tiles(f.h)) EXPECT_FALSE(selected) << label;
}

TEST(StampPalette, LooksFollowTheStampKinds) {
    using SK = quorvant_annot::StampKind;
    struct Row {
        SK::Value kind;
        edit::StampSection section;
        qt::Color colour;
    };
    const Row rows[] = {
        {SK::Approved, edit::StampSection::StandardBusiness, qt::Color::rgb(33, 140, 33)},
        {SK::Confidential, edit::StampSection::StandardBusiness, qt::Color::rgb(204, 25, 25)},
        {SK::Draft, edit::StampSection::StandardBusiness, qt::Color::rgb(25, 76, 178)},
        {SK::Void, edit::StampSection::StandardBusiness, qt::Color::rgb(204, 25, 25)},
        {SK::Accepted, edit::StampSection::SignHere, qt::Color::rgb(33, 140, 33)},
        {SK::InitialHere, edit::StampSection::SignHere, qt::Color::rgb(216, 89, 12)},
        {SK::Witness, edit::StampSection::SignHere, qt::Color::rgb(216, 89, 12)},
        {SK::DynApproved, edit::StampSection::Dynamic, qt::Color::rgb(33, 140, 33)},
        {SK::DynRevised, edit::StampSection::Dynamic, qt::Color::rgb(25, 76, 178)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(SK(row.kind).name());
        const edit::StampLook look = edit::stamp_look(row.kind);
        EXPECT_EQ(look.section, row.section);
        EXPECT_EQ(look.colour, row.colour);
        EXPECT_EQ(look.label, SK(row.kind).label());
    }
}

// Fitting keeps a text that fits, else the longest prefix with "…" that fits, else "…", else
// nothing; widths that are not positive finite numbers draw nothing.
TEST(StampPalette, FitTextDropsCharactersUntilItFits) {
    qt::Harness h([](qt::Ui&) {}, {200, 100});
    h.step();
    qt::Context& ctx = h.ctx();
    const qt::LabelFont f{.size = 11, .family = "semibold"};
    const std::string text = "NOT FOR PUBLIC RELEASE";
    const float whole = quorvant_ui::widgets::text_width(ctx, text, f);
    const float ellipsis = quorvant_ui::widgets::text_width(ctx, "\u2026", f);
    EXPECT_EQ(edit::fit_text(ctx, text, f, whole), text);
    for (float width : {whole - 0.5f, whole / 2, whole / 4}) {
        SCOPED_TRACE(width);
        const auto fitted = edit::fit_text(ctx, text, f, width);
        ASSERT_TRUE(fitted);
        ASSERT_TRUE(fitted->ends_with("\u2026"));
        const std::string prefix = fitted->substr(0, fitted->size() - 3);
        EXPECT_TRUE(text.starts_with(prefix));
        EXPECT_LE(quorvant_ui::widgets::text_width(ctx, *fitted, f), width);
        // One more character would not have fitted.
        const std::string longer = text.substr(0, prefix.size() + 1) + "\u2026";
        EXPECT_GT(quorvant_ui::widgets::text_width(ctx, longer, f), width);
    }
    EXPECT_EQ(edit::fit_text(ctx, text, f, ellipsis), "\u2026");
    for (float width : {ellipsis / 2, 0.0f, -3.0f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(edit::fit_text(ctx, text, f, width)) << width;
    }
    // A long text is measured from its first 160 characters only.
    const std::string long_text(5000, 'W');
    const auto fitted = edit::fit_text(ctx, long_text, f, 1e6f);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(*fitted, std::string(159, 'W') + "\u2026");
}

}  // namespace

}  // namespace tools_palette_test

}  // namespace panels_test
