#pragma once
// The Preferences rows on the toolkit's headless harness: one application whose fields the rows
// edit, choices made through the accessibility tree as a user would make them.

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace prefrows_test {

namespace qt = quorvant_toolkit;

// Opens the drop-down named `caption` and clicks its entry `entry`.
inline void choose(qt::Harness& h, std::string_view caption, std::string_view entry) {
    h.click_node(qt::Role::ComboBox, caption);
    h.step();
    h.step(); // the popup's place is fixed once it has been drawn
    // Through the accessibility action: an entry may lie below the popup's scrolled view.
    h.act(h.get(qt::Role::MenuItem, entry).id, qt::AccessAction::Click);
    h.step();
    h.step();
}

// The text a drop-down's button shows.
inline std::string shown(const qt::Harness& h, std::string_view caption) {
    return h.get(qt::Role::ComboBox, caption).value_text;
}

inline bool popup_open(const qt::Harness& h, std::string_view caption) {
    return h.get(qt::Role::ComboBox, caption).expanded.value_or(false);
}

} // namespace prefrows_test
