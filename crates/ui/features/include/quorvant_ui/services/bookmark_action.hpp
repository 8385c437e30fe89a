#pragma once
// What the bookmarks tree asks the application to do with one bookmark. Bookmarks are named by
// their path of child indices through the outline.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_ui::services {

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

}  // namespace quorvant_ui::services
