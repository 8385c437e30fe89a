#pragma once
// What the compare panel asks of the compare screen: a difference to select, the marks, the
// report, clearing the result, the layout of the two sides and what the shading shows.

#include <cstdint>
#include <variant>

namespace quorvant_ui::workflows::compare_ui {

struct CompareRequest {
    struct SelectDifference {
        std::uint64_t index = 0;
    };
    struct MarkAsComments {};
    struct Report {};
    struct Clear {};
    struct Layout {
        bool side_by_side = true;  // false: the new file only
    };
    struct Show {
        bool text = true;
        bool visual = true;
    };
    std::variant<SelectDifference, MarkAsComments, Report, Clear, Layout, Show> what;
};

}  // namespace quorvant_ui::workflows::compare_ui
