#pragma once
// The engine's side of XFA scripting. A `Runner` drives one batch of XFA scripts over one
// working copy of a document: it picks the scripts, hands each to the script session with the
// live form and its limits, and turns what the scripts recorded into field values, data,
// instances, overrides, layouts and script output. Scripts never touch the document; only the
// runner does, and only through `flush`.
//
// A Runner lives on the caller's stack for one batch, on the thread that runs the batch (the
// open worker or the engine's edit thread, never the window's), and is consumed by `finish`.
// A batch that fails ends without `finish`: the caller drops its working copy.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_js/xfa/model.hpp"
#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_forms {
struct Field;
enum class FieldKind : std::uint8_t;
}  // namespace quorvant_forms
namespace quorvant_js {
struct JsOutput;
}  // namespace quorvant_js
namespace quorvant_xfa::script {
struct FormNode;
struct LiveForm;
}  // namespace quorvant_xfa::script

namespace quorvant_engine::xfa {

using Doc = quorvant_cos::document::Document;
using quorvant_js::xfa::model::XfaEffect;
using quorvant_js::xfa::model::XfaEvent;
using quorvant_js::xfa::model::XfaNode;
using quorvant_js::xfa::model::XfaOutcome;
using quorvant_xfa::script::ScriptEvent;

// Batch limits, before the time factor multiplies them.
inline constexpr std::uint64_t kMaxRuns = 2'000;
inline constexpr std::uint64_t kBatchMs = 3'000;
inline constexpr std::uint64_t kEventMs = 5'000;
inline constexpr std::uint64_t kMaxRelayouts = 50;
inline constexpr std::size_t kMaxConsole = 1'000;
inline constexpr std::size_t kMaxMessages = 100;
inline constexpr std::size_t kMaxErrors = 100;
// How the closing notice of a batch that left scripts unrun begins.
inline constexpr std::string_view kScriptsStoppedPrefix = "The form's scripts were stopped: ";

// What a caller lends a Runner for one batch; it copies `data_write_state` and `stopped` back
// into its own state afterwards.
struct XfaCtx {
    // Receives messages, console lines, requests and error lines; must outlive the Runner.
    quorvant_js::JsOutput* output = nullptr;
    std::uint64_t page_count = 0;
    // Read and updated by the datasets writer; kept by the caller across batches.
    std::optional<quorvant_xfa::DataState> data_write_state;
    std::uint32_t time_factor = 1;  // 0 counts as 1
    // A script of this document ran past its time limit: no further script starts.
    bool stopped = false;
};

// The counters of a batch.
struct Changes {
    std::uint64_t field_values = 0;
    std::uint64_t rows = 0;
    std::uint64_t objects = 0;

    // "1 field value, 2 shown, hidden or locked objects"; empty when nothing changed.
    std::string describe() const;
    bool empty() const { return field_values == 0 && rows == 0 && objects == 0; }
    friend bool operator==(const Changes&, const Changes&) = default;
};

// What the runner knows of one AcroForm field.
struct FieldInfo {
    std::vector<std::string> values;
    std::string on_name = "1";  // the first widget's on state
    bool multi_select = false;
    quorvant_forms::FieldKind field_kind{};
};

// One field record per full name; a later field of a name replaces an earlier one.
std::map<std::string, FieldInfo> field_infos(std::span<const quorvant_forms::Field> fields);

// A SOM split for instance effects: the data path of its parent, the SOM of its container
// (empty for the root) and its own last step.
struct InstanceSplit {
    quorvant_xfa::data::DataPath parent;
    std::string container;
    quorvant_xfa::data::DataStep last;
};

class Runner {
public:
    // Reads the datasets and the overrides from `doc`; the budget starts now. `doc`, `tmpl` and
    // `ctx` must outlive the Runner.
    Runner(Doc& doc, const quorvant_xfa::Template& tmpl, XfaCtx& ctx, std::uint64_t budget_ms);
    ~Runner();
    Runner(Runner&&) noexcept;
    Runner& operator=(Runner&&) = delete;
    Runner(const Runner&) = delete;

    // Runs one script with `value` as the event's new text and applies its outcome. None when
    // a limit kept it from starting; an error text when writing its effects failed, which ends
    // the batch.
    quorvant_core::Result<std::optional<XfaOutcome>, std::string> run(const ScriptEvent& script,
                                                                     std::string_view value);
    // Copies of the live form's scripts of that SOM and activity (both exact), in form order.
    std::vector<ScriptEvent> events_of(std::string_view som, std::string_view activity);
    // Every calculate script once, in form order.
    quorvant_core::Result<void, std::string> calculates();
    // The live form, built when absent. The reference lives until the next call that changes
    // the form (any run, effect, flush or relayout).
    const quorvant_xfa::script::LiveForm& live();
    // Ends the batch: the pending relayout, the last writes, the session ended and the
    // closing notices.
    quorvant_core::Result<Changes, std::string> finish() &&;

    // Starts a fresh budget (`runs` keeps counting): a user event's calculations get their own.
    void restart_budget(std::uint64_t budget_ms);

    // The effects of one run of `event`, applied in order after the instances they change were
    // counted in the live form.
    quorvant_core::Result<void, std::string> apply(const XfaEvent& event,
                                                   std::span<const XfaEffect> effects);
    // The value into every AcroForm field bound to the SOM's data, the data and the live form.
    quorvant_core::Result<void, std::string> set_value(std::string_view som,
                                                       std::string_view text);
    // A presence (`access` clear) or access override; a changed one asks for a relayout.
    quorvant_core::Result<void, std::string> set_override(bool access, std::string_view som,
                                                          std::string_view text);
    // The fields whose SOM matches one of `names` back to their defaults, all when empty.
    quorvant_core::Result<void, std::string> reset(std::span<const std::string> names);
    // Applies the operation to the data and queues it.
    void data_op(quorvant_xfa::data::DataOp op);
    // Writes queued data, field values and overrides into the document.
    quorvant_core::Result<void, std::string> flush();
    // Lays the form out again, or past the 50th time marks it for `finish`.
    quorvant_core::Result<void, std::string> relayout();
    // Appended to the console lines within their limit.
    void console(std::span<const std::string> lines);

    // SOM → AcroForm field name of the current layout.
    const std::map<std::string, std::string>& by_som();
    const std::map<std::string, FieldInfo>& fields();

    std::uint64_t runs() const;
    std::uint64_t skipped() const;
    std::uint64_t relayouts() const;
    std::uint64_t left_out() const;
    bool relayout_pending() const;
    const Changes& changes() const;
    // What the batch's last layout made (pages, fields, warnings), none before its first.
    const std::optional<quorvant_xfa::Report>& last_layout() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// One user event on a form object (a "Run form script" edit): its scripts under a 5 s budget,
// then the calculations under a fresh 3 s one (both times the factor), then `finish`. Fails
// with "{som} has no {activity} script" when there is none, or with the batch's error.
quorvant_core::Result<void, std::string> on_event(Doc& doc, const quorvant_xfa::Template& tmpl,
                                                  std::string_view som,
                                                  std::string_view activity, XfaCtx& ctx);

// The document's template when it carries scripts; none when it has none or can't be read, so
// that a form without scripts never starts a script session. (`template` is a C++ keyword.)
std::shared_ptr<const quorvant_xfa::Template> scripted_template(const Doc& doc);

// The script host's node record of a live form node and its subtree.
XfaNode to_js(const quorvant_xfa::script::FormNode& node);

// None when the SOM has no data path.
std::optional<InstanceSplit> split_instance(const quorvant_xfa::Template& tmpl,
                                            std::string_view som);
// The SOM without its bracketed parts: "a.b[2].c[0]" gives "a.b.c".
std::string plain_som(std::string_view som);
// Whether the reset expression names the field SOM (see `Runner::reset`).
bool reset_matches(std::string_view expression, std::string_view field_som);
// The first node below `node` (depth-first, 64 levels) with that SOM that is not a field.
const quorvant_xfa::script::FormNode* find_container(const quorvant_xfa::script::FormNode& node,
                                                     std::string_view som, std::size_t depth);

}  // namespace quorvant_engine::xfa
