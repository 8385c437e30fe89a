/*
 * Compares, walks, hashes and cleans up the menu tree, and applies current command state to its
 * items. Two hashes divide the bar: structure_key covers all menus but leaves document entries out
 * of the Window menu, while window_key covers the first Window menu with them. Both run the tree
 * through hash_nodes, which writes one byte stream that is then hashed. Labels, enabled flags and
 * check marks of items are not in that stream, so apply_state can change the flags and marks
 * without changing a key.
 */
#include "morvo_menu/model.hpp"

#include "quorvant_crypt/hash64.hpp"

#include <array>
#include <span>

namespace morvo_menu::model {

namespace {

// The key stream: texts as UTF-8 plus 0xFF, tags as 32-bit little-endian numbers, enumeration
// values and presence flags as 64-bit little-endian numbers, booleans as one byte.
void put_text(std::string& out, std::string_view text) {
    out.append(text);
    // The byte 0xFF does not occur in valid UTF-8, so it ends a text without ambiguity: "ab" and
    // "c" give other bytes than "a" and "bc".
    out.push_back(static_cast<char>(0xFF));
}
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_u64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_bool(std::string& out, bool b) { out.push_back(b ? '\1' : '\0'); }
void put_role(std::string& out, const std::optional<ItemRole>& role) {
    put_u64(out, role ? 1 : 0);
    if (role) put_u64(out, static_cast<std::uint64_t>(*role));
}

std::uint64_t finish(const std::string& stream) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
    return quorvant_crypt::siphash13(0, 0, bytes);
}

// Collects depth first, in menu order. Which item owns a doubled chord in mac_layout depends on
// this order.
void for_each_const(const std::vector<Node>& nodes, std::vector<const Item*>& out) {
    for (const Node& n : nodes) {
        if (const Item* i = n.as_item()) {
            out.push_back(i);
        } else if (const Submenu* s = n.as_submenu()) {
            for_each_const(s->children, out);
        }
    }
}

}  // namespace

bool operator==(const Item& a, const Item& b) {
    if (!(a.command == b.command) || a.label != b.label || a.kind != b.kind ||
        a.enabled != b.enabled || a.assigned_key != b.assigned_key || a.key != b.key ||
        a.role != b.role || a.shown_on != b.shown_on) {
        return false;
    }
    // A plain item shows no check mark, so a difference in checked is ignored. The kinds are known
    // to be equal here.
    return a.kind == ItemKind::Plain || a.checked == b.checked;
}

bool operator==(const Node& a, const Node& b) {
    // Equal alternatives are established first, so the pointers taken from b below cannot be null.
    if (a.v.index() != b.v.index()) return false;
    if (const Item* i = a.as_item()) return *i == *b.as_item();
    if (const Submenu* s = a.as_submenu()) {
        const Submenu* t = b.as_submenu();
        return s->title == t->title && s->role == t->role && s->shown_on == t->shown_on &&
               s->children == t->children;
    }
    if (const auto* s = std::get_if<Standard>(&a.v)) {
        const auto* t = std::get_if<Standard>(&b.v);
        return s->kind == t->kind && s->title == t->title;
    }
    return true;  // separators
}

// The function may change an item but must not add or remove nodes, since the loops hold
// references into the vectors.
void for_each_item(std::vector<Node>& nodes, const std::function<void(Item&)>& fn) {
    for (Node& n : nodes) {
        if (Item* i = n.as_item()) {
            fn(*i);
        } else if (Submenu* s = n.as_submenu()) {
            for_each_item(s->children, fn);
        }
    }
}

void MenuBar::for_each_item_mut(const std::function<void(Item&)>& fn) {
    for (Menu& m : menus) for_each_item(m.items, fn);
}

// The pointers refer to items inside the bar and last only until its vectors change or nodes are
// moved out.
std::vector<const Item*> MenuBar::items() const {
    std::vector<const Item*> out;
    for (const Menu& m : menus) for_each_const(m.items, out);
    return out;
}

// Tags each item with an equal command, wherever it appears, and replaces an earlier role.
void MenuBar::tag_item(const CommandRef& command, ItemRole role) {
    for_each_item_mut([&](Item& i) {
        if (i.command == command) i.role = role;
    });
}

// Writes a tag before each node so that different kinds cannot be mistaken for one another. The
// order and width of the fields are part of the key: changing them changes the hashes.
void hash_nodes(const std::vector<Node>& nodes, std::string& out) {
    for (const Node& n : nodes) {
        if (const Item* i = n.as_item()) {
            put_u32(out, 'i');
            put_text(out, i->command.key());
            put_u64(out, static_cast<std::uint64_t>(i->kind));
            // The flag keeps an item without a shortcut distinct from one whose shortcut bytes
            // happen to match what follows.
            put_u64(out, i->key ? 1 : 0);
            if (i->key) {
                put_bool(out, i->key->mods.cmd);
                put_bool(out, i->key->mods.ctrl);
                put_bool(out, i->key->mods.alt);
                put_bool(out, i->key->mods.shift);
                put_u64(out, i->key->key.code());
            }
            put_role(out, i->role);
            put_bool(out, i->assigned_key);
        } else if (n.is_separator()) {
            put_u32(out, '-');
        } else if (const Submenu* s = n.as_submenu()) {
            put_u32(out, '[');
            put_text(out, s->title);
            put_role(out, s->role);
            hash_nodes(s->children, out);
            // The closing tag records where the submenu ends. Without it, a submenu holding A
            // followed by B would look like one holding both.
            put_u32(out, ']');
        } else if (const auto* st = std::get_if<Standard>(&n.v)) {
            put_u32(out, 's');
            put_u64(out, static_cast<std::uint64_t>(st->kind));
            put_text(out, st->title);
        }
    }
}

// A bar without a Window menu gives the same key as one whose Window menu is empty, as both leave
// the stream empty.
std::uint64_t window_key(const MenuBar& bar) {
    std::string stream;
    for (const Menu& m : bar.menus) {
        if (m.role == MenuRole::Window) {
            hash_nodes(m.items, stream);
            break;
        }
    }
    return finish(stream);
}

std::uint64_t structure_key(const MenuBar& bar) {
    std::string stream;
    for (const Menu& m : bar.menus) {
        put_text(stream, m.title);
        put_u64(stream, static_cast<std::uint64_t>(m.role));
        if (m.role != MenuRole::Window) {
            hash_nodes(m.items, stream);
            continue;
        }
        // Opening or closing a document should not count as a change of structure, so items whose
        // command belongs to a document are left out. Hidden documents are compared too.
        std::vector<Node> reduced;
        reduced.reserve(m.items.size());
        for (const Node& n : m.items) {
            const Item* i = n.as_item();
            bool document = false;
            if (i) {
                for (const Document& d : bar.documents) {
                    if (d.command == i->command) {
                        document = true;
                        break;
                    }
                }
            }
            if (!document) reduced.push_back(n);
        }
        while (!reduced.empty() && reduced.back().is_separator()) reduced.pop_back();
        // Trailing separators were cut above because the one before the documents exists only
        // while there are some. Bring All to Front with or without a separator and documents after
        // it now hashes the same.
        hash_nodes(reduced, stream);
    }
    return finish(stream);
}

// Drops empty submenus and separators that are leading, doubled or trailing, at all levels.
std::vector<Node> tidy(std::vector<Node> nodes) {
    std::vector<Node> out;
    out.reserve(nodes.size());
    for (Node& n : nodes) {
        if (Submenu* s = n.as_submenu()) {
            // Children are tidied first, so a submenu that becomes empty vanishes before the next
            // separator is judged. A, separator, empty submenu, separator, B ends as A, separator,
            // B.
            s->children = tidy(std::move(s->children));
            if (s->children.empty()) continue;
        } else if (n.is_separator()) {
            if (out.empty() || out.back().is_separator()) continue;
        }
        out.push_back(std::move(n));
    }
    while (!out.empty() && out.back().is_separator()) out.pop_back();
    return out;
}

}  // namespace morvo_menu::model

namespace morvo_menu::keymap {

bool is_library_command(const model::CommandRef& c) {
    if (!c.args.is_null()) return false;
    // These ids must match the ones mac_layout gives its own items. With arguments attached, the
    // same id is treated as an ordinary command.
    return c.id == "morvo-menu.hide" || c.id == "morvo-menu.hide-others" ||
           c.id == "morvo-menu.minimize" || c.id == "morvo-quit.quit";
}

// Asks for the state of each item and writes it into the bar. Library commands and those in skip
// keep what they have, and the callback is not called for them.
void apply_state(model::MenuBar& bar, const std::vector<model::CommandRef>& skip,
                 const std::function<ItemState(const model::Item&)>& state) {
    bar.for_each_item_mut([&](model::Item& item) {
        if (is_library_command(item.command)) return;
        for (const model::CommandRef& s : skip) {
            if (s == item.command) return;
        }
        ItemState st = state(item);
        item.enabled = st.enabled;
        // No value means the command has no check state, and kind and mark stay as they are. A
        // value turns a plain item into a check item, which alters the hashes because the kind is
        // part of them; later toggling does not.
        if (st.checked) {
            if (item.kind != model::ItemKind::Radio) item.kind = model::ItemKind::Check;
            item.checked = *st.checked;
        }
    });
}

}  // namespace morvo_menu::keymap
