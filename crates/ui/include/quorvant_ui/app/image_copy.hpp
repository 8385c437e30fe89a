#pragma once
// Copying a page image of the active tab to the clipboard, and the other actions on a page
// image that the page asked for.

#include <cstddef>
#include <cstdint>

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit
namespace quorvant_ui::canvas {
struct ImageRequest;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::app {

class QuorvantApp;

// Image `image` of page `page` of the active tab's document onto the clipboard as a file in its
// stored format (written to the clipboard folder), or as pixels (true when they reached the
// clipboard). Both cancel a running text copy first and tell the outcome in the toast.
void copy_page_image_file(QuorvantApp& app, std::uint64_t page, std::uint64_t image);
bool copy_page_image(QuorvantApp& app, std::uint64_t page, std::uint64_t image);

// Carries out an action on a page image of the tab (image_requests.cpp).
void page_image_action(QuorvantApp& app, std::size_t tab, const canvas::ImageRequest& request);

}  // namespace quorvant_ui::app
