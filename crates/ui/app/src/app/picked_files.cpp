// Files the user picks, drops or hands over, routed by what they were asked for: staged in the
// Combine tab, inserted into the active document or used to replace its pages, recognised,
// made into one PDF or one PDF each, used as a word list or as a font for text editing.
// Reading, converting, combining and writing run on the file workflows' job; the frame takes
// the answer in and does the rest (edits, a new tab, the notice). A request made for a document
// is used only while that document is still the active, unchanged one when its files arrive.

#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/conversion.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/sources.hpp"
#include "quorvant_organize/import/combine.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_platform/write_new.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/actions_ui.hpp"
#include "quorvant_ui/workflows/file_names.hpp"
#include "quorvant_ui/workflows/files.hpp"
#include "editing_texts.hpp"
#include "texts.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace fs = std::filesystem;
namespace wf = workflows::files;
namespace pk = platform::pickers;

constexpr const char* kPickedFilesLog = "quorvant_ui::app::picked_files";

// The limit is inclusive: both checks against it use "greater than", so a list of exactly
// 1,048,576 bytes is accepted and one of 1,048,577 bytes is refused.
constexpr std::uint64_t kWordListMax = 1'048'576;
constexpr std::uint64_t kFontReadMax = 16'777'217;
// The highest number free_name tries, so the last candidate for a stem "scan" is "scan
// (9999).pdf"; after that the file is left out with kNoFreeName.
constexpr std::uint32_t kMaxOutputNumber = 9'999;

// The names in braces here and in the texts below must match the keys passed to notify_fmt or
// i18n::fmt where the text is used. Rename a placeholder and its key together.
constexpr std::string_view kWordListTooLarge =
    "{name} is too large for a word list (at most 1 MB).";
constexpr std::string_view kChooseExportFolder = "Choose a folder for the exported files";
constexpr std::string_view kCreatedFrom = "Created a PDF from {n} files";
constexpr std::string_view kCreatedFromLeftOut = "Created a PDF from {n} files; left out: {names}";
constexpr std::string_view kNothingUsable =
    "None of those files can be made into a PDF; use PDFs, images or .txt files";
// Passed both to prepare_open in the job and to open_created_bytes in the frame, so the two steps
// agree on the name of the new document.
constexpr std::string_view kCombinedName = "Combined.pdf";
constexpr std::string_view kAlreadyPdf = "already a PDF";
constexpr std::string_view kNoFreeName = "no unused output name";
constexpr std::string_view kWroteOne = "Wrote 1 file to {dir}";
constexpr std::string_view kWroteMany = "Wrote {n} files to {dir}";
constexpr std::string_view kLeftOut = "Left out: {names}";
constexpr std::string_view kCouldntUse = "Couldn't use {name}: {e}";
constexpr std::string_view kCombining = "Creating a PDF from files";
constexpr std::string_view kWritingEach = "Creating a PDF from each file";

// Lower-cases by Unicode rules under the root locale, so the result doesn't depend on the user's
// language (a Turkish locale would turn "I" into a dotless i). Bytes that are not valid UTF-8
// become replacement characters on the way in, so the result serves for comparing names and not as
// a file name.
std::string lower(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Moves the buffer into a shared, read-only vector. Jobs, finish steps and edits can then pass the
// contents of a large file around without copying them, and no holder can change them under
// another.
Bytes shared(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

std::string edit_text(const quorvant_engine::EditError& e) {
    return quorvant_engine::error::to_string(e);
}

// What a request tied to the active document checks again when its files arrive.
bool tied_to_document(FilePurpose purpose) {
    // For these purposes use_paths takes a guard before the reading starts and checks it again
    // before the files are used. A new purpose that acts on the active document has to be added
    // here, or its files would be used even after that document changed.
    return purpose.kind == FilePurpose::InsertPages || purpose.kind == FilePurpose::Replacement ||
           purpose.kind == FilePurpose::SourceFont;
}

std::string comma_joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ", ";
        out += parts[i];
    }
    return out;
}

// Adds without wrapping round: the comparison is made against max - b, which can't overflow
// itself. With a = max - 1 and b = 3, a is greater than max - 3, so the result is max.
// insert_files relies on this to keep its running position from falling back to a small number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// One PDF from `paths`, in the job's session: the prepared document and the notice, or the
// notice alone when nothing is to open.
struct Combined {
    // Set together with a message: a PDF to open and the notice to show afterwards. Unset with a
    // message: nothing to open, and the message says why. Unset with an empty message: the job was
    // cancelled, and one_pdf_from_paths then ends without a word.
    std::optional<Bytes> bytes;
    std::string message;
};

// Reads, converts and adds the files one at a time in the order of `paths`, which is therefore the
// order of their pages in the result. Nothing is written until the loop has ended, so an early
// return leaves no partial PDF behind.
Combined combine_paths(const quorvant_engine::Session& session,
                       const std::vector<std::string>& paths, FileJobControl& job) {
    quorvant_organize::import::combine::Combiner combiner;
    std::uint64_t count = 0;
    std::vector<std::string> left_out;
    auto failed = [](std::string e) {
        return Combined{std::nullopt, i18n::fmt(i18n::t(texts::kCouldntCreate), {{"e", e}})};
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (job.cancelled()) return {};
        auto read = wf::read_named(paths[i]);
        if (!read.bytes) {
            return Combined{std::nullopt, i18n::fmt(i18n::t(texts::kCouldntRead),
                                                    {{"name", read.name}, {"e", read.bytes.error()}})};
        }
        const Bytes bytes = shared(std::move(*read.bytes));
        auto pdf = quorvant_engine::sources::convert_to_pdf(session, read.name, bytes);
        // A file that can't be converted costs only itself: it is named in the notice and the loop
        // goes on. One that can't be read, or whose converted PDF can't be opened or added, ends
        // the whole run instead.
        if (!pdf) {
            QV_LOG_INFO(kPickedFilesLog, "{} left out: {}", read.name, edit_text(pdf.error()));
            left_out.push_back(read.name);
            continue;
        }
        // Counts converted files, not paths. With three paths of which the second can't be
        // converted, count ends at 2 and the notice reads "Created a PDF from 2 files; left out: "
        // followed by the second name.
        ++count;
        const std::string stem = wf::name_stem(read.name);
        auto source = quorvant_engine::sources::open_source_with(stem, pdf->second, std::nullopt);
        if (!source) return failed(edit_text(source.error()));
        if (auto added = combiner.add(stem, *source, std::nullopt); !added) {
            return failed(added.error().message());
        }
        // Based on the index and not on count, so files left out before this one are included:
        // after the third of four paths it reports 0.75 even if the second was skipped.
        job.progress(static_cast<float>(i + 1) / static_cast<float>(paths.size()));
    }
    // Checked before finishing, so that the combiner isn't asked to build a document from no
    // sources.
    if (count == 0) return Combined{std::nullopt, std::string(i18n::t(kNothingUsable))};
    // Finishing consumes the combiner, hence the move; it must not be used after this line.
    auto finished = std::move(combiner).finish_with_renames();
    if (!finished) return failed(finished.error().message());
    auto written = session.write_new(finished->document);
    if (!written) return failed(edit_text(written.error()));
    const std::string n = std::to_string(count);
    std::string message = left_out.empty()
                              ? i18n::fmt(i18n::t(kCreatedFrom), {{"n", n}})
                              : i18n::fmt(i18n::t(kCreatedFromLeftOut),
                                          {{"n", n}, {"names", comma_joined(left_out)}});
    return Combined{*written, std::move(message)};
}

// The first free output name for `stem` in `folder`: not used in this run (compared in lower
// case) and nothing of that name in the folder, a dangling link included.
std::optional<std::string> free_name(const fs::path& folder, const std::string& stem,
                                     std::set<std::string>& used) {
    // The first try has no number and numbering starts at 2. If "Scan.pdf" was used earlier in
    // this run, the stem "scan" folds to the same "scan.pdf" and gets "scan (2).pdf". Comparing in
    // lower case keeps the two apart on file systems that ignore case.
    for (std::uint32_t n = 1; n <= kMaxOutputNumber; ++n) {
        std::string candidate = n == 1 ? stem + ".pdf" : stem + " (" + std::to_string(n) + ").pdf";
        const std::string folded = lower(candidate);
        if (used.contains(folded)) continue;
        std::error_code ec;
        const auto st = fs::symlink_status(folder / candidate, ec);
        // symlink_status looks at the link itself, not at its target, which is how a dangling link
        // counts as taken. A lookup that fails does not rule the name out; the write that follows
        // then decides.
        if (!ec && st.type() != fs::file_type::not_found) continue;
        // Reserved before anything is written, and kept even if the write fails. The retry in
        // write_each depends on this to be given a different name the next time.
        used.insert(folded);
        return candidate;
    }
    return std::nullopt;
}

// One PDF per converted file into `folder`; the notice to show.
std::string write_each(const quorvant_engine::Session& session,
                       const std::vector<std::string>& paths, const std::string& folder,
                       FileJobControl& job) {
    std::vector<std::string> left_out;
    std::set<std::string> used;
    std::uint64_t written = 0;
    // Collects one entry per file with its reason, in the form "report.pdf (already a PDF)"; the
    // entries are joined with commas for the final notice.
    auto leave = [&](const std::string& name, const std::string& why) {
        left_out.push_back(name + " (" + why + ")");
    };
    // The folder is made once, before the loop. If that fails, each file is listed with the same
    // reason and none is read or converted.
    const auto made = workflows::actions_ui::make_folder(folder);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Stops between files; PDFs already written stay in the folder. The notice built below is
        // then dropped by pdf_per_file_into, which checks for the cancel as well.
        if (job.cancelled()) break;
        if (!made) {
            leave(wf::picked_name(paths[i]), made.error());
            continue;
        }
        auto read = wf::read_named(paths[i]);
        if (!read.bytes) {
            leave(read.name, read.bytes.error());
            continue;
        }
        auto pdf = quorvant_engine::sources::convert_to_pdf(session, read.name,
                                                           shared(std::move(*read.bytes)));
        if (!pdf) {
            leave(read.name, edit_text(pdf.error()));
            continue;
        }
        // convert_to_pdf also reports the kind of source it was given. An input that is a PDF
        // already is left out, so that the folder doesn't receive a plain copy of it.
        if (pdf->first == quorvant_create::SourceKind::Pdf) {
            leave(read.name, std::string(i18n::t(kAlreadyPdf)));
            continue;
        }
        std::string stem = workflows::files::file_stem_from_user(wf::name_stem(read.name));
        // Cleaning a name can leave nothing of it, which would give a file called just ".pdf".
        // Several such files are numbered like other equal stems: "document.pdf", "document
        // (2).pdf".
        if (stem.empty()) stem = "document";
        // A name that looked free but was taken before the write (by another program, or a
        // link made meanwhile) is left alone; the next number is tried.
        std::optional<std::string> failure;
        for (;;) {
            auto name = free_name(folder, stem, used);
            if (!name) {
                failure = std::string(i18n::t(kNoFreeName));
                break;
            }
            auto done =
                quorvant_platform::staging::write_new(fs::path(folder) / *name, *pdf->second);
            if (done) break;
            // The loop is sure to end: free_name has recorded the refused name in `used`, so each
            // pass moves on to a later number until a write succeeds, another error stops it or
            // the numbers run out.
            if (done.error().code == EEXIST) continue;
            failure = done.error().message();
            break;
        }
        if (failure) {
            leave(read.name, *failure);
            continue;
        }
        ++written;
        job.progress(static_cast<float>(i + 1) / static_cast<float>(paths.size()));
    }
    if (!left_out.empty()) return i18n::fmt(i18n::t(kLeftOut), {{"names", comma_joined(left_out)}});
    if (written == 1) return i18n::fmt(i18n::t(kWroteOne), {{"dir", folder}});
    if (written > 1) {
        return i18n::fmt(i18n::t(kWroteMany), {{"n", std::to_string(written)}, {"dir", folder}});
    }
    return {};
}

}  // namespace

// ---- asking ----

void QuorvantApp::pick_files(FilePurpose purpose) {
    ask(wf::files_picker(purpose), std::nullopt,
        [purpose](QuorvantApp& app, const std::vector<std::string>& paths) {
            app.services().use_paths(app, purpose, paths);
        });
}

// ---- the router ----

void QuorvantApp::use_paths(FilePurpose purpose, const std::vector<std::string>& paths) {
    // An empty list does nothing and says nothing, so the cases below can rely on at least one
    // path.
    if (paths.empty()) return;
    switch (purpose.kind) {
    case FilePurpose::PdfPerFile: {
        // The folder first: nothing is read until it is chosen, and a cancel does nothing.
        pk::Ask request;
        request.kind = pk::AskKind::PickFolder;
        request.title = std::string(i18n::t(kChooseExportFolder));
        // The paths are copied into the continuation because the answer arrives in a later frame,
        // when the caller's vector may be gone.
        ask_one(std::move(request), std::nullopt,
                [paths](QuorvantApp& app, const std::string& folder) {
                    app.pdf_per_file_into(paths, folder);
                });
        return;
    }
    case FilePurpose::OnePdf: one_pdf_from_paths(paths); return;
    case FilePurpose::Combine: {
        // The staging job reads each file (with its modification time); one that cannot be
        // read stages none of them.
        std::vector<workflows::combine_ui::files::Incoming> incoming(paths.size());
        // Only the name and the path are filled in here; use_files fills in bytes instead for
        // files that are already in memory. stage_combine_with takes both forms.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            incoming[i].name = wf::picked_name(paths[i]);
            incoming[i].read_from = paths[i];
        }
        stage_combine_with(std::move(incoming));
        return;
    }
    default: break;
    }
    // Every other purpose: read all the files, in order, off the frame.
    pk::DocGuard guard;
    // Purposes not tied to a document keep the empty guard, which guard_passes accepts whichever
    // document is active. For the tied ones the guard records the document and its revision now,
    // so an edit or a change of tab during the reading makes the finish step refuse the files.
    if (tied_to_document(purpose) && active && *active < docs.size()) {
        guard = guard_for(docs[*active].doc);
    }
    start_file_job(
        std::string(i18n::t(texts::kReadingFiles)),
        [purpose, paths, guard](quorvant_engine::Session&, FileJobControl& job) -> FileJobFinish {
            auto files = std::make_shared<PickedFiles>();
            for (std::size_t i = 0; i < paths.size(); ++i) {
                if (job.cancelled()) return {};
                const std::string name = wf::picked_name(paths[i]);
                if (purpose.kind == FilePurpose::WordList) {
                    // Refused by its size before anything is read; a size that cannot be
                    // looked up leaves the read to decide.
                    std::error_code ec;
                    const auto size = fs::file_size(paths[i], ec);
                    if (!ec && size > kWordListMax) {
                        return [name](QuorvantApp& app) {
                            app.notify_fmt(kWordListTooLarge, {{"name", name}});
                        };
                    }
                }
                // Fonts are read with a size limit of their own; for the other purposes read_named
                // applies its default.
                auto read = purpose.kind == FilePurpose::SourceFont
                                ? wf::read_named(paths[i], kFontReadMax)
                                : wf::read_named(paths[i]);
                if (!read.bytes) {
                    // The first file that can't be read ends the job with a notice, and those read
                    // before it are dropped: the files are handed on all together or not at all.
                    return [name = read.name, e = read.bytes.error()](QuorvantApp& app) {
                        app.notify_fmt(texts::kCouldntRead, {{"name", name}, {"e", e}});
                    };
                }
                files->emplace_back(std::move(read.name), shared(std::move(*read.bytes)));
                job.progress(static_cast<float>(i + 1) / static_cast<float>(paths.size()));
            }
            return [purpose, files, guard](QuorvantApp& app) {
                // A request made for a document: the pickers' guard again, now that the
                // files are here.
                if (!app.guard_passes(guard)) {
                    app.notify_tr(texts::kDocumentChanged);
                    return;
                }
                app.use_files(purpose, std::move(*files));
            };
        });
}

// Takes files already in memory, either from the job in use_paths or from a caller that has the
// bytes at hand, and runs in the frame. Purposes that need one file use the first and ignore the
// rest.
void QuorvantApp::use_files(FilePurpose purpose, PickedFiles files) {
    switch (purpose.kind) {
    case FilePurpose::SourceFont: {
        if (files.empty()) return;
        Bytes font = files.front().second;
        quorvant_engine::edit::LoadDocumentFont load;
        load.font = font;
        load.page = purpose.page;
        // The edit comes first: if it is refused, source_font_loaded isn't called, so the rest of
        // the program isn't told of a font the document doesn't have. Both get the same shared
        // bytes.
        if (!services_.commands.apply_edit(*this, quorvant_engine::edit::Edit(std::move(load)))) {
            return;
        }
        services_.commands.source_font_loaded(*this, purpose.page, std::move(font));
        return;
    }
    case FilePurpose::Combine: {
        std::vector<workflows::combine_ui::files::Incoming> incoming(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            incoming[i].name = std::move(files[i].first);
            incoming[i].bytes = std::move(files[i].second);
        }
        stage_combine_with(std::move(incoming));
        return;
    }
    case FilePurpose::InsertPages: insert_files(std::move(files)); return;
    case FilePurpose::Replacement:
        if (files.empty()) return;
        start_replace(std::move(files.front().first), std::move(files.front().second));
        return;
    case FilePurpose::OcrFiles: services_.commands.ocr_files(*this, std::move(files)); return;
    case FilePurpose::WordList: {
        if (files.empty()) return;
        auto& [name, bytes] = files.front();
        // Needed besides the check in use_paths, which looks at the size on disk: that lookup can
        // fail, the file can grow before it is read, and files handed over as bytes don't pass
        // through it.
        if (bytes && bytes->size() > kWordListMax) {
            notify_fmt(kWordListTooLarge, {{"name", name}});
            return;
        }
        services_.commands.use_word_list(*this, std::move(name), std::move(bytes));
        return;
    }
    case FilePurpose::OnePdf:
    case FilePurpose::PdfPerFile:
        // These come as paths only.
        return;
    }
}

// ---- PDFs from files ----

void QuorvantApp::one_pdf_from_paths(std::vector<std::string> paths) {
    if (paths.empty()) return;
    start_file_job(
        std::string(i18n::t(kCombining)),
        [paths = std::move(paths)](quorvant_engine::Session& job_session,
                                   FileJobControl& job) -> FileJobFinish {
            auto made = std::make_shared<Combined>(combine_paths(job_session, paths, job));
            // A cancel that arrives after the PDF was built still counts: the finished result is
            // dropped and no tab opens.
            if (job.cancelled()) return {};
            if (!made->bytes) {
                if (made->message.empty()) return {};
                return [made](QuorvantApp& app) { app.show_toast(made->message); };
            }
            // Prepared here so that the frame only adopts it.
            auto prepared = std::make_shared<quorvant_engine::open::OpenResult>(
                job_session.open_context().prepare_open(std::string(kCombinedName), std::nullopt,
                                                    *made->bytes, std::nullopt));
            // The lambda isn't mutable, so values captured directly would be const; behind shared
            // pointers the prepared result can still be moved out. That move empties it, so this
            // step may run only once.
            return [made, prepared](QuorvantApp& app) {
                if (auto opened =
                        app.open_created_bytes(std::string(kCombinedName), std::move(*prepared));
                    !opened) {
                    app.notify_fmt(texts::kCouldntOpenResult, {{"e", opened.error()}});
                    return;
                }
                app.show_toast(made->message);
                if (app.active && *app.active < app.docs.size()) {
                    app.docs[*app.active].open_organize();
                }
            };
        });
}

// Both arguments are taken by value and moved into the job, which therefore doesn't depend on the
// caller's strings while it runs. Files are written by the job itself; the frame only shows the
// notice.
void QuorvantApp::pdf_per_file_into(std::vector<std::string> paths, std::string folder) {
    if (paths.empty()) return;
    start_file_job(std::string(i18n::t(kWritingEach)),
                   [paths = std::move(paths), folder = std::move(folder)](
                       quorvant_engine::Session& job_session, FileJobControl& job) -> FileJobFinish {
                       auto message =
                           std::make_shared<std::string>(write_each(job_session, paths, folder, job));
                       if (job.cancelled() || message->empty()) return {};
                       return [message](QuorvantApp& app) { app.show_toast(*message); };
                   });
}

// Returns an error text, or nothing on success and for an empty list. The files are read here and
// now, not in a job, and the first one that fails ends the call before image_import or dialog is
// touched, so an import already set up stays as it was.
std::optional<std::string> QuorvantApp::begin_image_import_paths(
    const std::vector<std::string>& images) {
    if (images.empty()) return std::nullopt;
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& path : images) {
        auto read = files::read_regular_file(path);
        if (!read) return "Couldn't read " + path + ": " + read.error();
        files.emplace_back(files::display_name(path), shared(std::move(*read)));
    }
    workflows::create_ui::ImageImport import;
    import.files = std::move(files);
    import.custom_resolution = 300;
    import.choice = 0;
    image_import = std::move(import);
    dialog = state::Dialog(state::DialogKind::CreateImages);
    return std::nullopt;
}

// ---- inserting and replacing pages ----

void QuorvantApp::insert_from_file_at(std::optional<std::uint64_t> at) {
    if (!active || *active >= docs.size()) {
        notify_tr(texts::kOpenDocumentFirst);
        return;
    }
    // Set on each request, also to nothing, so a position left over from a dialog that was
    // cancelled can't steer a later insert.
    docs[*active].insert_at = at;
    pk::Ask request = wf::files_picker(FilePurpose::InsertPages);
    // The document is passed as the target, so its guard covers the time the dialog is open;
    // use_paths takes another for the reading.
    ask(std::move(request), docs[*active].doc,
        [](QuorvantApp& app, const std::vector<std::string>& paths) {
            app.services().use_paths(app, FilePurpose::InsertPages, paths);
        });
}

void QuorvantApp::insert_from_file_dialog() { insert_from_file_at(std::nullopt); }

void QuorvantApp::replace_pages_dialog() {
    if (!active || *active >= docs.size()) {
        notify_tr(texts::kOpenDocumentFirst);
        return;
    }
    pk::Ask request;
    request.kind = pk::AskKind::PickFile;
    request.filters = {{"PDF", {"pdf"}}};
    ask(std::move(request), docs[*active].doc,
        [](QuorvantApp& app, const std::vector<std::string>& paths) {
            app.services().use_paths(app, FilePurpose::Replacement, paths);
        });
}

// Works in two steps: a job converts the files and counts their pages, then the frame applies one
// insert edit per file. The position is fixed before the job starts, which is valid later only
// because the guard refuses a document changed meanwhile.
void QuorvantApp::insert_files(PickedFiles files) {
    if (!active || *active >= docs.size()) return;
    // The stored position is used up now, whatever happens next.
    auto& view = docs[*active];
    const std::optional<canvas::PageIndex> stored = std::exchange(view.insert_at, std::nullopt);
    // Positions count from 0 and name the page before which to insert, so the default is right
    // after the last selected page, or after the current page if none is selected. With pages 2
    // and 4 selected, that is 5. In an empty document page + 1 would be past the end, and the
    // clamp below brings it to 0.
    std::uint64_t position =
        view.selected_pages.empty() ? view.page + 1 : *view.selected_pages.rbegin() + 1;
    if (stored) position = *stored;
    position = std::min(position, view.page_count);
    if (files.empty()) return;
    // Converting and counting off the frame; the edits in the frame, in order.
    struct Ready {
        std::string name;
        quorvant_core::Result<std::pair<Bytes, std::uint64_t>, std::string> pdf;
    };
    // Copied out of the services so that the job has no need to reach into the application object
    // from outside the frame.
    auto convert = services_.convert_to_pdf;
    auto inputs = std::make_shared<PickedFiles>(std::move(files));
    const pk::DocGuard guard = guard_for(view.doc);
    start_file_job(
        std::string(i18n::t(texts::kReadingFiles)),
        [inputs, convert, guard, position](quorvant_engine::Session& job_session,
                                           FileJobControl& job) -> FileJobFinish {
            auto ready = std::make_shared<std::vector<Ready>>();
            for (std::size_t i = 0; i < inputs->size(); ++i) {
                if (job.cancelled()) return {};
                auto& [name, bytes] = (*inputs)[i];
                ready->push_back({name, convert(job_session, name, bytes)});
                job.progress(static_cast<float>(i + 1) / static_cast<float>(inputs->size()));
            }
            return [ready, guard, position](QuorvantApp& app) {
                if (!app.guard_passes(guard)) {
                    app.notify_tr(texts::kDocumentChanged);
                    return;
                }
                const std::uint64_t start = position;
                std::uint64_t at = position;
                for (auto& r : *ready) {
                    if (!r.pdf) {
                        app.notify_tr(r.pdf.error());
                        continue;
                    }
                    quorvant_engine::edit::InsertPagesFromFile insert;
                    insert.source_name = r.name;
                    insert.source = r.pdf->first;
                    insert.at = at;
                    insert.keep_field_names = false;
                    // The position moves on only by pages that really went in. Starting at 3, a
                    // file of 2 pages moves it to 5; if the next edit is refused it stays at 5,
                    // and a last file of 4 pages goes in there and moves it to 9. Pages 3 to 8 are
                    // then selected.
                    if (app.services().commands.apply_edit(
                            app, quorvant_engine::edit::Edit(std::move(insert)))) {
                        at = saturating_add(at, r.pdf->second);
                    }
                }
                if (at > start && app.active && *app.active < app.docs.size()) {
                    std::vector<canvas::PageIndex> pages;
                    // The cap of 1,048,576 pages bounds the list, whatever page counts the
                    // converted files reported.
                    for (std::uint64_t p = start; p < at && pages.size() < (1u << 20); ++p) {
                        pages.push_back(p);
                    }
                    app.docs[*app.active].select_pages(pages);
                }
            };
        });
}

// Counts the pages of the new source in a job, then fills replace_draft and opens the dialog. No
// page is replaced here; the draft carries the document and its revision along with the choices.
void QuorvantApp::start_replace(std::string name, Bytes bytes) {
    if (!active || *active >= docs.size()) return;
    const DocId doc = docs[*active].doc;
    const pk::DocGuard guard = guard_for(doc);
    start_file_job(
        std::string(i18n::t(texts::kReadingFiles)),
        [name, bytes, guard, doc](quorvant_engine::Session& job_session,
                                  FileJobControl&) -> FileJobFinish {
            auto count = quorvant_engine::sources::page_count_of(job_session.services(), name, bytes);
            if (!count) {
                return [name, e = edit_text(count.error())](QuorvantApp& app) {
                    app.notify_fmt(kCouldntUse, {{"name", name}, {"e", e}});
                };
            }
            return [name, bytes, guard, doc, pages = *count](QuorvantApp& app) {
                if (!app.guard_passes(guard)) {
                    app.notify_tr(texts::kDocumentChanged);
                    return;
                }
                if (!app.active || *app.active >= app.docs.size()) return;
                const auto& view = app.docs[*app.active];
                ReplaceDraft draft;
                draft.doc = doc;
                draft.revision = app.revision_of(doc);
                draft.name = name;
                draft.targets.assign(view.selected_pages.begin(), view.selected_pages.end());
                // Without a selection the current page is the target, so targets holds at least
                // one entry and the calls to front() and back() below are valid.
                if (draft.targets.empty()) draft.targets.push_back(view.page);
                draft.source = bytes;
                draft.source_page_count = pages;
                // Targets count from 0, the range in the draft from 1. Selected pages 2, 3 and 4
                // give from 3 to 5. With gaps, as for pages 1 and 4, the range 2 to 5 spans more
                // than the targets, which still list just the two.
                draft.from = draft.targets.front() + 1;
                draft.to = draft.targets.back() + 1;
                draft.first = 1;
                draft.range_edited = false;
                app.replace_draft = std::move(draft);
                app.dialog = state::Dialog(state::DialogKind::ReplacePages);
            };
        });
}

}  // namespace quorvant_ui::app
