/*
 * Gathers the text of a list of pages on a detached worker thread and hands it to a job the caller
 * keeps. The job and the worker's sender are made as a pair; the worker uses text a page already
 * carries and renders the other pages through a renderer built on first need. Cancellation is
 * looked at before each page. A cancelled or failed copy sends no text, and a failure is logged.
 */
#include "quorvant_ui/app/document_copy.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/platform/open_worker.hpp"

#include <pthread.h>

#include <thread>

namespace quorvant_ui::app::document_copy {
namespace {

constexpr const char* kTarget = "quorvant_ui::app::document_copy";

std::string all_text(const quorvant_render::text::PageText& t) { return t.text_of(0, t.size()); }

}  // namespace

// Works in two stages: the factory only keeps the bytes and the password, and the page renderer is
// built when the factory is called. In a copy begun by start() that happens on the worker thread,
// so the caller doesn't wait for it.
RendererFactory page_renderer_factory(quorvant_engine::doc_state::Bytes bytes,
                                      std::shared_ptr<const std::string> password) {
    return [bytes = std::move(bytes), password = std::move(password)]() -> PageTextRenderer {
        quorvant_render::raster::RenderConfig config;
        config.password = password;
        // Shared ownership lets every copy of the returned callable use this one renderer for all
        // its pages.
        auto renderer = std::make_shared<quorvant_render::raster::PageRenderer>(bytes, config);
        return [renderer](std::uint32_t page) -> std::shared_ptr<const quorvant_render::text::PageText> {
            quorvant_render::raster::RenderRequest request;
            request.page_index = page;
            request.kind = quorvant_render::raster::RequestKind::Text;
            request.scale = 1.0f;
            auto rendered = renderer->render(request);
            // A page that fails to render becomes null, which collect() treats as a page without
            // text, so one bad page doesn't end the copy.
            if (rendered.error) return nullptr;
            return rendered.text;
        };
    };
}

// No value means the copy was cancelled; an empty string means it ran to the end and found no
// text.
std::optional<std::string> collect(const std::vector<state::CopyPage>& pages,
                                   const std::function<bool()>& cancelled,
                                   const RendererFactory& make_renderer) {
    std::string out;
    PageTextRenderer renderer;
    for (const auto& p : pages) {
        if (cancelled()) return std::nullopt;
        std::string text;
        if (const auto* held = std::get_if<0>(&p.value)) {
            if (*held) text = all_text(**held);
        } else if (const auto* r = std::get_if<state::CopyPage::Render>(&p.value)) {
            // Built at the first page that needs rendering and kept for the rest. If every page
            // already carries its text, no renderer is made.
            if (!renderer && make_renderer) renderer = make_renderer();
            if (renderer) {
                if (auto t = renderer(r->page)) text = all_text(*t);
            }
        }
        // Pages without text add no blank line: "A", "" and "B" become "A", one newline, "B".
        if (text.empty()) continue;
        if (!out.empty()) out.push_back('\n');
        out += text;
    }
    return out;
}

std::unique_ptr<state::DocumentCopyJob> start(
    quorvant_engine::doc_state::DocId doc, std::vector<state::CopyPage> pages,
    quorvant_engine::doc_state::Bytes bytes, std::shared_ptr<const std::string> password,
    std::shared_ptr<platform::open_worker::RepaintLink> repaint, RendererFactory make_renderer) {
    // A factory given by the caller takes precedence, and the bytes and password then go unused.
    if (!make_renderer) make_renderer = page_renderer_factory(std::move(bytes), std::move(password));
    auto [job, sender] = TextHandover::make(doc);
    auto run = [pages = std::move(pages), sender = std::move(sender), repaint = std::move(repaint),
                make_renderer = std::move(make_renderer)]() mutable {
        // Linux refuses thread names longer than 15 characters and this one has 18, so it goes
        // through kernel_thread_name first.
        const auto name = quorvant_render::raster::pool::kernel_thread_name("copy-document-text");
        ::pthread_setname_np(::pthread_self(), name.c_str());
        // An exception leaving a thread's function would end the process, so a std::exception from
        // the copy ends in the log instead.
        try {
            auto text = collect(pages, [&] { return sender.cancelled(); }, make_renderer);
            if (text) {
                // Ask for the frame first: the handover waits until the frame takes the text.
                if (repaint) repaint->request_repaint();
                sender.send(std::move(*text));
            }
        } catch (const std::exception& e) {
            QV_LOG_ERROR(kTarget, "copying a document's text failed: {}", e.what());
        }
    };
    try {
        // The closure owns all it uses, by value or shared pointer, so the detached thread doesn't
        // depend on this call's locals.
        std::thread(std::move(run)).detach();
    } catch (const std::system_error& e) {
        QV_LOG_ERROR(kTarget, "couldn't start the text copy: {}", e.what());
    }
    return job;
}

}  // namespace quorvant_ui::app::document_copy
