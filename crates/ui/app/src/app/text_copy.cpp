// Copying a tab's selected text: the copy permission, the immediate copy from the view's text,
// and the whole-document copy on a worker thread for pages the view does not hold yet.

#include "quorvant_ui/app/text_copy.hpp"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "quorvant_core/log.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"

namespace quorvant_ui::app {

namespace {

constexpr std::string_view kTextCopyLog = "quorvant_ui::app::text_copy";
constexpr std::string_view kCopyRefused =
    "The document's security settings don't allow copying text and images";

std::uint32_t page_u32(std::uint64_t p) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(p, 0xFFFFFFFFu));
}

void append_page(std::string& out, const quorvant_render::text::PageText& page) {
    std::string t = page.text_of(0, page.size());
    if (t.empty()) return;
    if (!out.empty()) out.push_back('\n');
    out += t;
}

bool missing_layers(const canvas::DocView& v) {
    for (std::uint64_t p = 0; p < v.page_count; ++p)
        if (!v.render.text_layers.contains(page_u32(p))) return true;
    return false;
}

}  // namespace

state::DocumentCopyJob document_copy_job(const canvas::DocView& v,
                                         const quorvant_engine::document::Document& doc) {
    state::DocumentCopyJob job;
    job.pages.reserve(v.page_count);
    for (std::uint64_t p = 0; p < v.page_count; ++p) {
        state::CopyPage page;
        page.page = page_u32(p);
        const auto it = v.render.text_layers.find(page.page);
        if (it != v.render.text_layers.end() && it->second) {
            page.kind = state::CopyPage::Kind::Text;
            page.text = it->second;
        } else if (v.render.text_failed.contains(page.page)) {
            page.kind = state::CopyPage::Kind::Failed;
        }
        job.pages.push_back(std::move(page));
    }
    // The bytes the view shows, edits included, and the password they open with.
    job.bytes = doc.display_bytes;
    job.password = doc.render_config.password;
    return job;
}

std::optional<std::string> document_text(const state::DocumentCopyJob& job,
                                         const std::function<bool()>& cancelled) {
    namespace raster = quorvant_render::raster;
    std::string out;
    // Made on the first page the view does not hold, and kept for the whole copy: a copy
    // whose pages the view all holds parses nothing.
    std::optional<raster::PageRenderer> renderer;
    for (const state::CopyPage& page : job.pages) {
        if (cancelled()) return std::nullopt;
        switch (page.kind) {
        case state::CopyPage::Kind::Text:
            if (page.text) append_page(out, *page.text);
            break;
        case state::CopyPage::Kind::Failed:
            break;
        case state::CopyPage::Kind::Missing: {
            if (!job.bytes) break;
            if (!renderer) {
                raster::RenderConfig config;
                config.password = job.password;
                renderer.emplace(job.bytes, std::move(config));
            }
            if (auto text = renderer->filtered_text(page.page, {}))
                append_page(out, *text);
            else
                QV_LOG_WARN(kTextCopyLog, "page {} text: {}", std::uint64_t{page.page} + 1,
                            text.error());
            break;
        }
        }
    }
    return out;
}

void start_document_copy(state::DocumentCopyJob job, TextHandover::Sender sender,
                         std::function<void()> repaint) {
    // The sender lives in the thread's callable: when the thread cannot start, the callable
    // (and with it the sender) is destroyed, and the receiving end sees the job closed.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([job = std::move(job), sender = std::move(sender),
                        repaint = std::move(repaint), done]() mutable {
        // Set however the copy ends.
        struct Done {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Done() { flag->store(true); }
        } guard{done};
        try {
            quorvant_core::log::set_thread_name(std::string(kCopyThreadName));
            const std::string kernel =
                quorvant_render::raster::pool::kernel_thread_name(kCopyThreadName);
            pthread_setname_np(pthread_self(), kernel.c_str());
            if (worker_fault_hook) worker_fault_hook(kCopyThreadName);
            auto text = document_text(job, [&] { return sender.cancelled(); });
            if (!text) return;
            // The frame that takes the text must be asked for before the hand-over, which
            // waits until a frame has taken it.
            if (repaint) repaint();
            sender.send(std::move(*text));
        } catch (const std::exception& e) {
            // Nothing may leave the thread: an escaping exception would end the process.
            QV_LOG_WARN(kTextCopyLog, "copying the document's text: {}", e.what());
        } catch (...) {
            QV_LOG_WARN(kTextCopyLog, "copying the document's text failed");
        }
    });
    quorvant_render::raster::pool::wait_at_exit(done);
    worker.detach();
}

bool QuorvantApp::may_copy(DocId id) {
    const auto found = session.find(id);
    if (!found) return true;
    const quorvant_engine::document::Document& doc = **found;
    if (doc.load_error) return true;
    if (quorvant_engine::queries::allows_copying(doc)) return true;
    notify_tr(kCopyRefused);
    return false;
}

bool QuorvantApp::copy_selected_text(std::size_t tab, quorvant_toolkit::Context* frame) {
    // A new copy replaces a running one, whose text then never arrives.
    if (document_copy) {
        document_copy->cancel();
        document_copy.reset();
    }
    if (tab >= docs.size()) return false;
    canvas::DocView& v = docs[tab];

    if (v.whole_document && missing_layers(v)) {
        if (!may_copy(v.doc)) return false;
        const auto found = session.find(v.doc);
        if (!found) return false;
        auto [receiver, sender] = TextHandover::make(v.doc);
        // The worker may outlive this window: it wakes it through the link, which forgets
        // the window when the application ends.
        std::function<void()> repaint = [link = repaint_link] { link->request_repaint(); };
        try {
            services_.start_document_copy(document_copy_job(v, **found), std::move(sender),
                                          std::move(repaint));
        } catch (const std::system_error& e) {
            // The sender went with the thread: the collection finds the job closed and drops it.
            QV_LOG_WARN(kTextCopyLog, "copying the document's text: {}", e.what());
        }
        document_copy = std::move(receiver);
        return true;
    }

    const std::optional<std::string> text = v.selected_text();
    if (!text || text->empty() || !may_copy(v.doc)) return false;
    if (frame) frame->copy_text(*text);
    return frame != nullptr;
}

}  // namespace quorvant_ui::app
