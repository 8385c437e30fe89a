/*
 * Runs a form's XFA scripts against a live form tree and gathers their effects, output and errors
 * under fixed limits. For an event, the matching scripts run first, then the calculate scripts
 * under a fresh time budget, and finish() does any pending relayout, flushes and adds closing
 * summaries. The runner's state holds the data, the form tree, the script session and the
 * counters, while the context passed in carries the stop flag. finish() consumes the runner, so it
 * has to come last.
 */
#include "quorvant_engine/xfa_runner.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "quorvant_js/types.hpp"
#include "quorvant_js/xfa_session.hpp"
#include "quorvant_xfa/layout.hpp"
#include "quorvant_xfa/script.hpp"
#include "xfa/runner_state.hpp"

namespace quorvant_engine::xfa {

namespace {

using quorvant_js::xfa_session::Script;
using quorvant_js::xfa_session::XfaSession;
using quorvant_xfa::script::FormNode;
using Clock = std::chrono::steady_clock;

// The activities of direct user input get the longer limits.
bool user_activity(std::string_view activity) {
    return activity == "exit" || activity == "change" || activity == "click" ||
           activity == "enter";
}

// Saturates instead of wrapping: 4294967296 becomes 4294967295, where a plain cast would give 0.
std::uint32_t clamp32(std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xffffffffu));
}

// `text` as a JavaScript string literal.
std::string xfa_text_literal(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else if (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029") {
            // U+2028 and U+2029 are line terminators in JavaScript, and older engines reject them
            // inside a string. Their UTF-8 forms differ in the third byte, which picks the escape;
            // the loop then steps over the two remaining bytes.
            out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace

// Lines past the cap are dropped but counted in `left_out`, which errors and messages share, so
// finish() can report one total.
void Runner::State::console_line(std::string line) {
    if (out().console.size() < kMaxConsole)
        out().console.push_back(std::move(line));
    else
        ++left_out;
}

void Runner::State::error_line(std::string line) {
    if (out().errors.size() < kMaxErrors)
        out().errors.push_back(std::move(line));
    else
        ++left_out;
}

void Runner::State::message(std::string text) {
    if (out().messages.size() < kMaxMessages)
        out().messages.push_back(std::move(text));
    else
        ++left_out;
}

void Runner::State::ensure_data() {
    if (!data) data.emplace();
}

Runner::Runner(Doc& doc, const quorvant_xfa::Template& tmpl, XfaCtx& ctx,
               std::uint64_t budget_ms)
    : s_(std::make_unique<State>(doc, tmpl, ctx)) {
    // The data can be absent; live() then builds the tree from a null data pointer. The time
    // budget starts at construction, not at the first script.
    s_->data = quorvant_xfa::script::data_of(doc);
    s_->overrides = quorvant_xfa::script::overrides(doc);
    s_->budget_ms = budget_ms;
    s_->started_at = Clock::now();
}
// Defined here, where State is a complete type, as the unique_ptr needs that to destroy it. A
// runner that was moved from has no state, so its methods must not be called.
Runner::~Runner() = default;
Runner::Runner(Runner&&) noexcept = default;

void Runner::restart_budget(std::uint64_t budget_ms) {
    s_->started_at = Clock::now();
    s_->budget_ms = budget_ms;
}

// The tree is built on first use and kept until `form` is emptied, after which the next call
// builds it again from the current data and overrides. The returned reference does not outlive
// such a rebuild.
const quorvant_xfa::script::LiveForm& Runner::live() {
    auto& s = *s_;
    if (!s.form) {
        s.form = quorvant_xfa::script::form_tree(s.tmpl, s.data ? &*s.data : nullptr, s.overrides);
        // The flag keeps a rebuilt tree that is truncated again from repeating the message.
        if (s.form->truncated && !s.crowded_noted) {
            s.crowded_noted = true;
            s.error_line(fmt::format(
                "The form has more than {} objects or 20000 scripted events; its scripts see "
                "only the first ones",
                200000));
        }
    }
    return *s.form;
}

// Returns copies, so the list stays valid if the live form is rebuilt while its scripts run.
std::vector<ScriptEvent> Runner::events_of(std::string_view som, std::string_view activity) {
    std::vector<ScriptEvent> out;
    for (const auto& e : live().scripts)
        if (e.som == som && e.activity == activity) out.push_back(e);
    return out;
}

// An empty optional means the script was skipped, which is not an error. A script's own failure is
// reported in the outcome, while the error result comes from applying its effects.
quorvant_core::Result<std::optional<XfaOutcome>, std::string> Runner::run(
    const ScriptEvent& script, std::string_view value) {
    auto& s = *s_;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::now() - s.started_at);
    const auto elapsed_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0));
    // The budget is checked before a script starts, so one started just in time can finish past
    // it; its own limit below bounds that. A stop set in the context also skips scripts here.
    if (s.runs >= kMaxRuns || elapsed_ms >= s.budget_ms || s.ctx.stopped) {
        ++s.skipped;
        return std::optional<XfaOutcome>{};
    }
    ++s.runs;
    XfaEvent event{script.activity, script.som, std::string(value), {}};

    const std::uint64_t factor = s.factor();
    const bool user = user_activity(script.activity);
    Script request;
    // The tree is converted anew for every run, so the script sees the form as it stands now.
    request.root = to_js(live().root);
    request.source = script.script;
    request.event = event;
    // With a factor of 2, a click script gets 6 seconds and a calculate script 2.
    request.limit = std::chrono::seconds(static_cast<std::int64_t>((user ? 3 : 1) * factor));
    request.loop_limit = user ? 1'000'000 : 100'000;
    request.recursion_limit = user ? 256 : 64;
    request.formcalc = script.language == 0;
    for (const auto& o : s.tmpl.script_objects) {
        if (request.formcalc) {
            // A FormCalc script reaches the JavaScript objects, and the named texts as theirs.
            if (o.value)
                request.objects.push_back(
                    {o.name, "var value = " + xfa_text_literal(o.text) + ";", true});
            else
                request.objects.push_back({o.name, o.text, !o.form_calc});
        } else if (o.value) {
            request.objects.push_back({o.name, "var value = " + xfa_text_literal(o.text) + ";"});
        } else if (!o.form_calc) {
            // A JavaScript script gets the named texts and the JavaScript objects; FormCalc
            // objects are left out for it.
            request.objects.push_back({o.name, o.text});
        }
    }
    // The session is created at the first run and reused by later ones, so the page count it
    // receives is the one at that moment.
    if (!s.session)
        s.session = std::make_unique<XfaSession>(
            std::string(), 0, clamp32(s.ctx.page_count),
            std::chrono::seconds(static_cast<std::int64_t>(10 * factor)));
    XfaOutcome outcome = s.session->run(std::move(request));

    // After an abandoned run the session is dropped and the stop flag set, so later calls to run()
    // skip their scripts.
    if (outcome.abandoned) {
        s.ctx.stopped = true;
        s.session.reset();
    }
    for (auto& line : outcome.console_lines) s.console_line(line);
    for (const auto& note : outcome.notes)
        s.error_line(fmt::format("{} ({}): {}", event.som, event.activity, note));
    if (outcome.error)
        s.error_line(fmt::format("{} ({}): {}", event.som, event.activity, *outcome.error));
    // Effects are applied even when the script reported an error, and before the outcome is moved
    // out.
    QV_TRY(apply(event, outcome.effects));
    return std::optional<XfaOutcome>(std::move(outcome));
}

quorvant_core::Result<void, std::string> Runner::calculates() {
    // The calculate scripts are copied first because applying a result can change the form being
    // walked.
    std::vector<ScriptEvent> scripts;
    for (const auto& e : live().scripts)
        if (e.activity == "calculate") scripts.push_back(e);
    for (const auto& script : scripts) {
        auto outcome = QV_TRY(run(script, {}));
        if (!outcome || outcome->error) continue;
        // A calculate script's result becomes its field's value unless the script set that same
        // field itself. Setting just another field does not count, so a result of 42 is still
        // stored.
        const bool own = std::any_of(
            outcome->effects.begin(), outcome->effects.end(), [&](const XfaEffect& e) {
                return e.code() == XfaEffect::Code::set_value && e.first() == script.som;
            });
        if (!own && outcome->result) QV_TRY(set_value(script.som, *outcome->result));
    }
    return {};
}

quorvant_core::Result<Changes, std::string> Runner::finish() && {
    auto& s = *s_;
    // Flag and count are cleared before the relayout, which therefore starts as if none had been
    // done. Relayout and flush come before the summaries so that anything they add to the counters
    // is included.
    if (s.relayout_pending) {
        s.relayout_pending = false;
        s.relayouts = 0;
        QV_TRY(relayout());
    }
    QV_TRY(flush());
    s.session.reset();
    if (s.skipped > 0) {
        std::string reason;
        // The order matters: a stop explains the skipping even if the run count was reached too,
        // and time is what remains when neither applies.
        if (s.ctx.stopped)
            reason = "one ran too long";
        else if (s.runs >= kMaxRuns)
            reason = fmt::format("more than {} scripts ran", kMaxRuns);
        else
            reason = fmt::format("the scripts took more than {} seconds", s.budget_ms / 1000);
        // Pushed directly instead of through error_line(), so a full error list cannot swallow the
        // summary.
        s.out().errors.push_back(fmt::format("{}{}; {} more were skipped", kScriptsStoppedPrefix,
                                             reason, s.skipped));
    }
    if (s.left_out > 0)
        s.out().errors.push_back(fmt::format(
            "The form's scripts produced too much output; {} more messages were left out",
            s.left_out));
    return s.changes;
}

std::uint64_t Runner::runs() const { return s_->runs; }
std::uint64_t Runner::skipped() const { return s_->skipped; }
std::uint64_t Runner::relayouts() const { return s_->relayouts; }
std::uint64_t Runner::left_out() const { return s_->left_out; }
bool Runner::relayout_pending() const { return s_->relayout_pending; }
const Changes& Runner::changes() const { return s_->changes; }
const std::optional<quorvant_xfa::Report>& Runner::last_layout() const { return s_->last_layout; }

quorvant_core::Result<void, std::string> on_event(Doc& doc, const quorvant_xfa::Template& tmpl,
                                                  std::string_view som,
                                                  std::string_view activity, XfaCtx& ctx) {
    // A factor of 0 counts as 1, as the budget would otherwise be zero and every script skipped.
    const std::uint64_t factor = ctx.time_factor == 0 ? 1 : ctx.time_factor;
    Runner runner(doc, tmpl, ctx, kEventMs * factor);
    const auto scripts = runner.events_of(som, activity);
    if (scripts.empty()) return std::unexpected(fmt::format("{} has no {} script", som, activity));
    for (const auto& script : scripts) (void)QV_TRY(runner.run(script, {}));
    // Only the clock restarts; the run count carries over from the event's scripts.
    runner.restart_budget(kBatchMs * factor);
    QV_TRY(runner.calculates());
    (void)QV_TRY(std::move(runner).finish());
    return {};
}

// Null stands both for a template that cannot be read and for one without scripts.
std::shared_ptr<const quorvant_xfa::Template> scripted_template(const Doc& doc) {
    auto parsed = quorvant_xfa::script::template_of(doc);
    if (!parsed || !quorvant_xfa::script::has_scripts(*parsed)) return nullptr;
    return std::make_shared<const quorvant_xfa::Template>(std::move(*parsed));
}

XfaNode to_js(const FormNode& node) {
    XfaNode out;
    if (node.max_occur) out.max_occur = clamp32(*node.max_occur);
    out.name = node.name;
    out.som = node.som;
    out.value = node.value;
    out.presence = node.presence;
    out.access = node.access;
    out.min_occur = clamp32(node.min_occur);
    out.index = clamp32(node.index);
    out.numeric = node.numeric;
    out.repeatable = node.repeatable;
    out.caption_placement = node.caption_placement;
    // Kinds are shifted up by one for the script side, so 3 becomes 4, while the unknown kind
    // keeps its value.
    out.kind = node.kind == quorvant_js::xfa::model::kUnknownKind
                   ? node.kind
                   : static_cast<std::uint8_t>(node.kind + 1);
    if (node.display_picture)
        out.formatted = quorvant_xfa::layout::common::formatted_value(*node.display_picture, node.value);
    out.children.reserve(node.children.size());
    for (const auto& child : node.children) out.children.push_back(to_js(child));
    return out;
}

// Zero counts are left out: 2 field values, 1 row and 0 objects give "2 field values, 1 added or
// removed row". With no changes the text is empty.
std::string Changes::describe() const {
    std::string out;
    auto part = [&](std::uint64_t n, std::string_view one, std::string_view many) {
        if (n == 0) return;
        if (!out.empty()) out += ", ";
        out += fmt::format("{} {}", n, n == 1 ? one : many);
    };
    part(field_values, "field value", "field values");
    part(rows, "added or removed row", "added or removed rows");
    part(objects, "shown, hidden or locked object", "shown, hidden or locked objects");
    return out;
}

}  // namespace quorvant_engine::xfa
