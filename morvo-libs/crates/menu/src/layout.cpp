/*
 * Rearranges a platform-neutral menu bar into the macOS order and supplies the menus and items
 * expected there. The path through mac_layout is fixed: filter by platform, record which command
 * owns each chord, pull out the nodes with special roles, then rebuild the application and Window
 * menus around them. The application's own shortcuts take precedence over the ones added here, and
 * each conflict met is reported as a clash next to the finished bar. Separators are added freely
 * during the build, because a final tidy removes the surplus.
 */
#include "morvo_menu/layout.hpp"

#include <unordered_map>

namespace morvo_menu::layout {

using model::Item;
using model::ItemKind;
using model::ItemRole;
using model::Menu;
using model::MenuBar;
using model::MenuRole;
using model::Node;
using model::StandardItem;
using model::Submenu;
using morvo_keymap::Key;
using morvo_keymap::Mods;

namespace {

Chord chord(Mods mods, Key key) { return Chord{mods, key}; }
// The positions are cmd, ctrl, alt and shift.
constexpr Mods kCmd{true, false, false, false};
constexpr Mods kCtrlCmd{true, true, false, false};
constexpr Mods kAltCmd{true, false, true, false};

// Searches every top-level menu in order; the first match is removed and returned.
std::optional<Node> take_from_bar(std::vector<Menu>& menus, const take::Pick& pick) {
    for (Menu& m : menus) {
        if (auto n = take::walk(m.items, pick)) return n;
    }
    return std::nullopt;
}

Item library_item(std::string id, std::string label, bool assigned, std::optional<ItemRole> role) {
    Item i;
    i.command = CommandRef{std::move(id), nullptr};
    i.label = std::move(label);
    i.assigned_key = assigned;
    i.role = role;
    return i;
}

bool contains(const std::vector<CommandRef>& list, const CommandRef& c) {
    for (const CommandRef& x : list) {
        if (x == c) return true;
    }
    return false;
}

}  // namespace

std::string LayoutOptions::text(std::string_view english) const {
    std::string s = tr ? tr(english) : std::string(english);
    constexpr std::string_view kApp = "{app}";
    // The search resumes behind the inserted name, so a name that itself contains the placeholder
    // cannot loop forever. With the name "Demo", "About {app}" is replaced at 6 and the search
    // goes on at 10.
    for (std::size_t at = s.find(kApp); at != std::string::npos; at = s.find(kApp, at + app.size())) {
        s.replace(at, kApp.size(), app);
    }
    return s;
}

namespace take {

// Checks a whole level before going into submenus, so a match beside a submenu beats one inside
// it, even if it stands later. The node is moved out and erased, which invalidates pointers into
// that vector and may leave an empty submenu for tidy.
std::optional<Node> walk(std::vector<Node>& nodes, const Pick& pick) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (pick(nodes[i])) {
            Node n = std::move(nodes[i]);
            nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
            return n;
        }
    }
    for (Node& n : nodes) {
        if (Submenu* s = n.as_submenu()) {
            if (auto found = walk(s->children, pick)) return found;
        }
    }
    return std::nullopt;
}

bool item_with_role(const Node& n, ItemRole role) {
    const Item* i = n.as_item();
    // The role is optional, and an item without one matches no role.
    return i && i->role == role;
}
bool submenu_with_role(const Node& n, ItemRole role) {
    const Submenu* s = n.as_submenu();
    return s && s->role == role;
}
bool item_or_submenu_with_role(const Node& n, ItemRole role) {
    return item_with_role(n, role) || submenu_with_role(n, role);
}

}  // namespace take

// Copies the nodes whose mask contains the bit. A submenu that is masked out takes its children
// with it, whatever their own masks say. Separators are kept at first; tidy then drops those that
// lost their neighbours, along with emptied submenus.
std::vector<Node> keep(const std::vector<Node>& nodes, std::uint8_t bit, bool keep_standard) {
    std::vector<Node> out;
    out.reserve(nodes.size());
    for (const Node& n : nodes) {
        if (const Item* i = n.as_item()) {
            if (i->shown_on & bit) out.push_back(n);
        } else if (const Submenu* s = n.as_submenu()) {
            if (s->shown_on & bit) {
                Submenu copy{s->title, keep(s->children, bit, keep_standard), s->role, s->shown_on};
                out.push_back(Node{std::move(copy)});
            }
        } else if (n.is_separator()) {
            out.push_back(n);
        } else if (keep_standard) {
            out.push_back(n);
        }
    }
    return model::tidy(std::move(out));
}

MenuBar shown_on(const MenuBar& bar, unsigned platform) {
    // Platform 0 tests bit 1 and platform 2 tests bit 4; higher numbers wrap round to the range 0
    // to 3.
    auto bit = static_cast<std::uint8_t>(1u << (platform & 3u));
    MenuBar out;
    out.menus.reserve(bar.menus.size());
    for (const Menu& m : bar.menus) {
        // Standard items survive on platform 0 only. A menu stays even if nothing in it is left,
        // so its role can still be found.
        out.menus.push_back(Menu{m.title, keep(m.items, bit, platform == 0), m.role});
    }
    out.documents = bar.documents;
    return out;
}

// Returns the first menu with the role or inserts an empty one. The reference points into the
// vector and is good only until menus are added or removed.
Menu& ensure_menu(std::vector<Menu>& menus, MenuRole role, std::string_view english_title,
                  const LayoutOptions& options) {
    for (Menu& m : menus) {
        if (m.role == role) return m;
    }
    auto first_of = [&](MenuRole r) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < menus.size(); ++i) {
            if (menus[i].role == r) return i;
        }
        return std::nullopt;
    };
    // File goes first, Edit right after File, Help last, and other roles before Help. With File,
    // Edit and Help present, Window is inserted at index 2.
    std::size_t at = menus.size();
    if (role == MenuRole::File) {
        at = 0;
    } else if (role == MenuRole::Edit) {
        auto f = first_of(MenuRole::File);
        at = f ? *f + 1 : 0;
    } else if (role != MenuRole::Help) {
        if (auto h = first_of(MenuRole::Help)) at = *h;
    }
    menus.insert(menus.begin() + static_cast<std::ptrdiff_t>(at),
                 Menu{options.text(english_title), {}, role});
    return menus[at];
}

// Gathers the commands of an item, or of all items below a submenu at any depth. Separators and
// standard items give none.
std::vector<CommandRef> node_commands(const Node& node) {
    std::vector<CommandRef> out;
    if (const Item* i = node.as_item()) {
        out.push_back(i->command);
    } else if (const Submenu* s = node.as_submenu()) {
        for (const Node& c : s->children) {
            auto sub = node_commands(c);
            out.insert(out.end(), sub.begin(), sub.end());
        }
    }
    return out;
}

std::vector<Node> document_items(const std::vector<model::Document>& documents) {
    std::vector<Node> out;
    for (const model::Document& d : documents) {
        if (d.hidden) continue;
        Item i;
        i.command = d.command;
        i.label = d.title;
        // The open documents form a radio group in which the current one is checked.
        i.kind = ItemKind::Radio;
        i.checked = d.current;
        out.push_back(Node::item(std::move(i)));
    }
    return out;
}

Layout mac_layout(const MenuBar& input, const LayoutOptions& o) {
    Layout result;
    MenuBar bar = shown_on(input, 0);
    std::vector<Clash>& clashes = result.clashes;

    // 2. Taken chords: the first owner wins.
    std::unordered_map<Chord, CommandRef> taken;
    // This must come before any node is taken out, so that role items count as owners too. An
    // existing entry is not overwritten by emplace, hence the first item in bar order keeps the
    // chord, and extra keys come last.
    for (const Item* i : bar.items()) {
        if (i->key) taken.emplace(*i->key, i->command);
    }
    for (const auto& [c, cmd] : o.extra_keys) taken.emplace(c, cmd);
    auto owner = [&](const Chord& c) -> const CommandRef* {
        auto it = taken.find(c);
        return it == taken.end() ? nullptr : &it->second;
    };

    // 3. The role-bearing nodes.
    using namespace take;
    // From here on nodes are moved out of the bar. The picks for About and Quit accept items only,
    // which is why as_item is used on them below without a check.
    auto about = take_from_bar(bar.menus, [](const Node& n) { return item_with_role(n, ItemRole::About); });
    auto settings = take_from_bar(bar.menus, [](const Node& n) {
        return item_or_submenu_with_role(n, ItemRole::Settings);
    });
    auto language = take_from_bar(bar.menus, [](const Node& n) {
        return item_or_submenu_with_role(n, ItemRole::Language);
    });
    auto quit = take_from_bar(bar.menus, [](const Node& n) { return item_with_role(n, ItemRole::Quit); });
    // The submenu must leave the bar before the loose items are collected. Items with the same
    // role inside it then travel along and are not torn out one by one.
    auto appearance = take_from_bar(bar.menus, [](const Node& n) {
        return submenu_with_role(n, ItemRole::Appearance);
    });
    std::vector<Node> loose;
    while (auto n = take_from_bar(bar.menus, [](const Node& x) {
               return item_with_role(x, ItemRole::Appearance);
           })) {
        loose.push_back(std::move(*n));
    }

    // 4. Appearance nodes.
    std::vector<Node> appearance_nodes;
    if (appearance) {
        Submenu* s = appearance->as_submenu();
        s->title = o.text("Appearance");
        if (!loose.empty()) {
            s->children.push_back(Node::separator());
            for (Node& n : loose) s->children.push_back(std::move(n));
        }
        appearance_nodes.push_back(std::move(*appearance));
    } else {
        appearance_nodes = std::move(loose);
    }

    // 5. The application's own application menu.
    std::optional<std::vector<Node>> own_app_items;
    // By now the role nodes are gone from this menu, so what remains is the application's other
    // content. The loop has to stop after the erase, as the iterator is no longer valid.
    for (auto it = bar.menus.begin(); it != bar.menus.end(); ++it) {
        if (it->role == MenuRole::App) {
            own_app_items = std::move(it->items);
            bar.menus.erase(it);
            break;
        }
    }

    // 6. The application menu's nodes.
    std::vector<Node> app;
    if (about) {
        about->as_item()->label = o.text("About {app}");
        app.push_back(std::move(*about));
        app.push_back(Node::separator());
    }
    if (settings) {
        const Chord comma = chord(kCmd, Key::Comma);
        // ⌘, may already belong to one of the settings commands themselves. That is no clash, so
        // the owner is compared with all commands in the node.
        auto commands = node_commands(*settings);
        const CommandRef* own = owner(comma);
        bool free = !own || contains(commands, *own);
        if (!free) clashes.push_back({*own, "Settings", "Settings has no shortcut", comma});
        if (Submenu* s = settings->as_submenu()) {
            // Only the first enabled item can receive the shortcut. If it has a key of its own it
            // keeps it, and no later item is tried.
            for (Node& c : s->children) {
                Item* i = c.as_item();
                if (!i || !i->enabled) continue;
                if (free && !i->key) {
                    i->key = comma;
                    i->assigned_key = true;
                }
                break;
            }
            s->title = o.text("Settings");
        } else if (Item* i = settings->as_item()) {
            i->label = o.text("Settings…");
            if (free && !i->key) {
                i->key = comma;
                i->assigned_key = true;
            }
        }
        app.push_back(std::move(*settings));
    }
    if (language) {
        if (Submenu* s = language->as_submenu()) s->title = o.text("Language");
        app.push_back(std::move(*language));
    }
    for (Node& n : appearance_nodes) app.push_back(std::move(n));
    if (own_app_items && !own_app_items->empty()) {
        app.push_back(Node::separator());
        for (Node& n : *own_app_items) app.push_back(std::move(n));
    }
    // The guard avoids opening the menu with a separator when nothing was placed above Services.
    if (!app.empty() && !app.back().is_separator()) app.push_back(Node::separator());
    app.push_back(Node::standard(o.text("Services"), StandardItem::Services));
    app.push_back(Node::separator());

    Item hide = library_item("morvo-menu.hide", o.text("Hide {app}"), true, ItemRole::Hide);
    {
        const Chord h = chord(kCmd, Key::H);
        const Chord ch = chord(kCtrlCmd, Key::H);
        // Hide gives way in two steps: ⌘H, then ⌃⌘H, then no key. The item is added in each case,
        // and the clash names the command that holds ⌘H.
        if (const CommandRef* own = owner(h)) {
            if (!owner(ch)) {
                hide.key = ch;
                clashes.push_back({*own, "Hide", "Hide moves to ⌃⌘H", h});
            } else {
                clashes.push_back({*own, "Hide", "Hide has no shortcut", h});
            }
        } else {
            hide.key = h;
        }
    }
    app.push_back(Node::item(std::move(hide)));

    Item others = library_item("morvo-menu.hide-others", o.text("Hide Others"), true, std::nullopt);
    {
        const Chord ah = chord(kAltCmd, Key::H);
        // Unlike Hide, this item has no second chord to fall back on.
        if (const CommandRef* own = owner(ah)) {
            clashes.push_back({*own, "Hide Others", "Hide Others has no shortcut", ah});
        } else {
            others.key = ah;
        }
    }
    app.push_back(Node::item(std::move(others)));
    app.push_back(Node::standard(o.text("Show All"), StandardItem::ShowAll));
    app.push_back(Node::separator());

    // The application's own quit item is reused, with its command, so only a bar without one gets
    // the library command.
    Node quit_node = quit ? std::move(*quit)
                          : Node::item(library_item("morvo-quit.quit", "", false, ItemRole::Quit));
    {
        Item* q = quit_node.as_item();
        q->label = o.text("Quit {app}");
        const Chord cq = chord(kCmd, Key::Q);
        const CommandRef* own = owner(cq);
        // Quit may own ⌘Q already, and then it simply keeps it. When ⌘Q is free, it replaces any
        // other key the item had; when another command holds it, Quit ends up without a key.
        if (own && !(*own == q->command)) {
            q->key.reset();
            clashes.push_back({*own, "Quit", "Quit has no shortcut", cq});
        } else {
            q->key = cq;
        }
    }
    app.push_back(std::move(quit_node));

    // 7. The application menu goes first.
    bar.menus.insert(bar.menus.begin(), Menu{o.app, std::move(app), MenuRole::App});

    // 8. Close Window.
    {
        const Chord w = chord(kCmd, Key::W);
        // A standard item is made from a title and a kind, with no chord to change here, so on a
        // clash the item is left out altogether.
        if (const CommandRef* own = owner(w)) {
            clashes.push_back({*own, "Close Window", "no system Close Window item", w});
        } else {
            for (Menu& m : bar.menus) {
                // Without a File menu no Close Window item is added, and no menu is created for
                // it.
                if (m.role != MenuRole::File) continue;
                m.items.push_back(Node::separator());
                m.items.push_back(Node::standard(o.text("Close Window"), StandardItem::CloseWindow));
                break;
            }
        }
    }

    // 9. Minimize.
    Node minimize = Node::standard(o.text("Minimize"), StandardItem::Minimize);
    {
        const Chord m = chord(kCmd, Key::M);
        // The standard item is swapped for a library item, which can carry a different chord. If
        // ⌃⌘M is taken as well, it stays in the menu without a key.
        if (const CommandRef* own = owner(m)) {
            Item item = library_item("morvo-menu.minimize", o.text("Minimize"), true, ItemRole::Minimize);
            const Chord cm = chord(kCtrlCmd, Key::M);
            if (!owner(cm)) {
                item.key = cm;
                clashes.push_back({*own, "Minimize", "Minimize moves to ⌃⌘M", m});
            } else {
                clashes.push_back({*own, "Minimize", "Minimize has no shortcut", m});
            }
            minimize = Node::item(std::move(item));
        }
    }

    // 10, 11. The Window menu.
    std::vector<Node> docs = document_items(bar.documents);
    // The reference stays good to the end of this step, because no menu is added or removed while
    // it is in use.
    Menu& window = ensure_menu(bar.menus, MenuRole::Window, "Window", o);
    std::vector<Node> items;
    items.push_back(std::move(minimize));
    items.push_back(Node::standard(o.text("Zoom"), StandardItem::Zoom));
    items.push_back(Node::separator());
    // The application's own entries sit between the window commands and Bring All to Front.
    for (Node& n : window.items) items.push_back(std::move(n));
    items.push_back(Node::separator());
    items.push_back(Node::standard(o.text("Bring All to Front"), StandardItem::BringAllToFront));
    items.push_back(Node::separator());
    // Documents come last. The structure key leaves them out together with the separator before
    // them, so their number does not affect it.
    for (Node& n : docs) items.push_back(std::move(n));
    window.items = std::move(items);

    // 12. Tidy, and drop menus left empty (Help stays).
    for (Menu& m : bar.menus) m.items = model::tidy(std::move(m.items));
    // An empty Help menu is the one exception. Menus emptied by taking out their role nodes
    // disappear here.
    std::erase_if(bar.menus, [](const Menu& m) { return m.items.empty() && m.role != MenuRole::Help; });

    result.bar = std::move(bar);
    return result;
}

// Takes both hide items out of a finished bar. They are recognised by id and null arguments, so
// the ids must match those given out in mac_layout.
void drop_hide_items(MenuBar& bar) {
    for (Menu& m : bar.menus) {
        if (m.role != MenuRole::App) continue;
        std::erase_if(m.items, [](const Node& n) {
            const Item* i = n.as_item();
            return i && i->command.args.is_null() &&
                   (i->command.id == "morvo-menu.hide" || i->command.id == "morvo-menu.hide-others");
        });
        // Removing items can leave separators side by side or at an edge.
        m.items = model::tidy(std::move(m.items));
    }
}

}  // namespace morvo_menu::layout
