// Copying a page image to the clipboard: as a file in its stored format, written to the
// clipboard folder and offered as a file, or as pixels offered as a PNG image.

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_export/service.hpp"
#include "quorvant_platform/dirs.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/app/image_copy.hpp"
#include "quorvant_ui/platform/portable.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/text_copy.hpp"
#include "quorvant_ui/app/worker_guard.hpp"
#include "quorvant_ui/canvas/image_pick.hpp"
#include "quorvant_ui/platform/open_worker.hpp"

namespace quorvant_ui::app {

namespace {

namespace qt = quorvant_toolkit;

constexpr std::string_view kCouldntCopy = "Couldn't copy the image: {e}";
constexpr std::string_view kCopiedAsFile = "The image has been copied as a {ext} file";
constexpr std::string_view kCopiedPixels = "The image has been copied ({w} \u00d7 {h} pixels)";
// The clipboard's own failures, as the user reads them inside kCouldntCopy.
constexpr std::string_view kClipboardUnsupported =
    "The selected clipboard is not supported with the current system configuration.";
constexpr std::string_view kClipboardConversion =
    "The image or the text that was about the be transferred to/from the clipboard could not "
    "be converted to the appropriate format.";
constexpr std::string_view kClipboardEmpty =
    "The clipboard contents were not available in the requested format or the clipboard is "
    "empty.";
constexpr std::string_view kPageChanged = "The page has changed; select the image again";
constexpr std::string_view kClipboardUnknown = "Unknown error while interacting with the clipboard: ";

std::string clipboard_text(const qt::ClipboardError& e) {
    switch (e.kind) {
    case qt::ClipboardError::Kind::NoDisplay:
    case qt::ClipboardError::Kind::ToolMissing: return std::string(kClipboardUnsupported);
    case qt::ClipboardError::Kind::Empty: return std::string(kClipboardEmpty);
    case qt::ClipboardError::Kind::Failed: return std::string(kClipboardUnknown) + e.detail;
    }
    return std::string(kClipboardUnknown) + e.detail;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The common start of both copies: the running text copy goes, then the tab, the copy
// permission (which explains a refusal itself) and the engine document must be there.
quorvant_engine::document::Document* image_copy_start(QuorvantApp& app) {
    if (app.document_copy) {
        app.document_copy->cancel();
        app.document_copy.reset();
    }
    if (!app.active || *app.active >= app.docs.size()) return nullptr;
    const DocId id = app.docs[*app.active].doc;
    if (!app.may_copy(id)) return nullptr;
    auto found = app.session.find(id);
    return found ? *found : nullptr;
}

}  // namespace

void copy_page_image_file(QuorvantApp& app, std::uint64_t page, std::uint64_t image) {
    quorvant_engine::document::Document* doc = image_copy_start(app);
    if (!doc) return;
    auto fail = [&](const std::string& e) { app.notify_fmt(kCouldntCopy, {{"e", e}}); };
    auto file = quorvant_engine::document::page_image_copy_file(*doc, app.session.services(), page,
                                                                image);
    if (!file) return fail(file.error());
    const std::string name =
        canvas::image_pick::copied_image_name(doc->name, page, image, file->kind);
    const auto& portable = platform::portable::current().data;
    auto written = canvas::image_pick::write_copied_image(
        quorvant_platform::dirs::clipboard_dir(portable ? &*portable : nullptr), name,
        file->bytes);
    if (!written) return fail(written.error());
    qt::Clipboard* clipboard = app.ctx ? app.ctx->clipboard() : nullptr;
    if (!clipboard) return fail(std::string(kClipboardUnsupported));
    if (auto put = clipboard->set_files({written->string()}); !put)
        return fail(clipboard_text(put.error()));
    app.notify_fmt(kCopiedAsFile, {{"ext", upper(file->kind)}});
}

// A copy as pixels in progress: the picture's file is made, decoded and encoded as PNG on a
// worker thread, because a large photograph takes seconds to decode and compress, and the frame
// that finds it done puts it on the clipboard.
class PixelCopy {
public:
    struct Done {
        std::vector<std::uint8_t> png;
        std::uint32_t width = 0, height = 0;
    };
    using Outcome = quorvant_core::Result<Done, std::string>;

    DocId doc;
    std::uint64_t changes = 0;                         // the document's change counter at the start
    std::shared_ptr<const quorvant_engine::edit::Edit> then;  // applied once the pixels are there
    bool fresh = true;                                 // not yet seen by a frame's step

    // What the worker and the frame share; the worker holds it alone once the copy is dropped.
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<Outcome> outcome;
        std::atomic<bool> stop{false};
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    ~PixelCopy() { shared->stop = true; }

    std::optional<Outcome> take() {
        std::lock_guard lock(shared->mutex);
        return std::exchange(shared->outcome, std::nullopt);
    }
    Outcome wait() {
        std::unique_lock lock(shared->mutex);
        shared->cv.wait(lock, [&] { return shared->outcome.has_value(); });
        return *std::exchange(shared->outcome, std::nullopt);
    }
};

namespace {

PixelCopy::Outcome make_png(const quorvant_engine::copy_image::ImageFile& file,
                            const std::atomic<bool>& stop) {
    auto rgba = quorvant_engine::document::copy_file_rgba(file);
    if (!rgba) return std::unexpected(std::move(rgba).error());
    // The decoder's pixels are straight RGBA, which is what PNG stores.
    auto png = qt::encode_png(static_cast<int>(rgba->width), static_cast<int>(rgba->height),
                              rgba->pixels, qt::PngEncoding{true, &stop});
    if (!png) return std::unexpected(std::string(kClipboardConversion));
    return PixelCopy::Done{std::move(*png), rgba->width, rgba->height};
}

// The worker's result reaches the clipboard and the toast; a cut's deletion follows only when
// the pixels got there and the document is still the one the image was picked from.
bool hand_over(QuorvantApp& app, const PixelCopy& job, PixelCopy::Outcome outcome) {
    auto fail = [&](const std::string& e) {
        app.notify_fmt(kCouldntCopy, {{"e", e}});
        return false;
    };
    if (!outcome) return fail(outcome.error());
    qt::Clipboard* clipboard = app.ctx ? app.ctx->clipboard() : nullptr;
    if (!clipboard) return fail(std::string(kClipboardUnsupported));
    const auto w = outcome->width, h = outcome->height;
    if (auto put = clipboard->set_png(std::move(outcome->png)); !put)
        return fail(clipboard_text(put.error()));
    app.notify_fmt(kCopiedPixels, {{"w", std::to_string(w)}, {"h", std::to_string(h)}});
    if (!job.then) return true;
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    if (!doc || app.docs[*app.active].doc != job.doc || doc->changes != job.changes) {
        app.notify_tr(kPageChanged);
        return true;
    }
    app.apply_edit(*job.then);
    return true;
}

}  // namespace

bool copy_page_image(QuorvantApp& app, std::uint64_t page, std::uint64_t image,
                     std::shared_ptr<const quorvant_engine::edit::Edit> then) {
    app.pixel_copy.reset();  // a newer copy replaces one still running
    quorvant_engine::document::Document* doc = image_copy_start(app);
    if (!doc) return false;
    auto fail = [&](const std::string& e) {
        app.notify_fmt(kCouldntCopy, {{"e", e}});
        return false;
    };
    // Only the image object is found here; its file (a large image decoded to PNG takes
    // seconds) is made on the worker from a copy of the working document, which may be read on
    // another thread while the frame goes on with the original.
    auto ref = quorvant_engine::document::page_image_copy_ref(*doc, app.session.services(), page, image);
    if (!ref) return fail(ref.error());
    if (!(app.ctx && app.ctx->clipboard())) return fail(std::string(kClipboardUnsupported));
    std::shared_ptr<quorvant_export::Service> exporting = app.session.services().exporting;
    if (!doc->editor || !exporting) return fail(std::string("the document can't be read"));
    auto job = std::make_shared<PixelCopy>();
    job->doc = app.docs[*app.active].doc;
    job->changes = doc->changes;
    job->then = std::move(then);
    std::function<void()> repaint = [link = app.repaint_link] {
        if (link) link->request_repaint();
    };
    try {
        std::thread([shared = job->shared, working = doc->editor->doc, exporting = std::move(exporting),
                     object = *ref, repaint]() mutable {
            // Nothing may leave the thread: an escaping exception would end the process and
            // every unsaved document with it. A failure is the copy's outcome instead.
            PixelCopy::Outcome outcome = std::unexpected(std::string(kWorkerFailed));
            try {
                if (worker_fault_hook) worker_fault_hook("image-copy");
                auto file = quorvant_engine::document::image_object_file(working, *exporting, object);
                if (!file) outcome = std::unexpected(std::move(file).error());
                else if (!shared->stop) outcome = make_png(*file, shared->stop);
            } catch (const std::exception& e) {
                outcome = std::unexpected(std::string(kWorkerFailed) + " (" + e.what() + ")");
            } catch (...) {
            }
            {
                std::lock_guard lock(shared->mutex);
                shared->outcome = std::move(outcome);
            }
            shared->cv.notify_all();
            repaint();
        }).detach();
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    app.pixel_copy = std::move(job);
    return true;
}

void image_copy_step(QuorvantApp& app, qt::Context& frame) {
    if (!app.pixel_copy) return;
    PixelCopy& job = *app.pixel_copy;
    const bool fresh = std::exchange(job.fresh, false);
    using K = qt::WindowCommand::Kind;
    const bool open = std::any_of(app.docs.begin(), app.docs.end(),
                                  [&](const canvas::DocView& v) { return v.doc == job.doc; });
    // A copy made after this one started owns the clipboard now; a closed tab takes its copy.
    if (!open || (!fresh && (frame.command_sent(K::CopyText) || frame.command_sent(K::CopyImage)))) {
        app.pixel_copy.reset();
        return;
    }
    auto outcome = job.take();
    if (!outcome) return;  // the worker asks for a frame when it is done
    const std::shared_ptr<PixelCopy> keep = std::move(app.pixel_copy);
    hand_over(app, *keep, std::move(*outcome));
}

bool finish_image_copy(QuorvantApp& app) {
    if (!app.pixel_copy) return false;
    const std::shared_ptr<PixelCopy> job = std::move(app.pixel_copy);
    return hand_over(app, *job, job->wait());
}

}  // namespace quorvant_ui::app
