// The marks dialog's preview: one page of the range with the mark drawn over the view's own
// thumbnail in the toolkit's fonts. It renders nothing: it asks the view for the thumbnail of
// the page it shows and draws a plain page until that arrives.

#include "marks_parts.hpp"

#include "quorvant_edit/marks.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace quorvant_ui::dialogs::marks_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace marks = quorvant_edit::marks;

// Works out a small picture of one page with its mark and paints it beside the arrows that move
// through the page range. preview_row settles the page first, then its place in the range, and
// hands both to picture, which gets the geometry from preview_picture and does the painting.
// preview_picture needs no Ui: it turns the draft's document units into screen positions with one
// scale factor. The draft is only read, apart from its preview_page, which the arrows and the
// range check may change.
constexpr double kPageRoom = 190;
constexpr qt::Color kShrunk = qt::Color::rgb(232, 232, 232);
constexpr qt::Color kOutline = qt::Color::rgb(160, 160, 160);
constexpr float kNameSize = 10;
constexpr float kNavButton = 24;
// A preview text longer than this is cut: the page is 190 points wide, and laying out a
// 50,000-character header every frame would cost the frame for nothing that shows.
constexpr std::size_t kPreviewTextBytes = 400;

// Compares plain characters instead of calling std::isspace, which is undefined for negative char
// values. Bytes of multi-byte UTF-8 characters match none of these, so no character is split.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns a view into the caller's text, which has to outlive it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The text cut to the preview's length on a character boundary.
std::string cut(std::string_view s) {
    if (s.size() <= kPreviewTextBytes) return std::string(s);
    // Longer text means s[end] exists. If a three-byte character sits at bytes 399 to 401, s[400]
    // is a continuation byte, so the end steps back to 399 and the whole character is dropped.
    std::size_t end = kPreviewTextBytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return std::string(s.substr(0, end));
}

// The text with every "<<" and ">>" taken out.
std::string without_brackets(std::string_view s) {
    // Pairs are taken from left to right and single brackets stay: "<<<a>>" becomes "<a".
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i + 1 < s.size() && ((s[i] == '<' && s[i + 1] == '<') || (s[i] == '>' && s[i + 1] == '>'))) {
            ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

// Turns 0..1 into 0..255 with rounding, so 0.5 gives 128, and holds values outside that range to
// its ends.
std::uint8_t channel(double v) {
    const double scaled = std::round(v * 255.0);
    // Written as a negated test so that NaN lands here too; casting NaN to an integer is
    // undefined.
    if (!(scaled >= 0)) return 0;
    return static_cast<std::uint8_t>(std::min(scaled, 255.0));
}

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// A component that is not finite becomes 0 before the clamp, which would let NaN through.
qt::Color opaque(const quorvant_edit::Rgb& c) {
    return qt::Color::rgb(channel(std::clamp(finite_or(c[0], 0), 0.0, 1.0)),
                          channel(std::clamp(finite_or(c[1], 0), 0.0, 1.0)),
                          channel(std::clamp(finite_or(c[2], 0), 0.0, 1.0)));
}

// Adds the text of each filled box to the picture and, when the page is to shrink, the area left
// for its content. Sizes and margins are in document units until multiplied by `s`.
void header_footer(PreviewPicture& pic, const marks::HeaderFooter& hf, float s, double page_h,
                   const PreviewValues& values) {
    const double size = finite_or(hf.size, 8);
    const qt::Rect page = pic.page;
    if (hf.shrink) {
        const auto bands = hf.bands();
        // Counts the line steps below the first line. A count of 0 is treated like 1, since
        // subtracting from an unsigned 0 would wrap.
        const auto lines = [](std::size_t l) { return static_cast<double>(l == 0 ? 0 : l - 1); };
        // Height the header takes from the page: at size 10 with two lines and a top margin of 36
        // it is 5 + 12 + 36 + 10 = 63. A band without lines takes nothing, not even its margin.
        const double H = bands.header ? 0.5 * size + lines(*bands.header) * 1.2 * size + hf.margin_top + size : 0;
        const double F = bands.footer ? 0.5 * size + lines(*bands.footer) * 1.2 * size + 0.8 * size + hf.margin_bottom
                                      : 0;
        const float top = page.min.y + static_cast<float>(H) * s;
        const float bottom = page.max.y - static_cast<float>(F) * s;
        // Bands taller than the page would give a negative height; the area then collapses to
        // nothing.
        const float height = std::max(0.0f, bottom - top);
        const double h = std::max(page_h, 1.0);
        // The width shrinks by the same factor as the height, so the page keeps its proportions.
        // With 63 and 61 taken from 792 the factor is 668 / 792, about 0.84.
        const double k = std::clamp((h - H - F) / h, 0.0, 1.0);
        const float width = page.width() * static_cast<float>(k);
        const qt::Vec2 centre{page.center().x, (top + bottom) / 2};
        pic.shrunk = qt::Rect::from_min_size({centre.x - width / 2, centre.y - height / 2}, {width, height});
    }
    // Text is never drawn below 5: size 8 on a page 792 high scales to about 1.9 and would be
    // unreadable.
    const float text_size = std::max(static_cast<float>(size) * s, 5.0f);
    // The numbers as the pages get them: the page's own from the start number on, and the
    // Bates number from its start.
    const auto number = static_cast<std::uint32_t>(hf.start_number + values.position);
    // The position counts from 0, so the first page of the range gets the start value itself.
    const std::uint64_t bates = quorvant_edit::marks::bates_start(hf.texts) + values.position;
    // Boxes 0 to 2 are the top row and 3 to 5 the bottom row, each left, centre, right; box 5 is
    // therefore the bottom right corner.
    for (std::size_t box = 0; box < hf.texts.size(); ++box) {
        if (blank(hf.texts[box])) continue;
        PreviewText t;
        // Cut twice on purpose: the first cut limits what expand has to work through, the second
        // limits what the expanded values have added.
        t.text = without_brackets(
            cut(quorvant_edit::marks::expand(cut(hf.texts[box]), number, values.count, bates, values.date)));
        t.size = text_size;
        const std::size_t col = box % 3;
        t.align = col == 0 ? -1 : col == 1 ? 0 : 1;
        // Holds the point where the text starts, is centred or ends, depending on align.
        // paint_text turns it into a left edge once the width is known.
        t.anchor.x = col == 0   ? page.min.x + static_cast<float>(hf.margin_left) * s
                     : col == 1 ? page.center().x
                                : page.max.x - static_cast<float>(hf.margin_right) * s;
        t.anchor.y = box < 3 ? page.min.y + static_cast<float>(hf.margin_top) * s
                             : page.max.y - static_cast<float>(hf.margin_bottom) * s;
        pic.texts.push_back(std::move(t));
    }
}

}  // namespace

bool blank(std::string_view s) { return std::all_of(s.begin(), s.end(), is_space); }

// Computes the picture without drawing, in the steps numbered below. `origin` is the top left
// corner of the preview square; the result is already in screen positions.
PreviewPicture preview_picture(const MarksDraft& d, MarkKind kind, qt::Vec2 origin,
                               std::optional<std::pair<double, double>> size, const PreviewValues& values) {
    PreviewPicture pic;
    // 1.
    double w = 612, h = 792;
    if (size) {
        // Page sizes come from the document, so a zero, negative or non-finite side is raised to 1
        // to keep the division for the scale sound.
        w = std::max(finite_or(size->first, 1), 1.0);
        h = std::max(finite_or(size->second, 1), 1.0);
    }
    // The longer side fills the room: a 612 by 792 page gets 190 / 792, about 0.24, and is drawn
    // about 147 by 190.
    const float s = static_cast<float>(kPageRoom / std::max(w, h));
    const qt::Vec2 extent{static_cast<float>(w) * s, static_cast<float>(h) * s};
    const qt::Vec2 centre{origin.x + kPreviewSide / 2, origin.y + kPreviewSide / 2};
    pic.page = qt::Rect::from_min_size(centre - extent / 2, extent);
    // 2.
    if (kind == MarkKind::Background && !d.from_file) {
        // An opacity of NaN counts as fully opaque.
        double a = d.background.opacity;
        a = std::isnan(a) ? 1.0 : std::clamp(a, 0.0, 1.0);
        // Blends the colour over white: a component of 0.2 at opacity 0.5 gives 1 - 0.5 * 0.8 =
        // 0.6, stored as 153.
        for (std::size_t i = 0; i < 3; ++i)
            pic.fill[i] = channel(1.0 - a * (1.0 - finite_or(d.background.color[i], 1)));
    }
    // The vertical offset changes sign because it counts upwards on the page while screen y grows
    // downwards.
    const qt::Vec2 offset{static_cast<float>(finite_or(d.watermark.offset_x, 0)) * s,
                          -static_cast<float>(finite_or(d.watermark.offset_y, 0)) * s};
    switch (kind) {
    // 3.
    case MarkKind::HeaderFooter: header_footer(pic, d.header_footer, s, h, values); break;
    // 4.
    case MarkKind::Watermark: {
        const qt::Vec2 at = pic.page.center() + offset;
        if (d.from_file && d.file) {
            // A mark from a file is shown as a named square, not as its content. Its side is a
            // share of the page's shorter side: scale 0.5 on a page drawn 147 wide gives about 73.
            const float side = static_cast<float>(std::clamp(finite_or(d.watermark.scale, 1), 0.0, 1.0)) *
                               std::min(extent.x, extent.y);
            pic.outline = qt::Rect::from_min_size({at.x - side / 2, at.y - side / 2}, {side, side});
            pic.outline_name = d.file->name;
            break;
        }
        std::string_view text = trimmed(d.watermark.text);
        PreviewText t;
        t.text = text.empty() ? std::string("CONFIDENTIAL") : cut(text);
        if (d.fit) {
            // Fits the text to half the diagonal, taking each byte as 0.55 of the size wide. The
            // 12 letters of "CONFIDENTIAL" on a 147 by 190 page give 120 / 6.6, about 18. Length
            // is in bytes, so text outside ASCII comes out smaller.
            const double diagonal = std::hypot(extent.x, extent.y);
            const double length = static_cast<double>(std::max<std::size_t>(t.text.size(), 1));
            t.size = static_cast<float>(std::clamp(diagonal / 2 / (0.55 * length), 6.0, 80.0));
        } else {
            t.size = std::max(static_cast<float>(finite_or(d.watermark.size, 0)) * s, 5.0f);
        }
        t.anchor = at;
        pic.watermark = std::move(t);
        // Kept apart from the colour, which picture builds without transparency and then gives
        // this alpha.
        pic.watermark_alpha = channel(std::clamp(finite_or(d.watermark.opacity, 1), 0.0, 1.0));
        break;
    }
    // 5.
    case MarkKind::Background:
        if (d.from_file && d.file) {
            // A negative expand draws the outline 6 inside the page's edge.
            pic.outline = pic.page.expand(-6);
            pic.outline_name = d.file->name;
        }
        break;
    }
    return pic;
}

// Picks the user's chosen page, or else the page in view, and falls back to the first page of the
// range when that is outside it. `pages` must be sorted for the binary search. An empty range
// leaves the page as it is.
std::uint64_t preview_page(MarksDraft& d, std::uint64_t view_page, const std::vector<std::uint64_t>& pages) {
    std::uint64_t p = d.preview_page.value_or(view_page);
    if (!pages.empty() && !std::binary_search(pages.begin(), pages.end(), p)) {
        p = pages.front();
        // Written back only if the user had chosen a page. Without a choice it stays unset, so the
        // preview goes on following the view: with pages 2, 4, 6, view page 3 shows 2 and view
        // page 4 then shows 4.
        if (d.preview_page) d.preview_page = p;
    }
    return p;
}

namespace {

void paint_text(qt::Ui& ui, const qt::Painter& painter, const PreviewText& t, bool mono, qt::Color color) {
    qt::LabelFont f;
    f.size = t.size;
    if (mono) f.family = "monospace";
    qt::LabelPainter& labels = ui.ctx().labels();
    const qt::Vec2 extent = labels.measure(t.text, f, 0);
    // For text 40 wide anchored at 100, the left edge is 100, 80 or 60 for left, centre and right.
    const float x = t.align < 0 ? t.anchor.x : t.align == 0 ? t.anchor.x - extent.x / 2 : t.anchor.x - extent.x;
    labels.paint(painter, {x, t.anchor.y - extent.y / 2}, t.text, f, color, 0);
}

// Paints from the bottom up: page, border, shrunk area, texts, outline, watermark. Changing that
// order would let the grey area cover the texts.
void picture(qt::Ui& ui, const MarksDraft& d, MarkKind kind, std::uint64_t p,
             const quorvant_render::inspect::DocInfo& info, canvas::DocView& view, const PreviewValues& values) {
    const qt::Rect area = ui.allocate_space({kPreviewSide, kPreviewSide});
    std::optional<std::pair<double, double>> size;
    // A page index beyond the document leaves the size empty, and preview_picture then uses its
    // default page.
    if (p < info.pages.size()) size = info.pages[p].size;
    const PreviewPicture pic = preview_picture(d, kind, area.min, size, values);
    const qt::Painter painter = ui.painter().with_clip(area);
    const qt::Color fill = qt::Color::rgb(pic.fill[0], pic.fill[1], pic.fill[2]);
    std::optional<qt::TextureId> texture;
    // The index is checked against the 32-bit limit before it is narrowed, or a larger one would
    // ask for a different page's thumbnail.
    if (p < info.pages.size() && p <= std::numeric_limits<std::uint32_t>::max()) {
        const auto p32 = static_cast<std::uint32_t>(p);
        view.render.need_thumbnail(p32, true);
        // An entry can exist with a texture id of 0; that counts as no thumbnail yet.
        if (auto it = view.render.thumbs.find(p32); it != view.render.thumbs.end() && it->second.tex.id != 0)
            texture = qt::TextureId{it->second.tex.id};
    }
    if (texture) {
        // The fill goes into both branches, so a background colour is passed on whether or not the
        // thumbnail is there.
        painter.image(*texture, pic.page, {{0, 0}, {1, 1}}, fill);
    } else {
        painter.rect_filled(pic.page, qt::CornerRadius{}, fill);
    }
    painter.rect_stroke(pic.page, qt::CornerRadius{}, qt::Stroke{1, theme::Tokens::get(ui.ctx()).border.color()},
                        qt::StrokeKind::Outside);
    if (pic.shrunk) painter.rect_filled(*pic.shrunk, qt::CornerRadius{}, kShrunk);
    const bool mono = d.header_footer.font == quorvant_edit::added::Family::Courier;
    for (const PreviewText& t : pic.texts) paint_text(ui, painter, t, mono, opaque(d.header_footer.color));
    if (pic.outline) {
        painter.rect_stroke(*pic.outline, qt::CornerRadius{}, qt::Stroke{1, kOutline}, qt::StrokeKind::Middle);
        paint_text(ui, painter, PreviewText{pic.outline_name, pic.outline->center(), 0, kNameSize}, false, kOutline);
    }
    if (pic.watermark) {
        qt::Color c = opaque(d.watermark.color);
        // Must follow opaque, which sets only the three colour components from the draft.
        c.a = pic.watermark_alpha;
        qt::LabelFont f;
        f.size = pic.watermark->size;
        // A rotation that is not finite is drawn as 0. The draft holds degrees and the painter
        // takes radians, so 90 becomes about 1.57.
        const double degrees = finite_or(d.watermark.rotation, 0);
        (void)qt::paint_label_turned(ui.ctx(), painter, pic.watermark->anchor, pic.watermark->text, f, c,
                                     static_cast<float>(degrees * std::numbers::pi / 180.0));
    }
    (void)ui.access_node(ui.interact(pic.page, ui.make_id("marks-preview"), qt::Sense::hover()), qt::Role::Image,
                         i18n::t("Page preview"));
}

}  // namespace

void preview_row(qt::Ui& ui, MarksDraft& d, MarkKind kind, const quorvant_render::inspect::DocInfo& info,
                 canvas::DocView& view, const quorvant_edit::marks::MarkDate& today) {
    const std::uint64_t n = info.pages.size();
    const std::vector<std::uint64_t> pages = d.range.pages(n);
    // May rewrite the draft's preview_page, so it runs before anything reads the page. With a
    // range that is not empty, the result is one of its pages.
    const std::uint64_t p = preview_page(d, view.page, pages);
    // Finds the page's place in the range; for an empty range this is the start, which gives
    // position 0.
    const auto at = std::lower_bound(pages.begin(), pages.end(), p);
    // The position is within the range, but the count is that of the whole document.
    const PreviewValues values{static_cast<std::uint64_t>(at - pages.begin()), n, today};
    ui.horizontal([&](qt::Ui& row) {
        picture(row, d, kind, p, info, view, values);
        row.add_space(12);
        row.vertical([&](qt::Ui& col) {
            col.horizontal([&](qt::Ui& nav) {
                // With pages 2, 4, 6 and page 4 shown, `lower` points at 4, so the one before it
                // is 2, and `higher` points at 6. With an empty range both arrows are disabled.
                const auto lower = std::lower_bound(pages.begin(), pages.end(), p);
                const auto higher = std::upper_bound(pages.begin(), pages.end(), p);
                // Disabling the arrow on the first page also keeps std::prev from stepping before
                // the start of the list.
                nav.add_enabled_ui(lower != pages.begin(), [&](qt::Ui& b) {
                    if (widgets::icons::button(b, "chevron-left", false, i18n::t("Previous page"), kNavButton)
                            .clicked())
                        d.preview_page = *std::prev(lower);
                });
                // Pages count from 0 inside and from 1 on screen.
                nav.label(i18n::fmt(i18n::t("Preview: page {p} of {n}"),
                                    {{"p", std::to_string(p + 1)}, {"n", std::to_string(n)}}));
                // On the last page `higher` is the end of the list and must not be read, so the
                // arrow is disabled. A click changes only the draft; the picture for this frame is
                // already drawn and follows in the next one.
                nav.add_enabled_ui(higher != pages.end(), [&](qt::Ui& b) {
                    if (widgets::icons::button(b, "chevron-right", false, i18n::t("Next page"), kNavButton)
                            .clicked())
                        d.preview_page = *higher;
                });
            });
            // Counts the pages of the range, not of the document; an empty range reads as 0 pages.
            col.label(pages.size() == 1 ? std::string(i18n::t("Applies to 1 page"))
                                        : i18n::fmt(i18n::t("Applies to {n} pages"),
                                                    {{"n", std::to_string(pages.size())}}));
            if (d.update) col.label(i18n::t("Replaces the existing one on those pages."));
        });
    });
}

}  // namespace quorvant_ui::dialogs::marks_ui
