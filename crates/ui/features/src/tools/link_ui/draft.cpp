/*
 * Turns links into editable drafts and drafts back into engine edits. A draft starts from
 * `make_new` or `draft_of`, is checked by `draft_valid`, and becomes an add or a change in
 * `edit_for`. Page targets count from 1 in a draft and from 0 in a link action, so both directions
 * convert. The functions keep no state of their own; the label functions put the style's values
 * into words.
 */
#include "quorvant_ui/tools/link_ui.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::tools::link_ui {
namespace {

namespace ed = quorvant_engine::edit;

// The result is a view into `s` and lives no longer than its text.
std::string_view trimmed(std::string_view s) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kSpace);
    return s.substr(first, last - first + 1);
}

} // namespace

LinkDraft LinkDraft::make_new(std::uint64_t page, const std::optional<UserRect>& rect,
                              std::uint64_t id) {
    LinkDraft d;
    d.id = id;
    d.style = new_link_style();
    d.page = page;
    d.rect = rect.value_or(UserRect{});
    return d;
}

LinkDraft draft_of(const quorvant_annot::LinkItem& link) {
    using Kind = quorvant_annot::LinkAction::Kind;
    LinkDraft d;
    d.existing = true;
    d.id = link.index;
    d.page = link.page;
    const auto& r = link.rect;
    // The stored corners may come in any order: 300, 500, 100, 450 becomes 100, 450, 300, 500.
    d.rect = {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]),
              std::max(r[1], r[3])};
    switch (link.action.kind) {
    case Kind::Uri:
        d.url = link.action.target;
        break;
    case Kind::GoToPage:
        d.web = false;
        d.target_page = link.action.page + 1;
        break;
    case Kind::Launch:
    case Kind::Named:
        // These actions have no counterpart among the draft's fields. The flag makes `edit_for`
        // send no action for the existing link, instead of one built from an address or page the
        // user didn't enter.
        d.keep_action = true;
        break;
    }
    const quorvant_annot::LinkStyle& s = link.style;
    d.style.visible = std::isfinite(s.border_width) && s.border_width > 0;
    // An invisible border gets width 1, so making it visible gives a line that `engine_style` will
    // draw. While it stays invisible, 0 is written back.
    d.style.width = d.style.visible ? s.border_width : 1;
    d.style.highlight = std::min<std::uint8_t>(s.highlight, 3);
    if (s.colour) d.style.colour = *s.colour;
    d.style.dashed = s.dashed;
    // Dashed wins when a link has both, here as in `engine_style`, so at most one of the two is
    // set.
    d.style.underline = s.underline && !s.dashed;
    return d;
}

// Refuses an address that is blank, shorter than 4 bytes after trimming, or just the bare prefix.
// " a.b " trims to 3 and is refused.
bool address_invalid(std::string_view url) {
    const std::string_view t = trimmed(url);
    return t.size() < 4 || t == "https://";
}

bool draft_valid(const LinkDraft& draft) {
    // The address counts only when it would be written; a page target or a kept action passes
    // whatever `url` holds.
    return !(draft.web && !draft.keep_action && address_invalid(draft.url));
}

std::string_view type_label(bool visible) {
    return visible ? "Visible Rectangle" : "Invisible Rectangle";
}

std::string_view highlight_label(std::uint8_t highlight) {
    switch (highlight) {
    case 0: return "None";
    case 1: return "Invert";
    case 2: return "Outline";
    default: return "Inset";
    }
}

// The upper bounds belong to the lower name: 1 is Thin, 1.5 and 2 are Medium, 2.5 is Thick.
std::string_view thickness_label(double width) {
    if (width <= 1) return "Thin";
    if (width <= 2) return "Medium";
    return "Thick";
}

std::string_view line_style_label(const DraftStyle& style) {
    if (style.dashed) return "Dashed";
    if (style.underline) return "Underline";
    return "Solid";
}

// Sets both flags each time, so the former choice is cleared; a choice other than 1 or 2 means
// solid.
void choose_line_style(DraftStyle& style, std::uint8_t choice) {
    style.dashed = choice == 1;
    style.underline = choice == 2;
}

DraftStyle new_link_style() {
    return DraftStyle{};
}

quorvant_annot::LinkStyle engine_style(const DraftStyle& style) {
    quorvant_annot::LinkStyle out;
    // A width that is not a positive finite number would write a border nobody asked for.
    const bool drawn = style.visible && std::isfinite(style.width) && style.width > 0;
    out.border_width = drawn ? style.width : 0.0;
    out.highlight = std::min<std::uint8_t>(style.highlight, 3);
    out.colour = quorvant_annot::Rgb{style.colour[0], style.colour[1], style.colour[2]};
    out.dashed = style.dashed;
    out.underline = style.underline && !style.dashed;
    return out;
}

ed::Edit edit_for(const LinkDraft& draft) {
    std::optional<quorvant_annot::LinkAction> action;
    // A new link gets an action even with `keep_action` set; the dereference in the `AddLink`
    // branch relies on this.
    if (!draft.keep_action || !draft.existing) {
        quorvant_annot::LinkAction a;
        if (draft.web) {
            a.kind = quorvant_annot::LinkAction::Kind::Uri;
            a.target = std::string(trimmed(draft.url));
        } else {
            a.kind = quorvant_annot::LinkAction::Kind::GoToPage;
            // Page 5 becomes 4, and 0 stays 0, since taking 1 off would wrap to a huge index.
            a.page = draft.target_page == 0 ? 0 : draft.target_page - 1;
        }
        action = std::move(a);
    }
    if (!draft.existing)
        return ed::Edit{ed::AddLink{std::move(*action), engine_style(draft.style), draft.page,
                                    draft.rect}};
    // The draft's rectangle is not sent for an existing link; `id` tells the engine which link on
    // the page to change.
    return ed::Edit{
        ed::ChangeLink{std::move(action), std::nullopt, engine_style(draft.style), draft.page,
                       draft.id}};
}

} // namespace quorvant_ui::tools::link_ui
