#pragma once
// The full-window list of every tool group, sorted into five categories, with a search over
// the groups' names and the names of their tools and commands. It keeps no state: the open
// flag and the search text are the application's.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_engine::catalog {
struct ToolGroup;
}
namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::panels::all_tools_ui {

// One group the search keeps, with the English labels of the items that matched (none: the
// group is shown for its own sake).
struct Hit {
    const quorvant_engine::catalog::ToolGroup* group = nullptr;
    std::vector<std::string_view> items;
};
struct Category {
    std::string_view title;  // English
    std::vector<Hit> hits;
};

// The categories in display order, each with what `raw_query` (trimmed and lower-cased here)
// keeps of it, in the current language; categories that keep nothing are left out.
std::vector<Category> search(std::string_view raw_query);

// Whether a label matches a query already trimmed and lower-cased: as a substring of either
// lower-cased text, or, in a right-to-left language and for a query of several words, when
// every word occurs in the lower-cased translated label.
bool label_hit(std::string_view english, std::string_view translated, std::string_view query,
               bool rtl);

// Whether any tool of a group works today; a card of a group without one is shown muted and
// says so.
using Works = std::function<bool(const quorvant_engine::catalog::ToolGroup&)>;

// Draws the list over `ui`'s region for one frame. `expanded` is cleared by "Collapse all
// tools"; `query` is the search field's text. The id of the group whose card was clicked.
std::optional<std::string_view> show(quorvant_toolkit::Ui& ui, bool& expanded, std::string& query,
                                     const theme::Tokens& tokens, const Works& works);

}  // namespace quorvant_ui::panels::all_tools_ui
