// One comment card, top to bottom: the header row (kind avatar, author, date, controls), the
// body (text, or the editor, and the status badge), the replies joined by the thread line, and
// the reply box of the selected card; then the card menu behind the More button.

#include <algorithm>
#include <variant>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/menu_rows.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/comments_panel.hpp"
#include "quorvant_ui/panels/right_panes.hpp"
#include "quorvant_ui/tools/comments/menu.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "panels/comments/card_parts.hpp"
#include "quorvant_ui/widgets/kit.hpp"

namespace quorvant_ui::panels::comments_panel {

namespace {

namespace qt = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
namespace cm = quorvant_ui::tools::comments;
namespace rows = canvas::menu_rows;
using quorvant_annot::ReviewState;

// Longest text, in bytes, that a card body or a reply lays out in a frame: 32 * 1024 = 32768. It
// is applied through parts::head, so the cut never falls inside a UTF-8 character.
constexpr std::size_t kLongestShown = 32 * 1024;
constexpr theme::Rgba kDiscDark{0x55, 0x55, 0x55, 255}, kDiscLight{0xD8, 0xD8, 0xD8, 255};

// A small tinted image with a tooltip that does not react to clicks.
void image(qt::Ui& ui, std::string_view icon, float size, theme::Rgba tint, std::string_view tip) {
    // Only hover is sensed, which is enough to drive the tooltip; the access node below repeats
    // the tip as the image's name.
    const qt::Response r = ui.allocate({size, size}, qt::Sense::hover());
    widgets::icons::paint(ui, r.rect, icon, tint.color(), size);
    qt::tooltip(ui, r, tip);
    ui.access_node(r, qt::Role::Image, tip);
}

// Runs `contents` in a column indented `left` points (and `top` below the cursor).
void indented(qt::Ui& ui, float left, float top, const std::function<void(qt::Ui&)>& contents) {
    const qt::Vec2 at = ui.cursor() + qt::Vec2{left, top};
    // The width is kept at 1 or more even when the indent exceeds the room left. The height of 1e6
    // is in effect unlimited, so the contents decide how tall the block becomes.
    const qt::Rect r = qt::Rect::from_min_size(at, {std::max(ui.available_size().x - left, 1.0f), 1e6f});
    qt::Rect used = qt::Rect::from_min_size(at, {0, 0});
    ui.put(r, [&](qt::Ui& c) {
        c.vertical([&](qt::Ui& v) {
            contents(v);
            // Measured after the contents have run, since their size is not known before.
            used = v.min_rect();
        });
    });
    // Moves the outer cursor past what was really used rather than past the 1e6 high rect. With
    // the cursor at (10, 100), left 34, top 4 and contents of 200 by 50, the column starts at (44,
    // 104) and the advanced rect runs from (10, 100) to (244, 154), so indent and top gap are both
    // counted.
    ui.advance(qt::Rect{{ui.cursor().x, ui.cursor().y}, {used.max.x, used.max.y}});
}

// 6. The thread line from the previous avatar's bottom to this one's top.
void thread_line(qt::Ui& ui, const theme::Tokens& theme, qt::Rect& previous, qt::Rect current) {
    // An empty previous rect means there is no avatar to join to, so nothing is drawn, but the
    // current one is still remembered below.
    if (previous.width() > 0 && previous.height() > 0) {
        // 13 is half of the 26 point avatar box. Centres at y 20 and y 80 give a line from 33 to
        // 67; avatars that touch or overlap give y0 >= y1 and no line.
        const float y0 = previous.center().y + 13, y1 = current.center().y - 13;
        if (y0 < y1)
            ui.painter().line({current.center().x, y0}, {current.center().x, y1},
                              qt::Stroke{1.5f, theme.border.color()});
    }
    // Updated on each call, so the next reply is joined to this one and not to the card's own
    // avatar.
    previous = current;
}

// The card menu of the selected card, opened from its More button.
void card_menu(qt::Ui& ui, qt::Id id, const qt::Response& anchor, const CardInput& in,
               canvas::DocView& view, bool is_checked, std::optional<ed::Edit>& edit) {
    const Annotation& c = in.comment;
    // Page and index together name the comment in the edits made here, the same pair that card()
    // uses to recognise the selected card.
    const ed::AnnotAddress target{c.page, c.index};
    qt::PopupOptions po;
    po.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
    po.min_width = 160;
    qt::popup(ui, id, anchor, po, [&](qt::Ui& m) {
        cm::menu::attachment_items(m, view, in.attachments, c.page, c.index);
        if (rows::entry(m, i18n::tc("comment menu", "Edit"))) {
            // Opens the editor by storing a draft; nothing is changed in the document yet. card()
            // shows the editor while place and identity still match this draft. A comment without
            // contents starts from an empty text.
            view.comments.edit_draft = cm::state::EditDraft{c.page, c.index, c.contents.value_or(""),
                                                            canvas::CommentIdentity::of(c)};
            // 0 asks editor() to take the keyboard the first time it runs for this draft.
            view.comments.editor_focus = 0;
        }
        qt::menu_button(m, i18n::t("Set status"), [&](qt::Ui& s) {
            static constexpr std::pair<std::string_view, ReviewState> kStates[] = {
                {"None", ReviewState::None},         {"Accepted", ReviewState::Accepted},
                {"Cancelled", ReviewState::Cancelled}, {"Completed", ReviewState::Completed},
                {"Rejected", ReviewState::Rejected}};
            for (const auto& [label, state] : kStates) {
                // The menu does not apply the change itself. It fills `edit`, which goes back to
                // the caller of card(), and the same holds for the checkmark and Delete entries.
                if (rows::entry(s, i18n::t(label))) edit = ed::Edit{ed::SetReviewState{in.author, target, state}};
            }
        });
        if (rows::entry(m, i18n::t(is_checked ? "Remove checkmark" : "Mark with checkmark")))
            edit = ed::Edit{ed::SetChecked{in.author, target, !is_checked}};
        if (rows::entry(m, i18n::t("Copy text"))) m.ctx().copy_text(c.contents.value_or(""));
        // Only leaves a request in the view's comment state, naming the comment by its place.
        if (rows::entry(m, i18n::t("Properties\u2026")))
            view.comments.props_request = cm::state::CommentRequest{c.page, c.index};
        // The entry depends on tool_for finding a tool for this comment, because the defaults
        // being set are those of a tool.
        if (rows::entry(m, i18n::t("Make Current Properties Default"), cm::tool_for(c).has_value()))
            view.make_default_request = canvas::CommentRef{c.page, c.index};
        rows::separator(m);
        if (rows::entry(m, i18n::t("Delete"), !c.locked)) {
            // The selection is kept as a page and index, so it is dropped together with the
            // comment; otherwise a different comment that moves into that place would appear
            // selected.
            view.selected_comment.reset();
            edit = ed::Edit{ed::DeleteComment{target}};
        }
    });
}

// 5. The editor of the comment's text.
void editor(qt::Ui& ui, const CardInput& in, canvas::DocView& view, std::optional<ed::Edit>& edit) {
    auto& cv = view.comments;
    const Annotation& c = in.comment;
    // Must be the same id that the text field below gets from its salt, because focus, stored
    // caret and submit key are all addressed through it.
    const qt::Id field = ui.make_id("comment-edit");
    const std::uint8_t focus = cv.editor_focus;
    // editor_focus is a one-shot order: 0 takes the keyboard, 1 gives it up, 2 leaves it alone. It
    // is read first and then set to 2, so that the order is carried out in one frame and the user
    // can move the focus freely afterwards.
    cv.editor_focus = 2;
    if (focus == 0) {
        // Typing goes on after the text, as in any editor that opens on existing text.
        ui.ctx().request_focus(field);
        qt::TextEditState st;
        // Cursor and anchor are equal, so nothing is selected. The byte length is converted to a
        // character position: a text of one two-byte letter gives 1, not 2.
        st.cursor = st.anchor = qt::text_editing::char_of_byte(cv.edit_draft->text, cv.edit_draft->text.size());
        // Stored before the field is shown, so the field already finds this caret in the same
        // frame.
        qt::TextEdit::store_state(ui.ctx(), field, st);
    }
    if (focus == 1 && ui.ctx().has_focus(field)) ui.ctx().surrender_focus(field);
    // Has to run before the field is shown: it takes the submitting Enter out of the frame's
    // events, and the field would otherwise add a line break. With false, Ctrl is needed and a
    // plain Enter stays a line break.
    const bool submit = parts::submit_key(ui, field, false);
    qt::TextEdit::multi_line(cv.edit_draft->text)
        .id_salt("comment-edit")
        .label(i18n::t("Edit comment"))
        .desired_width(ui.available_size().x)
        .desired_rows(2)
        .margin({10, 6})
        .show(ui);
    // The keys and the buttons feed the same two flags, so each way of saving or cancelling ends
    // in the one branch below.
    bool save = submit, cancel = false;
    ui.horizontal([&](qt::Ui& row) {
        save |= row.button(i18n::t("Save"), qt::ButtonClass::Primary).clicked();
        cancel |= row.button(i18n::t("Cancel")).clicked();
    });
    if (ui.ctx().input().key_pressed(qt::Key::Escape)) cancel = true;
    // Cancel wins when both arrive in one frame, so Escape never saves.
    if (save && !cancel) {
        // The text is moved out of the draft, which is why the draft must be reset right after.
        // Without a draft, card() goes back to showing the comment's text.
        edit = ed::Edit{ed::EditComment{std::move(cv.edit_draft->text), {c.page, c.index}}};
        cv.edit_draft.reset();
    } else if (cancel) {
        cv.edit_draft.reset();
    }
}

// 7. The reply box of the selected card.
void reply_box(qt::Ui& ui, const CardInput& in, canvas::DocView& view, std::optional<ed::Edit>& edit) {
    auto& cv = view.comments;
    const Annotation& c = in.comment;
    indented(ui, 34, 0, [&](qt::Ui& col) {
        const qt::Id field = col.make_id("comment-reply");
        // With true, a plain Enter posts the reply. As in editor(), the key must be taken before
        // the field is shown.
        const bool submit = parts::submit_key(col, field, true);
        qt::TextEditOutput out = qt::TextEdit::single_line(cv.reply_draft)
                                     .id_salt("comment-reply")
                                     .label(i18n::t("Add a reply"))
                                     .desired_width(col.available_size().x)
                                     .margin({10, 6})
                                     .show(col);
        // The hint is painted at the place of the field's own text, and only while the draft is
        // empty; a draft of spaces alone shows no hint, although it cannot be posted either.
        if (cv.reply_draft.empty() && out.galley)
            col.ctx().labels().paint(col.painter(), out.galley_pos, i18n::t("Add a reply"),
                                     qt::LabelFont{}, in.theme.text_muted.color(), 0);
        // Tested after the field has run, so text typed in this frame already counts.
        const bool can_post = parts::has_text(cv.reply_draft);
        bool post = false;
        col.horizontal_rtl([&](qt::Ui& row) {
            row.add_enabled_ui(can_post, [&](qt::Ui& e) { post = e.button(i18n::t("Post")).clicked(); });
        });
        // can_post is checked again here because the Enter key does not go through the disabled
        // button.
        if ((post || submit) && can_post) {
            // trimmed returns a view into the draft, so the text is copied into its own string
            // before the draft is cleared.
            std::string text(parts::trimmed(cv.reply_draft));
            cv.reply_draft.clear();
            edit = ed::Edit{ed::Reply{std::move(text), in.author, {c.page, c.index}}};
        }
    });
}

// 4. One reply: initials, author and date, and the text, always wrapped.
qt::Rect reply_row(qt::Ui& ui, const theme::Tokens& theme, const Annotation& r) {
    // Filled with the avatar's rect and returned, so that card() can draw the thread line to it.
    qt::Rect box;
    ui.horizontal([&](qt::Ui& row) {
        // Replies show initials on the disc, while the card's own header shows the icon of its
        // kind.
        const std::string ini = initials(r.author ? std::optional<std::string_view>(*r.author) : std::nullopt);
        box = avatar(row, theme.text, theme.dark, std::nullopt, ini, theme.text);
        row.vertical([&](qt::Ui& col) {
            // Keeps the horizontal spacing and narrows the vertical one to 2, so the name line
            // sits close to the text.
            col.set_spacing({col.spacing().x, 2});
            col.horizontal([&](qt::Ui& head) {
                widgets::wrapped_text(head, r.author ? std::string_view(*r.author) : i18n::t("Reply"),
                                      widgets::kit::font("semibold", 12), theme.text.color(), true);
                if (r.modified)
                    widgets::wrapped_text(head, *r.modified, widgets::kit::font("", 11),
                                          theme.text_muted.color(), true);
            });
            // A reply without contents still draws its row, with an empty text. One beyond
            // kLongestShown is cut at a whole character.
            widgets::wrapped_text(col, r.contents ? parts::head(*r.contents, kLongestShown) : std::string_view(),
                                  widgets::kit::font("", 12.5f), theme.text.color(), false);
        });
    });
    return box;
}

}  // namespace

// Draws a disc of radius 12 centred in a 26 by 26 box and returns the box, from which thread_line
// takes its centres. Icon and initials are independent options; the callers here pass one of the
// two. `text` colours the initials and `icon_tint` the icon.
qt::Rect avatar(qt::Ui& ui, theme::Rgba text, bool dark, std::optional<std::string_view> icon,
                std::optional<std::string_view> ini, theme::Rgba icon_tint) {
    const qt::Rect box = ui.allocate_space({26, 26});
    ui.painter().circle_filled(box.center(), 12, (dark ? kDiscDark : kDiscLight).color());
    if (icon) {
        // Half of 13 is 6.5, which centres the icon on the disc.
        const qt::Rect at = qt::Rect::from_min_size(box.center() - qt::Vec2{6.5f, 6.5f}, {13, 13});
        widgets::icons::paint(ui, at, *icon, icon_colour(icon_tint, dark).color(), 13);
    }
    if (ini) {
        const qt::LabelFont font = widgets::kit::font("semibold", 10.5f);
        const float w = widgets::text_width(ui.ctx(), *ini, font);
        // The text is painted from its left edge, so half its measured width is taken off the
        // centre: initials 14 wide start 7 to the left.
        widgets::paint_left(ui, box.center().x - w / 2, box.center().y, *ini, font, text.color(), 26);
    }
    return box;
}

// Lays out one card and reports changes only through `edit`. The header's controls are placed
// before the avatar and author, because the room left for those depends on them. Returns the part
// of the header row to the left of the controls.
qt::Rect card(qt::Ui& ui, const CardInput& in, canvas::DocView& view,
              std::optional<ed::Edit>& edit, std::optional<Reveal>& reveal) {
    (void)reveal;
    const Annotation& c = in.comment;
    const theme::Tokens& theme = in.theme;
    const bool selected =
        view.selected_comment && view.selected_comment->page == c.page && view.selected_comment->index == c.index;
    // The editor belongs to the card at its place, and only while that card is still the comment
    // it was opened on: after an Undo or Redo of another comment's adding or deleting moved it, the
    // card now at that place is another comment's and gets no editor. Look-alike comments (no
    // name, one rectangle) are told apart by their place.
    const auto& draft = view.comments.edit_draft;
    const bool editing =
        draft && draft->page == c.page && draft->index == c.index &&
        (draft->identity == canvas::CommentIdentity{} || draft->identity == canvas::CommentIdentity::of(c));
    // Both the checkmark and the status are worked out from the replies and not from the comment
    // itself.
    const bool is_checked = checked(in.replies);
    const auto status = review_status(in.replies);

    // 1. The header row.
    const float height = std::max(ui.style().spacing.interact_height, 26.0f);
    const qt::Rect row = ui.allocate_space({ui.available_size().x, height});
    // Stays at the row's right edge when the card shows no control, which gives the author and
    // date the whole width.
    float controls_edge = row.max.x;
    // Built from the root id with page and index, so each place has its own menu and the id does
    // not depend on where the card is laid out.
    const qt::Id menu_id = qt::Id::root().with("card-menu").with(c.page).with(c.index);
    ui.put(row, [&](qt::Ui& u) {
        u.horizontal_rtl([&](qt::Ui& r) {
            bool any = false;
            // A selected card that may be edited gets working buttons; otherwise a checked comment
            // gets only a passive mark. The lock below is shown in both cases.
            if (selected && in.can_edit) {
                const qt::Response more = widgets::icons::button(r, "ellipsis", false, i18n::t("More"), 22);
                if (more.clicked()) r.ctx().toggle_popup(menu_id);
                // Called in each frame and not only on a click: the click toggles the popup's
                // state under menu_id, and this call draws it from that state.
                card_menu(r, menu_id, more, in, view, is_checked, edit);
                const std::string_view tip = i18n::t(is_checked ? "Remove checkmark" : "Mark with checkmark");
                if (widgets::icons::button(r, "circle-check", is_checked, tip, 22).clicked())
                    edit = ed::Edit{ed::SetChecked{in.author, {c.page, c.index}, !is_checked}};
                any = true;
            } else if (is_checked) {
                image(r, "circle-check", 14, theme.accent, i18n::t("Marked"));
                any = true;
            }
            if (c.locked) {
                image(r, "lock", 13, theme.text_muted, i18n::t("Locked"));
                any = true;
            }
            // The row's rect is read only if something was placed in it. Its left edge is where
            // the controls begin, as they are laid out from the right.
            if (any) controls_edge = r.min_rect().min.x;
        });
    });
    qt::Rect avatar_box;
    // Leaves a gap of 2: in a row from 0 to 300 with controls starting at 250, the author and date
    // get 0 to 248.
    ui.put(qt::Rect{row.min, {controls_edge - 2, row.max.y}}, [&](qt::Ui& u) {
        u.horizontal([&](qt::Ui& r) {
            avatar_box = avatar(r, theme.text, theme.dark, kind_icon(c.subtype), std::nullopt,
                                card_colour(c, theme.accent));
            widgets::row_text(r, c.author ? std::string_view(*c.author) : i18n::t("Unknown author"),
                              widgets::kit::font("semibold", 12.5f), theme.text.color(),
                              r.cursor().x, row.center().y, std::max(r.available_size().x, 0.0f));
            // The painted name is measured again and capped at the room left, so that the space
            // reserved next puts the date directly after it. A name that fills the row leaves the
            // date no width.
            const float author_w = std::min(
                widgets::text_width(r.ctx(), c.author ? std::string_view(*c.author) : i18n::t("Unknown author"),
                                    widgets::kit::font("semibold", 12.5f)),
                std::max(r.available_size().x, 0.0f));
            r.allocate_space({author_w, 1});
            if (c.modified)
                widgets::row_text(r, *c.modified, widgets::kit::font("", 11), theme.text_muted.color(),
                                  r.cursor().x, row.center().y, std::max(r.available_size().x, 0.0f));
        });
    });

    // 2. The body.
    indented(ui, 34, 4, [&](qt::Ui& body) {
        if (editing) {
            editor(body, in, view, edit);
        } else if (c.contents && !c.contents->empty()) {
            // A selected card wraps its whole text; a text far longer than any pane shows is
            // cut so that laying it out cannot stall the frame (the editor holds all of it).
            const std::string_view shown = parts::head(*c.contents, kLongestShown);
            // Stays empty when nothing was cut, and the line below then shows the original view
            // without a copy. It must outlive that call, since the call gets a view of it.
            const std::string cut = shown.size() < c.contents->size() ? std::string(shown) + "\u2026" : std::string();
            widgets::wrapped_text(body, cut.empty() ? shown : std::string_view(cut),
                                  widgets::kit::font("", 13), theme.text.color(), !selected);
        } else {
            // A comment with no text shows the name of its kind in the muted colour, so the body
            // is never blank.
            widgets::wrapped_text(body, i18n::t(kind_label(c)), widgets::kit::font("", 13),
                                  theme.text_muted.color(), !selected);
        }
        if (status) {
            // A status that has no badge draws nothing, neither icon nor text.
            if (const auto badge = status_badge(*status)) {
                body.add_space(4);
                body.horizontal([&](qt::Ui& r) {
                    const qt::Rect b = r.allocate_space({13, 13});
                    widgets::icons::paint(r, b, badge->icon, badge->colour.color(), 13);
                    r.label_sized(i18n::t(*status), 11.5f, badge->colour.color());
                });
            }
        }
    });

    // 3. The replies, joined to the comment by the thread line.
    qt::Rect previous = avatar_box;
    for (const Annotation* r : in.replies) {
        // Replies that carry a state hold a status or checkmark, not conversation, so they get no
        // row and no thread line.
        if (r->state) continue;
        ui.add_space(8);
        // reply_row runs first, as an argument, and its avatar rect becomes the line's lower end;
        // thread_line then keeps it as the upper end for the next reply.
        thread_line(ui, theme, previous, reply_row(ui, theme, *r));
    }

    // 4. The reply box.
    if (selected && in.can_edit) {
        ui.add_space(8);
        reply_box(ui, in, view, edit);
    }
    return qt::Rect{row.min, {std::min(row.max.x, controls_edge - 2), row.max.y}};
}

}  // namespace quorvant_ui::panels::comments_panel
