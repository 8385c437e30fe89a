#pragma once
// The steps of the action wizard, its built-in actions, and the running of one step on one open
// document of a session with a line of log text for it. Running actions over files belongs to
// the wizard itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session

namespace quorvant_engine::actions {

// One step of an action. The ids are the names saved actions store their steps under.
struct Step {
    enum class Kind : std::uint8_t {
        RecognizeText,
        ReduceFileSize,
        RemoveHiddenInformation,
        Sanitize,
        FlattenComments,
        FlattenFields,
        AddWatermark,
        AddHeader,
        AddFooter,
        SetTitle,
        DetectFormFields,
        RunJavascript,
    };
    Kind kind = Kind::RecognizeText;
    std::string text;  // only for the steps that carry one

    // Every step with an empty text, in the order the wizard offers them.
    static std::vector<Step> all();
    // The step whose id is exactly `id`; the text is kept only by steps that carry one.
    static std::optional<Step> from_id(std::string_view id, std::string_view text);
    std::string_view id() const;
    bool carries_text() const;
    friend bool operator==(const Step&, const Step&) = default;
};

struct Action {
    std::string name;
    std::string description;
    std::vector<Step> steps;
    bool builtin = false;  // the window translates the built-ins' name and description
    friend bool operator==(const Action&, const Action&) = default;
};

// What the wizard keeps of one processed file.
struct FileResult {
    std::string name;
    std::vector<std::string> log;
    doc_state::Bytes bytes;
};

// The five built-in actions, freshly made.
std::vector<Action> builtin();

// The session operations of text recognition, field detection and document scripts, as the
// steps call them; tests replace them.
class StepOperations {
public:
    virtual ~StepOperations() = default;
    // Recognises the pages (all when empty) and adds their text layers; the words found.
    virtual quorvant_core::Result<std::uint64_t, EditError> recognize_text(
        session::Session& session, doc_state::DocId doc, const std::vector<std::uint64_t>& pages);
    // The number of fields detected and added.
    virtual quorvant_core::Result<std::uint64_t, EditError> auto_detect_fields(
        session::Session& session, doc_state::DocId doc);
    // The script's output text, if it gave one.
    virtual quorvant_core::Result<std::optional<std::string>, EditError> run_javascript(
        session::Session& session, doc_state::DocId doc, const std::string& script);
};

// Runs one step on the document. Success without an id: the document keeps its id; with one:
// the step replaced the document by a new one under that id (reducing the file size). An error
// means the action must stop. Log lines are appended in both the success and the failure case.
quorvant_core::Result<std::optional<doc_state::DocId>, EditError> apply_step(
    session::Session& session, doc_state::DocId doc, const Step& step,
    std::vector<std::string>& log, StepOperations& operations);
// With the operations as they are today.
quorvant_core::Result<std::optional<doc_state::DocId>, EditError> apply_step(
    session::Session& session, doc_state::DocId doc, const Step& step,
    std::vector<std::string>& log);

}  // namespace quorvant_engine::actions
