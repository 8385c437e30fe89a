// New PDFs made in memory and the one step by which each becomes a tab: a blank page, pages from
// picked images, a page from the clipboard, an image or text file opened like a document, and
// the results of other workflows. What reads files or converts them runs on a file job; the
// frame takes the prepared document in and gives it a tab, marked as unsaved work.

#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_create/service.hpp"
#include "quorvant_create/text_pdf.hpp"
#include "quorvant_engine/conversion.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/reading_colors.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "texts.hpp"

#include <memory>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace create_ui = workflows::create_ui;

constexpr const char* kCreateLog = "quorvant_ui::app::create";
// Page sizes are in points, 72 to the inch: 612 / 72 = 8.5 and 792 / 72 = 11 inches.
constexpr double kLetterWidth = 612, kLetterHeight = 792, kTextSize = 11;

using Outcome = quorvant_core::Result<Bytes, std::string>;
using Images = std::vector<std::pair<std::string, Bytes>>;

std::string text_of(const quorvant_engine::EditError& e) {
    return quorvant_engine::error::to_string(e);
}

// A document the creation library made, read into a store document and written as every new
// file is written (read back before the bytes are handed out).
Outcome written_new(const quorvant_engine::Session& session, std::vector<std::uint8_t> made) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(made));
    auto doc = quorvant_cos::document::Document::open_as(bytes, {},
                                                          quorvant_engine::open::kOpenDecodeLimit);
    // Failures of reading and of writing both become plain text here, so callers have one error
    // type to show.
    if (!doc) return std::unexpected(doc.error().message());
    auto written = session.write_new(*doc);
    if (!written) return std::unexpected(text_of(written.error()));
    return *written;
}

// The job's step 2 of opening: the bytes prepared in the job's own copy of the open settings.
quorvant_engine::open::OpenResult prepared_from(const quorvant_engine::open::OpenContext& context,
                                                const std::string& name, const Bytes& bytes) {
    // Works on the context passed in and not on the application's session, which lets a worker
    // call it while the frame goes on using that session.
    return context.prepare_open(name, std::nullopt, bytes, std::nullopt);
}

// What a creating job hands the frame: its failure's text, or the prepared document.
using Made = quorvant_core::Result<quorvant_engine::open::OpenResult, std::string>;

// The frame's half of a creating job: a new tab, or "Couldn't create a PDF: {e}".
FileJobFinish open_made(std::string name, Made made, std::optional<std::string> made_from = std::nullopt) {
    // The result sits behind a shared pointer because the lambda below is not mutable: its
    // captures are const, but what the pointer leads to can still be moved out. The move empties
    // the result, so the finish is good for one run.
    auto shared = std::make_shared<Made>(std::move(made));
    return [name = std::move(name), shared, made_from = std::move(made_from)](QuorvantApp& app) {
        auto opened = *shared ? app.open_created_bytes(name, std::move(**shared), made_from)
                              : quorvant_core::Result<void, std::string>(
                                    std::unexpected(shared->error()));
        if (!opened) app.notify_fmt(texts::kCouldntCreate, {{"e", opened.error()}});
    };
}

// Sets the full-screen layout on a view, as entering full screen sets it on every tab.
void prepare_full_screen(canvas::DocView& view) {
    // A saved view means that the full-screen layout is already set. Saving again would overwrite
    // the user's own settings with the full-screen ones.
    if (view.saved_view) return;
    view.saved_view =
        canvas::SavedView{view.zoom, view.fit, view.layout, view.continuous, view.cover};
    view.continuous = false;
    view.fit = canvas::Fit::Page;
    // Names the page the view was on, so the change of layout does not lose the reader's place.
    view.scroll_to = canvas::ScrollTo{view.page, 0.0f};
}

// The PDF of a clip in `session`: a Letter page of the text, or a page of the image one pixel a
// point.
Outcome clip_pdf(const quorvant_engine::Session& session, const create_ui::Clip& clip) {
    // Text goes through written_new, because the creation library hands back raw bytes. The image
    // branch gets its finished bytes from the engine and returns them as they are.
    if (const auto* text = std::get_if<std::string>(&clip)) {
        auto made = session.services().create->from_text(std::string(texts::kClipboardTitle),
                                                          *text, kLetterWidth, kLetterHeight,
                                                          kTextSize);
        if (!made) return std::unexpected(made.error().message());
        return written_new(session, std::move(*made));
    }
    const auto& image = std::get<create_ui::ClipImage>(clip);
    // The image route takes encoded files, so the raw RGBA pixels are first packed as a PNG and
    // passed on as a list of one.
    auto png = create_ui::png_from_rgba(image.width, image.height, image.rgba);
    if (!png) return std::unexpected(png.error());
    const Images one{{"Clipboard.png", std::make_shared<const std::vector<std::uint8_t>>(
                                           std::move(*png))}};
    auto pdf = quorvant_engine::sources::create_from_images_with_resolution(session, one,
                                                                           std::nullopt);
    if (!pdf) return std::unexpected(text_of(pdf.error()));
    return *pdf;
}

}  // namespace

// ---- opening what was made ----

quorvant_core::Result<void, std::string> QuorvantApp::open_created_bytes(std::string name,
                                                                         Outcome outcome) {
    // 1.
    if (!outcome) return std::unexpected(outcome.error());
    // 2.
    return open_created_bytes(name, session.prepare_open(name, std::nullopt, *outcome,
                                                         std::nullopt));
}

// The common end of the creating paths, run on the frame because it changes the session and the
// tab list. A failed preparation returns before either is touched. `made_from` is the source
// file's path, if there was one, and serves only to derive the folder remembered in the view.
quorvant_core::Result<void, std::string> QuorvantApp::open_created_bytes(
    std::string name, quorvant_engine::open::OpenResult prepared, const std::optional<std::string>& made_from) {
    if (!prepared) return std::unexpected(prepared.error().message());
    // 3. No file behind it, and unsaved work from the start: closing it asks first.
    prepared->name = name;
    // Without a path the document is not tied to a file on disk, even if it was made from one.
    prepared->path.reset();
    const DocId id = session.adopt(std::move(*prepared));
    if (auto found = session.find(id)) {
        (*found)->modified = true;
        // The counter moves along with the modified flag, so code that compares counters sees the
        // new document as changed since it was adopted.
        ++(*found)->changes;
    }
    // 4.
    quorvant_engine::session::set_reading_colors(session, id, reading_colors);
    // 6. (checked before the view is made)
    auto found = session.find(id);
    // Returning here leaves docs and active untouched, so no tab is made for a document the
    // session does not hold.
    if (!found) return std::unexpected(std::string(texts::kNewDocumentGone));
    // 5.
    docs.push_back(canvas::DocView::make(id, (*found)->info, view_defaults));
    // Stays on the view as a hint of where the source came from; the document itself still has no
    // path.
    docs.back().made_from_folder = editing::save::document_folder(made_from);
    // A tab added during full screen missed the step that set the layout on the others, so it gets
    // it here.
    if (full_screen) prepare_full_screen(docs.back());
    // The new tab is always the last one. Callers that want to keep the old tab in front must put
    // `active` back afterwards, as open_converted does.
    active = docs.size() - 1;
    user_opened = true;
    repaint_requested = true;
    QV_LOG_INFO(kCreateLog, "opened the new document {} as {}", name, id.debug());
    return {};
}

// For results that are already finished PDF bytes. `message` is shown only when the tab was
// opened; a failure shows its own text instead.
void QuorvantApp::open_created(Bytes bytes, std::string name, std::string_view message) {
    if (auto done = open_created_bytes(std::move(name), Outcome(std::move(bytes))); !done) {
        notify_fmt(texts::kCouldntOpenResult, {{"e", done.error()}});
        return;
    }
    notify_tr(message);
}

// ---- a blank page ----

void QuorvantApp::create_blank() {
    // Runs directly on the frame without a file job, since there is nothing to read or convert.
    // The lambda gathers both failures, of making and of writing, into one Outcome that
    // open_created_bytes passes on as an error.
    auto made = [&]() -> Outcome {
        auto doc = quorvant_create::blank(1, kLetterWidth, kLetterHeight);
        if (!doc) return std::unexpected(doc.error().message());
        auto written = session.write_new(*doc);
        if (!written) return std::unexpected(text_of(written.error()));
        return *written;
    }();
    if (auto opened = open_created_bytes(std::string(create_ui::kBlankName), std::move(made));
        !opened) {
        notify_fmt(texts::kCouldntCreate, {{"e", opened.error()}});
    }
}

// ---- images ----

void QuorvantApp::create_from_images_dialog() {
    // The first of two stages: the picked files are read here and handed to the CreateImages
    // dialog. No PDF is made until create_from_images_with_resolution is called with them.
    platform::pickers::Ask request;
    request.kind = platform::pickers::AskKind::PickFiles;
    request.title = i18n::words(texts::kChooseImages);
    request.filters = {{std::string(i18n::t(texts::kImagesFilter)),
                        {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"}}};
    ask(std::move(request), std::nullopt,
        [](QuorvantApp& app, const std::vector<std::string>& paths) {
            // The job below relies on this check: it divides by the number of paths and takes the
            // first of them.
            if (paths.empty()) return;
            // Read in turn off the frame; the first file that cannot be read ends the request
            // and nothing of the pick is used.
            app.start_file_job(
                std::string(i18n::t(texts::kReadingImages)),
                [paths](quorvant_engine::Session&, FileJobControl& job) -> FileJobFinish {
                    auto files = std::make_shared<Images>();
                    for (std::size_t i = 0; i < paths.size(); ++i) {
                        // Checked before each file, so a cancel takes effect between files. The
                        // empty finish leaves the frame nothing to do.
                        if (job.cancelled()) return {};
                        auto read = files::read_regular_file(paths[i]);
                        if (!read) {
                            // Returning from inside the loop drops the files read so far. The path
                            // and error are copied into the finish because the message can only be
                            // shown on the frame.
                            return [path = paths[i], e = read.error()](QuorvantApp& a) {
                                a.notify_fmt(texts::kCouldntRead, {{"name", path}, {"e", e}});
                            };
                        }
                        files->emplace_back(files::display_name(paths[i]),
                                            std::make_shared<const std::vector<std::uint8_t>>(
                                                std::move(*read)));
                        // Counts the file just read: after the third of four files the progress is
                        // 3 / 4 = 0.75.
                        job.progress(static_cast<float>(i + 1) /
                                         static_cast<float>(paths.size()));
                    }
                    // The first path stands for the whole pick when the new document's source
                    // folder is worked out.
                    return [files, first = paths.front()](QuorvantApp& a) {
                        create_ui::ImageImport import;
                        import.files = std::move(*files);
                        import.made_from = first;
                        // The import is stored before the dialog is set, so the dialog finds its
                        // files when it is first drawn.
                        a.image_import = std::move(import);
                        a.dialog = state::Dialog(state::DialogKind::CreateImages);
                    };
                });
        });
}

void QuorvantApp::create_from_images_with_resolution(Images files, bool fixed, double resolution,
                                                     std::optional<std::string> made_from) {
    if (files.empty()) return;
    // The name must be taken before `files` is moved into the job below; afterwards the list can
    // no longer be relied on.
    std::string name = create_ui::images_pdf_name(files);
    // `resolution` counts only when `fixed` is set; otherwise the engine gets no value and the
    // number is ignored.
    const std::optional<double> dpi = fixed ? std::optional<double>(resolution) : std::nullopt;
    // The job makes the PDF and prepares it for opening, and leaves only the adoption and the tab
    // to the frame. The open context is taken here, on the frame, so the worker has its own copy
    // of the settings.
    start_file_job(
        std::string(i18n::t(texts::kCreatingFromImages)),
        [files = std::move(files), dpi, name, made_from = std::move(made_from), context = session.open_context()](
            quorvant_engine::Session& w, FileJobControl& job) -> FileJobFinish {
            auto pdf = quorvant_engine::sources::create_from_images_with_resolution(w, files, dpi);
            if (job.cancelled()) return {};
            job.progress(0.8f);
            // A failure takes the same way back as a success: open_made turns it into the message
            // on the frame.
            if (!pdf) return open_made(name, std::unexpected(text_of(pdf.error())));
            return open_made(name, prepared_from(context, name, *pdf), made_from);
        });
}

// ---- the clipboard ----

void QuorvantApp::create_from_clipboard() {
    // Without a context the reader is given a null clipboard. The read happens here on the frame,
    // and the decoding is left to the job.
    auto content = create_ui::read_clipboard(ctx ? ctx->clipboard() : nullptr);
    if (!content) {
        notify_tr(texts::kNoClip);
        return;
    }
    create_from_clipboard_content(std::move(*content));
}

// Takes content that is still encoded. The decoding runs in the job and can fail there, in which
// case its text ends up in the same message as a failed PDF.
void QuorvantApp::create_from_clipboard_content(create_ui::ClipboardContent content) {
    const std::string name(create_ui::kClipboardName);
    start_file_job(std::string(i18n::t(texts::kCreatingFromClipboard)),
                   [content = std::move(content), name, context = session.open_context()](
                       quorvant_engine::Session& w, FileJobControl& job) -> FileJobFinish {
                       auto clip = create_ui::decode_clip(content);
                       // Cancelling is checked before the error, so a cancelled job stays silent
                       // even if decoding failed.
                       if (job.cancelled()) return {};
                       if (!clip) return open_made(name, std::unexpected(clip.error()));
                       auto pdf = clip_pdf(w, *clip);
                       if (job.cancelled()) return {};
                       if (!pdf) return open_made(name, std::unexpected(pdf.error()));
                       return open_made(name, prepared_from(context, name, *pdf));
                   });
}

// The same path for a clip that is already decoded, so the job starts at making the PDF.
void QuorvantApp::create_from_clip(create_ui::Clip clip) {
    const std::string name(create_ui::kClipboardName);
    start_file_job(std::string(i18n::t(texts::kCreatingFromClipboard)),
                   [clip = std::move(clip), name, context = session.open_context()](
                       quorvant_engine::Session& w, FileJobControl& job) -> FileJobFinish {
                       auto pdf = clip_pdf(w, clip);
                       if (job.cancelled()) return {};
                       if (!pdf) return open_made(name, std::unexpected(pdf.error()));
                       return open_made(name, prepared_from(context, name, *pdf));
                   });
}

// ---- images and text files opened like documents ----

std::optional<quorvant_core::Result<void, std::string>> QuorvantApp::open_converted(
    const std::string& name, const Bytes& bytes, bool focus, const std::optional<std::string>& path) {
    const auto& create = session.services().create;
    // Nullopt tells the caller that nothing was done with the file: there is no creation service,
    // the kind is unknown, or it is a PDF already. These checks come before converting_for is
    // taken, so that request is still in place for the caller.
    if (!create) return std::nullopt;
    const auto kind = create->source_kind(name, bytes);
    if (!kind || *kind == quorvant_create::SourceKind::Pdf) return std::nullopt;
    std::string pdf_name = create_ui::pdf_name_for(name);
    // An open of a request asked for this conversion: the tab waits for that open's turn.
    std::shared_ptr<ConvertingOpen> held = std::exchange(converting_for, nullptr);
    // The conversion runs in the job; its finish either makes the tab at once or leaves that step
    // with the waiting open.
    const bool started = start_file_job(
        i18n::fmt(i18n::t(texts::kConverting), {{"name", name}}),
        [name, bytes, pdf_name, focus, path, held, context = session.open_context()](
            quorvant_engine::Session& w, FileJobControl& job) -> FileJobFinish {
            auto converted = quorvant_engine::sources::convert_to_pdf(w, name, bytes);
            if (job.cancelled()) return {};
            // Shared for the same reason as in open_made: the finish is not mutable, yet has to
            // move the prepared document out.
            auto prepared = std::make_shared<Made>(
                converted ? Made(prepared_from(context, pdf_name, converted->second))
                          : Made(std::unexpected(text_of(converted.error()))));
            FileJobFinish tab = [name, pdf_name, focus, prepared, path](QuorvantApp& app) {
                // Opening always makes the new tab active, so the earlier one is noted first.
                const auto before = app.active;
                auto opened = *prepared ? app.open_created_bytes(pdf_name, std::move(**prepared), path)
                                        : quorvant_core::Result<void, std::string>(
                                              std::unexpected(prepared->error()));
                if (!opened) {
                    app.notify_fmt(texts::kCouldntOpen, {{"name", name}, {"e", opened.error()}});
                    return;
                }
                // New tabs go to the end, so the noted index still means the same tab: with tabs 0
                // to 2 and tab 1 active, the new one is 3 and `active` returns to 1. If no tab was
                // active, the new one stays in front even without `focus`.
                if (!focus && before) app.active = before;
            };
            if (!held) return tab;
            return [held, tab = std::move(tab)](QuorvantApp& app) mutable {
                // The tab is not made here. The step is parked in the waiting open, which runs it
                // when its turn comes, and the repaint makes sure a frame follows to notice it.
                held->tab = std::move(tab);
                app.repaint_requested = true;
                if (app.ctx) app.ctx->request_repaint();
            };
        });
    // The new job is the last in the list; its slot links the waiting open to the conversion it
    // depends on.
    if (started && held) held->job = file_jobs.back().slot;
    // A value means only that the file was taken on as a conversion. The tab comes later, and a
    // failed conversion is reported by the finish and not through this result.
    return quorvant_core::Result<void, std::string>{};
}

}  // namespace quorvant_ui::app
