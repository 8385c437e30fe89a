/*
 * Runs the steps of the wizard's actions against a session and writes one log line for each step
 * that completes or is skipped over. A static table ties each step kind to its id and to whether
 * it carries text; the lookups and the step list read from it. apply_step sends long-running work
 * to StepOperations, file reduction to its own function, and the rest through edit_of to the
 * session. Its result matters to whoever runs several steps: an id means the document was replaced
 * and later steps must use the new one, while an empty optional means the old id still holds.
 */
#include "quorvant_engine/actions.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/field_detection.hpp"
#include "quorvant_engine/ocr.hpp"
#include "quorvant_engine/optimize_job.hpp"
#include "quorvant_engine/session.hpp"

namespace quorvant_engine::actions {

namespace {

using Kind = Step::Kind;

// One row per step kind; `text` decides whether from_id keeps the text it is given.
struct StepName {
    Kind kind;
    std::string_view id;
    bool text;
};

// In the order the wizard offers them.
constexpr std::array<StepName, 12> kSteps{{
    {Kind::RecognizeText, "recognize_text", false},
    {Kind::ReduceFileSize, "reduce_file_size", false},
    {Kind::RemoveHiddenInformation, "remove_hidden_information", false},
    {Kind::Sanitize, "sanitize", false},
    {Kind::FlattenComments, "flatten_comments", false},
    {Kind::FlattenFields, "flatten_fields", false},
    {Kind::AddWatermark, "add_watermark", true},
    {Kind::AddHeader, "add_header", true},
    {Kind::AddFooter, "add_footer", true},
    {Kind::SetTitle, "set_title", true},
    {Kind::DetectFormFields, "detect_form_fields", false},
    {Kind::RunJavascript, "run_javascript", true},
}};

// The reference points into kSteps, which has static storage, so a view of the id stays valid. A
// new Kind needs a row in that table, otherwise id() and carries_text() throw for it.
const StepName& name_of(Kind kind) {
    for (const auto& s : kSteps)
        if (s.kind == kind) return s;
    throw std::logic_error("a step without a name");
}

Step with_text(Kind kind, std::string text) { return Step{kind, std::move(text)}; }

// The options of the optimizer's Standard preset.
quorvant_optimize::OptimizeOptions standard_preset() {
    return *quorvant_optimize::Preset{quorvant_optimize::Preset::Kind::Standard}.options();
}

// Having nothing to redact arrives as an error of kind NoMarks. apply_step uses this test to log
// that outcome as a finished step; a different payload or another redact error gives false and
// remains a failure.
bool nothing_to_remove(const EditError& e) {
    const auto* redact = std::get_if<quorvant_redact::RedactError>(&e.payload);
    return redact && redact->kind == quorvant_redact::RedactError::Kind::NoMarks;
}

// The edit a step applies and its log label; none for the steps that are no edits.
std::optional<std::pair<edit::Edit, std::string>> edit_of(const Step& step,
                                                          const edit::Pages& pages) {
    switch (step.kind) {
    case Kind::RemoveHiddenInformation: {
        edit::RemoveHiddenInformation e;
        // Selects every kind by number, which needs the enumerators of Hidden to run without gaps
        // from 0 to kHiddenCount - 1.
        for (std::uint8_t k = 0; k < quorvant_redact::sanitize::kHiddenCount; ++k)
            e.kinds.push_back(static_cast<quorvant_redact::Hidden>(k));
        return std::pair{edit::Edit(std::move(e)), std::string("Remove hidden information")};
    }
    case Kind::Sanitize:
        return std::pair{edit::Edit(edit::SanitizeDocument{}), std::string("Sanitize document")};
    case Kind::FlattenComments:
        // The first flag flattens comments and the second form fields, so each of the two flatten
        // steps leaves the other sort alone.
        return std::pair{edit::Edit(edit::Flatten{true, false}), std::string("Flatten comments")};
    case Kind::FlattenFields:
        return std::pair{edit::Edit(edit::Flatten{false, true}), std::string("Flatten form fields")};
    case Kind::AddWatermark: {
        edit::SetWatermark e;
        e.pages = pages;
        e.spec.text = step.text;
        e.spec.size = 0;
        e.spec.color = {0.6, 0.6, 0.6};
        e.spec.scale = 0.5;
        e.spec.opacity = 0.5;
        e.spec.rotation = 45;
        e.spec.offset_x = 0;
        e.spec.offset_y = 0;
        e.spec.behind = false;
        return std::pair{edit::Edit(std::move(e)), std::string("Add watermark")};
    }
    case Kind::AddHeader:
    case Kind::AddFooter: {
        // Header and footer share all settings and differ in the text slot and the label: the
        // header fills slot 1, the footer slot 4.
        const bool header = step.kind == Kind::AddHeader;
        edit::SetHeaderFooter e;
        e.pages = pages;
        e.spec.texts[header ? 1 : 4] = step.text;  // the centre band
        e.spec.size = 8;
        e.spec.color = {0, 0, 0};
        e.spec.start_number = 1;
        e.spec.margin_left = 36;
        e.spec.margin_bottom = 36;
        e.spec.margin_right = 72;
        e.spec.margin_top = 72;
        return std::pair{edit::Edit(std::move(e)), std::string(header ? "Add header" : "Add footer")};
    }
    case Kind::SetTitle:
        return std::pair{edit::Edit(edit::SetInfoEntry{"Title", step.text}),
                         std::string("Set document title")};
    // These kinds are listed by name instead of under a default, so that a compiler with switch
    // warnings can point out a newly added Kind here.
    case Kind::RecognizeText:
    case Kind::ReduceFileSize:
    case Kind::DetectFormFields:
    case Kind::RunJavascript: return std::nullopt;
    }
    return std::nullopt;
}

// Gives the id of the document that took this one's place, or an empty optional when the original
// is kept. Each error return comes before the erase, so a failure leaves the original in the
// session.
quorvant_core::Result<std::optional<doc_state::DocId>, EditError> reduce_file_size(
    session::Session& session, doc_state::DocId id, std::vector<std::string>& log) {
    auto optimized = optimizing::optimized_bytes(session, id, standard_preset(), {});
    if (!optimized) return std::unexpected(optimized.error());
    auto found = session.find(id);
    if (!found) return std::unexpected(found.error());
    // Copied now, because opening the reduced document below may move the session's entries and
    // leave the found pointer dangling.
    const std::string name = (*found)->name;
    // A document without bytes counts as 0 and also skips the size comparison below, so its
    // optimized copy is taken whatever its size.
    const std::size_t before = (*found)->bytes ? (*found)->bytes->size() : 0;
    // Equal sizes count as no reduction: 5000 bytes before and 5000 after keeps the document, 4999
    // after replaces it.
    const std::size_t after = optimized->bytes->size();
    // What the optimizer would have changed but could not, after either line.
    std::string skipped = quorvant_optimize::skipped_summary(optimized->report);
    if (!skipped.empty()) skipped = "; " + skipped;
    // A copy no smaller than the document reduces nothing: the document stays as it is.
    if ((*found)->bytes && after >= before) {
        log.push_back(fmt::format(
            "Reduce file size: kept the document ({} bytes); the reduced copy was {} bytes{}",
            before, after, skipped));
        // The empty optional tells the caller that the id it passed in is still the right one.
        return std::optional<doc_state::DocId>{};
    }
    log.push_back(fmt::format("Reduce file size: {} \u2192 {} bytes{}", before, after, skipped));
    // The new document is opened before the old one goes, so that a failed reopening loses
    // nothing; the order of the others is the same either way.
    auto reopened = session.open(name, std::nullopt, optimized->bytes, std::nullopt);
    if (!reopened) return std::unexpected(EditError::reopen_failed(reopened.error().message()));
    auto& docs = session.documents;
    // Looks the old document up again by id, since a position remembered from before the opening
    // could be stale.
    docs.erase(std::find_if(docs.begin(), docs.end(), [&](const auto& d) { return d.id == id; }));
    return std::optional<doc_state::DocId>(*reopened);
}

}  // namespace

// Gives each step with empty text, in table order; a caller fills in the text where carries_text()
// is true.
std::vector<Step> Step::all() {
    std::vector<Step> out;
    for (const auto& s : kSteps) out.push_back(Step{s.kind, {}});
    return out;
}

// An unknown id gives nullopt. Text handed to a step that takes none is dropped, so
// from_id("sanitize", "abc") yields a Sanitize step with empty text.
std::optional<Step> Step::from_id(std::string_view id, std::string_view text) {
    for (const auto& s : kSteps)
        if (s.id == id) return Step{s.kind, s.text ? std::string(text) : std::string()};
    return std::nullopt;
}

std::string_view Step::id() const { return name_of(kind).id; }

bool Step::carries_text() const { return name_of(kind).text; }

// The order within an action is the order its steps are meant to run in. Recognition comes before
// reduction in the scan action, so the text it adds is part of what gets optimized, and the change
// of document id falls on the last step.
std::vector<Action> builtin() {
    return {
        {"Prepare for Distribution",
         "Remove hidden information and flatten comments and form fields, so recipients see only "
         "the pages.",
         {Step{Kind::RemoveHiddenInformation, {}}, Step{Kind::FlattenComments, {}},
          Step{Kind::FlattenFields, {}}},
         true},
        {"Optimize Scanned Documents",
         "Make scans searchable, then make them smaller.",
         {Step{Kind::RecognizeText, {}}, Step{Kind::ReduceFileSize, {}}},
         true},
        {"Add Page Numbers",
         "Number every page in the footer.",
         {with_text(Kind::AddFooter, "Page <<1>> of <<n>>")},
         true},
        {"Mark as Confidential",
         "A diagonal CONFIDENTIAL watermark on every page.",
         {with_text(Kind::AddWatermark, "CONFIDENTIAL")},
         true},
        {"Sanitize Documents",
         "Remove hidden information, metadata, scripts and embedded content, and rewrite the "
         "files.",
         {Step{Kind::Sanitize, {}}},
         true},
    };
}

quorvant_core::Result<std::uint64_t, EditError> StepOperations::recognize_text(
    session::Session& session, doc_state::DocId doc, const std::vector<std::uint64_t>& pages) {
    auto results = ocr::recognize_text(session, doc, pages, ocr::OcrSettings{});
    if (!results) return std::unexpected(EditError::other(results.error()));
    // The count is the sum over all returned pages, so two pages with 120 and 80 words report 200;
    // no results give 0.
    std::uint64_t words = 0;
    for (const auto& page : *results) words += page.words.size();
    return words;
}

quorvant_core::Result<std::uint64_t, EditError> StepOperations::auto_detect_fields(
    session::Session& session, doc_state::DocId doc) {
    auto names = field_detection::auto_detect_fields(session, doc, {});
    if (!names) return std::unexpected(names.error());
    return names->size();
}

quorvant_core::Result<std::optional<std::string>, EditError> StepOperations::run_javascript(
    session::Session& session, doc_state::DocId doc, const std::string& script) {
    // As typed in the console: what the script changed is one undoable edit, and its completion
    // value is its output. A script that fails stops the action like any other failing step;
    // what it asks of the window (alerts, dialogs, pages to show) has no window to go to.
    auto outcome = session.run_javascript(doc, script, std::nullopt);
    if (!outcome) return std::unexpected(outcome.error());
    // Two levels can fail: the session may be unable to run the script at all, checked above, or
    // the script runs and reports an error of its own, which is turned into an EditError here.
    if (outcome->error) return std::unexpected(EditError::other(*outcome->error));
    return std::move(outcome->result);
}

// Applies one step and appends its outcome to the log. The log may already hold lines of earlier
// steps and is not cleared; a step that returns an error adds no line of its own.
quorvant_core::Result<std::optional<doc_state::DocId>, EditError> apply_step(
    session::Session& session, doc_state::DocId id, const Step& step,
    std::vector<std::string>& log, StepOperations& operations) {
    // Page indices are zero-based and cover the whole document. They are gathered anew for each
    // step, since an earlier step may have changed the pages.
    edit::Pages pages;
    if (auto found = session.find(id))
        for (std::uint64_t i = 0; i < (*found)->info.pages.size(); ++i) pages.push_back(i);
    // Stays empty and is what each step returns that keeps the document under its id.
    const std::optional<doc_state::DocId> same;

    switch (step.kind) {
    case Kind::RecognizeText: {
        auto words = operations.recognize_text(session, id, {});
        // Wrapped anew from the message text, so the original kind of the error does not reach the
        // caller.
        if (!words) return std::unexpected(EditError::other(words.error().message()));
        log.push_back(fmt::format("Recognize text: {} words", *words));
        return same;
    }
    case Kind::ReduceFileSize: return reduce_file_size(session, id, log);
    case Kind::DetectFormFields: {
        auto found = operations.auto_detect_fields(session, id);
        if (!found) return std::unexpected(found.error());
        log.push_back(fmt::format("Detect form fields: {}", *found));
        return same;
    }
    case Kind::RunJavascript: {
        auto output = operations.run_javascript(session, id, step.text);
        if (!output) return std::unexpected(output.error());
        // A script without a completion value logs the bare label, without a colon.
        log.push_back(*output ? fmt::format("Run a JavaScript: {}", **output)
                              : std::string("Run a JavaScript"));
        return same;
    }
    default: break;
    }

    auto made = edit_of(step, pages);
    // edit_of has no edit for the four kinds that returned from the switch above, so this covers a
    // kind that neither place handles.
    if (!made) return same;
    auto& [change, label] = *made;
    auto applied = session.apply(id, std::move(change));
    if (applied) {
        log.push_back(label);
        return same;
    }
    // The two steps that remove private data must not fail quietly, because the user would hand
    // out a file believed to be stripped. The other edits log their error message and let the
    // action go on.
    const bool stops = step.kind == Kind::RemoveHiddenInformation || step.kind == Kind::Sanitize;
    if (stops && nothing_to_remove(applied.error())) {
        log.push_back(label + ": nothing to remove");
        return same;
    }
    if (stops) return std::unexpected(applied.error());
    log.push_back(label + ": " + applied.error().message());
    return same;
}

// Convenience form for callers without operations of their own; a StepOperations is made for this
// one call.
quorvant_core::Result<std::optional<doc_state::DocId>, EditError> apply_step(
    session::Session& session, doc_state::DocId id, const Step& step,
    std::vector<std::string>& log) {
    StepOperations today;
    return apply_step(session, id, step, log, today);
}

}  // namespace quorvant_engine::actions
