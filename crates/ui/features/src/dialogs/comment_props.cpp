// The comment properties dialog's rules: the draft, the comparison that turns it into edits,
// the tool a comment's look becomes the default of, and the review history it lists.

#include "quorvant_ui/dialogs/comment_props.hpp"

#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/comments/menu.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvant_ui::dialogs::comment_props {
namespace {

namespace e = quorvant_engine::edit;
using quorvant_annot::LineEnding;
using quorvant_render::inspect::Annotation;
using Tool = tools::comments::CommentTool;

// Opacity runs from 0 to 1 and the slider moves in steps of 0.01, so this absorbs the rounding of
// the trip through percent without hiding a real step.
constexpr double kOpacityTolerance = 1e-6;

// `text` cut to at most `limit` bytes, never inside a UTF-8 sequence.
void cut_text(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return;
    // text[limit] is the first byte that would be dropped. If it continues a character, the cut
    // moves back to that character's lead byte: "abcé" is 5 bytes, and a limit of 4 lands on the
    // second byte of "é", so the result is "abc". The size check above keeps the index in range.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

// Reverse arrows count as arrows too; default_tool() uses this to tell an arrow from a plain line.
bool is_arrow(LineEnding e) {
    return e == LineEnding::OpenArrow || e == LineEnding::ClosedArrow ||
           e == LineEnding::ROpenArrow || e == LineEnding::RClosedArrow;
}

// For these two a border width of 0 is allowed; apply_default() holds the other tools to at least
// 0.5.
bool border_without_floor(std::uint8_t tool) { return tool == Tool::FreeText || tool == Tool::Callout; }

// Tools whose default style takes a fill. Being fillable as a comment is not enough for
// apply_default(): the tool must be listed here as well.
bool fills(std::uint8_t tool) {
    switch (tool) {
    case Tool::FreeText:
    case Tool::Square:
    case Tool::Circle:
    case Tool::Polygon:
    case Tool::Cloud:
    case Tool::Callout: return true;
    default: return false;
    }
}

// English keys that default_toast() translates; a tool not listed gives an empty label.
std::string_view toast_label(std::uint8_t tool) {
    switch (tool) {
    case Tool::Note: return "Add a sticky note";
    case Tool::FreeText: return "Add a text box";
    case Tool::Highlight: return "Highlight";
    case Tool::Underline: return "Underline";
    case Tool::Strikeout: return "Strikethrough";
    case Tool::Squiggly: return "Squiggly underline";
    case Tool::Ink: return "Draw";
    case Tool::Line: return "Line";
    case Tool::Arrow: return "Arrow";
    case Tool::Square: return "Rectangle";
    case Tool::Circle: return "Oval";
    case Tool::Polygon: return "Polygon";
    case Tool::Polyline: return "Connected lines";
    case Tool::Cloud: return "Cloud";
    case Tool::Callout: return "Add a callout";
    case Tool::Caret: return "Insert text";
    case Tool::Replace: return "Replace text";
    case Tool::Attach: return "Attach file";
    default: return "";
    }
}

}  // namespace

PropsDraft draft_of(Props props, std::uint64_t page, std::uint64_t id) {
    // The cut comes before the copy into `initial`, so both sides of the draft start equal.
    // Cutting only the edited side would make changes() report an edit of a long author or subject
    // nobody touched.
    cut_text(props.author, kFieldBytes);
    cut_text(props.subject, kFieldBytes);
    PropsDraft d;
    d.initial = props;
    d.props = std::move(props);
    d.page = page;
    d.id = id;
    return d;
}

// Compares the draft with its starting values and returns just the edits needed, in the order they
// must be applied; an untouched draft gives an empty list. Locking a comment and recolouring it in
// one go gives the style edit first and the lock last, since a lock set earlier would stand in the
// way of the style edit.
std::vector<e::Edit> changes(const PropsDraft& draft) {
    const Props& was = draft.initial;
    const Props& now = draft.props;
    const e::AnnotAddress at{draft.page, draft.id};
    std::vector<e::Edit> out;
    // Unlocking first lets the other edits of the same OK pass the lock.
    if (was.locked && !now.locked) out.emplace_back(e::SetCommentLocked{at, false});
    if (was.redrawable) {
        quorvant_annot::StyleChange style;
        if (now.color != was.color) style.color = now.color;
        if (now.border_width != was.border_width) style.width = now.border_width;
        if (now.line_endings != was.line_endings) style.endings = now.line_endings;
        // Written as a negated <= so that a NaN on either side, for which every comparison is
        // false, counts as a change.
        if (!(std::fabs(now.opacity - was.opacity) <= kOpacityTolerance)) style.opacity = now.opacity;
        // One style edit carries the colour, width, endings and opacity together, and it is left
        // out when none of them differ.
        if (style != quorvant_annot::StyleChange{}) out.emplace_back(e::SetCommentStyle{style, at});
        // An empty fill is a value here, meaning no fill, so removing the fill is sent as an edit
        // too.
        if (now.fillable && now.fill != was.fill) out.emplace_back(e::SetCommentFill{now.fill, at});
        if (now.font_size && now.font_size != was.font_size) {
            out.emplace_back(e::SetCommentFontSize{at, *now.font_size});
        }
    }
    e::SetCommentInfo info;
    info.target = at;
    if (now.author != was.author) info.author = now.author;
    if (now.subject != was.subject) info.subject = now.subject;
    if (now.icon && now.icon != was.icon) info.icon = now.icon;
    // These test whether a field was set, not whether its text is empty, so clearing the author to
    // "" still produces an edit.
    if (info.author || info.subject || info.icon) out.emplace_back(std::move(info));
    if (!was.locked && now.locked) out.emplace_back(e::SetCommentLocked{at, true});
    return out;
}

// Nothing for an empty list, the bare edit for a single one, and a named batch for two or more, so
// that several changes travel as one edit.
std::optional<e::Edit> combined(std::vector<e::Edit> edits) {
    if (edits.empty()) return std::nullopt;
    if (edits.size() == 1) return std::move(edits.front());
    return e::Edit(e::Batch{"Change comment properties", std::move(edits)});
}

std::string ending_label(LineEnding ending) {
    // Also the answer for a value outside the listed ones, since the switch has no default.
    std::string_view english = "None";
    switch (ending) {
    case LineEnding::None: english = "None"; break;
    case LineEnding::Square: english = "Square"; break;
    case LineEnding::Circle: english = "Circle"; break;
    case LineEnding::Diamond: english = "Diamond"; break;
    case LineEnding::OpenArrow: english = "Open arrow"; break;
    case LineEnding::ClosedArrow: english = "Closed arrow"; break;
    case LineEnding::Butt: english = "Butt"; break;
    case LineEnding::ROpenArrow: english = "Reverse open arrow"; break;
    case LineEnding::RClosedArrow: english = "Reverse closed arrow"; break;
    case LineEnding::Slash: english = "Slash"; break;
    }
    return std::string(i18n::t(english));
}

// Gives the English key for a subtype, still to be translated by the caller. A subtype not listed,
// such as "Highlight", is returned as it came, so the result may point into the caller's string
// and must not outlive it.
std::string_view subtype_label(std::string_view subtype) {
    if (subtype == "Text") return "Note";
    if (subtype == "Ink") return "Drawing";
    if (subtype == "Caret") return "Insert text";
    if (subtype == "Square") return "Rectangle";
    if (subtype == "Circle") return "Oval";
    if (subtype == "FreeText") return "Text box";
    if (subtype == "PolyLine") return "Polyline";
    if (subtype == "StrikeOut") return "Strikethrough";
    if (subtype == "FileAttachment") return "Attachment";
    return subtype;
}

const Annotation* listed_comment(std::span<const Annotation> annotations, std::uint64_t page,
                                 std::uint64_t id) {
    for (const Annotation& a : annotations) {
        // A reply with the same page and index is passed over, so it never counts as the comment
        // itself. The pointer leads into the caller's span.
        if (a.page == page && a.index == id && !a.in_reply_to) return &a;
    }
    return nullptr;
}

std::optional<std::uint8_t> default_tool(std::span<const Annotation> annotations,
                                         std::uint64_t page, std::uint64_t id,
                                         const std::optional<std::vector<LineEnding>>& endings) {
    const Annotation* a = listed_comment(annotations, page, id);
    if (!a) return std::nullopt;
    auto tool = tools::comments::tool_for(*a);
    // The endings come from the draft, so a line given an arrowhead in the open dialog already
    // counts as an arrow before OK. An empty `tool` compares unequal to Line and passes through as
    // no tool.
    if (tool == Tool::Line && endings && std::any_of(endings->begin(), endings->end(), is_arrow)) {
        tool = Tool::Arrow;
    }
    return tool;
}

// Copies a comment's look into a tool's stored style. Properties the comment lacks leave the
// style's own value alone, except opacity, which is always written.
void apply_default(tools::comments::ToolStyle& style, std::uint8_t tool, const Props& props) {
    if (props.color) style.colour = *props.color;
    if (props.fillable && fills(tool)) style.fill = props.fill;
    // The slider can go down to 0, but a default is kept at 0.1 or more; an infinite or NaN
    // opacity becomes 1.
    style.opacity = std::isfinite(props.opacity) ? std::clamp(props.opacity, 0.1, 1.0) : 1.0;
    if (props.border_width) {
        // A width of 0.2 becomes 0.5 for a line but stays 0.2 for a text box, and 20 becomes 12
        // for either.
        const double floor = border_without_floor(tool) ? 0.0 : 0.5;
        const double w = *props.border_width;
        // A width that is no number takes the floor, as a stored one does.
        style.width = std::isnan(w) ? floor : std::clamp(w, floor, 12.0);
    }
}

std::string default_toast(std::uint8_t tool) {
    const std::string label = i18n::in_sentence(i18n::t(toast_label(tool)));
    return i18n::fmt(i18n::t("New {tool} comments will look like this one"), {{"tool", label}});
}

std::vector<ReviewEntry> review_history(std::span<const Annotation> annotations,
                                        std::uint64_t page, std::uint64_t id) {
    std::vector<ReviewEntry> out;
    for (const Annotation& a : annotations) {
        // Only direct replies count; a reply to a reply is not followed. Entries keep the order of
        // the annotation list and are not sorted by date.
        if (!a.in_reply_to || a.in_reply_to->first != page || a.in_reply_to->second != id) continue;
        // The checkmark's own states are not review states.
        if (!a.state || *a.state == "Marked" || *a.state == "Unmarked") continue;
        out.push_back({*a.state, a.author.value_or(""), a.modified.value_or("")});
    }
    return out;
}

}  // namespace quorvant_ui::dialogs::comment_props
