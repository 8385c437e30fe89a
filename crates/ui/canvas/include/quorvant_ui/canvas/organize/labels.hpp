#pragma once
// The organize view's status, drag and accessibility texts, translated into the interface
// language.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvant_ui::canvas::organize {

// The toolbar's status: which page is current when nothing is selected, else how many pages are.
std::string status_label(std::uint64_t selected, std::uint64_t current, std::uint64_t page_count);
// The label beside the pointer while pages are dragged.
std::string drag_label(std::uint64_t dragged);
// A cell's name, its checkbox's label and its insertion button's hover text.
std::string cell_name(std::string_view label);
std::string checkbox_label(std::string_view label);
std::string insert_before_label(std::string_view label);
std::string insert_at_end_label();

}  // namespace quorvant_ui::canvas::organize
