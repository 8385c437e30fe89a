/*
 * Builds label texts by putting a value in place of a template's braces, and keeps the value so
 * that another template can be filled with it.
 */
#include "quorvant_engine/history.hpp"

namespace quorvant_engine::history {

Label Label::of(std::string_view template_text) {
    return Label{std::string(template_text), std::nullopt, template_text};
}

Label Label::with(std::string_view template_text, std::string value) {
    Label l{{}, std::move(value), template_text};
    l.text = l.said(template_text);
    return l;
}

// With the value "Total", "Rename {name} now" gives "Rename Total now"; without a value or a brace
// pair the template is returned unchanged.
std::string Label::said(std::string_view tmpl) const {
    if (!value) return std::string(tmpl);
    const auto open = tmpl.find('{');
    const auto close = tmpl.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::string(tmpl);
    std::string out(tmpl.substr(0, open));
    out += *value;
    out += tmpl.substr(close + 1);
    return out;
}

}  // namespace quorvant_engine::history
