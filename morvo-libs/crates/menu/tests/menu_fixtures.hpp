/*
 * Builds commands, items, nodes and chords with short calls, so that tests can write whole menus
 * inline.
 */
#pragma once
// Small builders for menu trees in tests.

#include "morvo_menu/model.hpp"

#include <string>

namespace menu_test {

using namespace morvo_menu::model;
using morvo_keymap::Key;
using morvo_keymap::Mods;

inline CommandRef cmd(std::string id, nlohmann::json args = nullptr) { return CommandRef{std::move(id), std::move(args)}; }

// Without a label the item shows its id. The id is copied into the command, not moved, because the
// next line may still need it.
inline Item item(std::string id, std::string label = {}, std::optional<Chord> key = std::nullopt) {
    Item i;
    i.command = cmd(id);
    i.label = label.empty() ? id : std::move(label);
    i.key = key;
    return i;
}
inline Node node(std::string id, std::string label = {}, std::optional<Chord> key = std::nullopt) {
    return Node::item(item(std::move(id), std::move(label), key));
}
inline Node sep() { return Node::separator(); }
inline Chord cmd_key(Key k) { return Chord{Mods{true, false, false, false}, k}; }

}  // namespace menu_test
