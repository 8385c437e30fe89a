/*
 * Turns plain numbers into image edits and the image listing into plain boxes. Both calls start
 * from page_images, so a position in the listed boxes is the index an edit expects, until the page
 * changes. An edit looks the image up again, builds a Transform, Crop, Replace or Delete from the
 * kind and its numbers, and hands that to change_image, which rewrites the page.
 */
#include "images/engine_calls.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quorvant_edit/images.hpp"

namespace quorvant_edit::images {

namespace {

EditError fail(std::string text) { return EditError::message_of(std::move(text)); }

// The matrix that carries `from` onto `to`, each axis scaled by new size / old size (the old
// size at least 0.000001).
Matrix box_onto(const Rect& from, const Rect& to) {
    // Example: an x range of 20 to 120 carried onto 10 to 60 gives sx = 0.5 and an offset of 10 -
    // 0.5 * 20 = 0.
    const double sx = (to.x1 - to.x0) / std::max(from.x1 - from.x0, 0.000001);
    const double sy = (to.y1 - to.y0) / std::max(from.y1 - from.y0, 0.000001);
    return Matrix{sx, 0, 0, sy, to.x0 - sx * from.x0, to.y0 - sy * from.y0};
}

}  // namespace

Result<std::vector<quorvant_edit::PageImage>> listed_boxes(const Document& doc, std::uint64_t page) {
    auto listed = page_images(doc, page);
    if (!listed) return std::unexpected(std::move(listed).error());
    std::vector<quorvant_edit::PageImage> out;
    out.reserve(listed->size());
    for (const PageImage& im : *listed) {
        quorvant_edit::PageImage box;
        // This is the full placement box, not the part that clipping leaves visible.
        box.box = {im.bounds.x0, im.bounds.y0, im.bounds.x1, im.bounds.y1};
        if (im.xobject) box.object = ObjectRef{im.xobject->num, im.xobject->generation};
        box.in_form = im.is_form;
        out.push_back(box);
    }
    return out;
}

Result<void> change_by_kind(Document& doc, std::uint64_t page, std::uint64_t image,
                            std::uint8_t kind, const std::vector<double>& numbers) {
    auto listed = page_images(doc, page);
    if (!listed) return std::unexpected(std::move(listed).error());
    if (image >= listed->size()) {
        return std::unexpected(fail("page " + std::to_string(page + 1) + " has no image " +
                                    std::to_string(image + 1)));
    }
    const PageImage& im = (*listed)[image];
    // Turns and flips pivot on the centre of what is seen, so a cropped image turns in place; the
    // full bounds serve when nothing is visible.
    const Rect around = im.visible.value_or(im.bounds);
    auto number = [&](std::size_t i) {
        // A missing number reads as NaN, which the turn, angle, crop and replacement checks
        // refuse.
        return i < numbers.size() ? numbers[i] : std::numeric_limits<double>::quiet_NaN();
    };
    auto rect = [&] {
        return Rect{std::min(number(0), number(2)), std::min(number(1), number(3)),
                    std::max(number(0), number(2)), std::max(number(1), number(3))};
    };
    ImageChange change = Delete{};
    switch (kind) {
    case 0: change = Transform{box_onto(im.bounds, rect())}; break;
    case 1: {
        const double turns = number(0);
        if (!std::isfinite(turns)) return std::unexpected(fail("the image turn is not a number"));
        // fmod brings the count within range of the integer cast, which then drops any fraction: 5
        // becomes 1 and -1.5 becomes -1.
        change = Transform{turn_about_centre(around, static_cast<std::int64_t>(std::fmod(turns, 4.0)),
                                             false, false)};
        break;
    }
    case 2: {
        auto m = turn_by_degrees(around, number(0));
        if (!m) return std::unexpected(fail("the rotation angle must be a finite number"));
        change = Transform{*m};
        break;
    }
    case 3: {
        const bool left_right = number(0) != 0.0;
        change = Transform{turn_about_centre(around, 0, left_right, !left_right)};
        break;
    }
    case 4: change = Crop{{number(0), number(1), number(2), number(3)}}; break;
    case 5: {
        const double num = number(0), gen = number(1);
        // Written as negated ranges so that NaN fails too; past this test both casts are in range.
        if (!(num >= 1 && num <= std::numeric_limits<std::uint32_t>::max()) ||
            !(gen >= 0 && gen <= std::numeric_limits<std::uint16_t>::max())) {
            return std::unexpected(fail("the replacement image is missing"));
        }
        change = Replace{{static_cast<std::uint32_t>(num), static_cast<std::uint16_t>(gen)}};
        break;
    }
    case 6: change = Delete{}; break;
    default: return std::unexpected(fail("unknown image change"));
    }
    return change_image(doc, page, image, change);
}

}  // namespace quorvant_edit::images
