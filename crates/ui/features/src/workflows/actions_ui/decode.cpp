// The stored form of the user's actions, read back. Anything that is not exactly what the
// preferences write is dropped without a message: a hand-edited or older file must still load.

#include "quorvant_ui/workflows/actions_ui.hpp"

#include "quorvant_core/json.hpp"

#include <array>

namespace quorvant_ui::workflows::actions_ui {
namespace {

using Kind = Step::Kind;

constexpr std::array<std::pair<Kind, std::string_view>, 12> kLabels{{
    {Kind::RecognizeText, "Recognize text"},
    {Kind::ReduceFileSize, "Reduce file size"},
    {Kind::RemoveHiddenInformation, "Remove hidden information"},
    {Kind::Sanitize, "Sanitize document"},
    {Kind::FlattenComments, "Flatten comments"},
    {Kind::FlattenFields, "Flatten form fields"},
    {Kind::AddWatermark, "Add watermark"},
    {Kind::AddHeader, "Add header"},
    {Kind::AddFooter, "Add footer"},
    {Kind::SetTitle, "Set document title"},
    {Kind::DetectFormFields, "Detect form fields"},
    {Kind::RunJavascript, "Run a JavaScript"},
}};

std::optional<Step> decode_step(const nlohmann::json& entry) {
    if (!entry.is_array() || entry.empty() || !entry[0].is_string()) return std::nullopt;
    std::string text;
    if (entry.size() > 1 && entry[1].is_string()) text = entry[1].get<std::string>();
    // from_id matches ids exactly and drops the text of kinds that carry none.
    return Step::from_id(entry[0].get_ref<const std::string&>(), text);
}

std::optional<Action> decode_action(const nlohmann::json& element) {
    if (!element.is_object()) return std::nullopt;
    const auto name = element.find("name");
    const auto steps = element.find("steps");
    if (name == element.end() || !name->is_string()) return std::nullopt;
    if (steps == element.end() || !steps->is_array()) return std::nullopt;
    Action action;
    action.name = name->get<std::string>();
    if (const auto d = element.find("description"); d != element.end() && d->is_string()) {
        action.description = d->get<std::string>();
    }
    for (const auto& entry : *steps) {
        if (auto step = decode_step(entry)) action.steps.push_back(std::move(*step));
    }
    return action;
}

}  // namespace

std::vector<Action> decode(const nlohmann::json& actions) {
    std::vector<Action> out;
    if (!actions.is_array()) return out;
    for (const auto& element : actions) {
        if (auto action = decode_action(element)) out.push_back(std::move(*action));
    }
    return out;
}

std::string_view label(const Step& step) {
    for (const auto& [kind, text] : kLabels) {
        if (kind == step.kind) return text;
    }
    return {};
}

}  // namespace quorvant_ui::workflows::actions_ui
