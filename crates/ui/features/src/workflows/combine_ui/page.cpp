// The Combine tab's page: the frame's order (checks, keys, body, range-edit snapshot, unlock
// prompt, the pending action with its tidy-up, the combine request, the skip prompt), the page
// body with its header, toolbar, content frame, footer and preview driver, and the two prompts.

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/persist/settings.hpp"
#include "quorvant_ui/services/commands.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/combine_grid/card.hpp"
#include "quorvant_ui/workflows/combine_grid/grid.hpp"
#include "quorvant_ui/workflows/combine_grid/thumbs.hpp"
#include "quorvant_ui/workflows/combine_ui/checks.hpp"
#include "quorvant_ui/workflows/combine_ui/page_frame.hpp"
#include "quorvant_ui/workflows/combine_ui/state.hpp"
#include "quorvant_ui/workflows/combine_ui/table.hpp"
#include "quorvant_ui/workflows/combine_ui/view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <variant>

namespace quorvant_ui::workflows::combine_ui::view {

namespace qt = quorvant_toolkit;
namespace cg = combine_grid;

namespace {

// The warning red, the same in both themes.
constexpr qt::Color kWarningRed{215, 55, 63, 255};
// Kept untranslated and passed through i18n::t at each use, so the pill and the menu entry share
// one text.
constexpr std::string_view kAddFiles = "Add files…";
constexpr std::string_view kMoreWays = "More ways to add files";
// The foot of the files' frame that holds the add buttons once there are files.
constexpr float kAddRowHeight = 46;

// The faint text of the page: the muted text partly blended toward the panel.
qt::Color faint(const theme::Tokens& t) { return theme::blend(t.text_muted, t.panel, 0.4f).color(); }

// Rounds to the nearest 1/32 of a point, so 10.02 becomes 10.03125 and centred items start on a
// steady grid.
float round_32(float v) { return std::round(v * 32.0f) / 32.0f; }

qt::Response text_line(qt::Ui& ui, std::string_view text, const qt::LabelFont& font,
                       qt::Color colour, bool truncate = false) {
    return widgets::wrapped_text(ui, text, font, colour, truncate);
}

// "Add files…" and "Add folder…", centred in the width of `ui`.
void add_buttons(PageFrame& pg, qt::Ui& ui) {
    const float width = ui.available_size().x;
    const qt::LabelFont pill_font{12.5f, "medium", false};
    const std::string_view add = i18n::t(kAddFiles);
    const std::string_view folder = i18n::t("Add folder…");
    const float w1 = widgets::text_width(ui.ctx(), add, pill_font);
    const float w2 = widgets::text_width(ui.ctx(), folder, pill_font);
    // The text widths plus the room each pill takes around its text, 26 and 46, and the gap of 8.
    // Texts of 60 and 70 make 210, so in a width of 400 the row starts at 95.
    const float content_w = w1 + 26 + 8 + w2 + 46;
    ui.horizontal([&](qt::Ui& row) {
        row.add_space(round_32(std::max((width - content_w) * 0.5f, 0.0f)));
        // Must match the 8 counted in content_w, or the pair would sit off centre.
        row.set_spacing({8, row.spacing().y});
        if (widgets::pill_button_marked(row, add, true, false).clicked())
            pg.steps.add_files();
        if (widgets::icon_pill(row, "folder", folder, false).clicked()) pg.steps.add_folder(false);
    });
}

// A key press with exactly these modifiers (Ctrl standing for Command), taken from the input.
// With `any_shift` the Shift state does not matter (Plus needs Shift on most layouts).
bool take_key(qt::Context& ctx, qt::Key key, bool command, bool shift, bool alt,
              bool any_shift = false) {
    // Every matching press is removed from the input, and several in one pass count as a single
    // one. Releases and presses with other modifiers stay for whoever reads next.
    return ctx.input().consume_if([&](const qt::Event& e) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (!k || !k->pressed || k->key != key) return false;
        const qt::Modifiers& m = k->modifiers;
        const bool cmd = m.ctrl || m.command || m.mac_cmd;
        return cmd == command && m.alt == alt && (any_shift || m.shift == shift);
    }) > 0;
}

bool enter_pressed(const qt::Context& ctx) {
    // Only looks and takes nothing, unlike take_key, so the press stays available to others.
    for (const qt::Event& e : ctx.input().raw_events()) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (k && k->pressed && k->key == qt::Key::Enter) return true;
    }
    return false;
}

bool escape_pressed(const qt::Context& ctx) {
    // Reads the raw events as enter_pressed does, leaving the press where it is.
    for (const qt::Event& e : ctx.input().raw_events()) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (k && k->pressed && k->key == qt::Key::Escape) return true;
    }
    return false;
}

// The field's own undo steps hold earlier texts: for a password they are wiped and dropped, so
// the prompt's text is the only copy.
void forget_field_history(qt::Context& ctx, qt::Id id) {
    std::optional<qt::TextEditState> st = qt::TextEdit::load_state(ctx, id);
    // With no steps held there is nothing to wipe, and the state needn't be written back.
    if (!st || (st->undo.empty() && st->redo.empty())) return;
    for (auto* steps : {&st->undo, &st->redo}) {
        // The characters are overwritten first, since clearing the list alone would free the
        // memory with the texts still in it.
        for (auto& s : *steps) quorvant_crypt::wipe(s.text.data(), s.text.size());
        steps->clear();
    }
    // The loaded state is a copy, so the emptied history takes effect only once it is stored.
    qt::TextEdit::store_state(ctx, id, std::move(*st));
}

// A menu row: a 15-point icon in the text colour and the label.
bool menu_entry(qt::Ui& menu, std::string_view label, std::string_view icon,
                std::string_view tip, const theme::Tokens& t) {
    const qt::LabelFont font{13, {}, false};
    // The first three terms make 27, which is where the label is painted below; the 12 is space
    // after it. Short labels still get a row of 220, so the entries line up.
    const float w = 6 + 15 + 6 + widgets::text_width(menu.ctx(), label, font) + 12;
    const qt::Response r = menu.allocate({std::max(w, 220.0f), 26}, qt::Sense::clicks());
    if (r.hovered) menu.painter().rect_filled(r.rect, qt::CornerRadius::same(4), t.hover.color());
    const qt::Color colour = menu.style().visuals.text;
    widgets::icons::paint(
        menu, qt::Rect::from_min_size({r.rect.min.x + 6, r.rect.center().y - 7.5f}, {15, 15}),
        icon, colour, 15);
    widgets::paint_left(menu, r.rect.min.x + 27, r.rect.center().y, label, font, colour,
                        r.rect.width() - 27);
    menu.access_node(r, qt::Role::MenuItem, label);
    if (!tip.empty()) qt::tooltip(menu, r, tip);
    return r.clicked();
}

// ---- the frame's values ----

struct Frame {
    // Taken once at the start of the pass. Actions are applied after drawing, so the vectors in it
    // stay in step with the file list while the page is drawn.
    checks::Readiness ready;
    // Set by the Combine button and acted on at the end of the pass.
    bool requested = false;
    bool grid = false;
    theme::Tokens t;
    // Holds one action for the pass. Keys, toolbar and content write to it in that order, and a
    // later one replaces an earlier one.
    std::optional<files::RowAction> pending;
    // Two separate signals from the range field: the first takes an undo snapshot, the second
    // makes it count.
    bool range_began = false;
    bool range_changed = false;
    std::size_t staged = 0;
    bool hovered = false;
};

// Selected files and selected pages both count, so the keys for moving, removing and previewing
// also work when only pages are selected.
bool something_selected(const PageFrame& pg, const Frame& f) {
    return f.ready.selected_count != 0 || !pg.tab.selected_pages.empty();
}

// ---- keys ----

void keys(PageFrame& pg, qt::Ui& ui, Frame& f) {
    CombineTab& tab = pg.tab;
    // While a prompt or the preview is up, its own code handles the keys, and a shortcut here must
    // not change the list beneath it.
    if (tab.unlock || tab.preview || tab.skip_prompt) return;
    if (pg.steps.combining()) return;
    qt::Context& ctx = ui.ctx();
    // Text fields, open popups and dialogs come first; otherwise Delete or Ctrl+A in a range field
    // would act on the files.
    if (pg.files.empty() || ctx.wants_keyboard_input() || ctx.any_popup_open() ||
        ctx.modal_was_on_top())
        return;
    const std::optional<qt::Id> focus = ctx.focused();
    // While the zoom slider has the focus, the arrow keys are left to it. A stored id of 0 means
    // no slider is known, so it must not match.
    const bool slider = f.grid && focus && tab.zoom_slider != 0 && focus->value() == tab.zoom_slider;
    if (!slider) {
        const bool some = something_selected(pg, f);
        // Space works a focused button, so it previews only when nothing has the focus or a card
        // has it.
        const bool space_ok = !focus || (tab.focused_card != 0 && focus->value() == tab.focused_card);
        using qt::Key;
        // The chain gives at most one action. Tests such as some stand before take_key, so a key
        // that can't be used here is not taken from the input.
        if (take_key(ctx, Key::A, true, false, false)) {
            f.pending = files::row::SelectAll{};
        } else if (some && space_ok && take_key(ctx, Key::Space, false, false, false)) {
            f.pending = files::row::PreviewCurrent{};
        } else if (some && take_key(ctx, Key::ArrowUp, false, false, true)) {
            f.pending = files::row::MoveUp{};
        } else if (some && take_key(ctx, Key::ArrowDown, false, false, true)) {
            f.pending = files::row::MoveDown{};
        } else if (some && (take_key(ctx, Key::Delete, false, false, false) ||
                            take_key(ctx, Key::Backspace, false, false, false))) {
            // Delete and Backspace do the same. If both were pressed in one pass, the second is
            // left in the input.
            f.pending = files::row::RemoveSelected{};
        } else {
            struct Arrow {
                Key key;
                bool forward;
                bool across;
            };
            constexpr Arrow arrows[] = {{Key::ArrowUp, false, false},
                                        {Key::ArrowDown, true, false},
                                        {Key::ArrowLeft, false, true},
                                        {Key::ArrowRight, true, true}};
            // Up and Down move by a whole grid row: with 4 columns Down steps 4 entries on and
            // Right steps 1. The minimum of 1 keeps a step from being zero before the column count
            // is known.
            const std::size_t row_step = f.grid ? std::max<std::size_t>(tab.grid_columns, 1) : 1;
            bool done = false;
            for (const Arrow& a : arrows) {
                if (done) break;
                // In the list, Left and Right are not taken and stay free for others.
                if (a.across && !f.grid) continue;
                // take_key wants an exact Shift state, so both are tried; the one that matches is
                // passed on in the step.
                for (bool shift : {true, false}) {
                    if (take_key(ctx, a.key, false, shift, false)) {
                        f.pending = files::row::Step{a.forward, shift, a.across ? 1 : row_step};
                        done = true;
                        break;
                    }
                }
            }
        }
    }
    // Outside the slider test, so the zoom shortcuts work while the slider has the focus too.
    if (f.grid) {
        using qt::Key;
        // Each key is taken in a statement of its own. Joined with || they would stop at the first
        // match and leave the other presses in the input.
        const bool plus = take_key(ctx, Key::Plus, true, false, false, true);
        const bool equals = take_key(ctx, Key::Equals, true, false, false, true);
        const bool minus = take_key(ctx, Key::Minus, true, false, false, true);
        const bool zero = take_key(ctx, Key::Num0, true, false, false, true);
        if (auto z = zoom_request(pg.zoom, plus || equals, minus, zero)) tab.zoom_to = z;
    }
}

// ---- toolbar ----

// The toolbar's rows: a group divider either draws its rule or, short of room, starts a row.
class Rows {
public:
    // The right edge is fixed here, so every row made later ends at the same place.
    explicit Rows(qt::Ui& parent)
        : parent_(parent), right_(parent.cursor().x + parent.available_size().x) {
        start();
    }
    // divider and end_row may put a new row in place, so ask for the row again after either of
    // them.
    qt::Ui& row() { return *row_; }
    float right() const { return right_; }
    // Where the next item starts: the row's cursor plus the gap that comes before any item
    // but the first.
    float next_x() const {
        // A row with nothing in it has no positive extent yet, and then no gap is added.
        return row_->cursor().x + (row_->min_rect().is_positive() ? row_->spacing().x : 0.0f);
    }
    float room() const { return right_ - next_x(); }
    void end_row() {
        finish();
        start();
    }
    void finish() {
        // The parent moves on only here, by what the row really covered. Dropping the row
        // afterwards makes a second finish harmless.
        if (row_ && used_) parent_.advance(row_->min_rect());
        row_.reset();
    }
    // The rule between two groups, or a new row when less than `threshold` points remain.
    void divider(float threshold, qt::Color colour) {
        // The threshold is the width the next group needs, so a group moves to the new row as a
        // whole and no rule is drawn at the break.
        if (room() < threshold) {
            end_row();
            return;
        }
        // The rule 4 points after the gap; the next item follows 6 points after it (its own
        // gap, which the layout adds).
        const float x = next_x() + 4;
        const float y = row_->max_rect().min.y;
        row_->painter().line({x, y + 4}, {x, y + 26}, qt::Stroke{1, colour});
        // With the cursor at 100 and a gap of 6 the rule is at 110. The space added is 10, and the
        // layout's own gap then puts the next item at 116.
        row_->add_space(x - row_->cursor().x + 6 - row_->spacing().x);
    }
    void mark_used() { used_ = true; }

private:
    void start() {
        const qt::Vec2 at = parent_.cursor();
        // At least 30 high, the size of the toolbar's buttons, even when the style asks for less.
        const qt::Rect r{at, {right_, at.y + std::max(parent_.style().spacing.interact_height, 30.0f)}};
        // The running number gives each row its own id; without it, rows of one toolbar would
        // share theirs.
        row_.emplace(parent_.child_ui(r, qt::Flow::LeftToRight, parent_.make_id("toolbar-row").with(
                                                                      static_cast<std::uint64_t>(n_++))));
        row_->set_spacing({6, row_->spacing().y});
        used_ = true;
    }
    qt::Ui& parent_;
    float right_;
    std::optional<qt::Ui> row_;
    std::uint64_t n_ = 0;
    bool used_ = false;
};

void open_documents_pill(PageFrame& pg, qt::Ui& ui, const theme::Tokens& t) {
    const std::vector<std::pair<std::size_t, std::string>> open = pg.steps.open_documents();
    qt::Response r;
    // The response is assigned inside the callback and used after it, since the tooltip and the
    // popup are tied to the button.
    ui.add_enabled_ui(!open.empty(), [&](qt::Ui& u) {
        r = widgets::icon_pill(u, "file-plus", i18n::t("Add open documents"), false);
    });
    if (open.empty()) {
        qt::tooltip(ui, r, i18n::t("No documents are open"));
        // A tooltip shows only under the pointer, so the reason is also put where assistive tools
        // read it.
        if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id))
            n->description = std::string(i18n::t("No documents are open"));
        return;
    }
    const qt::Id menu = r.id.with("open-documents-menu");
    if (r.clicked()) ui.ctx().toggle_popup(menu);
    qt::popup_below(ui, menu, r, qt::PopupCloseBehavior::CloseOnClickOutside, [&](qt::Ui& m) {
        // Filled while the menu is drawn and acted on after the last entry, so the list isn't
        // changed in the middle of the loop.
        std::optional<std::vector<std::size_t>> chosen;
        // With a single document the entry for all of them would only repeat the one below it.
        if (open.size() >= 2 && menu_entry(m, i18n::t("All open documents"), "files", {}, t)) {
            std::vector<std::size_t> all;
            for (const auto& [i, _] : open) all.push_back(i);
            chosen = std::move(all);
        }
        for (const auto& [i, label] : open) {
            // The steps take the index paired with the label, not the position in this menu.
            if (menu_entry(m, label, "file-text", {}, t)) chosen = std::vector<std::size_t>{i};
        }
        if (chosen) {
            m.ctx().close_popup(menu);
            pg.steps.add_open_documents(*chosen);
        }
    });
}

// Draws the buttons and notes what was clicked in f.pending or pg.view; undo and redo go through
// the commands at once. The file list isn't edited here, so the selection mask holds for the whole
// toolbar.
void toolbar(PageFrame& pg, qt::Ui& ui, Frame& f) {
    CombineTab& tab = pg.tab;
    const theme::Tokens& t = f.t;
    const std::vector<bool>& mask = f.ready.selected;
    const qt::Color rule = t.divider.color();
    Rows rows(ui);

    add_menu(pg, rows.row());
    open_documents_pill(pg, rows.row(), t);

    rows.divider(148, rule);
    // Fetched after the divider, which may have started a new row.
    qt::Ui& edit = rows.row();
    // Move up: some selected file has an unselected one before it; move down: after it.
    bool up = false, down = false;
    {
        bool seen_free = false;
        // A mask of {0, 1, 1} allows up only, since nothing free follows the selection. {1, 0, 1}
        // allows both ways, because one selected file has a free one before it and another has one
        // after it.
        for (bool s : mask) {
            if (!s) seen_free = true;
            else if (seen_free) up = true;
        }
        bool free_after = false;
        for (auto it = mask.rbegin(); it != mask.rend(); ++it) {
            if (!*it) free_after = true;
            else if (free_after) down = true;
        }
    }
    const std::string_view first_hint = i18n::t("Select a file first");
    // A disabled move names why: nothing is selected, or the selection is already at that end.
    const bool any_selected = std::find(mask.begin(), mask.end(), true) != mask.end();
    const std::string_view up_hint = any_selected ? i18n::t("Already first in the list") : first_hint;
    const std::string_view down_hint = any_selected ? i18n::t("Already last in the list") : first_hint;
    if (tool(edit, up, "chevron-up", i18n::t("Move up"), up_hint).clicked())
        f.pending = files::row::MoveUp{};
    if (tool(rows.row(), down, "chevron-down", i18n::t("Move down"), down_hint).clicked())
        f.pending = files::row::MoveDown{};

    std::string remove_tip;
    const std::size_t pages = tab.selected_pages.size();
    // Selected pages decide the wording before selected files do. Only one of the two kinds is
    // named, even when both are selected.
    if (pages == 1) {
        remove_tip = std::string(i18n::t("Remove page"));
    } else if (pages > 1) {
        remove_tip = i18n::fmt(i18n::t("Remove {n} pages"), {{"n", std::to_string(pages)}});
    } else if (f.ready.selected_count == 1) {
        std::string name;
        for (const auto& file : pg.files) {
            // The selection holds ids, so the name has to be looked up in the list; exactly one
            // file can match here.
            if (tab.selected.contains(file.id)) {
                name = file.name;
                break;
            }
        }
        remove_tip = i18n::fmt(i18n::t("Remove {name}"), {{"name", name}});
    } else if (f.ready.selected_count > 1) {
        remove_tip =
            i18n::fmt(i18n::t("Remove {n} files"), {{"n", std::to_string(f.ready.selected_count)}});
    } else {
        remove_tip = std::string(i18n::t("Remove"));
    }
    if (tool(rows.row(), pages != 0 || !tab.selected.empty(), "trash-2", remove_tip, first_hint)
            .clicked())
        f.pending = files::row::RemoveSelected{};

    // One selected file with a lock is enough. Unreadable files have their lock at Ready and don't
    // enable the button.
    const bool lockable = std::any_of(pg.files.begin(), pg.files.end(),
                                      [&](const files::CombineFile& file) {
                                          return tab.selected.contains(file.id) &&
                                                 file.lock != files::Lock::Ready;
                                      });
    const qt::Response unlock = tool(rows.row(), lockable, "lock-open", i18n::t("Unlock…"),
                                     i18n::t("Select a password-protected file first"));
    // The prompt opens at the button's left edge, 6 points below it.
    if (unlock.clicked())
        f.pending = files::row::Unlock{{unlock.rect.min.x, unlock.rect.max.y + 6}, false, 0};

    rows.divider(76, rule);
    // Goes through the command of the same name instead of f.pending, so it runs while the toolbar
    // is still being drawn.
    if (tool(rows.row(), !tab.undo.empty(), "undo-2", i18n::t("Undo"), i18n::t("Nothing to undo"))
            .clicked())
        pg.commands.execute("edit.undo");
    if (tool(rows.row(), !tab.redo.empty(), "redo-2", i18n::t("Redo"), i18n::t("Nothing to redo"))
            .clicked())
        pg.commands.execute("edit.redo");

    rows.divider(76, rule);
    using persist::settings::CombineView;
    // pg.view changes now, but f.grid was read at the start of the pass, so the content switches
    // with the next one.
    if (widgets::icons::button(rows.row(), "layout-grid", pg.view == CombineView::Grid,
                               i18n::t("Grid view"), 30)
            .clicked())
        pg.view = CombineView::Grid;
    if (widgets::icons::button(rows.row(), "list", pg.view == CombineView::List,
                               i18n::t("List view"), 30)
            .clicked())
        pg.view = CombineView::List;
    // A count of one is left out, as the highlighted entry already shows it.
    if (f.ready.selected_count > 1) {
        qt::Ui& row = rows.row();
        row.add_space(6);
        const std::string text =
            i18n::fmt(i18n::t("{n} selected"), {{"n", std::to_string(f.ready.selected_count)}});
        const qt::LabelFont font{13, {}, false};
        const float w = widgets::text_width(row.ctx(), text, font);
        const qt::Response r = row.allocate({w + 1, 30}, qt::Sense::hover());
        widgets::paint_left(row, r.rect.min.x, r.rect.center().y, text, font, t.text_muted.color(),
                            w + 1);
        row.access_node(r, qt::Role::Label, text);
    }

    if (f.grid && f.staged > 0) {
        rows.divider(76, rule);
        bool expandable = false;
        for (std::size_t i = 0; i < pg.files.size(); ++i) {
            const files::CombineFile& file = pg.files[i];
            // Looks for one file that could still be expanded: not yet open, without lock or
            // problem, its range valid and taking 2 to 2000 pages. A file that takes a single page
            // doesn't enable the button.
            if (tab.expanded.contains(file.id) || file.lock != files::Lock::Ready || file.problem)
                continue;
            if (i >= f.ready.ranges.size() || !f.ready.ranges[i]) continue;
            const std::uint64_t n = f.ready.ranges[i]->first;
            if (n >= 2 && n <= 2000) expandable = true;
        }
        qt::Response r;
        rows.row().add_enabled_ui(expandable, [&](qt::Ui& u) {
            r = widgets::icons::button(u, "maximize-2", false, i18n::t("Expand all"), 30);
        });
        if (r.clicked()) f.pending = files::row::ExpandAll{true};
        rows.row().add_enabled_ui(!tab.expanded.empty(), [&](qt::Ui& u) {
            r = widgets::icons::button(u, "minimize-2", false, i18n::t("Collapse all"), 30);
        });
        if (r.clicked()) f.pending = files::row::ExpandAll{false};
        const float gap = rows.row().spacing().x;
        // The zoom controls are placed as one block, so they get a new row when four gaps and 208
        // points don't fit.
        if (rows.room() < 4 * gap + 200 + 8) rows.end_row();
        qt::Ui& row = rows.row();
        const qt::Vec2 at{rows.next_x(), row.max_rect().min.y};
        const qt::Rect area{at, {rows.right(), at.y + 30}};
        // Filled from the right edge, so the controls stay at the window's side however long the
        // row before them is.
        qt::Ui controls = row.child_ui(area, qt::Flow::RightToLeft, row.make_id("combine-zoom"));
        controls.set_spacing({gap, controls.spacing().y});
        zoom_controls(controls, pg.zoom, tab.zoom_to, tab.zoom_slider, t);
        // The controls live in a child of their own; the row has to be told of their area, or it
        // would not count towards the row's size.
        row.advance(area);
    }
    // Accounts for the last row. Without it the parent's cursor would stay put and the content
    // would be laid over that row.
    rows.finish();
}

// ---- body ----

void preview_driver(PageFrame& pg, qt::Ui& ui, const Frame& f) {
    CombineTab& tab = pg.tab;
    // An open palette only hides the preview; its state is kept, so it comes back at the same
    // page.
    if (pg.palette_open || !tab.preview) return;
    files::Preview& p = *tab.preview;
    // Found by id in each pass, since the file may have moved in the list or left it since the
    // last one.
    auto file = std::find_if(pg.files.begin(), pg.files.end(),
                             [&](const files::CombineFile& c) { return c.id == p.file; });
    if (file == pg.files.end() || file->lock != files::Lock::Ready || file->problem) {
        tab.preview.reset();
        return;
    }
    // The page list is rebuilt only when the range text or the page count differs from what it was
    // made for.
    if (!p.cache || p.cache->range != file->range || p.cache->page_count != file->page_count) {
        auto pages = file->pages_taken();
        // A range that no longer gives any pages closes the preview rather than showing an old
        // list.
        if (!pages) {
            tab.preview.reset();
            return;
        }
        p.cache = files::Preview::Cache{
            file->range, file->page_count,
            std::make_shared<const std::vector<std::uint64_t>>(std::move(*pages))};
    }
    const std::vector<std::uint64_t>& list = *p.cache->pages;
    // A shorter range can leave the index past the end: index 7 in a list of 3 becomes 2. The
    // empty case is kept apart because size() - 1 would wrap around.
    p.index = list.empty() ? 0 : std::min(p.index, list.size() - 1);
    if (list.empty()) {
        tab.preview.reset();
        return;
    }
    // The index is a place in the taken pages; this is the page of the file that stands there.
    p.page = list[p.index];

    qt::Context& ctx = ui.ctx();
    using qt::Key;
    // The zoom shortcuts are taken and dropped, so they do nothing behind the open preview.
    for (Key k : {Key::Plus, Key::Equals, Key::Minus, Key::Num0}) take_key(ctx, k, true, false, false, true);
    cg::card::PreviewOut out;
    if (!ctx.wants_keyboard_input()) {
        const bool prev = take_key(ctx, Key::ArrowLeft, false, false, false) ||
                          take_key(ctx, Key::PageUp, false, false, false);
        const bool next = take_key(ctx, Key::ArrowRight, false, false, false) ||
                          take_key(ctx, Key::PageDown, false, false, false);
        // Presses in both directions within one pass cancel out to 0.
        out.step = (next ? 1 : 0) - (prev ? 1 : 0);
    }
    const qt::Rect screen = ctx.input().screen_rect;
    cg::card::PreviewIn in;
    // The preview takes 86 percent of the screen, with the page 110 points less in height. A
    // screen of 1000 by 800 gives a width of 860 and a page height of 578.
    in.width = std::max(0.86f * screen.width(), 320.0f);
    in.page_height = std::max(0.86f * screen.height() - 110.0f, 200.0f);
    in.file = &*file;
    in.position = p.index;
    in.count = list.size();
    in.page = static_cast<std::size_t>(list[p.index]);
    in.pixels_per_point = ctx.pixels_per_point();
    in.largest_side = 2048;
    const qt::ModalResponse m = qt::modal(ctx, qt::Id::root().with("combine-preview"), [&](qt::Ui& u) {
        cg::card::preview(u, in, out, pg.thumbs);
    });
    (void)f;
    // Leaves at once after the reset, because p and list refer to memory the preview owned.
    if (out.close || m.should_close()) {
        tab.preview.reset();
        return;
    }
    if (!tab.preview) return;
    files::Preview& still = *tab.preview;
    // Stops at both ends without wrapping. The new index is drawn in the next pass, where page is
    // set from it.
    if (out.step < 0 && still.index > 0) --still.index;
    if (out.step > 0 && still.index + 1 < list.size()) ++still.index;
}

void content(PageFrame& pg, qt::Ui& ui, Frame& f) {
    const theme::Tokens& t = f.t;
    // Leaves 34 points for the gap and the footer, but the frame never gets lower than 120, even
    // if that runs past the window.
    const float height = std::max(ui.available_size().y - 34, 120.0f);
    const qt::Rect frame = qt::Rect::from_min_size(ui.cursor(), {ui.available_size().x, height});
    const qt::CornerRadius radius = qt::CornerRadius::same(t.radius);
    ui.painter().rect_filled(frame, radius, t.surface.color());
    const qt::Rect inner{frame.min + qt::Vec2{8, 6}, frame.max - qt::Vec2{8, 6}};
    // With files in it, the frame keeps the empty state's "Add files…" and "Add folder…" at
    // its foot, so that more are added from where the first ones were.
    const float foot = f.staged == 0 ? 0.0f : kAddRowHeight;
    const qt::Rect list{inner.min, {inner.max.x, inner.max.y - foot}};
    qt::Ui area = ui.child_ui(list, qt::Flow::TopDown, ui.make_id("combine-content"));
    // Keeps scrolled rows from painting over the strip with the add buttons.
    area.set_clip_rect(list.intersect(ui.clip_rect()));
    if (foot > 0) {
        const qt::Rect strip{{inner.min.x, list.max.y}, inner.max};
        ui.painter().line({strip.min.x, strip.min.y + 0.5f}, {strip.max.x, strip.min.y + 0.5f},
                          qt::Stroke{1, t.divider.color()});
        // Takes 8 points off the top and the bottom, (46 - 30) / 2, which leaves a strip 30 high
        // in the middle for the buttons.
        qt::Ui row_ui = ui.child_ui(strip.expand2({0, -(kAddRowHeight - 30) / 2}), qt::Flow::TopDown,
                                    ui.make_id("combine-add-row"));
        add_buttons(pg, row_ui);
    }
    if (f.staged == 0) {
        empty_state(pg, area, t, f.hovered);
    } else if (!f.grid) {
        // These are pointers into f.ready, so the frame's values must outlive the call and not be
        // rebuilt during it.
        table::PerFile per{&f.ready.ranges, &f.ready.selected, f.ready.duplicates.get(),
                           &f.ready.renames};
        table::ListOut out;
        table::list_view(area, pg.files, pg.tab, pg.columns, per, out);
        // Only a real action replaces what the keys or the toolbar noted earlier in the pass.
        if (out.action) f.pending = out.action;
        f.range_began = f.range_began || out.range_edit_began;
        f.range_changed = f.range_changed || out.range_changed;
    } else {
        table::PerFile per{&f.ready.ranges, &f.ready.selected, f.ready.duplicates.get(),
                           &f.ready.renames};
        // A separate value, so that a grid without an action doesn't clear the one already
        // pending.
        std::optional<files::RowAction> action;
        cg::grid(area, pg.files, pg.tab, pg.zoom, pg.thumbs,
                 per, action);
        if (action) f.pending = action;
    }
    // Drawn after the content so that the outline stays on top; it turns to the accent colour
    // while files are dragged over the window.
    ui.painter().rect_stroke(frame, radius,
                             f.hovered ? qt::Stroke{2, t.accent.color()} : qt::Stroke{1, t.border.color()},
                             qt::StrokeKind::Inside);
    ui.advance(frame);
}

void footer(PageFrame& pg, qt::Ui& ui, const Frame& f) {
    ui.horizontal([&](qt::Ui& row) {
        text_line(row, footer_text(pg.files, f.ready.ranges), qt::LabelFont{13, {}, false},
                  f.t.text_muted.color());
        // Judged by the same ranges as the text beside it, so the note and the totals agree within
        // a pass.
        const std::size_t n = needing_attention(pg.files, f.ready.ranges);
        if (n == 0) return;
        row.horizontal_rtl([&](qt::Ui& r) {
            const std::string note =
                n == 1 ? std::string(i18n::t("1 file needs attention"))
                       : i18n::fmt(i18n::t("{n} files need attention"), {{"n", std::to_string(n)}});
            text_line(r, note, qt::LabelFont{13, {}, false}, kWarningRed);
        });
    });
}

void body(PageFrame& pg, qt::Ui& ui, Frame& f) {
    const theme::Tokens& t = f.t;
    ui.horizontal([&](qt::Ui& row) {
        text_line(row, i18n::t("Combine files"), qt::LabelFont{20, "semibold", false}, t.text.color());
        row.horizontal_rtl([&](qt::Ui& r) {
            qt::Response b;
            // The button is enabled exactly when there is no blocker, so whatever blocker reports
            // is also what the tooltip says.
            r.add_enabled_ui(!f.ready.blocker, [&](qt::Ui& u) {
                b = widgets::icon_pill(u, "files", i18n::t("Combine"), true);
            });
            if (f.ready.blocker) {
                qt::tooltip(r, b, *f.ready.blocker);
                if (qt::AccessNode* n = r.ctx().access().get_mut(b.id)) n->description = *f.ready.blocker;
            }
            // Only noted here. page starts the combining once the drawing is done and a pending
            // action has been applied.
            if (b.clicked()) f.requested = true;
        });
    });
    text_line(ui,
              f.grid ? i18n::t("Files are combined in the order shown. Drag them to change it.")
                     : i18n::t("Files are combined from top to bottom. Leave Pages empty to take "
                               "every page."),
              qt::LabelFont{13, {}, false}, faint(t));
    ui.add_space(12);
    // While combining runs the toolbar is drawn but can't be used, matching keys, which returns
    // early then.
    ui.add_enabled_ui(!pg.steps.combining(), [&](qt::Ui& u) { toolbar(pg, u, f); });
    ui.add_space(10);
    content(pg, ui, f);
    // Comes after the content, and may end by dropping tab.preview.
    preview_driver(pg, ui, f);
    ui.add_space(8);
    if (f.staged > 0) footer(pg, ui, f);
}

} // namespace

// ---- what the header declares ----

std::optional<float> zoom_request(float z, bool larger, bool smaller, bool zero) {
    // The reset wins over the other two. Larger and smaller together, or neither, ask for nothing.
    if (zero) return 1.0f;
    if (larger == smaller) return std::nullopt;
    return cg::zoom_step(larger, z);
}

std::string footer_size(std::uint64_t bytes) {
    // Megabytes start at exactly 1048576 bytes: 1572864 gives 1.5 MB, while 1536 gives 1.5 KB.
    // Below 1024 the plain number of bytes is shown.
    if (bytes > 1048575) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1048576.0);
    if (bytes >= 1024) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
    return i18n::trn(bytes, "{n} byte", "{n} bytes");
}

// Files and bytes are counted once per source, pages for each entry. A source of 2097152 bytes
// staged twice, taking 3 and 4 pages, reads as 1 file, 7 pages and 2.0 MB.
std::string footer_text(const std::vector<files::CombineFile>& staged,
                        const std::vector<CheckedRange>& ranges) {
    std::set<std::uint64_t> sources;
    std::uint64_t pages = 0, size = 0;
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const files::CombineFile& f = staged[i];
        // The insert must come first in the test: it records the source even when the entry has no
        // bytes.
        if (sources.insert(f.source).second && f.bytes) size += f.bytes->size();
        // An entry with its range in error adds no pages, though its file and size still count.
        if (i < ranges.size() && ranges[i]) pages += ranges[i]->first;
    }
    const std::string files_part =
        sources.size() == 1
            ? std::string(i18n::t("1 file"))
            : i18n::fmt(i18n::t("{n} files"), {{"n", std::to_string(sources.size())}});
    const std::string pages_part =
        pages == 1 ? std::string(i18n::t("1 page"))
                   : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(pages)}});
    return files_part + " \u00b7 " + pages_part + " \u00b7 " + footer_size(size);
}

std::size_t needing_attention(const std::vector<files::CombineFile>& staged,
                              const std::vector<CheckedRange>& ranges) {
    std::set<std::uint64_t> sources;
    // Looks no further than the shorter list, so ranges of another length can't be read out of
    // bounds.
    const std::size_t n = std::min(staged.size(), ranges.size());
    for (std::size_t i = 0; i < n; ++i) {
        // A source staged three times with a bad range each time counts as one file.
        if (staged[i].problem || !ranges[i]) sources.insert(staged[i].source);
    }
    return sources.size();
}

qt::Response tool(qt::Ui& ui, bool enabled, std::string_view icon, std::string_view tip,
                  std::string_view disabled_hover) {
    qt::Response r;
    ui.add_enabled_ui(enabled, [&](qt::Ui& u) {
        // A disabled button gets no tip of its own, so the only text shown over it is the reason
        // added below.
        r = widgets::icons::button(u, icon, false, enabled ? tip : std::string_view{}, 30);
        if (!enabled) {
            // The disabled button names itself by its tooltip all the same, and says why.
            if (qt::AccessNode* n = u.ctx().access().get_mut(r.id)) {
                n->label = std::string(tip);
                n->description = std::string(disabled_hover);
            }
        }
    });
    // Attached through the outer ui, outside the disabled part, so that the hint belongs to a live
    // area.
    if (!enabled) qt::tooltip(ui, r, disabled_hover);
    return r;
}

void add_menu(PageFrame& pg, qt::Ui& ui) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    const std::string label(i18n::t(kAddFiles));
    const std::string more_label(i18n::t(kMoreWays));
    const qt::LabelFont font{12.5f, "medium", false};
    // 46 is the room for the plus icon and the margins around the label, 28 the width of the arrow
    // half.
    const float w = widgets::text_width(ctx, label, font) + 46 + 28;
    const qt::Rect whole = ui.allocate_space({w, 30});
    const qt::Rect main{whole.min, {whole.max.x - 28, whole.max.y}};
    const qt::Rect more{{whole.max.x - 28, whole.min.y}, whole.max};
    // The two halves are separate click areas with ids of their own, though they are painted as
    // one pill.
    const qt::Response rm = ui.interact(main, ui.id().with("split-pill").with(label), qt::Sense::clicks());
    const qt::Response ro =
        ui.interact(more, ui.id().with("split-pill-more").with(label), qt::Sense::clicks());
    ui.access_node(rm, qt::Role::Button, label);
    ui.access_node(ro, qt::Role::Button, more_label);

    const qt::Painter painter = ui.painter();
    painter.rect(whole, qt::CornerRadius::same(15), t.surface.color(), qt::Stroke{1, t.border.color()},
                 qt::StrokeKind::Inside);
    const theme::Press pm = theme::Press::track(ui, rm);
    const theme::Press po = theme::Press::track(ui, ro);
    auto wash = [&](qt::Rect half, const theme::Press& p, qt::CornerRadius corners) {
        // Starts from transparent and blends in the hover and then the pressed colour by how far
        // each has come, so an idle half ends with alpha 0 and isn't painted.
        const theme::Rgba c =
            theme::blend(theme::blend(theme::Rgba{0, 0, 0, 0}, t.hover, p.hover), t.pressed, p.press);
        if (c.a != 0) painter.rect_filled(half.expand(-1.2f), corners, c.color());
    };
    wash(main, pm, qt::CornerRadius{15, 0, 15, 0});
    wash(more, po, qt::CornerRadius{0, 15, 0, 15});
    painter.line({main.max.x, whole.min.y + 7}, {main.max.x, whole.max.y - 7},
                 qt::Stroke{1, t.text_muted.color()});
    // The icon and the label of a half move down with its own press only, so the other half stays
    // still.
    const float dm = pm.press, dmo = po.press;
    widgets::icons::paint(ui, qt::Rect::from_min_size({main.min.x + 12, main.min.y + 7 + dm}, {16, 16}),
                          "plus", t.text.color(), 15);
    widgets::paint_left(ui, main.min.x + 34, main.center().y + dm, label, font, t.text.color(),
                        main.width() - 34);
    const qt::Vec2 c = more.center();
    widgets::icons::paint(ui, qt::Rect::from_min_size({c.x - 7, c.y - 7 + dmo}, {14, 14}),
                          "chevron-down", t.text.color(), 13);
    if (rm.hovered || ro.hovered) ctx.set_cursor(qt::CursorIcon::PointingHand);
    qt::tooltip(ui, rm, label);
    qt::tooltip(ui, ro, more_label);

    // The large half adds files directly, without going through the menu.
    if (rm.clicked()) pg.steps.add_files();
    const qt::Id menu = ro.id.with("menu");
    if (ro.clicked()) ctx.toggle_popup(menu);
    qt::popup_below(ui, menu, ro, qt::PopupCloseBehavior::CloseOnClickOutside, [&](qt::Ui& m) {
        // Noted while the menu is drawn and carried out after it, once the popup has been closed.
        int chosen = -1;
        if (menu_entry(m, i18n::t(kAddFiles), "file-plus", {}, t)) chosen = 0;
        if (menu_entry(m, i18n::t("Add folder…"), "folder",
                       i18n::t("Every PDF, image and text file in the folder"), t))
            chosen = 1;
        if (menu_entry(m, i18n::t("Add folder and subfolders…"), "folder-open",
                       i18n::t("Every PDF, image and text file in the folder and the folders "
                               "inside it"),
                       t))
            chosen = 2;
        if (chosen < 0) return;
        m.ctx().close_popup(menu);
        if (chosen == 0) pg.steps.add_files();
        if (chosen == 1) pg.steps.add_folder(false);
        // true takes in the subfolders; the entry above passes false for the folder alone.
        if (chosen == 2) pg.steps.add_folder(true);
    });
}

void empty_state(PageFrame& pg, qt::Ui& ui, const theme::Tokens& t, bool files_hovered) {
    qt::Context& ctx = ui.ctx();
    const float width = ui.available_size().x;
    const float left = ui.cursor().x;
    // Starts 70 points above the middle, about half the height of the whole block, but never less
    // than 16 from the top. A height of 400 gives 130.
    ui.add_space(round_32(std::max(ui.available_size().y * 0.5f - 70, 16.0f)));
    const qt::Rect icon = ui.allocate_space({width, 40});
    widgets::icons::paint(ui, qt::Rect::from_min_size({left + width / 2 - 20, icon.min.y}, {40, 40}),
                          "files", files_hovered ? t.accent.color() : faint(t), 40);
    ui.add_space(10);
    auto centred = [&](std::string_view text, const qt::LabelFont& font, qt::Color colour) {
        // The text counts as no wider than the area, so a long one starts at the left edge instead
        // of before it.
        const float tw = std::min(widgets::text_width(ctx, text, font), width);
        const qt::Rect r = ui.allocate_space({width, font.size * 1.4f});
        widgets::paint_left(ui, left + (width - tw) / 2, r.center().y, text, font, colour, tw + 1);
        // The text is painted by hand, so this invisible area is what gives it a node for
        // assistive tools.
        qt::Response resp = ui.interact(r, ui.make_id(text), qt::Sense::hover());
        ui.access_node(resp, qt::Role::Label, text);
    };
    centred(i18n::t("Add the files to combine"), qt::LabelFont{15, "medium", false}, t.text.color());
    ui.add_space(4);
    centred(i18n::t("Drop PDFs, images, text files or folders here, or choose them."),
            qt::LabelFont{13, {}, false}, faint(t));
    ui.add_space(12);
    add_buttons(pg, ui);
}

void unlock_prompt(PageFrame& pg, qt::Ui& ui) {
    CombineTab& tab = pg.tab;
    if (!tab.unlock) return;
    // The prompt is taken out of the tab for the length of the pass. Every way out has to put it
    // back or let it go, and letting it go is what closes it.
    files::UnlockPrompt p = std::move(*tab.unlock);
    tab.unlock.reset();
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);

    std::vector<const files::CombineFile*> targets;
    for (const auto& f : pg.files) {
        // Ids whose file has left the list are passed over, so the title counts only files still
        // staged.
        if (std::find(p.ids.begin(), p.ids.end(), f.id) != p.ids.end()) targets.push_back(&f);
    }
    const std::string title =
        targets.size() == 1
            ? i18n::fmt(i18n::t("Unlock {name}"), {{"name", targets[0]->name}})
            : i18n::fmt(i18n::t("Unlock {n} files"), {{"n", std::to_string(targets.size())}});
    // The permissions wording is used only when it fits every target; one locked file among them
    // switches to the general one.
    const bool restricted = std::all_of(targets.begin(), targets.end(), [](const auto* f) {
        return f->lock == files::Lock::Restricted;
    });
    const std::string_view message = restricted
                                         ? i18n::t("Enter the permissions password to allow combining")
                                         : i18n::t("Enter the password that opens it");

    bool submit = false, cancel = false;
    qt::AreaOptions o;
    o.id = qt::Id::root().with("combine-unlock");
    o.order = qt::Order::Foreground;
    o.pos = {p.pos.first, p.pos.second};
    o.keep_inside = true;
    const qt::Response area = qt::area(ctx, o, [&](qt::Ui& outer) {
        outer.horizontal([&](qt::Ui& h) {
            h.add_space(14);
            h.vertical([&](qt::Ui& u) {
                u.add_space(14);
                u.allocate_space({340, 0});
                u.horizontal([&](qt::Ui& head) {
                    const qt::Rect ir = head.allocate_space({16, 16});
                    widgets::icons::paint(head, ir, "lock", t.text_secondary.color(), 16);
                    const qt::LabelFont tf{14, "semibold", false};
                    const qt::Response tr = text_line(head, title, tf, t.text.color(), true);
                    // 340 less the icon and the gap is the room left for the title; only a title
                    // cut short there gets a tooltip with its full text.
                    if (widgets::text_width(ctx, title, tf) > 340 - 16 - head.spacing().x)
                        qt::tooltip(head, tr, title);
                });
                u.add_space(4);
                text_line(u, message, qt::LabelFont{13, {}, false}, t.text_muted.color());
                if (targets.size() >= 2)
                    text_line(u, i18n::t("The same password is tried on each file."),
                              qt::LabelFont{13, {}, false}, faint(t));
                u.add_space(8);
                u.horizontal([&](qt::Ui& row) {
                    // The row's own look: the hover fill at rest with a border outline, the
                    // muted text under the pointer, a wider accent line while focused.
                    const qt::Visuals saved = ctx.style().visuals;
                    ctx.style_mut().visuals.extreme_bg = t.hover.color();
                    ctx.style_mut().visuals.weak_text = t.border.color();
                    ctx.style_mut().visuals.focus_ring = t.accent.color();
                    qt::TextEditOutput out = qt::TextEdit::single_line(p.password)
                                                 .id_salt("combine-unlock-password")
                                                 .label(i18n::t("Password"))
                                                 .password(!p.reveal)
                                                 .desired_width(290)
                                                 .margin({10, 6})
                                                 .min_height(30)
                                                 .show(row);
                    // The style belongs to the whole context, so without this the changed colours
                    // would carry over to everything drawn later.
                    ctx.style_mut().visuals = saved;
                    const qt::Response& field = out.response;
                    // Done in every pass the field is shown, since typing adds new undo steps.
                    forget_field_history(ctx, field.id);
                    if (field.has_focus) {
                        row.painter().rect_stroke(field.rect, qt::CornerRadius::same(3),
                                                  qt::Stroke{1.5f, t.accent.color()},
                                                  qt::StrokeKind::Inside);
                    } else if (field.hovered) {
                        row.painter().rect_stroke(field.rect, qt::CornerRadius::same(3),
                                                  qt::Stroke{1, t.text_muted.color()},
                                                  qt::StrokeKind::Inside);
                    }
                    // Tools read the tree: the typed text never goes into it, shown or not.
                    if (qt::AccessNode* n = ctx.access().get_mut(field.id)) n->value_text.clear();
                    if (p.password.empty()) {
                        widgets::paint_left(row, field.rect.min.x + 10, field.rect.center().y,
                                            i18n::t("Password"), qt::LabelFont{13, {}, false},
                                            faint(t), field.rect.width() - 20);
                    }
                    // The focus is asked for once. Doing it in each pass would pull it back
                    // whenever the user moves to a button.
                    if (!p.focused) {
                        ctx.request_focus(field.id);
                        p.focused = true;
                    }
                    // An error belongs to the password that was tried, so it goes at the first
                    // change of the text.
                    if (field.changed()) p.error.reset();
                    // A single-line field here keeps the keyboard on Enter, so Enter counts
                    // while the field has it as well as in the pass it let go.
                    if ((field.has_focus || field.lost_focus()) && enter_pressed(ctx))
                        submit = true;
                    // Read before the button can flip p.reveal, so that the icon and its tip match
                    // within the pass.
                    const bool masked = !p.reveal;
                    if (widgets::icons::button(row, masked ? "eye" : "eye-off", false,
                                               masked ? i18n::t("Show password")
                                                      : i18n::t("Hide password"),
                                               26)
                            .clicked())
                        p.reveal = !p.reveal;
                });
                if (p.error) text_line(u, *p.error, qt::LabelFont{13, {}, false}, kWarningRed);
                if (p.waiting)
                    text_line(u, i18n::t("Unlocking…"), qt::LabelFont{13, {}, false},
                              t.text_muted.color());
                u.add_space(6);
                text_line(u, i18n::t("The password is only used to read the file; it isn't saved."),
                          qt::LabelFont{13, {}, false}, faint(t));
                u.add_space(8);
                u.horizontal_rtl([&](qt::Ui& row) {
                    qt::Response ub;
                    // An empty password can't be sent, nor a second one while the first is being
                    // tried.
                    row.add_enabled_ui(!p.password.empty() && !p.waiting, [&](qt::Ui& b) {
                        ub = widgets::pill_button_marked(b, i18n::t("Unlock"), true, false);
                    });
                    if (ub.clicked()) submit = true;
                    if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked())
                        cancel = true;
                });
                u.add_space(14);
            });
            h.add_space(14);
        });
    });
    // Escape is looked for whichever widget has the focus, so it also closes the prompt from the
    // buttons.
    if (escape_pressed(ctx)) cancel = true;
    const qt::PointerState& ptr = ctx.input().pointer;
    // Any primary press outside the prompt's area dismisses it, judged by the area as just laid
    // out.
    if (ptr.pressed(qt::PointerButton::Primary) && ptr.pos && !area.rect.contains(*ptr.pos))
        cancel = true;
    if (cancel) return; // the prompt and its typed text go
    // Repeats the button's conditions, because Enter sets submit without passing through the
    // button. Cancel was tested before, so it wins if both happen.
    if (submit && !p.password.empty() && !p.waiting) {
        // The job's answer comes back into the prompt in the tab: put it there first.
        const std::vector<std::uint64_t> ids = p.ids;
        // Copied before p is moved into the tab, since its text is no longer there to read
        // afterwards.
        std::string typed = p.password;
        tab.unlock = std::move(p);
        const bool queued = pg.steps.unlock(ids, std::move(typed));
        // The prompt is tested again because the call may have changed the tab. If nothing was
        // queued, it stays open and can be submitted again.
        if (queued && tab.unlock) tab.unlock->waiting = true;
        return;
    }
    tab.unlock = std::move(p);
}

void skip_prompt(PageFrame& pg, qt::Ui& ui) {
    CombineTab& tab = pg.tab;
    if (!tab.skip_prompt) return;
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    std::vector<std::pair<std::string, std::string>> items;
    std::set<std::uint64_t> seen;
    for (const auto& f : pg.files) {
        // The same test as unreadable in the checks. Locked files aren't listed, since they block
        // combining before this prompt is reached.
        if (!f.problem || f.lock != files::Lock::Ready) continue;
        // A source staged more than once is listed once, under the name of its first entry.
        if (!seen.insert(f.source).second) continue;
        items.emplace_back(f.name, *f.problem);
    }
    enum class Answer { None, Go, Cancel } answer = Answer::None;
    const qt::ModalResponse m = qt::modal(ctx, qt::Id::root().with("combine-skip"), [&](qt::Ui& u) {
        u.allocate_space({460, 0});
        u.horizontal([&](qt::Ui& head) {
            const qt::Rect ir = head.allocate_space({22, 22});
            widgets::icons::paint(head, ir, "triangle-alert", kWarningRed, 22);
            text_line(head, i18n::t("Leave out files that can't be read?"),
                      qt::LabelFont{16, "semibold", false}, t.text.color());
        });
        u.add_space(6);
        text_line(u, i18n::t("These files can't be read, so they won't be in the combined PDF:"),
                  qt::LabelFont{13, {}, false}, t.text_muted.color());
        u.add_space(6);
        // With 11 files, 8 lines are shown, followed by "and 3 more".
        for (std::size_t i = 0; i < items.size() && i < 8; ++i) {
            u.horizontal([&](qt::Ui& row) {
                text_line(row, "\u2022 " + items[i].first, qt::LabelFont{13, {}, true}, t.text.color());
                text_line(row, items[i].second, qt::LabelFont{13, {}, false}, t.text_muted.color());
            });
        }
        if (items.size() > 8)
            text_line(u, i18n::fmt(i18n::t("and {n} more"), {{"n", std::to_string(items.size() - 8)}}),
                      qt::LabelFont{13, {}, false}, t.text_muted.color());
        u.add_space(14);
        u.horizontal_rtl([&](qt::Ui& row) {
            if (widgets::pill_button_marked(row, i18n::t("Combine the rest"), true, false).clicked())
                answer = Answer::Go;
            if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked())
                answer = Answer::Cancel;
        });
    });
    // Closing the dialog in any other way counts as Cancel, but a button clicked in the same pass
    // keeps its own answer.
    if (answer == Answer::None && m.should_close()) answer = Answer::Cancel;
    if (answer == Answer::None) return;
    // Cleared before combine runs, so the prompt is gone whatever that call does.
    tab.skip_prompt = false;
    if (answer == Answer::Go) pg.steps.combine();
}

// Runs one pass of the tab in a fixed order: checks, keys, drawing, and only then the changes.
// Drawing works from values that match the list by index, so the pending action waits until
// nothing reads them any more.
void page(PageFrame& pg, qt::Ui& ui) {
    Frame f;
    f.t = theme::Tokens::get(ui.ctx());
    f.hovered = !ui.ctx().input().hovered_files.empty();
    f.grid = pg.view == persist::settings::CombineView::Grid;
    // Must come before the keys, which decide by the selection these checks have just tidied.
    f.ready = pg.steps.checks();
    f.staged = pg.files.size();
    CombineTab& tab = pg.tab;

    // Before the body, so that shortcuts are taken from the input before the widgets see them.
    keys(pg, ui, f);
    if (!f.grid) {
        // Scroll and zoom requests belong to the grid; left in place, they would take effect later
        // on a switch of view.
        tab.scroll_to.reset();
        tab.zoom_to.reset();
    }

    const qt::Rect outer = qt::Rect::from_min_size(ui.cursor(), ui.available_size());
    const qt::Rect inner{outer.min + qt::Vec2{28, 20}, outer.max - qt::Vec2{28, 20}};
    {
        qt::Ui inside = ui.child_ui(inner, qt::Flow::TopDown, ui.make_id("combine-page"));
        body(pg, inside, f);
    }
    ui.advance(outer);

    // Taken when an edit of a range begins, and held in the tab until the text really changes.
    if (f.range_began) tab.pending = pg.steps.snapshot();
    if (f.range_changed && tab.pending) {
        files::Snapshot s = std::move(*tab.pending);
        // Emptied once used, so later keystrokes of the same edit add no further undo steps. An
        // edit without a change leaves the undo list as it was.
        tab.pending.reset();
        pg.steps.push_undo(std::move(s));
    }

    // Comes before the pending action because it holds pointers into the file list while it draws.
    unlock_prompt(pg, ui);

    if (f.pending) {
        // A copy, so the action is independent of the frame while the steps change the tab.
        const files::RowAction action = *f.pending;
        pg.steps.apply(action);
    }

    // The blocker is the one from the start of the pass, the same one that enabled the button.
    if (f.requested && !f.ready.blocker) {
        const bool unreadable = std::any_of(pg.files.begin(), pg.files.end(),
                                            [](const files::CombineFile& c) {
                                                return c.problem && c.lock == files::Lock::Ready;
                                            });
        if (unreadable) {
            // Unreadable files need a yes from the user first; skip_prompt then starts the
            // combining itself.
            tab.skip_prompt = true;
        } else {
            pg.steps.combine();
        }
    }

    // Last in the pass, so a prompt requested just above appears at once and not one pass later.
    skip_prompt(pg, ui);
}

} // namespace quorvant_ui::workflows::combine_ui::view
