#pragma once
// What the bookmarks tree asks the application to do with one bookmark. Bookmarks are named by
// their path of child indices through the outline.

#include "quorvant_engine/edit.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_ui::app {

struct BmAction {
    enum class Kind : std::uint8_t {
        Add, StartRename, Rename, SetPage, SetStyle, SetColor, Delete, MoveUp, MoveDown, Indent,
        Outdent, FromStructure,
    };
    Kind kind = Kind::Add;
    std::vector<std::uint64_t> path;
    std::string title;                               // Rename
    std::optional<bool> bold, italic;                // SetStyle: none keeps the style
    std::optional<std::array<double, 3>> colour;     // SetColor: none is black

    static BmAction of(Kind kind, std::vector<std::uint64_t> path = {}) {
        BmAction a;
        a.kind = kind;
        a.path = std::move(path);
        return a;
    }
};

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
