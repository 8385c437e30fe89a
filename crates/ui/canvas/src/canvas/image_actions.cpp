/*
 * Carries out an action chosen for an image on a page. run picks the steps for each action and
 * reaches the document, clipboard and dialogs through Host, so it keeps no state of its own. Pages
 * and images are counted from 0 here and from 1 in file names and in the page range for text
 * recognition.
 */
#include "quorvant_ui/canvas/image_actions.hpp"

#include <algorithm>

#include "quorvant_engine/edit.hpp"

namespace quorvant_ui::canvas::image_actions {

// Page 0, image 2 and "png" give "Image page 1 #3.png"; `ext` comes without its dot.
std::string save_name(std::uint64_t page, std::uint64_t image, std::string_view ext) {
    return "Image page " + std::to_string(page + 1) + " #" + std::to_string(image + 1) + "." + std::string(ext);
}

// No file means there is nothing to save and nothing is said, while a file with an error is
// reported. The bytes are moved out, as the file is not used again.
void Host::save_image(std::uint64_t page, std::uint64_t image) {
    auto file = image_file(page, image);
    if (!file) return;
    if (file->error) {
        notice(kCouldntSave, {{"e", *file->error}});
        return;
    }
    write_file(save_name(page, image, file->ext), std::move(file->bytes), kSaveTitle);
}

namespace {

namespace ed = quorvant_engine::edit;

constexpr std::string_view kReplaceTitle = "Replace image";
constexpr std::string_view kImagesFilter = "Images";
constexpr std::string_view kMarked =
    "The image is marked for redaction. Apply it with Redact a PDF";
constexpr std::uint8_t kDeleteImage = 6;

}  // namespace

// Builds the edit without applying it, so that Cut can pass it along with the copy.
std::shared_ptr<const ed::Edit> delete_image_edit(std::uint64_t page, std::uint64_t image) {
    ed::ImageEdit change;
    change.kind = kDeleteImage;
    return std::make_shared<const ed::Edit>(ed::EditImage{std::move(change), page, image});
}

// Accepts the box's corners in any order and lists the two points with the larger y first, each
// pair from left to right. {10, 50, 30, 20} gives (10, 50), (30, 50), (10, 20), (30, 20).
Quad box_quad(const Box& b) {
    const double x0 = std::min(b[0], b[2]), x1 = std::max(b[0], b[2]);
    const double y0 = std::min(b[1], b[3]), y1 = std::max(b[1], b[3]);
    return {x0, y1, x1, y1, x0, y0, x1, y0};
}

// The endings are compared exactly, so ".jpeg" or ".PNG" still leads to the dialog.
bool preset_skips_dialog(std::string_view path) {
    return path.ends_with(".png") || path.ends_with(".jpg");
}

void run(Host& host, const ImageRequest& r,
         std::optional<std::pair<std::uint64_t, std::uint64_t>> context) {
    const std::uint64_t page = r.page, image = r.image;
    switch (r.action) {
    case ImageAction::Replace: {
        // A suitable preset path replaces the image straight away; otherwise the user is asked,
        // with a wider choice of formats.
        if (auto preset = host.preset_path(); preset && preset_skips_dialog(*preset)) {
            host.replace_image(page, image, *preset);
            return;
        }
        OpenRequest open;
        open.title = std::string(kReplaceTitle);
        open.filters = {{std::string(kImagesFilter),
                         {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"}}};
        open.context = context;
        host.ask_replace(std::move(open), page, image);
        return;
    }
    case ImageAction::Save: {
        if (!host.may_copy()) return;
        host.save_image(page, image);
        return;
    }
    // The null edit means that nothing is to follow the copy, unlike Cut below.
    case ImageAction::Copy: host.copy_image_pixels(page, image, nullptr); return;
    case ImageAction::CopyOriginal: host.copy_image(page, image); return;
    case ImageAction::Cut:
        // The pick is dropped first, as it would otherwise refer to an image that is about to go.
        host.clear_pick();
        // The image goes only once its pixels are safely on the clipboard.
        host.copy_image_pixels(page, image, delete_image_edit(page, image));
        return;
    case ImageAction::Redact: {
        const auto box = host.image_box(page, image);
        if (!box) return;
        auto mark = host.redaction_mark(page, box_quad(*box));
        // The notice appears only if a mark was made and the edit was accepted.
        if (mark && host.apply_edit(std::move(mark))) host.notice(kMarked);
        return;
    }
    case ImageAction::Link:
        if (const auto box = host.image_box(page, image)) host.open_link_props(page, *box);
        return;
    // First and last page are the same, so just this page is read.
    case ImageAction::RecognizeText: host.recognize_pages(page + 1, page + 1); return;
    }
}

}  // namespace quorvant_ui::canvas::image_actions
