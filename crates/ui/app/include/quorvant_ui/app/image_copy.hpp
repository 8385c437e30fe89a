#pragma once
// Copying a page image of the active tab to the clipboard, and the other actions on a page
// image that the page asked for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_ui::canvas {
struct ImageRequest;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::app {

class QuorvantApp;

// What the window's last image copy put on the clipboard, kept so that pasting it reuses the
// image object it came from instead of embedding the picture again.
struct CopiedImage {
    std::uint32_t num = 0;          // the image object copied
    std::uint16_t generation = 0;
    std::string name;               // the picture's file name ("report p1 img1.jpg")
    double width = 0, height = 0;   // its size on the page it was copied from, in points
    std::string path;               // a copy as a file: the file the clipboard names
    // A copy as pixels: the PNG offered (its size and hash) and the picture's file.
    std::uint64_t png_size = 0, png_hash = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> file;
};

// Image `image` of page `page` of the active tab's document onto the clipboard as a file in its
// stored format (written to the clipboard folder), or as pixels. Both cancel a running text
// copy first and tell the outcome in the toast. The picture's file is made on a worker thread
// from a copy of the working document (a large picture decoded to PNG takes seconds), the
// pixels decoded and encoded as PNG there too, and either reaches the clipboard in the frame
// that finds it done (image_copy_step); true when the copy started. `then` is applied once the
// pixels are on the clipboard, if the active document is still unchanged (a cut's deletion). A
// newer image copy replaces a running one.
bool copy_page_image_file(QuorvantApp& app, std::uint64_t page, std::uint64_t image);
bool copy_page_image(QuorvantApp& app, std::uint64_t page, std::uint64_t image,
                     std::shared_ptr<const quorvant_engine::edit::Edit> then = nullptr);
// Once per frame, after everything else: a finished image copy goes to the clipboard; one that
// a later copy in the window overtook, or whose tab closed, is dropped.
void image_copy_step(QuorvantApp& app, quorvant_toolkit::Context& frame);
// Waits for the running image copy and hands it over as the step would (tests, benchmarks);
// false when none ran or it failed.
bool finish_image_copy(QuorvantApp& app);

// The paste key in the document area: a picture on the clipboard goes onto the page the
// current tab shows. What the window's own last copy put there (its PNG, or its file named in
// a URI list) is pasted as that copied picture, so the image object it came from is used again
// when the document still holds it; other pixels are added as "Pasted image.png". A file the
// clipboard names is pasted only when it is one of the window's own copies in the clipboard
// folder. Text is ignored.
void paste_clipboard_image(QuorvantApp& app);

// The picked image's keys, once per frame after the shortcuts' copy: Escape drops the pick; the
// copy command without selected text copies the image as a file while it is still where it was
// picked, else drops the pick and says the page changed. Nothing while a text field is focused.
void image_pick_keys(QuorvantApp& app, quorvant_toolkit::Context& frame, bool text_focused);

// Carries out an action on a page image of the tab (image_requests.cpp).
void page_image_action(QuorvantApp& app, std::size_t tab, const canvas::ImageRequest& request);

}  // namespace quorvant_ui::app
