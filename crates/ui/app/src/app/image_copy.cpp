// Copying a page image to the clipboard: as a file in its stored format, written to the
// clipboard folder and offered as a file, or as pixels offered as a PNG image.

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <span>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "quorvant_engine/codec.hpp"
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
#include "quorvant_ui/app/image_pickers.hpp"
#include "quorvant_ui/platform/portable.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/text_copy.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"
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

std::string upper_kind(std::string s) {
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

// A copy in progress: the picture's file is made on a worker thread (a large image decoded to
// PNG takes seconds), and for a copy as pixels decoded and encoded as PNG there too; for a copy
// as a file it is written to the clipboard folder there. The frame that finds it done puts it
// on the clipboard.
class ImageCopy {
public:
    struct Done {
        std::vector<std::uint8_t> png;          // as pixels: the PNG offered
        std::uint64_t png_hash = 0;             // and its hash, made here rather than on the frame
        std::uint32_t width = 0, height = 0;
        std::string path;                       // as a file: the file written
        std::string kind;                       // the file's format ("jpg", "png")
        std::shared_ptr<const std::vector<std::uint8_t>> file;  // as pixels: the picture's file
    };
    using Outcome = quorvant_core::Result<Done, std::string>;

    bool as_file = false;
    DocId doc;
    std::uint64_t changes = 0;                         // the document's change counter at the start
    std::shared_ptr<const quorvant_engine::edit::Edit> then;  // applied once the pixels are there
    bool fresh = true;                                 // not yet seen by a frame's step
    CopiedImage copied;                                // what a paste learns of the picture
    std::string doc_name;                              // where it was copied from
    std::uint64_t page = 0, image = 0;

    // What the worker and the frame share; the worker holds it alone once the copy is dropped.
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<Outcome> outcome;
        std::atomic<bool> stop{false};
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    ~ImageCopy() { shared->stop = true; }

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

// One copy writes to the clipboard folder at a time, and a copy replaced before it got there
// writes nothing: each write clears the earlier copies, so a late one would delete the file the
// clipboard names now.
std::mutex folder_writes;

std::uint64_t hash_of(std::span<const std::uint8_t> bytes) {
    // FNV-1a: enough to tell our own PNG from another program's.
    std::uint64_t h = 1469598103934665603ull;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

ImageCopy::Outcome make_png(quorvant_engine::copy_image::ImageFile file, const std::atomic<bool>& stop) {
    auto rgba = quorvant_engine::document::copy_file_rgba(file);
    if (!rgba) return std::unexpected(std::move(rgba).error());
    // The decoder's pixels are straight RGBA, which is what PNG stores.
    auto png = qt::encode_png(static_cast<int>(rgba->width), static_cast<int>(rgba->height),
                              rgba->pixels, qt::PngEncoding{true, &stop});
    if (!png) return std::unexpected(std::string(kClipboardConversion));
    ImageCopy::Done done;
    done.png = std::move(*png);
    done.png_hash = hash_of(done.png);
    done.width = rgba->width;
    done.height = rgba->height;
    done.kind = file.kind;
    done.file = std::make_shared<const std::vector<std::uint8_t>>(std::move(file.bytes));
    return done;
}

ImageCopy::Outcome write_file(const quorvant_engine::copy_image::ImageFile& file,
                              const std::optional<std::filesystem::path>& folder,
                              const std::string& doc_name, std::uint64_t page, std::uint64_t image,
                              const std::atomic<bool>& stop) {
    const std::string name = canvas::image_pick::copied_image_name(doc_name, page, image, file.kind);
    std::lock_guard lock(folder_writes);
    if (stop) return std::unexpected(std::string());
    auto written = canvas::image_pick::write_copied_image(folder, name, file.bytes);
    if (!written) return std::unexpected(std::move(written).error());
    ImageCopy::Done done;
    done.path = written->string();
    done.kind = file.kind;
    return done;
}

// The worker's result reaches the clipboard and the toast; a cut's deletion follows only when
// the pixels got there and the document is still the one the image was picked from.
bool hand_over(QuorvantApp& app, const ImageCopy& job, ImageCopy::Outcome outcome) {
    auto fail = [&](const std::string& e) {
        app.notify_fmt(kCouldntCopy, {{"e", e}});
        return false;
    };
    if (!outcome) return fail(outcome.error());
    qt::Clipboard* clipboard = app.ctx ? app.ctx->clipboard() : nullptr;
    if (!clipboard) return fail(std::string(kClipboardUnsupported));
    auto copied = std::make_shared<CopiedImage>(job.copied);
    if (job.as_file) {
        if (auto put = clipboard->set_files({outcome->path}); !put) return fail(clipboard_text(put.error()));
        copied->path = outcome->path;
        copied->name = std::filesystem::path(outcome->path).filename().string();
        app.copied_image = std::move(copied);
        app.notify_fmt(kCopiedAsFile, {{"ext", upper_kind(outcome->kind)}});
        return true;
    }
    const auto w = outcome->width, h = outcome->height;
    copied->name = canvas::image_pick::copied_image_name(job.doc_name, job.page, job.image, outcome->kind);
    copied->png_size = outcome->png.size();
    copied->png_hash = outcome->png_hash;
    copied->file = std::move(outcome->file);
    if (auto put = clipboard->set_png(std::move(outcome->png)); !put)
        return fail(clipboard_text(put.error()));
    app.copied_image = std::move(copied);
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

// Both copies: the checks and the image object on the frame (quick), the rest on a worker over
// a copy of the working document, which may be read on another thread while the frame goes on
// with the original.
bool start_copy(QuorvantApp& app, std::uint64_t page, std::uint64_t image, bool as_file,
                std::shared_ptr<const quorvant_engine::edit::Edit> then) {
    app.image_copy.reset();  // a newer copy replaces one still running
    quorvant_engine::document::Document* doc = image_copy_start(app);
    if (!doc) return false;
    auto fail = [&](const std::string& e) {
        app.notify_fmt(kCouldntCopy, {{"e", e}});
        return false;
    };
    auto ref = quorvant_engine::document::page_image_copy_ref(*doc, app.session.services(), page, image);
    if (!ref) return fail(ref.error());
    if (!(app.ctx && app.ctx->clipboard())) return fail(std::string(kClipboardUnsupported));
    std::shared_ptr<quorvant_export::Service> exporting = app.session.services().exporting;
    if (!doc->editor || !exporting) return fail(std::string("the document can't be read"));
    auto job = std::make_shared<ImageCopy>();
    job->as_file = as_file;
    job->doc = app.docs[*app.active].doc;
    job->changes = doc->changes;
    job->then = std::move(then);
    job->copied.num = ref->first;
    job->copied.generation = ref->second;
    const auto images = quorvant_engine::document::page_images(*doc, app.session.services(), page);
    if (image < images.size()) {
        const auto& b = images[image].visible ? *images[image].visible : images[image].bounds;
        job->copied.width = std::abs(b.x1 - b.x0);
        job->copied.height = std::abs(b.y1 - b.y0);
    }
    job->doc_name = doc->name;
    job->page = page;
    job->image = image;
    std::optional<std::filesystem::path> folder;
    if (as_file) {
        const auto& portable = platform::portable::current().data;
        folder = quorvant_platform::dirs::clipboard_dir(portable ? &*portable : nullptr);
    }
    std::function<void()> repaint = [link = app.repaint_link] {
        if (link) link->request_repaint();
    };
    try {
        std::thread([shared = job->shared, working = doc->editor->doc, exporting = std::move(exporting),
                     object = *ref, repaint, as_file, folder = std::move(folder), doc_name = doc->name,
                     page, image]() mutable {
            // Nothing may leave the thread: an escaping exception would end the process and
            // every unsaved document with it. A failure is the copy's outcome instead.
            ImageCopy::Outcome outcome = std::unexpected(std::string(kWorkerFailed));
            try {
                if (worker_fault_hook) worker_fault_hook("image-copy");
                auto file = quorvant_engine::document::image_object_file(working, *exporting, object);
                if (!file) outcome = std::unexpected(std::move(file).error());
                else if (shared->stop) outcome = std::unexpected(std::string());
                else if (as_file) outcome = write_file(*file, folder, doc_name, page, image, shared->stop);
                else outcome = make_png(std::move(*file), shared->stop);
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
    app.image_copy = std::move(job);
    return true;
}

}  // namespace

bool copy_page_image_file(QuorvantApp& app, std::uint64_t page, std::uint64_t image) {
    return start_copy(app, page, image, true, nullptr);
}

bool copy_page_image(QuorvantApp& app, std::uint64_t page, std::uint64_t image,
                     std::shared_ptr<const quorvant_engine::edit::Edit> then) {
    return start_copy(app, page, image, false, std::move(then));
}

void image_copy_step(QuorvantApp& app, qt::Context& frame) {
    if (!app.image_copy) return;
    ImageCopy& job = *app.image_copy;
    const bool fresh = std::exchange(job.fresh, false);
    using K = qt::WindowCommand::Kind;
    const bool open = std::any_of(app.docs.begin(), app.docs.end(),
                                  [&](const canvas::DocView& v) { return v.doc == job.doc; });
    // A copy made after this one started owns the clipboard now; a closed tab takes its copy.
    if (!open || (!fresh && (frame.command_sent(K::CopyText) || frame.command_sent(K::CopyImage)))) {
        app.image_copy.reset();
        return;
    }
    auto outcome = job.take();
    if (!outcome) return;  // the worker asks for a frame when it is done
    const std::shared_ptr<ImageCopy> keep = std::move(app.image_copy);
    hand_over(app, *keep, std::move(*outcome));
}

bool finish_image_copy(QuorvantApp& app) {
    if (!app.image_copy) return false;
    const std::shared_ptr<ImageCopy> job = std::move(app.image_copy);
    return hand_over(app, *job, job->wait());
}

void paste_clipboard_image(QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size() || !app.tab_document(*app.active)) return;
    qt::Clipboard* clipboard = app.ctx ? app.ctx->clipboard() : nullptr;
    if (!clipboard) return;
    const std::shared_ptr<const CopiedImage> copied = app.copied_image;
    std::optional<std::pair<std::uint32_t, std::uint16_t>> source;
    if (copied) source = std::pair{copied->num, copied->generation};
    // Asked for a type it does not hold, the X11 tool may hand out what it holds instead: only
    // bytes that are a PNG count as pixels.
    if (auto png = clipboard->png();
        png && quorvant_engine::codec::recognise(*png) == quorvant_engine::codec::Format::Png) {
        if (copied && copied->file && copied->png_size == png->size() && copied->png_hash == hash_of(*png)) {
            paste_picture(app, source, copied->name, copied->file, copied->width, copied->height);
            return;
        }
        add_clipboard_png(app, std::move(*png));
        return;
    }
    auto files = clipboard->files();
    if (!files || files->size() != 1) return;
    const std::filesystem::path path = std::filesystem::path(files->front()).lexically_normal();
    if (copied && !copied->path.empty() &&
        std::filesystem::path(copied->path).lexically_normal() == path) {
        paste_picture_file(app, path.string(), source, copied->width, copied->height);
        return;
    }
    // A copy an earlier run of the window left there: a file of the copied-image form right in
    // the clipboard folder. Nothing else a URI list names is read.
    const auto& portable = platform::portable::current().data;
    const auto folder = quorvant_platform::dirs::clipboard_dir(portable ? &*portable : nullptr);
    if (folder && path.parent_path() == folder->lexically_normal() &&
        canvas::image_pick::is_copied_image_name(path.filename().string()))
        paste_picture_file(app, path.string(), std::nullopt, 0, 0);
}

}  // namespace quorvant_ui::app
