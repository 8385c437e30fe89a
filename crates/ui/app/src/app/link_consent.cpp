// What a document may ask of the world outside it: web and mail addresses, and other PDF files.
// Nothing leaves without the user: an address is screened by the engine's link rules first,
// then waits for consent in a prompt; at most one such prompt shows at a time, and a document
// cannot queue up more behind it.

#include "quorvant_engine/links.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "link_opener.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace quorvant_ui::app {
namespace {

using quorvant_engine::links::BlockedLink;

std::string_view requester_label(UrlRequester r) {
    switch (r) {
    case UrlRequester::Link: return "A link";
    case UrlRequester::Button: return "A button";
    case UrlRequester::Script: return "A script";
    }
    std::unreachable();
}

// Whether the program the window hands addresses to can be found. On the free desktops that is
// xdg-open on the search path; the window's own call reports success even when it is missing
// (the opener runs in a child that has already been counted as started).
bool opener_found() {
#if defined(__APPLE__) || defined(_WIN32)
    return true;
#else
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty()) dir = ".";
        if (::access((dir + "/xdg-open").c_str(), X_OK) == 0) return true;
    }
    return false;
#endif
}

// The mail reasons need no reminder of which addresses do open.
bool short_reason(BlockedLink::Kind k) {
    return k == BlockedLink::Kind::AttachesFile || k == BlockedLink::Kind::EncodedText;
}

}  // namespace

void QuorvantApp::request_document_url(std::string_view address, UrlRequester requester) {
    auto checked = quorvant_engine::links::document_url(address);
    if (!checked) {
        const std::string who = i18n::words(requester_label(requester));
        const std::string e = checked.error().message();
        notify_fmt(short_reason(checked.error().kind)
                       ? "{who} in this document tried to open an address Kestrelon PDF won't "
                         "open: {e}."
                       : "{who} in this document tried to open an address Kestrelon PDF won't "
                         "open: {e}. Only web (http, https) and email (mailto) links open from "
                         "documents.",
                   {{"who", who}, {"e", e}});
        return;
    }
    if (address_prompt || linked_pdf_prompt) return;
    address_prompt = AddressPrompt{std::move(*checked), requester};
}

void QuorvantApp::open_url(std::string_view address) {
    if (!opener_found()) {
        notify_fmt("Couldn't open the link: {e}",
                   {{"e", i18n::t("no program to open web and mail addresses (xdg-open) was found")}});
        return;
    }
#if defined(__APPLE__) || defined(_WIN32)
    // The window shell hands the address to the system's opener.
    if (ctx) ctx->open_url(std::string(address));
#else
    // The opener gets the address as one argument, never through a shell, and runs off the
    // frame; one that does not open it is reported on a later frame.
    link_opener::open(repaint_link, std::string(address));
#endif
}

void report_link_failures(QuorvantApp& app) {
    for (const int status : link_opener::take(app.repaint_link.get())) {
        if (status == 127) {
            app.notify_fmt("Couldn't open the link: {e}",
                           {{"e", i18n::t("the program that opens web and mail addresses "
                                          "(xdg-open) couldn't be run")}});
        } else {
            app.notify_fmt("Couldn't open the link: xdg-open ended with exit status {n}",
                           {{"n", std::to_string(status)}});
        }
    }
}

void QuorvantApp::resolve_pending_remote_link(bool accepted) {
    if (!linked_pdf_prompt) return;
    LinkedPdfPrompt prompt = std::move(*linked_pdf_prompt);
    linked_pdf_prompt.reset();
    if (!accepted || !session.find(prompt.from)) return;
    open_resolved_remote_link(prompt.path, std::move(prompt.destination));
}

void QuorvantApp::open_resolved_remote_link(const std::string& path,
                                            RemoteDestination destination) {
    // Already open or queued does not matter here: a followed link always opens a new tab.
    std::string name = files::display_name(path);
    if (name.empty()) name = path;
    auto stamp = Stamp::at(path);
    repaint_requested = true;
    OpenRequest request;
    request.name = std::move(name);
    request.path = path;
    request.input.value = platform::open_worker::Input::LinkedPath{path};
    request.stamp = stamp;
    request.destination = std::move(destination);
    request.focus = true;
    if (auto queued = schedule_open(std::move(request)); !queued) {
        notify_fmt(texts::kCouldntFollow, {{"reason", queued.error()}});
    }
}

void QuorvantApp::apply_remote_destination(const std::optional<RemoteDestination>& destination) {
    if (docs.empty()) return;
    canvas::DocView& view = docs.back();
    auto found = session.find(view.doc);
    if (!found || !destination) return;
    const auto& info = (*found)->info;
    if (const auto* page = std::get_if<RemoteDestination::Page>(&destination->value)) {
        if (page->page < info.pages.size()) {
            view.go_to_dest(page->page, page->view, info);
        } else {
            notify_tr("The linked PDF opened, but its page destination was out of range.");
        }
    } else if (std::holds_alternative<RemoteDestination::Named>(destination->value)) {
        notify_tr("The linked PDF opened, but its named destination was not applied.");
    }
}

}  // namespace quorvant_ui::app
