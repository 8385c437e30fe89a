#pragma once
// The Comments pane's filter and sort step: which thread tops the filter lists keep, and the
// order they are listed in. With every hidden list empty all threads pass; Page order keeps the
// list order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_ui/canvas/tool_views/comment_view.hpp"
#include "quorvant_ui/panels/comments_panel.hpp"

namespace quorvant_ui::panels::comment_filters {

using comments_panel::Annotation;
using comments_panel::Replies;
using quorvant_ui::tools::comments::state::CommentView;
using quorvant_ui::tools::comments::state::SortOrder;

// The keys a thread is filtered by.
std::string status_key(Replies replies);     // "None" without a review state
std::string checkmark_key(Replies replies);  // "Checked" or "Unchecked"
std::string colour_key(const Annotation& a);        // "RRGGBB", empty without a colour

// Whether the thread passes the five hidden lists (the search is tested before).
bool passes(const Annotation& top, Replies replies, const CommentView& view);

// Puts the shown thread tops in the view's sort order; stable, so ties keep page order.
void sort(std::vector<const Annotation*>& shown, SortOrder order);

// ---- what the "Filter comments" menu offers ----

struct ColourEntry {
    std::string key;  // empty for comments without a colour
    std::optional<quorvant_render::inspect::Rgb> colour;  // of the first comment with the key
};
// The values of the thread tops of the whole document, each list in byte order without repeats.
struct Values {
    std::vector<std::string> kinds;    // English kind labels
    std::vector<std::string> authors;  // the empty text for comments without an author
    std::vector<ColourEntry> colours;  // the entry without a colour first
};
Values values(std::span<const Annotation> annotations);

// The English name of the first palette colour within 0.02 in every channel, else "#" and the
// key; "No colour" for the entry without a colour.
std::string colour_label(const ColourEntry& entry);

// A check box row of one list: ticked while `key` is not in it. Ticking removes every
// occurrence, unticking appends it once.
bool shown(const std::vector<std::string>& list, std::string_view key);
void set_shown(std::vector<std::string>& list, std::string_view key, bool shown);

// Whether any of the five lists hides something; "Show all" empties them all.
bool any_hidden(const CommentView& view);
void show_all(CommentView& view);

// Every page that holds a comment, replies and state records included, ascending.
std::vector<std::uint64_t> comment_pages(std::span<const Annotation> annotations);

}  // namespace quorvant_ui::panels::comment_filters
