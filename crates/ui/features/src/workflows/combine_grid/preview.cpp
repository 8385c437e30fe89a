// The page preview's contents: one page of a staged file large, with its name, its place among
// the pages the file takes, a close button and the two step buttons. The modal around it and
// the keys belong to the tab's page.

#include "quorvant_crypt/secret.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/combine_grid/card.hpp"
#include "quorvant_ui/workflows/combine_grid/thumbs.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvant_ui::workflows::combine_grid::card {

namespace qt = quorvant_toolkit;

namespace {

// Used on top of the page rectangle, which is filled white whatever the theme, so it is a fixed
// colour and not a theme token.
constexpr qt::Color kPreviewGrey{0x5E, 0x5E, 0x66, 255};

// Copies the password into a string of its own, so that a queued Want can hold it apart from the
// file. The last owner to let go overwrites the characters and frees the string. Null means the
// file has no password.
std::shared_ptr<const std::string> preview_password(const files::CombineFile& f) {
    if (!f.password) return nullptr;
    return std::shared_ptr<const std::string>(
        new std::string(f.password->text()), [](const std::string* s) {
            // The string was created non-const, so casting the const away to overwrite it is
            // defined. The wipe has to come before the delete, after which the memory may not be
            // touched.
            quorvant_crypt::wipe(const_cast<char*>(s->data()), s->size());
            delete s;
        });
}

} // namespace

// Returns a size that can be laid out in every case, and a flag telling whether it may be
// rendered. 612 by 792 with false is the answer when the file has no sizes, the page is past the
// end of the list, or a side is not finite and above zero.
std::pair<qt::Vec2, bool> preview_page_size(const files::CombineFile& file, std::size_t page,
                                            qt::Vec2 area) {
    qt::Vec2 size{612, 792};
    bool ok = false;
    if (file.page_sizes && page < file.page_sizes->size()) {
        const auto [w, h] = (*file.page_sizes)[page];
        if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) {
            size = {w, h};
            ok = true;
        }
    }
    // Positive sides can still be so small that the division overflows: 800 / 1e-37 is beyond the
    // float range. The minimum is infinite only when both quotients are. The size is kept, but
    // marked as not to be rendered.
    if (!std::isfinite(std::min(area.x / size.x, area.y / size.y))) ok = false;
    return {size, ok};
}

// Pixels per page unit: the shown rectangle in device pixels over the page, capped so that the
// longer side stays within largest. A 612 by 792 page shown at 306 by 396 with ppp 2 gives 1; with
// largest 500 it gives 500 / 792, about 0.63.
float preview_scale(qt::Vec2 page, qt::Vec2 shown, float ppp, std::uint32_t largest) {
    return std::min({shown.x * ppp / page.x, shown.y * ppp / page.y,
                     static_cast<float>(largest) / std::max(page.x, page.y)});
}

// Draws from top to bottom and reads the cache without rendering anything itself: a missing image
// becomes a Want, which Thumbs::finish() serves later. The fields of out are written only on a
// click, so a value from an earlier frame stays until the caller resets it.
void preview(qt::Ui& ui, const PreviewIn& in, PreviewOut& out, thumbs::Thumbs& cache) {
    if (!in.file) return;
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    const files::CombineFile& file = *in.file;
    const float width = std::max(in.width, 0.0f);

    // Header: the name on the left; the close button and the place on the right.
    const float header_h = std::max(ui.style().spacing.interact_height, 30.0f);
    const qt::Rect header = ui.allocate_space({width, header_h});
    {
        const qt::LabelFont font{15, "semibold", false};
        qt::Ui left = ui.child_ui(header, qt::Flow::LeftToRight, ui.id().with("preview-name"));
        const qt::Response name = left.allocate(
            {std::min(widgets::text_width(ctx, file.name, font), width / 2), header_h},
            qt::Sense::hover());
        widgets::paint_left(left, name.rect.min.x, name.rect.center().y, file.name, font,
                            t.text.color(), width / 2);
        // The node gets the whole name, whatever the width limit does to the painted one.
        left.access_node(name, qt::Role::Label, file.name);

        // The layout runs from the right, so the button allocated first takes the outer edge and
        // the place lands to its left.
        qt::Ui right = ui.child_ui(header, qt::Flow::RightToLeft, ui.id().with("preview-head"));
        if (widgets::icons::button(right, "x", false, i18n::t("Close"), 30).clicked())
            out.close = true;
        // The position counts from 0 among the pages taken and is not the page's index in the
        // file: position 0 of 3 reads "Page 1 of 3".
        const std::string place =
            i18n::fmt(i18n::t("Page {p} of {n}"),
                      {{"p", std::to_string(in.position + 1)}, {"n", std::to_string(in.count)}});
        const qt::LabelFont small{13, {}, false};
        const float w = widgets::text_width(ctx, place, small);
        const qt::Response label = right.allocate({w, header_h}, qt::Sense::hover());
        widgets::paint_left(right, label.rect.min.x, label.rect.center().y, place, small,
                            t.text_muted.color(), w + 1);
        right.access_node(label, qt::Role::Label, place);
    }

    ui.add_space(8);
    const qt::Rect area = ui.allocate_space({width, std::max(in.page_height, 0.0f)});
    auto [size, ok] = preview_page_size(file, in.page, area.size());
    // Fits the page with 4 units free on each side. An area of 408 by 508 and a page of 200 by 250
    // give 400 / 200 = 2 and 500 / 250 = 2, so the page is shown at 400 by 500.
    const float s = std::min((area.width() - 8) / size.x, (area.height() - 8) / size.y);
    const qt::Vec2 shown = std::isfinite(s) ? size * s : area.size();
    const qt::Rect pr = qt::Rect::from_min_size(area.center() - shown * 0.5f, shown);
    const qt::Painter p = ui.painter();
    // The shadow goes first, so the white page covers all but the strip that sticks out below.
    p.rect_filled(pr.translate({0, 2}), qt::CornerRadius::same(1), t.shadow.color());
    p.rect_filled(pr, {}, qt::Color::white());

    // Without a usable size there is no scale to render at, so the cache isn't asked and no Want
    // is queued.
    if (!ok) {
        widgets::icons::paint(ui, qt::Rect::from_min_size(pr.center() - qt::Vec2{18, 18}, {36, 36}),
                              "eye-off", kPreviewGrey, 36);
    } else {
        const float scale = preview_scale(size, shown, in.pixels_per_point, in.largest_side);
        const auto px = pixel_size(size, scale);
        // The buffer's address and auth stand for the document in the cache; the bytes themselves
        // are not compared.
        const auto addr = reinterpret_cast<std::uintptr_t>(file.bytes.get());
        const thumbs::ThumbSpec spec{addr, file.auth, in.page, px.first, px.second};
        const thumbs::ThumbLook look = cache.look(thumbs::kPreviewKey, spec);
        if (look.kind == thumbs::ThumbLook::Kind::Fresh) {
            p.image(look.texture.id(), pr);
        } else if (look.kind == thumbs::ThumbLook::Kind::Failed) {
            const std::string text =
                i18n::fmt(i18n::t("Preview unavailable: {e}"), {{"e", look.error}});
            const qt::LabelFont font{13, {}, false};
            const float w = std::min(widgets::text_width(ctx, text, font), pr.width());
            widgets::paint_left(ui, pr.center().x - w / 2, pr.center().y, text, font, kPreviewGrey, w + 1);
        } else {
            // After a change of size the old texture comes back without being Fresh; it is
            // stretched over the page until the new one is ready.
            qt::TextureHandle stand_in = look.texture;
            // A width and height of 0 do here, since look() hands out a texture of any size. The
            // call also marks the thumbnail as used, which keeps it out of this frame's memory
            // trim.
            if (!stand_in) {
                // The grid's thumbnail of the page, while the large image is drawn.
                stand_in = cache
                               .look(thumbs::ThumbKey{file.source, in.page},
                                     thumbs::ThumbSpec{addr, file.auth, in.page, 0, 0})
                               .texture;
            }
            if (stand_in) p.image(stand_in.id(), pr);
            // Queued again on each frame until the image is fresh; finish() skips the repeats
            // while a job for the preview is running.
            if (std::isfinite(scale) && scale > 0) {
                cache.wants.push_back(thumbs::Want{file.bytes, thumbs::kPreviewKey, spec,
                                                   preview_password(file), scale, true});
            }
        }
    }
    p.rect_stroke(pr, {}, {1, t.border.color()}, qt::StrokeKind::Inside);

    // The step buttons, centred under the page.
    ui.add_space(8);
    const qt::Rect nav = ui.allocate_space({width, 30});
    qt::Ui row = ui.child_ui(nav, qt::Flow::LeftToRight, ui.id().with("preview-nav"));
    // The indent is rounded to 1/32 of a unit: a width of 500.3 gives 217.15, which becomes
    // 217.15625.
    row.add_space(std::round((width - 66) / 2 * 32) / 32);
    row.add_enabled_ui(in.position > 0, [&](qt::Ui& u) {
        if (widgets::icons::button(u, "chevron-left", false, i18n::t("Previous page"), 30)
                .clicked())
            out.step = -1;
    });
    // With a single page, or a count of 0, neither button is enabled, so step can't lead outside
    // the list.
    row.add_enabled_ui(in.position + 1 < in.count, [&](qt::Ui& u) {
        if (widgets::icons::button(u, "chevron-right", false, i18n::t("Next page"), 30).clicked())
            out.step = 1;
    });
}

} // namespace quorvant_ui::workflows::combine_grid::card
