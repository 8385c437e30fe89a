// What document scripts printed and asked for, carried out in the window by the application:
// console and error lines, the last alert as the notice, page jumps, Print, Save As and side
// panels. A web address goes through the link check and the user's consent, and a form
// submission sends nothing.

#include "quorvant_ui/app/quorvant_app.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit_copy.hpp"
#include "quorvant_engine/script_stop.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_js/model.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quorvant_ui::app {
namespace {

namespace model = quorvant_js::model;

constexpr std::string_view kScriptsStopped =
    "This form's scripts are turned off because one ran too long. Reopen the document to run "
    "them again.";
constexpr std::string_view kNoSubmit =
    "The form asks to be submitted to {u}; Kestrelon PDF doesn't send form data. Save the "
    "document to keep your entries.";
constexpr std::string_view kButtonFailed = "{field}: {e}";

std::optional<std::size_t> script_tab_of(const QuorvantApp& app, DocId doc) {
    for (std::size_t i = 0; i < app.docs.size(); ++i)
        if (app.docs[i].doc == doc) return i;
    return std::nullopt;
}

// The right pane a script's show/hide item names: bookmarks, page thumbnails, attachments,
// signatures, layers.
std::optional<state::RightPanel> pane_of(std::uint8_t code) {
    switch (code) {
    case 0: return state::RightPanel::Bookmarks;
    case 1: return state::RightPanel::Pages;
    case 2: return state::RightPanel::Attachments;
    case 3: return state::RightPanel::Signatures;
    case 4: return state::RightPanel::Layers;
    default: return std::nullopt;
    }
}

std::string_view script_trimmed(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

void carry_out_request(QuorvantApp& app, DocId doc, const model::Request& request) {
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, model::Print>) {
                app.services().commands.open_print(app);
            } else if constexpr (std::is_same_v<R, model::GoToPage>) {
                if (const auto tab = script_tab_of(app, doc)) app.docs[*tab].go_to_page(r.page);
            } else if constexpr (std::is_same_v<R, model::LaunchUrl>) {
                app.request_document_url(r.url, UrlRequester::Script);
            } else if constexpr (std::is_same_v<R, model::SubmitForm>) {
                app.notify_fmt(kNoSubmit, {{"u", r.url}});
            } else if constexpr (std::is_same_v<R, model::SaveAs>) {
                app.run_command("file.save_as");
            } else if constexpr (std::is_same_v<R, model::ShowPanel>) {
                if (const auto pane = pane_of(r.panel)) {
                    app.choose_right_panel(app.right_panel == *pane ? std::nullopt
                                                                    : std::optional(*pane));
                }
            }
            // Field resets were applied by the engine; focus changes and beeps are dropped.
        },
        request);
}

}  // namespace

void QuorvantApp::handle_js(DocId doc, quorvant_js::JsOutput output) {
    // 1. Said once per tab, whatever follows.
    if (const auto tab = script_tab_of(*this, doc); tab && !docs[*tab].scripts_off_noticed) {
        const auto* d = tab_document(*tab);
        if (d && d->scripts_off) {
            docs[*tab].scripts_off_noticed = true;
            notify_tr(kScriptsStopped);
        }
    }
    // 2.
    if (output.messages.empty() && output.console.empty() && output.requests.empty() &&
        output.errors.empty())
        return;
    // 3, 4.
    for (auto& line : output.console) js_console.output.push_back(std::move(line));
    for (const auto& e : output.errors) js_console.output.push_back("Error: " + e);
    // 5. A dialog, a side panel or an address is asked for once however often one run asks: a
    // script that calls Save As in a loop must not chain as many pickers.
    std::vector<std::size_t> once;
    for (const auto& r : output.requests) {
        const bool one_of_a_kind = std::holds_alternative<model::SaveAs>(r) ||
                                   std::holds_alternative<model::Print>(r) ||
                                   std::holds_alternative<model::ShowPanel>(r) ||
                                   std::holds_alternative<model::LaunchUrl>(r);
        if (one_of_a_kind) {
            if (std::find(once.begin(), once.end(), r.index()) != once.end()) continue;
            once.push_back(r.index());
        }
        carry_out_request(*this, doc, r);
    }
    // 6. Only the last alert is shown.
    if (!output.messages.empty()) show_toast(std::move(output.messages.back()));
}

namespace {

using Ran = quorvant_core::Result<model::Outcome, quorvant_engine::EditError>;
using AfterRun = std::function<void(QuorvantApp&, Ran)>;

// How long the frame waits for a console or button script before it goes on, as for a fill's
// scripts: ordinary scripts end within it and are taken in as if run here.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::milliseconds kScriptsGrace{200};
#else
constexpr std::chrono::milliseconds kScriptsGrace{20};
#endif

// Runs a console or button script of document `id` and then `after` with its answer. The run
// and the edits it leaves happen on a worker's copy, so that a script that takes its whole
// time never holds the frame; the document counts as busy meanwhile (a fill or another script
// waits behind it), the notice with "Stop scripts" shows after its delay, and the copy is taken
// in when the run ends. The click of a live XFA form's button never comes here: it is an edit
// of its own (run_button_script).
void run_script(QuorvantApp& app, DocId id, std::string script, std::optional<std::string> button,
                AfterRun after) {
    auto found = app.session.find(id);
    // A button of a form whose scripts are off is refused at once, here.
    if (!found || app.session.javascript_off || !(*found)->editor ||
        (button && (*found)->scripts_off)) {
        after(app, app.session.run_javascript(id, script, button));
        return;
    }
    if (app.doc_busy(id)) {
        app.when_free(id, [id, script = std::move(script), button = std::move(button),
                           after = std::move(after)](QuorvantApp& a) mutable {
            run_script(a, id, std::move(script), std::move(button), std::move(after));
        });
        return;
    }
    const std::uint64_t changes = (*found)->changes;
    start_copy_work(
        app, DocJobKind::Scripts, id,
        [id, script = std::move(script), button = std::move(button), changes,
         after = std::move(after)](quorvant_engine::Session& worker,
                                   DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
            auto ran = std::make_shared<quorvant_engine::edit_copy::Ran>([&] {
                const quorvant_engine::js::StopScripts stop(&slot.stop_scripts);
                return quorvant_engine::edit_copy::run_javascript(worker, id, script, button);
            }());
            slot.fraction = 1.0f;
            return [id, changes, ran, after](QuorvantApp& a) {
                if (!a.session.find(id)) return;
                Ran answer = std::move(ran->outcome);
                if (ran->document) {
                    // A run stopped for its time turned the scripts off, whatever it left.
                    quorvant_engine::edit_copy::keep_scripts_state(a.session, id, *ran->document);
                    if (answer) {
                        if (auto adopted = quorvant_engine::edit_copy::adopt(
                                a.session, id, std::move(*ran->document), changes);
                            !adopted)
                            answer = std::unexpected(adopted.error());
                    }
                }
                after(a, std::move(answer));
            };
        });
    (void)take_in_within(app, id, kScriptsGrace);
}

// Whether `name` is a check box or radio button of the document: its mouse-up script runs
// after its click has changed the value.
bool toggles(QuorvantApp& app, DocId id, const std::string& name) {
    auto found = app.session.find(id);
    if (!found || !(*found)->fields) return false;
    for (const auto& f : *(*found)->fields)
        if (f.name == name)
            return f.kind == quorvant_forms::FieldKind::CheckBox ||
                   f.kind == quorvant_forms::FieldKind::Radio;
    return false;
}

// The step a check box's or radio button's mouse-up script left joins the step of the click
// before it, so that one undo takes back the click with what its script did, as a fill is
// taken back with what its own scripts did. Only the script's step right after the field's
// fill is joined, and only when the document changed since the script was asked for (its
// count of changes then was `asked_at`).
void join_to_fill(QuorvantApp& app, DocId id, const std::string& name, std::uint64_t asked_at) {
    auto found = app.session.find(id);
    if (!found || !(*found)->editor || (*found)->changes <= asked_at) return;
    auto& undo = (*found)->editor->undo;
    if (undo.size() < 2) return;
    const auto& script = undo.back();
    auto& fill = undo[undo.size() - 2];
    if (script.label.text != "Run JavaScript" || fill.label.text != "Fill in " + name) return;
    if (script.scope != fill.scope) fill.scope = quorvant_engine::history::Scope::Full;
    undo.pop_back();
}

}  // namespace

void QuorvantApp::run_console() {
    // 1.
    if (!active || *active >= docs.size()) return;
    const std::string_view code = script_trimmed(js_console.input);
    if (code.empty()) return;
    // 2.
    js_console.output.push_back("> " + std::string(code));
    // 3. The whole input runs, as typed.
    const DocId id = docs[*active].doc;
    run_script(*this, id, js_console.input, std::nullopt, [id](QuorvantApp& a, Ran ran) {
        // 4.
        if (!ran) {
            a.js_console.output.push_back("Error: " + ran.error().message());
            return;
        }
        // 5.
        if (const auto tab = script_tab_of(a, id)) {
            if (const auto* d = a.tab_document(*tab)) a.docs[*tab].document_changed(d->info);
        }
        quorvant_js::JsOutput out;
        out.messages = std::move(ran->messages);
        out.console = std::move(ran->console);
        out.requests = std::move(ran->requests);
        a.handle_js(id, std::move(out));
        if (ran->error) {
            a.js_console.output.push_back("Error: " + *ran->error);
        } else if (ran->result) {
            a.js_console.output.push_back(std::move(*ran->result));
        }
    });
}

void QuorvantApp::run_button_script(DocId doc, const std::string& button, const std::string& script) {
    // 1. A script reads the fields as they stand: what is being typed goes in first.
    if (!commit_form_typing()) return;
    // A button of the live XFA form runs its click scripts as the edit "Run form script" on the
    // edit worker: they may run for seconds and lay the form out again. The adopted copy brings
    // their output, which is shown as after any edit, and whether they turned the scripts off.
    if (!session.javascript_off) {
        if (auto som = session.xfa_click(doc, button)) {
            // A fill or an earlier click still running goes first.
            if (doc_busy(doc)) {
                when_free(doc, [doc, button, script](QuorvantApp& a) {
                    a.run_button_script(doc, button, script);
                });
                return;
            }
            auto applied = apply_edit_to(
                doc, quorvant_engine::edit::Edit(quorvant_engine::edit::RunFormScript{*som, "click"}));
            if (!applied)
                notify_fmt(kButtonFailed, {{"field", button}, {"e", applied.error().message()}});
            return;
        }
    }
    // 2, 3.
    const bool after_toggle = toggles(*this, doc, button);
    std::uint64_t asked_at = 0;
    if (auto found = session.find(doc)) asked_at = (*found)->changes;
    run_script(*this, doc, script, button,
               [doc, button, after_toggle, asked_at](QuorvantApp& a, Ran ran) {
        if (!ran) {
            a.notify_fmt(kButtonFailed, {{"field", button}, {"e", ran.error().message()}});
            return;
        }
        if (after_toggle) join_to_fill(a, doc, button, asked_at);
        // 4. The result text is not shown.
        if (const auto tab = script_tab_of(a, doc)) {
            if (const auto* d = a.tab_document(*tab)) a.docs[*tab].document_changed(d->info);
        }
        quorvant_js::JsOutput out;
        out.messages = std::move(ran->messages);
        out.console = std::move(ran->console);
        out.requests = std::move(ran->requests);
        if (ran->error) out.errors.push_back(std::move(*ran->error));
        a.handle_js(doc, std::move(out));
    });
}

}  // namespace quorvant_ui::app
