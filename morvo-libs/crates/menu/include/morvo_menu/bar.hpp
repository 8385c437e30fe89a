#pragma once
// The in-window menu bar: one title per menu, each opening a popup of rows (items with check
// or radio marks and shortcut texts, separators, submenus); long popups scroll; open menus
// work with the arrow keys, Enter, Space and Escape, and under the Windows and other-desktop
// styles the bar also takes access letters, Alt and F10. The caller builds a `MenuBarUi` every
// frame and gets back the commands chosen in that frame (at most one); the state the bar needs
// between frames lives in the toolkit's temporary memory under ids derived from the bar's id.

#include "morvo_menu/driver.hpp"
#include "morvo_menu/keys.hpp"
#include "morvo_menu/model.hpp"
#include "morvo_menu/nav.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/painter.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_toolkit {
class Context;
class Ui;
struct Style;
}  // namespace quorvant_toolkit

namespace morvo_menu::bar {

namespace tk = quorvant_toolkit;
using model::CommandRef;

// `Auto` resolves to `Mac` on macOS, `Windows` on Windows and `Other` everywhere else.
enum class ShortcutStyle : std::uint8_t { Mac, Windows, Other, Auto };
ShortcutStyle resolve(ShortcutStyle style);

struct BarStyle {
    std::string check = "✓";
    std::string radio = "●";
    tk::Vec2 padding;        // inner padding of the title buttons
    tk::Color title_color;
    float min_width = 240;   // of a title's popup
    float separator_spacing = 9;

    // The defaults from the toolkit's style: its button padding, the inactive text colour and
    // 12 interaction heights.
    static BarStyle defaults(const tk::Style& style);
};

// Where the English form of a label comes from.
struct Labeled {
    enum class Kind : std::uint8_t { Title, Command };
    Kind kind = Kind::Title;
    std::string_view title;               // Title: the displayed title text
    const CommandRef* command = nullptr;  // Command: the row's command
};
using EnglishLabel = std::function<std::optional<std::string>(const Labeled&)>;

struct MnemonicEntry {
    std::string shown;                 // the label as displayed (already translated)
    std::optional<std::string> given;  // an English text given directly ("Menu", "⋯")
    Labeled ask;                       // otherwise asked through `english_label`
};

// One drawable element of a node list; standard nodes are not shown by this bar.
struct Entry {
    enum class Kind : std::uint8_t { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    const model::Item* item = nullptr;
    std::string_view title;
    const std::vector<model::Node>* children = nullptr;
};
std::vector<Entry> entries(const std::vector<model::Node>& nodes);
std::vector<Entry> entries(const std::vector<model::Menu>& menus);  // one submenu per menu

// Whether anything under the node can run: an enabled item the gate allows, at any depth.
bool any_enabled(const driver::Gate& gate, const model::Node& node);
bool any_enabled(const driver::Gate& gate, const std::vector<model::Node>& nodes);

// Fills a widget's accessibility node. `toggled`: 0 unchecked, 1 checked, 2 not a toggle.
void access(tk::AccessNode& node, tk::Role role, std::string_view label,
            std::optional<char32_t> letter, int toggled, std::optional<std::string_view> shortcut);

// The drawing context shared by everything the bar draws in one frame.
struct Draw {
    std::optional<CommandRef> result;
    BarStyle style;
    std::function<std::string(std::string_view)> translate;
    std::vector<std::pair<std::string, char32_t>> letters;  // explicit: command id or title
    EnglishLabel english_label;
    tk::Id id;
    driver::Gate gate;
    bool mnemonics = false;
    ShortcutStyle key_style = ShortcutStyle::Other;

    std::string tr(std::string_view english) const;

    struct Lettered {
        std::vector<std::string> labels;
        std::vector<std::optional<char32_t>> letters;
    };
    // Access letters for titles or rows: assigned from the English labels, then again from the
    // shown labels with the translated ones first; labels without any ASCII letter or digit
    // show their English letter as "(L)".
    Lettered assign_mnemonics(const std::vector<MnemonicEntry>& entries) const;

    // Draws one menu level into a popup's region (its id is the menu's id): depth 1 for a
    // title's popup, 2 for its submenus, and so on.
    void level(tk::Ui& ui, std::size_t depth, const std::vector<Entry>& entries, nav::Nav& nav);
};

struct MenuBarUi {
    std::optional<BarStyle> style;
    bool fit = false;          // only as wide as the titles, at most `max_width`
    float max_width = 1e30f;
    const std::vector<model::Menu>* menus = nullptr;
    std::function<std::string(std::string_view)> translate;
    std::vector<std::pair<std::string, char32_t>> letters;
    tk::Id id;
    EnglishLabel english_label;
    driver::Gate gate;
    ShortcutStyle shortcut_style = ShortcutStyle::Auto;

    // Draws the bar in `ui` and returns the commands chosen in this frame (at most one).
    // "morvo-menu.minimize" minimizes the window and "morvo-quit.quit" starts the quit flow
    // instead of being returned.
    std::vector<CommandRef> show(tk::Ui& ui) &&;

    static std::vector<float> title_widths(const std::vector<model::Menu>& menus,
                                           tk::Context& ctx, const Draw& draw, float padding_x);
};

// The fixed id salt of the bar's records, for tests that look at them.
tk::Id nav_id(tk::Id bar_id);
tk::Id keys_id(tk::Id bar_id);

}  // namespace morvo_menu::bar
