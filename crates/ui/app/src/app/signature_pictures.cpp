// Pictures and photos for the signature pad: the file dialog it asks for, the read and decode of
// a picked or dropped file on a thread of its own, and the two entries through which a picture
// or a photo reaches the pad's draft.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <system_error>
#include <thread>

#include "quorvant_core/log.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "quorvant_ui/app/sign_dialog.hpp"

namespace quorvant_ui::app {

namespace {

namespace fsign = tools::fill_sign;
namespace sc = tools::fill_sign::scan;
using quorvant_engine::signature_image::kReadLimit;
using quorvant_engine::signature_scan::ScanError;

// A path reaches a worker thread through read_signature_file or read_sign_dialog_picture, and the
// worker sends a SignatureRead into signature_reads. take_signature_reads drains that channel on
// the caller's side, drops answers whose dialog state has moved on, and hands the rest to
// use_signature_image, use_signature_photo or the sign dialog. The worker touches only its own
// captures, so the draft, the dialog and the toast are changed outside it. With inline_jobs set
// the read runs in the calling thread but still goes through the channel.
constexpr const char* kSignaturePicturesLog = "signature";
constexpr std::string_view kReadThread = "signature-read";
// The cleaning of an imported picture.
constexpr std::uint8_t kWhiteThreshold = 245;
// Both cleaning paths, read_and_clean and use_signature_image, pass this same pair, so a picture
// comes out alike in the sign dialog and on the pad.
constexpr std::uint8_t kWhiteRamp = 35;

// At most kReadLimit bytes of the file; the error is the system's text.
quorvant_core::Result<std::vector<std::uint8_t>, std::string> read_bounded(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::unexpected(std::string(std::strerror(errno)));
    // The buffer has its full size from the start and is cut to what was read at the end. A longer
    // file gives its first kReadLimit bytes and counts as a success.
    std::vector<std::uint8_t> bytes(kReadLimit);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, f);
        got += n;
        // fread may return less than asked, so the loop goes on until it returns 0, which means
        // the end of the file or an error; ferror tells them apart.
        if (n == 0) break;
    }
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may overwrite errno. EIO stands in when the failed read left no
    // code.
    const int err = errno;
    std::fclose(f);
    if (failed) return std::unexpected(std::string(std::strerror(err ? err : EIO)));
    bytes.resize(got);
    return bytes;
}

// The read and decode of one file, for the tab it was asked for.
void read_and_decode(QuorvantApp::SignatureRead& read, const std::string& path) {
    auto bytes = read_bounded(path);
    // The tab decides which field is filled: photo for the Photo tab, image for the others, on
    // failure as well as on success. take_signature_reads relies on this when it looks at photo
    // first.
    if (read.tab == fsign::SigTab::Photo) {
        if (!bytes) {
            read.photo = std::unexpected(ScanError{ScanError::Kind::Read, bytes.error()}.message());
            return;
        }
        auto photo = sc::SignaturePhoto::from_bytes(*bytes);
        if (photo) read.photo = std::move(*photo);
        else read.photo = std::unexpected(photo.error().message());
        return;
    }
    if (!bytes) {
        using E = quorvant_engine::signature_image::SignatureImageError;
        read.image = std::unexpected(E{E::Kind::Read, bytes.error()}.message());
        return;
    }
    auto image = fsign::SignatureImage::from_bytes(*bytes);
    if (image) read.image = std::move(*image);
    else read.image = std::unexpected(image.error().message());
}

// The sign dialog's picture: read within the limit, decoded and cleaned of its white
// background, as the dialog shows and signs it.
void read_and_clean(QuorvantApp::SignatureRead& read, const std::string& path) {
    using E = quorvant_engine::signature_image::SignatureImageError;
    // Each way out of here sets read.image, to the cleaned picture or to an error text, so the
    // sign dialog gets an answer for a failed read too.
    auto bytes = read_bounded(path);
    if (!bytes) {
        read.image = std::unexpected(E{E::Kind::Read, bytes.error()}.message());
        return;
    }
    auto image = fsign::SignatureImage::from_bytes(*bytes);
    if (!image) {
        read.image = std::unexpected(image.error().message());
        return;
    }
    auto cleaned = image->remove_white_background(kWhiteThreshold, kWhiteRamp);
    if (cleaned) read.image = std::move(*cleaned);
    else read.image = std::unexpected(cleaned.error().message());
}

// Runs the job on a detached thread and returns false when the thread can't be started, so that
// the caller can run it itself. The done flag is shared with the render pool's exit wait, because
// nobody joins the thread.
bool start_read_thread(std::function<void()> job) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread worker([job = std::move(job), done] {
            struct Done {
                std::shared_ptr<std::atomic<bool>> flag;
                // Set by a destructor, so the flag also goes up when the job throws; otherwise the
                // wait at exit would not learn that the thread has ended.
                ~Done() { flag->store(true); }
            } guard{done};
            quorvant_core::log::set_thread_name(std::string(kReadThread));
            // Linux allows 15 characters and a terminator here; kReadThread has 14, and a name
            // over the limit would be refused. The std::string supplies the terminator that a
            // string_view does not promise.
            pthread_setname_np(pthread_self(), std::string(kReadThread).c_str());
            // An exception leaving a thread's function ends the process, so it stops here. A job
            // that throws before its send leaves only the log line and no answer.
            try {
                job();
            } catch (const std::exception& e) {
                QV_LOG_WARN(kSignaturePicturesLog, "reading a signature picture: {}", e.what());
            } catch (...) {
                QV_LOG_WARN(kSignaturePicturesLog, "reading a signature picture failed");
            }
        });
        quorvant_render::raster::pool::wait_at_exit(done);
        worker.detach();
        return true;
    } catch (const std::system_error& e) {
        QV_LOG_WARN(kSignaturePicturesLog, "couldn't start the picture read: {}", e.what());
        return false;
    }
}

}  // namespace

// A failed read and a failed cleaning end in the same notice, and the draft keeps the image it
// had. Only a cleaned picture replaces it and clears the toast.
void QuorvantApp::use_signature_image(quorvant_core::Result<fsign::SignatureImage, std::string> picture) {
    std::string error;
    if (picture) {
        auto cleaned = picture->remove_white_background(kWhiteThreshold, kWhiteRamp);
        if (cleaned) {
            sig_draft.image = std::move(*cleaned);
            toast.reset();
            return;
        }
        error = cleaned.error().message();
    } else {
        error = std::move(picture.error());
    }
    notify_fmt("Couldn't import the signature image: {e}", {{"e", error}});
}

void QuorvantApp::use_signature_photo(quorvant_core::Result<sc::SignaturePhoto, std::string> photo) {
    if (!photo) {
        notify_fmt("Couldn't use the photo: {e}", {{"e", photo.error()}});
        return;
    }
    sc::SignaturePhoto p = std::move(*photo);
    std::optional<sc::Frame> frame = p.detect();
    // A find more than twice as tall as wide: the photo lies on its side.
    if (frame && frame->height > 2ull * frame->width) frame = p.turn(true, *frame);
    // Reached without a find, so the photo was not turned either and the default frame fits its
    // size as loaded. This must come before p is moved into the draft.
    if (!frame) frame = sc::default_frame(p.width(), p.height());
    sc::Runner runner = scan_runner;
    runner.translate = [](std::string_view s) { return std::string(i18n::t(s)); };
    sc::ScanDraft draft = sc::ScanDraft::make(std::move(p), *frame, std::move(runner));
    // The callback holds the repaint link and not the application, so a scan that ends late
    // doesn't reach through a pointer to it.
    std::function<void()> repaint = [link = repaint_link] { link->request_repaint(); };
    draft.rescan_in_background(sig_draft.image, true, repaint);
    // Dropping the old draft closes its end: a scan of the old photo still running is lost.
    sig_draft.scan = std::move(draft);
    toast.reset();
}

void QuorvantApp::pick_signature_file() {
    const bool photo = sig_draft.tab == fsign::SigTab::Photo;
    platform::pickers::Ask ask;
    ask.filters = {{std::string(i18n::t(photo ? "Photo" : "Image")), {"png", "jpg", "jpeg"}}};
    // Generation, kind and tab are noted when the question is asked, since the user may close or
    // switch the dialog before answering.
    const std::uint64_t generation = dialog_generation;
    const bool initials = sig_draft.initials;
    const fsign::SigTab tab = sig_draft.tab;
    ask_one(std::move(ask), std::nullopt,
            [generation, initials, tab](QuorvantApp& app, const std::string& path) {
                // An answer for a dialog, kind or tab that is no longer shown changes nothing.
                if (!app.dialog || app.dialog->kind != DialogKind::Signature || app.dialog_generation != generation ||
                    app.sig_draft.initials != initials || app.sig_draft.tab != tab)
                    return;
                app.read_signature_file(path);
            });
}

void QuorvantApp::read_signature_file(std::string path) {
    SignatureRead read;
    read.generation = dialog_generation;
    read.initials = sig_draft.initials;
    read.tab = sig_draft.tab;
    // No repaint is asked for on this path; the answer waits in the channel for the next
    // take_signature_reads.
    if (inline_jobs) {
        read_and_decode(read, path);
        signature_reads->send(std::move(read));
        return;
    }
    auto job = [read, path = std::move(path), out = signature_reads, link = repaint_link]() mutable {
        read_and_decode(read, path);
        out->send(std::move(read));
        link->request_repaint();
    };
    // start_read_thread takes a copy of the job, so this one still has its path and channel when
    // the thread didn't start. The read then blocks the caller but still gives an answer.
    if (!start_read_thread(job)) job();
}

// The generation comes from the caller and is passed on to take_sign_graphic_image with the
// picture, so initials and tab stay unset here.
void QuorvantApp::read_sign_dialog_picture(std::uint64_t generation, std::string path) {
    SignatureRead read;
    read.generation = generation;
    read.sign_dialog = true;
    if (inline_jobs) {
        read_and_clean(read, path);
        signature_reads->send(std::move(read));
        return;
    }
    auto job = [read, path = std::move(path), out = signature_reads, link = repaint_link]() mutable {
        read_and_clean(read, path);
        out->send(std::move(read));
        link->request_repaint();
    };
    if (!start_read_thread(job)) job();
}

void QuorvantApp::take_signature_reads() {
    // Takes every answer that has arrived, without waiting for more.
    while (auto read = signature_reads->try_recv()) {
        if (read->sign_dialog) {
            if (read->image)
                tools::sign_ui::dialog::take_sign_graphic_image(*this, read->generation,
                                                                std::move(*read->image));
            continue;
        }
        // A stale answer is dropped whole, its error included, so no notice appears for a dialog
        // the user has left.
        if (!dialog || dialog->kind != DialogKind::Signature || dialog_generation != read->generation ||
            sig_draft.initials != read->initials || sig_draft.tab != read->tab)
            continue;
        if (read->photo) use_signature_photo(std::move(*read->photo));
        else if (read->image) use_signature_image(std::move(*read->image));
    }
}

}  // namespace quorvant_ui::app
