#include "quorvant_js/service.hpp"

#include <algorithm>

#include "quorvant_core/log.hpp"

namespace quorvant_js {

std::string JsError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "scripts aren't available yet";
    case Kind::Message: return text;
    }
    return text;
}

void JsOutput::append(JsOutput&& other) {
    auto move_all = [](std::vector<std::string>& to, std::vector<std::string>& from) {
        for (auto& s : from) to.push_back(std::move(s));
        from.clear();
    };
    move_all(console, other.console);
    move_all(messages, other.messages);
    move_all(requests, other.requests);
    move_all(notes, other.notes);
    move_all(warnings, other.warnings);
}

void note_warnings(std::vector<std::string>& list, const std::vector<std::string>& texts) {
    for (const auto& t : texts) {
        if (list.size() >= 50) return;
        if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
    }
}

namespace {

constexpr const char* kTarget = "quorvant_js";

// Runs nothing: every value passes unchanged and no output is made.
class Silent final : public Runner {
public:
    quorvant_forms::scripting::ScriptResult run(std::uint8_t event, std::string_view script,
                                                const quorvant_forms::Field& field,
                                                std::string_view value,
                                                std::span<const quorvant_forms::Field> fields) override {
        return quorvant_forms::scripting::NoScripts().run(event, script, field, value, fields);
    }
    JsOutput take_output() override { return {}; }
};

class Unbuilt final : public Service {
public:
    std::unique_ptr<Runner> make_runner(const Doc&, const std::string&) override {
        return std::make_unique<Silent>();
    }

    Result<ScriptReport> run(Doc&, const std::string&, const std::string&) override {
        return std::unexpected(JsError::unavailable());
    }

    Result<void> on_event(Doc&, const quorvant_xfa::Template&, const std::string&, const std::string&, RunState&) override {
        return std::unexpected(JsError::unavailable());
    }

    Result<void> strip_xfa(Doc&, std::vector<std::string>&) override {
        return std::unexpected(JsError::unavailable());
    }

    Result<std::vector<std::string>> sync_datasets(Doc&, const quorvant_xfa::Template*, RunState&) override {
        return std::unexpected(JsError::unavailable());
    }

    Result<std::vector<std::string>> values_from_datasets(Doc&) override {
        return std::unexpected(JsError::unavailable());
    }

    Result<void> redraw(Doc&) override {
        return std::unexpected(JsError::unavailable());
    }

    std::optional<std::string> typed_date(const Doc&, const quorvant_xfa::Template&, const std::string&, const std::string&) override {
        QV_LOG_DEBUG(kTarget, "typed_date isn't available yet: nothing to report");
        return {};
    }

    std::vector<std::string> undrawn_field_warnings(const Doc&) override {
        QV_LOG_DEBUG(kTarget, "undrawn_field_warnings isn't available yet: nothing to report");
        return {};
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_js
