#pragma once
// The edit a bookmarks tree's request stands for. Bookmarks are named by their path of child
// indices through the outline.

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/services/bookmark_action.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_ui::app {

// What the bookmarks tree asks for (services/bookmark_action.hpp).
using services::BmAction;

// Where a new bookmark points: a page and, when known, a point on it.
struct BookmarkTarget {
    std::uint64_t page = 0;
    std::optional<double> left, top;
};

// The one edit an action stands for; none for StartRename and for moves that cannot be made
// (indenting the first entry of a level, outdenting a top-level entry). `top_level` is the
// number of top-level entries (a new one goes last), `page` the tab's current page.
std::optional<quorvant_engine::edit::Edit> bookmark_edit(const BmAction& action,
                                                         std::uint64_t top_level,
                                                         std::uint64_t page,
                                                         const BookmarkTarget& add_at);

}  // namespace quorvant_ui::app
