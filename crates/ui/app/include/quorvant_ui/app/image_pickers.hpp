#pragma once
// The image pickers of the editing tools: ask for a picture file (or take a preset path),
// read it off the frame, and turn it into one edit: an image added to the page the view
// shows, an added image or a page image replaced, or a button's icon. Main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::app {

class QuorvantApp;

using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using ImageBox = std::array<double, 4>;  // x0, y0, x1, y1, user space

// Pictures larger than this are not read.
inline constexpr std::uint64_t kPictureLimit = 256ull << 20;

// "Add image…": asks for a picture ("Choose an image"), then add_image.
void add_image_dialog(QuorvantApp& app);
// Asks for a picture ("Replace image"), then "Replace image" of added item `item` of `page`.
void replace_image_dialog(QuorvantApp& app, std::uint64_t page, std::uint64_t item);
// Asks for a picture ("Replace image"), then the image edit Replace of page image `image`.
void replace_page_image_dialog(QuorvantApp& app, std::uint64_t page, std::uint64_t image);
// The same with the path already chosen (a preset): read off the frame, then replaced.
void replace_page_image_from(QuorvantApp& app, std::uint64_t page, std::uint64_t image,
                             const std::string& path);
// Asks for a picture ("Select Icon"), then "Set the image of {name}" of the button field.
void choose_field_image(QuorvantApp& app, const std::string& field);
// "Add image" on the page the current tab shows; once applied the new item is selected and
// the window switches to the edit mode. Nothing without a current tab.
void add_image(QuorvantApp& app, const std::string& name, ImageBytes bytes);
// "Paste" of a copied picture (`source` the image object it was copied from, when known) on
// the page the current tab shows, centred on it at `width` × `height` points (the picture's
// pixels as points when zero) and never larger than 80 % of the page; once applied the new
// item is selected and the window switches to the edit mode, as for add_image.
void paste_picture(QuorvantApp& app, std::optional<std::pair<std::uint32_t, std::uint16_t>> source,
                   const std::string& name, ImageBytes bytes, double width, double height);
// The same with the picture in a file, read off the frame first.
void paste_picture_file(QuorvantApp& app, const std::string& path,
                        std::optional<std::pair<std::uint32_t, std::uint16_t>> source, double width,
                        double height);
// Pixels from the clipboard, a PNG another program put there: decoded and encoded again off the
// frame, then add_image as "Pasted image.png"; a failure says "Couldn't read Clipboard: …".
void add_clipboard_png(QuorvantApp& app, std::vector<std::uint8_t> png);
// The visible box of a page image (its bounds, else its placement box); none when the tab,
// the page or the image is missing.
std::optional<ImageBox> page_image_box(QuorvantApp& app, std::uint64_t page, std::uint64_t image);

}  // namespace quorvant_ui::app
