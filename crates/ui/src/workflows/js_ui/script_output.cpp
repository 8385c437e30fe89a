// What document scripts printed and asked for, carried out in the window: console and error
// lines, the last alert as the notice, page jumps, Print, Save As and side panels. A web address
// goes through the link check and the user's consent, and a form submission sends nothing.

#include "quorvant_ui/app/quorvant_app.hpp"

#include "quorvant_js/model.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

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

std::optional<std::size_t> tab_of(const QuorvantApp& app, DocId doc) {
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

std::string_view trimmed(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

void carry_out(QuorvantApp& app, DocId doc, const model::Request& request) {
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, model::Print>) {
                app.services().commands.open_print(app);
            } else if constexpr (std::is_same_v<R, model::GoToPage>) {
                if (const auto tab = tab_of(app, doc)) app.docs[*tab].go_to_page(r.page);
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
    if (const auto tab = tab_of(*this, doc); tab && !docs[*tab].scripts_off_noticed) {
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
    // 5.
    for (const auto& r : output.requests) carry_out(*this, doc, r);
    // 6. Only the last alert is shown.
    if (!output.messages.empty()) show_toast(std::move(output.messages.back()));
}

void QuorvantApp::run_console() {
    // 1.
    if (!active || *active >= docs.size()) return;
    const std::string_view code = trimmed(js_console.input);
    if (code.empty()) return;
    // 2.
    js_console.output.push_back("> " + std::string(code));
    // 3. The whole input runs, as typed.
    const std::size_t tab = *active;
    const DocId id = docs[tab].doc;
    auto ran = session.run_javascript(id, js_console.input, std::nullopt);
    // 4.
    if (!ran) {
        js_console.output.push_back("Error: " + ran.error().message());
        return;
    }
    // 5.
    if (const auto* d = tab_document(tab)) docs[tab].document_changed(d->info);
    quorvant_js::JsOutput out;
    out.messages = std::move(ran->messages);
    out.console = std::move(ran->console);
    out.requests = std::move(ran->requests);
    handle_js(id, std::move(out));
    if (ran->error) {
        js_console.output.push_back("Error: " + *ran->error);
    } else if (ran->result) {
        js_console.output.push_back(std::move(*ran->result));
    }
}

void QuorvantApp::run_button_script(DocId doc, const std::string& button, const std::string& script) {
    // 1. A script reads the fields as they stand: what is being typed goes in first.
    if (!commit_form_typing()) return;
    // 2, 3.
    auto ran = session.run_javascript(doc, script, button);
    if (!ran) {
        notify_fmt(kButtonFailed, {{"field", button}, {"e", ran.error().message()}});
        return;
    }
    // 4. The result text is not shown.
    if (const auto tab = tab_of(*this, doc)) {
        if (const auto* d = tab_document(*tab)) docs[*tab].document_changed(d->info);
    }
    quorvant_js::JsOutput out;
    out.messages = std::move(ran->messages);
    out.console = std::move(ran->console);
    out.requests = std::move(ran->requests);
    if (ran->error) out.errors.push_back(std::move(*ran->error));
    handle_js(doc, std::move(out));
}

}  // namespace quorvant_ui::app
