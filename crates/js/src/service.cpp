/*
 * Joins the output of one script run onto another's, adds warnings to a bounded list without
 * repeats, and supplies a fallback service whose runs answer with the unavailable error.
 */
#include "quorvant_js/service.hpp"

#include <algorithm>


namespace quorvant_js {

std::string JsError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "scripts aren't available yet";
    case Kind::Message: return text;
    }
    return text;
}

void JsOutput::append(JsOutput&& other) {
    for (auto& m : other.messages) messages.push_back(std::move(m));
    for (auto& c : other.console) console.push_back(std::move(c));
    for (auto& r : other.requests) requests.push_back(std::move(r));
    // An error that also stands in `reported` is shown once across joined outputs. With A already
    // reported here and two A errors but one A note coming in, the first A uses up the note and is
    // skipped, and the second finds no note and is kept.
    std::vector<std::string> notes = std::move(other.reported);
    for (auto& e : other.errors) {
        const auto note = std::find(notes.begin(), notes.end(), e);
        if (note == notes.end()) {
            errors.push_back(std::move(e));
            continue;
        }
        notes.erase(note);  // each entry matches once
        if (std::find(reported.begin(), reported.end(), e) != reported.end()) continue;
        reported.push_back(e);
        errors.push_back(std::move(e));
    }
    other = JsOutput{};
}

void note_warnings(std::vector<std::string>& list, const std::vector<std::string>& texts) {
    for (const auto& t : texts) {
        // The limit counts entries already there, so a list of 49 takes one more.
        if (list.size() >= 50) return;
        if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
    }
}

namespace {

class Unbuilt final : public Service {
public:
    Result<ScriptReport> run(Doc&, const std::string&, const std::string&) override {
        return std::unexpected(JsError::unavailable());
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_js
