#pragma once
// The engine's glue between an open document and the JavaScript host: the runner that runs a
// field's custom scripts during an edit, and the conversions between form fields and the
// states scripts see.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/scripting.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_js/model.hpp"
#include "quorvant_js/run.hpp"
#include "quorvant_js/types.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_render::text {
class PageText;
}  // namespace quorvant_render::text
namespace quorvant_render::inspect {
struct PageInfo;
}  // namespace quorvant_render::inspect

namespace quorvant_engine::js {

// The error of a script the runner did not start because its edit's scripts used up their
// instruction budget or their time, or one of them was stopped for its time.
inline constexpr std::string_view kRanTooLong = "the document's scripts ran too long and were stopped";
// The console note of a document whose scripts were turned off after a run was stopped.
inline constexpr std::string_view kScriptsAbandoned =
    "A script of this form ran too long and was abandoned; the form's scripts are off for this "
    "document (reopen it to run them again)";
// The error of a button script of such a document.
inline constexpr std::string_view kScriptsAreOff =
    "this form's scripts are turned off because one ran too long";
// The longest all the runs of one runner take together (one edit's scripts).
inline constexpr std::uint64_t kEditScriptsMs = 5'000;
inline constexpr std::string_view kFieldSaveAs =
    "A field script asked to save the document as a new file; only a button may open Save As";
inline constexpr std::string_view kFieldShowPanel =
    "A field script asked to show a side panel; only a button may show a side panel";

// Runs the custom scripts of one edit (or one console or button run) on the JavaScript host,
// each on a fresh interpreter after the document-level scripts. A failing script never blocks
// a value: it passes, and the error goes to `output`. All the runs of one runner share one
// instruction budget and one time; once either is spent, or a run was stopped for its time, no
// further script is started. Used on one thread at a time; each run waits for the host's own
// thread.
class JsRunner final : public quorvant_forms::scripting::Scripts {
public:
    // `document` is a copy of the document the edit starts from (widget flags are read from it);
    // `file_name` the name the document is shown under. `services` must outlive the runner.
    JsRunner(const Services& services, quorvant_cos::document::Document document,
             std::string file_name);

    quorvant_forms::scripting::ScriptResult run(std::uint8_t event, std::string_view script,
                                                const quorvant_forms::Field& field,
                                                std::string_view value,
                                                std::span<const quorvant_forms::Field> fields) override;

    quorvant_js::model::DocInfo doc;
    // Run before every script: the named document scripts in name order; none for an XFA form
    // this program has laid out already. Compiled once, by the runner's first run.
    quorvant_js::DocScripts scripts;
    // The names of `scripts`, in the same order.
    std::vector<std::string> script_names;
    quorvant_js::JsOutput output;
    quorvant_cos::document::Document document;
    // A widget's display code, as runs needed it.
    std::unordered_map<quorvant_cos::ObjRef, std::int32_t> displays;
    // Instructions left to the runs of this runner.
    std::uint64_t budget_left;
    // A run was stopped for its time; no later run of this runner starts.
    bool stopped = false;
    // Each run's time, and the time of all runs together from the first one's start.
    std::uint64_t run_ms = quorvant_js::kFieldEventMs;
    std::uint64_t total_ms = kEditScriptsMs;

private:
    const Services* services_;
    std::int64_t first_run_ns_ = -1;  // steady clock
};

// What a script sees of a field, with the given display code.
quorvant_js::model::FieldState field_state_with_display(const quorvant_forms::Field& field,
                                                        std::int32_t display);

// The display code of a field's widgets from the first one's /F: 1 hidden, 3 not viewed,
// 0 printed, 2 otherwise; a missing /F counts as printed, no widgets as 0.
std::int32_t display(const quorvant_cos::document::Document& doc,
                     std::span<const quorvant_forms::Widget> widgets);

// The field changes a run made: for each state after whose name some state before bears (the
// first of a name), the members that differ; states without a difference give nothing.
std::vector<quorvant_forms::scripting::FieldChange>
changes(std::span<const quorvant_js::model::FieldState> before,
        std::span<const quorvant_js::model::FieldState> after);

// A word of a page: its text and its rectangle x0, y0, x1, y1 in user space.
struct PageWord {
    std::string text;
    std::array<double, 4> rect{};
    friend bool operator==(const PageWord&, const PageWord&) = default;
};

// The words of a page's text layer: glyphs that are blank after trimming part words; a glyph
// continues the word before it on the same line unless a space is marked before it or one of
// the two is all underscores and the other is not. Boxes go from the page as displayed into
// user space through the page's rotation and visible box.
std::vector<PageWord> page_words(const quorvant_render::text::PageText& text,
                                 const quorvant_render::inspect::PageInfo& page);

}  // namespace quorvant_engine::js
