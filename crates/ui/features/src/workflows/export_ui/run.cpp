// The export job, on its own thread: the pages' pictures drawn by the engine's exporter (in
// parallel for several pages) and written strictly in page order, the pages' text as one file,
// or every embedded image written as the listing hands it over. Only this thread writes files
// and reports progress.

#include "quorvant_ui/workflows/export_ui.hpp"

#include "quorvant_export/service.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/state/dialog.hpp"
#include "quorvant_ui/workflows/file_names.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>

namespace quorvant_ui::workflows::export_ui {
namespace {

namespace ej = quorvant_engine::export_job;
using state::ExportKind;
using Done = quorvant_core::Result<void, std::string>;

// These are the English keys; they are translated where they are used, under the language that
// finish() sets for the job.
constexpr std::string_view kStopped = "Export stopped: {e}";
constexpr std::string_view kNotPlain = "{name}: the name is not a plain file name";
constexpr std::string_view kCouldNotStart = "the export could not start: {e}";

std::string stopped(std::string_view e) { return i18n::fmt(i18n::t(kStopped), {{"e", e}}); }

std::string_view extension_of(std::uint8_t format) {
    switch (format) {
    case kPng: return "png";
    case kJpeg: return "jpg";
    default: return "tif";
    }
}

// Gives the padding width for page numbers. The count starts at one, so 0 and 9 both give 1, and
// 120 gives 3.
std::size_t digits(std::uint64_t n) {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// Keeps the total already in the record and replaces the rest; without a record value the total is
// the number of pages. The lock is needed because the frame reads the same record from another
// thread.
void report(const ExportJob& job, std::uint64_t done) {
    if (!job.progress) return;
    job.progress->with_lock([&](std::optional<ExportProgress>& p) {
        const std::uint64_t total = p ? p->total : job.pages.size();
        p = ExportProgress{done, total, std::nullopt};
    });
}

// Refuses a name that would leave the folder; the names come from the document's name.
Done check_name(std::string_view name) {
    if (files::is_plain_file_name(name)) return {};
    return std::unexpected(i18n::fmt(i18n::t(kNotPlain), {{"name", name}}));
}

// One output file, replacing any of its name. The error names the file, not the whole path.
Done write_file(const ExportJob& job, const std::string& name, std::span<const std::uint8_t> bytes) {
    if (auto ok = check_name(name); !ok) return ok;
    auto written = editing::save::write_atomically(job.folder / name, bytes);
    if (!written) return std::unexpected(name + ": " + written.error().message());
    return {};
}

// The name is checked before the text is collected, so an unusable one stops the job early. The
// source is moved into the exporter, so nothing after that may read job.source; the pages stay in
// the job and are still there for the final count.
std::string run_text(ExportJob& job) {
    const std::string name = text_name(job.stem);
    if (auto ok = check_name(name); !ok) return stopped(ok.error());
    auto exporter = ej::Exporter::from_source(std::move(job.source), job.renderers);
    report(job, 0);
    auto text = exporter.text_of(job.pages);
    if (!text) return stopped(text.error());
    const std::string& out = *text;
    const auto* data = reinterpret_cast<const std::uint8_t*>(out.data());
    if (auto ok = write_file(job, name, {data, out.size()}); !ok) return stopped(ok.error());
    return i18n::trn(job.pages.size(), "Exported the text of {n} page",
                     "Exported the text of {n} pages");
}

std::string run_images(ExportJob& job) {
    // A trial with the first page's name, so that a bad stem is refused before a page is drawn.
    // Pages are counted from 0 in the job and from 1 in file names, hence the + 1.
    if (!job.pages.empty()) {
        if (auto ok = check_name(page_image_name(job.stem, job.pages.front() + 1, job.format)); !ok)
            return stopped(ok.error());
    }
    // Has to come before the exporter is made: the page sizes belong to the source, which is moved
    // away on the next line.
    const std::string note = resolution_note(job.source.page_sizes, job.pages, job.resolution);
    auto exporter = ej::Exporter::from_source(std::move(job.source), job.renderers);
    report(job, 0);
    const std::size_t workers = exporter.image_workers(job.pages, job.resolution);
    std::uint64_t done = 0;
    // The callback receives the finished bytes of one page. Progress goes up only after the file
    // has been written, so `done` counts files on disk, not drawn pages. If the export stops,
    // files written earlier are not removed here.
    auto written = exporter.images_on_with(
        job.pages, job.format, job.quality, job.resolution, workers,
        [&](std::uint64_t page, std::vector<std::uint8_t> bytes) -> Done {
            if (auto ok = write_file(job, page_image_name(job.stem, page + 1, job.format), bytes);
                !ok)
                return ok;
            report(job, ++done);
            return {};
        });
    if (!written) return stopped(written.error());
    return i18n::trn(job.pages.size(), "Exported {n} image", "Exported {n} images") + note;
}

std::string run_all_images(ExportJob& job) {
    report(job, 0);
    if (!job.images) return stopped(quorvant_export::ExportError::unavailable().message());
    if (auto ok = check_name(embedded_image_name(job.stem, 0, job.source.page_count, 1, "png")); !ok)
        return stopped(ok.error());
    std::uint64_t written = 0;
    std::uint64_t not_exported = 0;
    std::optional<std::string> first_failure;
    auto listed = ej::each_image(
        *job.images, job.source, job.pages, job.minimum_size,
        [&](quorvant_export::ImageFile&& image) -> Done {
            // Numbers run through the whole export, not per page, and advance only after a
            // successful write. An image that could not be exported leaves no gap: after 0004 and
            // a failure, the next file is 0005.
            const std::string name = embedded_image_name(job.stem, image.page, job.source.page_count,
                                                         written + 1, image.kind);
            if (auto ok = write_file(job, name, image.bytes); !ok) return ok;
            ++written;
            return {};
        },
        [&](quorvant_export::ImageFailure&& failure) {
            // A failed image is counted and the listing goes on. The first message is kept for the
            // final sentence, so `first_failure` is set whenever `not_exported` is above zero and
            // can be dereferenced below.
            if (!first_failure) first_failure = std::move(failure.message);
            ++not_exported;
        });
    if (!listed) return stopped(listed.error());
    std::string out = i18n::trn(written, "Exported {n} image", "Exported {n} images");
    if (not_exported > 0) {
        out += i18n::fmt(i18n::t(" ({s} not exported: {first})"),
                         {{"s", std::to_string(not_exported)}, {"first", *first_failure}});
    }
    return out;
}

}  // namespace

// `page` is already counted from 1 here, unlike in embedded_image_name(). Stem "report", page 3
// and PNG give "report_page_3.png".
std::string page_image_name(std::string_view stem, std::uint64_t page, std::uint8_t format) {
    return fmt::format("{}_page_{}.{}", stem, page, extension_of(format));
}

std::string text_name(std::string_view stem) { return fmt::format("{}.txt", stem); }

// Takes a page counted from 0 and pads it to the width of the page count, so that names sort in
// page order. Stem "report", page 2 of 120 and number 7 give "report_Page_003_Image_0007.png".
// Four digits is a minimum for the image number; 12345 is written in full.
std::string embedded_image_name(std::string_view stem, std::uint64_t page,
                                std::uint64_t page_count, std::uint64_t number,
                                std::string_view ext) {
    return fmt::format("{}_Page_{:0{}}_Image_{:04}.{}", stem, page + 1, digits(page_count), number,
                       ext);
}

// Compares each page's effective resolution with the one used when no page size is known. A page
// without a recorded size therefore counts as not reduced.
std::string resolution_note(std::span<const std::pair<float, float>> page_sizes,
                            std::span<const std::uint64_t> pages, double dpi) {
    const double asked = ej::effective_dpi(std::nullopt, dpi);
    std::uint64_t reduced = 0;
    double lowest = std::numeric_limits<double>::infinity();
    for (const auto page : pages) {
        std::optional<std::pair<float, float>> size;
        if (page < page_sizes.size()) size = page_sizes[page];
        const double effective = ej::effective_dpi(size, dpi);
        // The half dpi of slack keeps rounding from being reported: with 300 asked, 299.6 passes
        // and 212.7 is counted. The lowest value is rounded down, so the note says 212.
        if (effective < asked - 0.5) {
            ++reduced;
            lowest = std::min(lowest, effective);
        }
    }
    // Returning here also keeps the infinite starting value of `lowest` away from the integer
    // cast.
    if (reduced == 0) return {};
    return i18n::fmt(i18n::t(" ({n} at {dpi} dpi, the largest size they can be drawn at)"),
                     {{"n", std::to_string(reduced)},
                      {"dpi", fmt::format("{}", static_cast<std::uint64_t>(std::floor(lowest)))}});
}

// Turns the outcome, success or failure, into one sentence. Standard exceptions are caught here
// because one that left the job's thread would end the program. std::system_error derives from
// std::exception, so its handler has to come first.
std::string run(ExportJob& job) {
    try {
        switch (job.kind) {
        case ExportKind::Image: return run_images(job);
        case ExportKind::Text: return run_text(job);
        case ExportKind::AllImages: return run_all_images(job);
        }
        return run_images(job);
    } catch (const std::system_error& e) {
        // A worker thread that could not start; every one that did has been joined.
        return stopped(i18n::fmt(i18n::t(kCouldNotStart), {{"e", e.what()}}));
    } catch (const std::exception& e) {
        return stopped(e.what());
    }
}

// The last step of the job's thread. The language is set first, since the messages made in run()
// are translated there.
void finish(ExportJob& job) {
    const i18n::ScopedLang lang(job.lang);
    const std::string msg = run(job);
    const std::string sentence = i18n::fmt(i18n::t("{msg} to {dir}"), {{"msg", msg}, {"dir", job.folder_text}});
    if (!job.progress) return;
    job.progress->with_lock([&](std::optional<ExportProgress>& p) {
        // Setting `final_message` marks the end. `done` is raised to the total, never lowered, so
        // a job that stopped early also leaves a full count and the sentence alone tells how it
        // went.
        ExportProgress out = p.value_or(ExportProgress{});
        out.done = std::max(out.done, out.total);
        out.final_message = sentence;
        p = std::move(out);
    });
}

}  // namespace quorvant_ui::workflows::export_ui
