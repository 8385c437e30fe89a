#pragma once
// What the page context menu acts on, settled by the page input before the menu opens: the
// point of the secondary click, the link under it, and the form-preparation tool's current
// field and selection.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_ui::canvas {

// The page and PDF user-space point of the last secondary click on a page.
struct ContextPoint {
    std::uint64_t page = 0;
    double x = 0;
    double y = 0;
    friend bool operator==(const ContextPoint&, const ContextPoint&) = default;
};

// A link: its page and its index in the page's link list.
struct LinkRef {
    std::uint64_t page = 0;
    std::uint64_t link = 0;
    friend bool operator==(const LinkRef&, const LinkRef&) = default;
};

// A widget of a form field: the field's full name and the widget's index.
using WidgetRef = std::pair<std::string, std::uint64_t>;

// The form-preparation tool's current field and the other selected widgets.
struct PrepareView {
    std::optional<WidgetRef> current;
    std::vector<WidgetRef> selection;
};

}  // namespace quorvant_ui::canvas
