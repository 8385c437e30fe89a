#pragma once
// Copying a page image of the active tab to the clipboard, and the other actions on a page
// image that the page asked for.

#include <cstddef>
#include <cstdint>
#include <memory>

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

// Image `image` of page `page` of the active tab's document onto the clipboard as a file in its
// stored format (written to the clipboard folder), or as pixels. Both cancel a running text
// copy first and tell the outcome in the toast.
void copy_page_image_file(QuorvantApp& app, std::uint64_t page, std::uint64_t image);
// The pixels are decoded and encoded as PNG on a worker thread (a large picture takes seconds)
// and reach the clipboard in the frame that finds them done (image_copy_step); true when the
// copy started. `then` is applied once the pixels are on the clipboard, if the active document
// is still unchanged (a cut's deletion). A newer image copy replaces a running one.
bool copy_page_image(QuorvantApp& app, std::uint64_t page, std::uint64_t image,
                     std::shared_ptr<const quorvant_engine::edit::Edit> then = nullptr);
// Once per frame, after everything else: a finished pixel copy goes to the clipboard; one that
// a later copy in the window overtook, or whose tab closed, is dropped.
void image_copy_step(QuorvantApp& app, quorvant_toolkit::Context& frame);
// Waits for the running pixel copy and hands it over as the step would (tests, benchmarks);
// false when none ran or it failed.
bool finish_image_copy(QuorvantApp& app);

// The picked image's keys, once per frame after the shortcuts' copy: Escape drops the pick; the
// copy command without selected text copies the image as a file while it is still where it was
// picked, else drops the pick and says the page changed. Nothing while a text field is focused.
void image_pick_keys(QuorvantApp& app, quorvant_toolkit::Context& frame, bool text_focused);

// Carries out an action on a page image of the tab (image_requests.cpp).
void page_image_action(QuorvantApp& app, std::size_t tab, const canvas::ImageRequest& request);

}  // namespace quorvant_ui::app
