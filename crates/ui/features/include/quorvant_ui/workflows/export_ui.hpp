#pragma once
// The export screen and its job: page images, page text or every embedded image of the active
// document written as separate files into a folder the user picks. The screen edits the
// settings the application keeps for the whole run; `start` (export_screen.hpp, start.cpp)
// snapshots the document, asks for the folder and starts the job thread, which runs `run` and
// leaves its sentence in the shared progress record for the frame to show.

#include "quorvant_engine/export_job.hpp"
#include "quorvant_ui/dialogs/page_range.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/export_progress.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_export {
class Service;
}  // namespace quorvant_export

namespace quorvant_ui::state {
enum class ExportKind : std::uint8_t;
}  // namespace quorvant_ui::state

namespace quorvant_ui::workflows::export_ui {

inline constexpr std::uint8_t kPng = 0, kJpeg = 1, kTiff = 2;
inline constexpr std::uint8_t kDefaultJpegQuality = 85;

// The screen's choices, shared by its three kinds and never reset during a run.
struct ExportSettings {
    double resolution = 150;  // pixels per inch, page images
    std::uint8_t format = kPng;
    std::uint8_t quality = kDefaultJpegQuality;  // read only while the format is JPEG
    std::uint32_t minimum_size = 0;  // pixels on the smaller side, embedded images; 0 no limit
    dialogs::marks_ui::PageRange range;
};

// What the screen's buttons asked for in one frame.
struct BodyAnswer {
    bool export_requested = false;
    bool close_requested = false;
};

// The screen for `kind`, editing `settings` in place; `page_count` is the active document's
// (0 without one, which leaves "Export" disabled).
BodyAnswer body(quorvant_toolkit::Ui& ui, state::ExportKind kind, ExportSettings& settings,
                std::uint64_t page_count);

// "{dpi} pixels/inch" with the resolution in its shortest decimal form.
std::string resolution_text(double dpi);

// Everything the job thread takes with it; nothing but the progress record is shared.
struct ExportJob {
    quorvant_engine::export_job::ExportSource source;
    std::vector<std::uint64_t> pages;  // 0-based, in the range's order
    std::string stem;
    state::ExportKind kind{};
    double resolution = 150;
    std::uint8_t format = kPng;
    std::uint8_t quality = kDefaultJpegQuality;
    std::uint32_t minimum_size = 0;
    std::filesystem::path folder;
    std::string folder_text;  // the folder as UTF-8 (invalid bytes replaced), for the sentence
    std::shared_ptr<ProgressRecord> progress;
    i18n::Lang lang;
    // The export library that reads embedded images.
    std::shared_ptr<quorvant_export::Service> images;
    // The page renderers; tests put their own in place.
    quorvant_engine::export_job::RendererFactory renderers =
        quorvant_engine::export_job::page_renderers();
};

// Runs the job on the calling thread and returns its sentence without the folder: "Exported …"
// or "Export stopped: {e}". Files are written in page order, each replacing a file of its name;
// those written before a failure stay.
std::string run(ExportJob& job);

// The job thread's whole work: the job's language installed, `run`, and the sentence "{msg} to
// {dir}" stored in the record with done raised to total.
void finish(ExportJob& job);

// ---- file names ----

// "{stem}_page_{n}.png|jpg|tif", n from 1 without leading zeros.
std::string page_image_name(std::string_view stem, std::uint64_t page, std::uint8_t format);
// "{stem}.txt".
std::string text_name(std::string_view stem);
// "{stem}_Page_{n}_Image_{k}.{ext}": n from 1, zero-padded to the digits of the page count; k
// the running number of the image in this export, from 1, zero-padded to 4 digits.
std::string embedded_image_name(std::string_view stem, std::uint64_t page,
                                std::uint64_t page_count, std::uint64_t number,
                                std::string_view ext);

// The lowest effective resolution among the pages drawn below the one asked for, with how many
// they are; the note " ({n} at {dpi} dpi, the largest size they can be drawn at)" or empty.
std::string resolution_note(std::span<const std::pair<float, float>> page_sizes,
                            std::span<const std::uint64_t> pages, double dpi);

}  // namespace quorvant_ui::workflows::export_ui
