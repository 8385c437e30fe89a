#pragma once
// The Comments pane's filter and sort step: which thread tops the filter lists keep, and the
// order they are listed in. With every hidden list empty all threads pass; Page order keeps the
// list order.

#include <string>
#include <vector>

#include "quorvant_ui/panels/comments_panel.hpp"
#include "quorvant_ui/tools/comments/comment_view.hpp"

namespace quorvant_ui::panels::comment_filters {

using comments_panel::Annotation;
using comments_panel::Replies;
using tools::comments::state::CommentView;
using tools::comments::state::SortOrder;

// The keys a thread is filtered by.
std::string status_key(Replies replies);     // "None" without a review state
std::string checkmark_key(Replies replies);  // "Checked" or "Unchecked"
std::string colour_key(const Annotation& a);        // "RRGGBB", empty without a colour

// Whether the thread passes the five hidden lists (the search is tested before).
bool passes(const Annotation& top, Replies replies, const CommentView& view);

// Puts the shown thread tops in the view's sort order; stable, so ties keep page order.
void sort(std::vector<const Annotation*>& shown, SortOrder order);

}  // namespace quorvant_ui::panels::comment_filters
