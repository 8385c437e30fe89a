// The field-script runner of an edit, and the field states scripts see.

#include "quorvant_engine/js.hpp"

#include "quorvant_engine/script_stop.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/script_actions.hpp"
#include "quorvant_js/run.hpp"
#include "quorvant_js/service.hpp"
#include "quorvant_xfa/service.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <variant>

namespace quorvant_engine::js {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_forms::FieldKind;
using quorvant_forms::scripting::FieldChange;
using quorvant_forms::scripting::ScriptResult;
using quorvant_js::model::FieldState;

constexpr std::uint64_t kHidden = 2;
constexpr std::uint64_t kPrint = 4;
constexpr std::uint64_t kNoView = 32;

// The pointer leads into o, so the caller must keep the object alive while it uses the dictionary.
const Dict* dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// /F as annotation flags: an integer, or a real with an integral value (NaN 0, out of range
// held to the range); anything else counts as Print alone.
std::uint64_t annotation_flags(const quorvant_cos::document::Document& doc, const Dict& widget) {
    const Object* f = widget.get("F");
    if (f == nullptr) return kPrint;
    const auto value = doc.resolve(*f);
    if (const auto* i = std::get_if<std::int64_t>(&value->value)) return static_cast<std::uint64_t>(*i);
    if (const auto* r = std::get_if<double>(&value->value)) {
        if (std::isnan(*r)) return 0;
        // Infinities pass this test and are held to the range by the two comparisons below; 4.5
        // ends here as Print.
        if (std::isfinite(*r) && std::trunc(*r) != *r) return kPrint;
        // The bound is 2^63, the first double above the int64 range. Both range tests must come
        // before the cast at the end, because converting an out-of-range double to an integer is
        // undefined.
        if (*r >= 9.2233720368547758e18) return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (*r <= -9.2233720368547758e18)
            return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min());
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(*r));
    }
    return kPrint;
}

std::uint8_t kind_code(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text: return 0;
    case FieldKind::CheckBox: return 1;
    case FieldKind::Radio: return 2;
    case FieldKind::Combo: return 3;
    case FieldKind::List: return 4;
    case FieldKind::PushButton: return 5;
    case FieldKind::Signature: return 6;
    }
    return 0;
}

// named_note lowers the first letter by ASCII arithmetic, so each name here has to start with a
// capital letter.
const char* event_name(std::uint8_t event) {
    switch (event) {
    case quorvant_forms::scripting::kKeystroke: return "Keystroke";
    case quorvant_forms::scripting::kValidate: return "Validate";
    case quorvant_forms::scripting::kCalculate: return "Calculate";
    default: return "Format";
    }
}

// A document script's note ("document script {n}: {text}") with the script's name and the
// field event it ran before, so that the console says which script failed and when.
std::string named_note(std::string note, const std::vector<std::string>& names,
                       std::string_view field, std::uint8_t event) {
    // The script number counts from 1. With names {"a", "Init"}, "document script 2: x failed"
    // before the Calculate script of Total becomes: document script "Init" (run before the
    // calculate script of Total): x failed. A note of another shape comes back unchanged.
    constexpr std::string_view kHead = "document script ";
    if (!note.starts_with(kHead)) return note;
    const std::size_t colon = note.find(": ", kHead.size());
    if (colon == std::string::npos) return note;
    std::size_t n = 0;
    for (std::size_t i = kHead.size(); i < colon; ++i) {
        const char c = note[i];
        // Testing n against the name count before each further digit also keeps a long run of
        // digits from overflowing n.
        if (c < '0' || c > '9' || n > names.size()) return note;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    // Zero also covers a note with no digits before the colon, for which the loop never ran.
    if (n == 0 || n > names.size()) return note;
    std::string low = event_name(event);
    low[0] = static_cast<char>(low[0] - 'A' + 'a');
    return "document script \"" + names[n - 1] + "\" (run before the " + low + " script of " +
           std::string(field) + "): " + note.substr(colon + 2);
}

// Keys are lowered in ASCII, so "Title" is listed as "title". Values that are not strings are left
// out, and a missing or unusable Info gives an empty list.
std::vector<std::pair<std::string, std::string>> info_pairs(const quorvant_cos::document::Document& doc) {
    std::vector<std::pair<std::string, std::string>> out;
    const Object* info = doc.trailer().get("Info");
    if (info == nullptr) return out;
    const auto resolved = doc.resolve(*info);
    const Dict* d = dict_of(*resolved);
    if (d == nullptr) return out;
    for (const auto& [key, value] : *d) {
        const auto* s = value.as_string();
        if (s == nullptr) continue;
        std::string lower = key;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        out.emplace_back(std::move(lower), s->to_text());
    }
    return out;
}

// One pointer per thread: a flag set here is seen by scripts run on the same thread, not by those
// of another.
thread_local const std::atomic<bool>* t_stop = nullptr;

}  // namespace

// Guards nest: each remembers the flag it replaces and its destructor puts that one back. They
// must therefore end in reverse order on the thread that made them, and the flag must outlive its
// guard.
StopScripts::StopScripts(const std::atomic<bool>* flag) : outer_(t_stop) { t_stop = flag; }

StopScripts::~StopScripts() { t_stop = outer_; }

const std::atomic<bool>* current_stop() { return t_stop; }

// The body reads the member document, since document_in has been moved from by then.
JsRunner::JsRunner(const Services& services, quorvant_cos::document::Document document_in,
                   std::string file_name)
    : document(std::move(document_in)), budget_left(quorvant_js::kInstructionBudget),
      services_(&services) {
    doc.file_name = std::move(file_name);
    doc.has_xfa = services.xfa->xfa_shape(document).has_value();
    doc.page_count = quorvant_forms::read::page_refs(document).size();
    doc.info = info_pairs(document);
    doc.page = 0;
    // A form this program has already laid out from its XFA runs its scripts from the layout;
    // the document-level scripts belong to the XFA form then.
    if (!(doc.has_xfa && services.xfa->existing_layout(document))) {
        std::vector<std::string> texts;
        // Names and texts are filled in step, so script n of a note is script_names[n - 1] in
        // named_note.
        for (auto& [name, text] : quorvant_forms::scripting::document_scripts_named(document)) {
            script_names.push_back(std::move(name));
            texts.push_back(std::move(text));
        }
        scripts = quorvant_js::DocScripts(std::move(texts));
    }
}

// Runs one field script against a snapshot of all fields. When the limits are used up or the
// script fails, the value comes back unchanged and accepted, with the reason in output.errors, so
// a broken script does not block the edit.
ScriptResult JsRunner::run(std::uint8_t event, std::string_view script,
                           const quorvant_forms::Field& field, std::string_view value,
                           std::span<const quorvant_forms::Field> fields) {
    const ScriptResult passed{std::string(value), true, {}, std::nullopt};
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    // The clock starts at the first script, not at construction. From then on total_ms counts wall
    // time, including the time between runs.
    if (first_run_ns_ < 0) first_run_ns_ = now;
    const auto spent_ms = static_cast<std::uint64_t>((now - first_run_ns_) / 1'000'000);
    // A stop the user gave ends the edit's scripts like a run stopped for its time.
    if (const auto* stop = current_stop(); stop != nullptr && stop->load(std::memory_order_relaxed))
        stopped = true;
    if (budget_left == 0 || stopped || spent_ms >= total_ms) {
        output.errors.emplace_back(kRanTooLong);
        return passed;
    }
    // This snapshot is what the script starts from and also the "before" side that changes()
    // compares with afterwards.
    auto states = std::make_shared<std::vector<FieldState>>();
    states->reserve(fields.size());
    for (const auto& f : fields) {
        std::int32_t code = 0;
        // The display code is cached under the field's first widget. A cached code is used without
        // reading the widget again, so a later change of its /F shows here only once displays is
        // changed as well.
        if (!f.widgets.empty()) {
            const auto ref = f.widgets.front().reference;
            const auto cached = displays.find(ref);
            if (cached != displays.end()) {
                code = cached->second;
            } else {
                code = js::display(document, f.widgets);
                displays.emplace(ref, code);
            }
        }
        states->push_back(field_state_with_display(f, code));
    }
    const quorvant_js::model::SharedFields shared = states;
    const auto ev = quorvant_js::model::Event::field(event_name(event), field.name, std::string(value));
    quorvant_js::Limits limits;
    // The subtraction cannot wrap, because spent_ms >= total_ms has already returned above. With
    // run_ms 500, total_ms 2000 and 1800 spent, the script gets 200.
    limits.time_ms = std::min(run_ms, total_ms - spent_ms);
    limits.stop = current_stop();
    auto outcome = services_->js->run_shared(script, ev, doc, shared, scripts, limits, budget_left);
    // The budget is shared by all runs of this runner. Taking the smaller value stops the unsigned
    // count from wrapping when a run reports more than was left.
    budget_left -= std::min(outcome.instructions, budget_left);
    // Once set, stopped stays set here, so the following calls return at the limit check without
    // running their script.
    stopped = stopped || outcome.stopped;

    // Copied rather than moved, because the last message is read again below for a refused value.
    for (auto& m : outcome.messages) output.messages.push_back(m);
    for (auto& c : outcome.console) output.console.push_back(std::move(c));
    // Save-as and show-panel requests from a field script are answered with a console line; the
    // others are passed on to the caller.
    for (auto& r : outcome.requests) {
        if (std::holds_alternative<quorvant_js::model::SaveAs>(r))
            output.console.emplace_back(kFieldSaveAs);
        else if (std::holds_alternative<quorvant_js::model::ShowPanel>(r))
            output.console.emplace_back(kFieldShowPanel);
        else
            output.requests.push_back(std::move(r));
    }
    if (outcome.error) output.errors.push_back(*outcome.error);
    // Equal notes are reported once. A named note includes the field and the event, so the same
    // document script failing before another field's script is still reported.
    for (auto& raw : outcome.notes) {
        std::string note = named_note(std::move(raw), script_names, field.name, event);
        if (std::find(output.reported.begin(), output.reported.end(), note) != output.reported.end())
            continue;
        output.reported.push_back(note);
        output.errors.push_back(std::move(note));
    }
    // A failed script loses its value and field changes, but the messages, console lines and
    // requests gathered above remain in output.
    if (outcome.error) return passed;
    ScriptResult result;
    result.value = std::move(outcome.value);
    result.changes = changes(*shared, outcome.fields);
    // A message is tied to the result only when the script refused the value, and then it is the
    // last one shown.
    if (!outcome.rc && !outcome.messages.empty()) result.message = outcome.messages.back();
    result.accepted = outcome.rc;
    return result;
}

FieldState field_state_with_display(const quorvant_forms::Field& field, std::int32_t display) {
    FieldState s;
    s.name = field.name;
    s.kind = kind_code(field.kind);
    s.value = field.value;
    s.default_value = field.default_value;
    // A button's options are the on states of its widgets, each serving as both parts of the pair;
    // widgets without one are skipped.
    if (field.kind == FieldKind::CheckBox || field.kind == FieldKind::Radio) {
        for (const auto& w : field.widgets)
            if (w.on_state) s.options.emplace_back(*w.on_state, *w.on_state);
    } else {
        s.options = field.options;
    }
    if (field.max_len) s.max_len = *field.max_len;
    // Bits 1 and 2 of the field flags are ReadOnly and Required, so flags of 3 set both.
    s.read_only = (field.flags & 1) != 0;
    s.required = (field.flags & 2) != 0;
    s.display = display;
    return s;
}

// The codes are those of the JavaScript display property: 0 visible, 1 hidden, 2 no print, 3 no
// view. The first widget speaks for the whole field.
std::int32_t display(const quorvant_cos::document::Document& doc,
                     std::span<const quorvant_forms::Widget> widgets) {
    if (widgets.empty()) return 0;
    const auto object = doc.get(widgets.front().reference.num);
    const Dict* d = dict_of(*object);
    const std::uint64_t flags = d != nullptr ? annotation_flags(doc, *d) : kPrint;
    // The order decides when several flags are set: 6 (Hidden and Print) gives 1, 36 (Print and
    // NoView) gives 3, 4 gives 0, and 0 gives 2.
    if ((flags & kHidden) != 0) return 1;
    if ((flags & kNoView) != 0) return 3;
    if ((flags & kPrint) != 0) return 0;
    return 2;
}

// Lists, for the fields after a run, just the properties that differ from before. A name that
// before does not hold is skipped, and an unchanged field adds no entry.
std::vector<FieldChange> changes(std::span<const FieldState> before,
                                 std::span<const FieldState> after) {
    std::vector<FieldChange> out;
    if (after.empty()) return out;
    // The keys and pointers lead into before, which must stay in place while the index is used.
    std::unordered_map<std::string_view, const FieldState*> index;
    for (const auto& s : before) index.emplace(s.name, &s);  // the first of a name wins
    for (const auto& s : after) {
        const auto it = index.find(s.name);
        if (it == index.end()) continue;
        const FieldState& old = *it->second;
        FieldChange change;
        change.name = s.name;
        if (s.value != old.value) change.value = s.value;
        // The change holds an unsigned code, so a negative display is raised to 0 instead of
        // wrapping to a huge number.
        if (s.display != old.display) change.display = static_cast<std::uint32_t>(std::max(s.display, 0));
        if (s.read_only != old.read_only) change.read_only = s.read_only;
        if (s.required != old.required) change.required = s.required;
        if (change.value || change.display || change.read_only || change.required)
            out.push_back(std::move(change));
    }
    return out;
}

}  // namespace quorvant_engine::js
