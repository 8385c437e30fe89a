#pragma once
// The Accessibility pane: the latest report of the active document by category, with a menu per
// rule and findings that lead to their page or structure element. It draws and answers what the
// user chose; its host does it after the frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "quorvant_cos/error.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"

namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::workflows::a11y_ui {

using Area = std::array<double, 4>;

struct A11yAction {
    struct Fix {
        Rule rule;
    };
    struct SkipRule {
        Rule rule;
    };
    struct CheckAgain {};
    struct ShowReport {};
    struct OpenOptions {};
    struct GoToPage {
        std::uint64_t page = 0;
        std::optional<Area> area;
    };
    struct ShowTag {
        std::optional<std::uint64_t> page;
        std::optional<Area> area;
        quorvant_cos::ObjRef element;
    };
    std::variant<Fix, SkipRule, CheckAgain, ShowReport, OpenOptions, GoToPage, ShowTag> what;
};

// The rule's explanation, an English source text.
std::string_view explanation(Rule rule);

// Whether the menu's Fix is offered: a failed Primary language, Title or Tab order.
bool fixable(Rule rule, quorvant_a11y::Status status);

// Draws the pane for document `active`; at most one action, the last control drawn that fired.
std::optional<A11yAction> panel(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
                                A11yState& state, DocId active);

}  // namespace quorvant_ui::workflows::a11y_ui
