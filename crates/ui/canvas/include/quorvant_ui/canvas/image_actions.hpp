#pragma once
// Carrying out an action on a page image after the frame: replace, save, copy, cut, mark for
// redaction, link or recognise text. The image is named by its page and its index in the
// page's image list; the application reaches the libraries through the host.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_ui/canvas/page_out.hpp"

namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_ui::canvas::image_actions {

using Box = std::array<double, 4>;  // x0, y0, x1, y1, user space
using Quad = std::array<double, 8>;

// An open-file dialog asked for by Replace.
struct OpenRequest {
    std::string title;
    // (label, extensions without the dot), in the order shown.
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    // The document and its change counter: an answer after the document changed is refused.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> context;
};

// A page image's stored data, an error text, or nothing (no such image).
struct ImageFileResult {
    std::optional<std::string> error;
    std::string ext;
    std::vector<std::uint8_t> bytes;
};

// The name "Save Image As…" offers: "Image page {p} #{i}.{ext}", both from 1.
std::string save_name(std::uint64_t page, std::uint64_t image, std::string_view ext);
inline constexpr std::string_view kSaveTitle = "Save image";
inline constexpr std::string_view kCouldntSave = "Couldn't save the image: {e}";

// The application as image actions reach it.
class Host {
public:
    virtual ~Host() = default;
    // The path a script or test preset for the next file dialog, if any.
    virtual std::optional<std::string> preset_path() = 0;
    // Asks for the file dialog (queued behind an open one, with the queue notice) whose chosen
    // file then replaces the image, as replace_image does.
    virtual void ask_replace(OpenRequest request, std::uint64_t page, std::uint64_t image) = 0;
    virtual void replace_image(std::uint64_t page, std::uint64_t image, const std::string& path) = 0;
    // The copy permission; a refusal explains itself in the notice.
    virtual bool may_copy() = 0;
    virtual std::optional<ImageFileResult> image_file(std::uint64_t page, std::uint64_t image) = 0;
    // "Save Image As…" after the copy permission: by default the file is made here (image_file)
    // and offered with write_file under save_name; a host may make it off the frame instead,
    // with the same name and messages.
    virtual void save_image(std::uint64_t page, std::uint64_t image);
    // A save dialog for one file, which is then written.
    virtual void write_file(std::string name, std::vector<std::uint8_t> bytes,
                            std::string_view title) = 0;
    virtual void copy_image(std::uint64_t page, std::uint64_t image) = 0;
    // Copies the pixels; `then` is applied once they are on the clipboard. False when the
    // copy could not start (the notice says why).
    virtual bool copy_image_pixels(std::uint64_t page, std::uint64_t image,
                                   std::shared_ptr<const quorvant_engine::edit::Edit> then) = 0;
    virtual void clear_pick() = 0;
    // Applies an edit at once; false (with the reason in the notice) when it was refused.
    virtual bool apply_edit(std::shared_ptr<const quorvant_engine::edit::Edit> edit) = 0;
    virtual std::optional<Box> image_box(std::uint64_t page, std::uint64_t image) = 0;
    // A redaction mark over the quadrilateral in the current mark style; none while marks
    // aren't available.
    virtual std::shared_ptr<const quorvant_engine::edit::Edit> redaction_mark(std::uint64_t page,
                                                                              const Quad& quad) = 0;
    virtual void open_link_props(std::uint64_t page, const Box& box) = 0;
    // Presets text recognition to pages first…last (numbered from 1) and opens its dialog.
    virtual void recognize_pages(std::uint64_t first, std::uint64_t last) = 0;
    // Replaces the notice (text in English; the host translates and fills it).
    virtual void notice(std::string_view english,
                        std::vector<std::pair<std::string_view, std::string>> args = {}) = 0;
};

// The edit "Delete image" of one page image.
std::shared_ptr<const quorvant_engine::edit::Edit> delete_image_edit(std::uint64_t page,
                                                                     std::uint64_t image);
// The quadrilateral over a box, whichever way its corners are given: (min x, max y),
// (max x, max y), (min x, min y), (max x, min y).
Quad box_quad(const Box& box);
// Whether a preset path skips the file dialog: its last four bytes are ".png" or ".jpg".
bool preset_skips_dialog(std::string_view path);

void run(Host& host, const ImageRequest& request,
         std::optional<std::pair<std::uint64_t, std::uint64_t>> context);

}  // namespace quorvant_ui::canvas::image_actions
