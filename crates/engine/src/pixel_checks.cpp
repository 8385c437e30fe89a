// The paragraph colour sampler and the redaction check: both render pages of the document
// being edited with a one-off renderer and never touch the document's render pool.

#include "quorvant_engine/pixel_checks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include <unicode/uchar.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/service.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "utf8.hpp"

namespace quorvant_engine {

namespace {

using quorvant_render::inspect::PageInfo;
using quorvant_render::raster::PageRenderer;
using quorvant_render::raster::RenderConfig;
using quorvant_render::raster::RenderRequest;
using quorvant_render::raster::RequestKind;
using quorvant_render::raster::Tile;

// Smallest page extent used in divisions and scaling, so that an empty page box can't lead to a
// division by zero.
constexpr double kMinExtent = 0.001;

quorvant_cos::writer::WriteOptions check_write_options() {
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    return options;
}

std::shared_ptr<const std::string> shared_password(const std::optional<std::string>& password) {
    // A null pointer stands for no password.
    return password ? std::make_shared<const std::string>(*password) : nullptr;
}

// A user-space point to displayed units: page box origin, the page rotation, y downwards.
std::array<double, 2> user_to_view(const PageInfo& page, double x, double y) {
    const double bx0 = page.visible_box.x0, bx1 = page.visible_box.x1;
    const double by0 = page.visible_box.y0, by1 = page.visible_box.y1;
    // Position as fractions of the visible box, u from the left and v from the top, before the
    // turn is applied.
    const double u = (x - bx0) / std::max(bx1 - bx0, kMinExtent);
    const double v = (by1 - y) / std::max(by1 - by0, kMinExtent);
    double fx = u, fy = v;
    switch (page.rotation) {
    // At 90 the top of the page is displayed on the right. With a visible box of 600 × 800 shown
    // as 800 × 600, the point (150, 600) has u and v of 0.25, so it goes to fractions 0.75 and
    // 0.25, that is (600, 150).
    case 90: fx = 1.0 - v; fy = u; break;
    case 180: fx = 1.0 - u; fy = 1.0 - v; break;
    case 270: fx = v; fy = 1.0 - u; break;
    default: break;
    }
    return {fx * std::max(static_cast<double>(page.size.first), kMinExtent),
            fy * std::max(static_cast<double>(page.size.second), kMinExtent)};
}

// Brightness with the usual weights for red, green and blue; components of 0 to 1 give a result of
// 0 to 1.
double luminance(const scan_colours::Colour& c) {
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

void sort_by_luminance(std::vector<scan_colours::Colour>& samples) {
    std::stable_sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) {
        // strong_order ranks every floating-point value, NaN included, so the sort always has a
        // consistent order to work with.
        return std::strong_order(luminance(a), luminance(b)) < 0;
    });
}

// The bytes that show the working document as it is now.
std::optional<doc_state::Bytes> current_bytes(const quorvant_cos::document::Document& doc) {
    // With nothing changed, the file's own bytes will do and no writing is needed. A change of
    // security alone also calls for a rewrite, even when no object was edited.
    if (doc.edits().empty() && !doc.security_changed()) return doc.file();
    auto written = quorvant_cos::writer::write_incremental(doc, check_write_options());
    if (!written) return std::nullopt;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*written));
}

}  // namespace

namespace scan_colours {

// Pixels per displayed unit: 3 where possible, less when the padded area would exceed four million
// pixels. An area of 1000 × 1000 would need nine million, so the scale falls to 3 × sqrt(4/9) = 2.
double scale_for(double padded_width, double padded_height) {
    constexpr double kMaxPixels = 4'000'000.0;
    const double area = padded_width * padded_height;
    if (area * 9.0 <= kMaxPixels) return 3.0;
    return 3.0 * std::sqrt(kMaxPixels / (area * 9.0));
}

// Returns the background first, then the text colour. Pixels inside lo and hi supply the text
// colour and a thin ring around them the background; both corners are in displayed units, not
// pixels.
std::pair<Colour, Colour> colours_of(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t tile_x,
                                     std::uint32_t tile_y, double scale,
                                     std::array<double, 2> lo, std::array<double, 2> hi) {
    // The ring is a tenth of the block's height wide, held between 0.5 and 2 units: a block 12
    // high gets 1.2.
    const double margin = std::clamp(0.1 * (hi[1] - lo[1]), 0.5, 2.0);
    std::vector<Colour> inside, ring;
    for (std::uint32_t row = 0; row < height; ++row) {
        // Centre of the pixel in displayed units. The tile's offset is added first, because rows
        // and columns count from the tile's corner and not the page's.
        const double cy = (row + 0.5 + tile_y) / scale;
        for (std::uint32_t col = 0; col < width; ++col) {
            const double cx = (col + 0.5 + tile_x) / scale;
            const std::size_t at = (std::size_t{row} * width + col) * 4;
            // If the buffer is shorter than its stated size, the pixels that are not there are
            // left out. Four bytes make a pixel and the last of them is not used.
            if (at + 2 >= pixels.size()) continue;
            const Colour c{pixels[at] / 255.0, pixels[at + 1] / 255.0, pixels[at + 2] / 255.0};
            if (cx >= lo[0] && cx <= hi[0] && cy >= lo[1] && cy <= hi[1]) {
                inside.push_back(c);
            } else if (cx > lo[0] - margin && cx < hi[0] + margin && cy > lo[1] - margin &&
                       cy < hi[1] + margin) {
                ring.push_back(c);
            }
        }
    }
    sort_by_luminance(inside);
    sort_by_luminance(ring);
    // The median is used and not the mean, so a few stray pixels from a neighbouring line or rule
    // don't tint the result. With no ring at all, white is assumed.
    Colour background = ring.empty() ? Colour{1, 1, 1} : ring[ring.size() / 2];
    Colour text{0, 0, 0};
    if (!inside.empty()) {
        // The darkest eighth, rounded up so that at least one sample counts: 20 samples give 3.
        // Averaging more would mix in the blurred edges of letters and the paper between them.
        const std::size_t n = (inside.size() + 7) / 8;
        Colour sum{0, 0, 0};
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < 3; ++k) sum[k] += inside[i][k];
        for (std::size_t k = 0; k < 3; ++k) text[k] = sum[k] / static_cast<double>(n);
    }
    // Without clear contrast the darkest samples say little about the text, so black is used. This
    // also covers light text on a dark ground, where the darkest samples are the ground itself.
    if (luminance(background) - luminance(text) < 0.25) text = {0, 0, 0};
    return {background, text};
}

// Finds the background and text colour of a block by rendering the area around it. Gives none when
// the bounds are not finite or empty, when the area lies off the page, or when writing or
// rendering fails.
std::optional<std::pair<Colour, Colour>> sample(const quorvant_cos::document::Document& working,
                                                const PageInfo& page, std::uint64_t page_index,
                                                const quorvant_edit::TextBlock& block,
                                                const std::optional<std::string>& password) {
    // The render request holds the page number in 32 bits, so a larger one is refused before the
    // cast below could cut it short.
    if (page_index > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const auto a = user_to_view(page, block.bounds[0], block.bounds[1]);
    const auto b = user_to_view(page, block.bounds[2], block.bounds[3]);
    // The flip of y and the page's turn can swap the corners, so they are sorted after the
    // mapping.
    const std::array<double, 2> lo{std::min(a[0], b[0]), std::min(a[1], b[1])};
    const std::array<double, 2> hi{std::max(a[0], b[0]), std::max(a[1], b[1])};
    for (double v : {lo[0], lo[1], hi[0], hi[1]})
        if (!std::isfinite(v)) return std::nullopt;
    if (!(hi[0] > lo[0] && hi[1] > lo[1])) return std::nullopt;

    // Must stay at least as large as the widest ring, 2 units, or the tile would cut off
    // background samples.
    constexpr double kPad = 4.0;
    const double px0 = lo[0] - kPad, py0 = lo[1] - kPad;
    const double px1 = hi[0] + kPad, py1 = hi[1] + kPad;
    const double scale = scale_for(px1 - px0, py1 - py0);
    const double page_w = std::max(0.0, std::floor(std::max(static_cast<double>(page.size.first),
                                                            kMinExtent) * scale));
    const double page_h = std::max(0.0, std::floor(std::max(static_cast<double>(page.size.second),
                                                            kMinExtent) * scale));
    // Clamped to the page, so a block near the edge gets a smaller tile and loses part of its
    // ring. The clamp also makes the casts to unsigned below valid.
    const double x0 = std::clamp(std::floor(px0 * scale), 0.0, page_w);
    const double y0 = std::clamp(std::floor(py0 * scale), 0.0, page_h);
    const double x1 = std::clamp(std::floor(px1 * scale), 0.0, page_w);
    const double y1 = std::clamp(std::floor(py1 * scale), 0.0, page_h);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    const Tile tile{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                    static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)};

    auto bytes = current_bytes(working);
    if (!bytes) return std::nullopt;
    RenderConfig config;
    config.password = shared_password(password);
    PageRenderer renderer(*bytes, config);
    RenderRequest request;
    request.page_index = static_cast<std::uint32_t>(page_index);
    request.kind = RequestKind::Page;
    request.tile = tile;
    request.scale = static_cast<float>(scale);
    auto rendered = renderer.render(request);
    if (rendered.error || rendered.width == 0 || rendered.height == 0) return std::nullopt;
    // Passes back the scale after its rounding to float, so that pixel centres are computed with
    // the value the renderer was given.
    return colours_of(rendered.pixels, rendered.width, rendered.height, tile.x, tile.y,
                      static_cast<double>(request.scale), lo, hi);
}

}  // namespace scan_colours

namespace redaction_check {

namespace {

using quorvant_cos::ObjRef;
using quorvant_cos::Object;

// Text with no characters counts as blank as well.
bool blank(std::string_view text) {
    for (char32_t c : utf8::decode(text))
        if (!u_isUWhiteSpace(static_cast<UChar32>(c))) return false;
    return true;
}

struct Box {
    double x0, y0, x1, y1;
    // A box with its edges in the wrong order has area 0, not a negative one or a product of two
    // negatives.
    double area() const { return std::max(0.0, x1 - x0) * std::max(0.0, y1 - y0); }
};

double overlap(const Box& a, const Box& b) {
    const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    // Boxes that only touch along an edge overlap by 0.
    return w > 0 && h > 0 ? w * h : 0.0;
}

// Takes the overlay references out of one /Contents array.
bool drop_overlays(quorvant_cos::Array& contents, const std::set<ObjRef>& overlays) {
    const auto before = contents.size();
    std::erase_if(contents, [&](const Object& item) {
        const auto ref = item.as_ref();
        return ref && overlays.contains(*ref);
    });
    return contents.size() != before;
}

// The redacted copy with the overlay content streams unlinked from the marked pages.
quorvant_core::Result<quorvant_cos::document::Document, EditError> without_overlays(
    const quorvant_cos::document::Document& redacted, const std::vector<std::uint64_t>& pages,
    const quorvant_redact::RedactReport& report) {
    auto copy = redacted.clone();
    std::set<ObjRef> overlays;
    overlays.insert(report.stamps.begin(), report.stamps.end());
    if (overlays.empty()) return copy;
    const auto all = quorvant_model::pages(copy);
    for (std::uint64_t index : pages) {
        // A page number past the end is passed over here; verify reports such a page by itself.
        if (index >= all.size()) continue;
        const ObjRef id = all[index].id;
        std::optional<ObjRef> indirect;
        auto changed = copy.update_dict(id.num, id.generation, [&](quorvant_cos::Dict& page) {
            auto* contents = page.get_mut("Contents");
            if (!contents) return;
            if (auto* array = contents->as_array_mut()) {
                drop_overlays(*array, overlays);
            } else {
                // The Contents entry is a reference, so its target is dealt with after this
                // callback rather than from inside the page's own update.
                indirect = contents->as_ref();
            }
        });
        if (!changed) return std::unexpected(EditError::write_failed(changed.error().message()));
        // An array kept as an object of its own is changed there.
        if (indirect) {
            auto target = copy.get(indirect->num);
            // The reference may lead to a single stream instead of an array; that one is left
            // alone.
            if (target && target->as_array()) {
                Object edited = *target;
                // Stored only if something was taken out. When two pages share the array, the
                // second finds nothing more to remove.
                if (drop_overlays(*edited.as_array_mut(), overlays))
                    copy.set(indirect->num, indirect->generation, std::move(edited));
            }
        }
    }
    return copy;
}

// "on page {n}: "...", "..."" of the first runs of glyphs found, each cut short.
std::string found_where(std::uint64_t index, const std::vector<std::string>& runs) {
    // Both limits keep the message short. The runs "ab", "cd", "ef" and "gh" on index 0 read: on
    // page 1: "ab", "cd", "ef", …
    constexpr std::size_t kRunsShown = 3;
    constexpr std::size_t kCharsShown = 24;
    std::string out = "on page " + std::to_string(index + 1);
    for (std::size_t k = 0; k < runs.size() && k < kRunsShown; ++k) {
        out += k == 0 ? ": \"" : ", \"";
        // Cut by decoded characters and not by bytes, so a character of several bytes is never
        // split.
        const auto chars = utf8::decode(runs[k]);
        for (std::size_t c = 0; c < chars.size() && c < kCharsShown; ++c)
            out += utf8::encode(chars[c]);
        if (chars.size() > kCharsShown) out += "…";
        out += "\"";
    }
    if (runs.size() > kRunsShown) out += ", …";
    return out;
}

}  // namespace

// Writes out the redacted document without its overlays, reads the text of each marked page back
// and fails if a glyph still lies under a mark. The marks come from before, the document as it was
// ahead of the redaction. A page that can't be read is an error, never a pass.
quorvant_core::Result<void, EditError> verify(
    quorvant_redact::Service& redact, const quorvant_cos::document::Document& before,
    const quorvant_cos::document::Document& redacted,
    const std::optional<std::vector<std::uint64_t>>& pages,
    const quorvant_redact::RedactReport& report,
    const std::optional<std::string>& password, const quorvant_render::inspect::DocInfo& info) {
    auto marks = redact.marks_checked(before).marks;
    // No page list means all marks count; an empty list removes them all, and the check then ends
    // with nothing to do.
    if (pages)
        std::erase_if(marks, [&](const quorvant_redact::Mark& m) {
            return std::find(pages->begin(), pages->end(), m.page) == pages->end();
        });
    // The set gives each page once and in ascending order, which is why the first page with
    // leftovers is also the lowest.
    std::set<std::uint64_t> distinct;
    for (const auto& m : marks) distinct.insert(m.page);
    if (distinct.empty()) return {};
    const std::vector<std::uint64_t> marked(distinct.begin(), distinct.end());

    auto check = without_overlays(redacted, marked, report);
    if (!check) return std::unexpected(check.error());
    auto written = quorvant_cos::writer::write_incremental(*check, check_write_options());
    if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*written));

    RenderConfig config;
    config.password = shared_password(password);
    PageRenderer renderer(bytes, config);
    std::uint64_t found = 0;
    // Where the first leftovers are and what they read, for the user to act on.
    std::optional<std::uint64_t> first_page;
    std::vector<std::string> shown_runs;
    for (std::uint64_t index : marked) {
        const auto unreadable = quorvant_redact::RedactError::unreadable(index + 1);
        if (index >= info.pages.size() || index > std::numeric_limits<std::uint32_t>::max())
            return std::unexpected(EditError(unreadable));
        RenderRequest request;
        request.page_index = static_cast<std::uint32_t>(index);
        request.kind = RequestKind::Text;
        request.scale = 1.0f;
        const auto rendered = renderer.render(request);
        if (rendered.error || !rendered.text) return std::unexpected(EditError(unreadable));
        const PageInfo& page = info.pages[index];
        std::vector<Box> rects;
        for (const auto& m : marks) {
            if (m.page != index) continue;
            for (const auto& r : m.areas)
                rects.push_back({std::min(r[0], r[2]), std::min(r[1], r[3]),
                                 std::max(r[0], r[2]), std::max(r[1], r[3])});
        }
        // Each glyph of the text layer is one item: a letter left under a mark is what a reader
        // could still select and copy. White space is no item: the space before a removed word
        // shows as a word of its own, joined to whatever follows it, though nothing is left.
        const auto& text = *rendered.text;
        const auto& glyphs = text.glyphs();
        std::optional<std::size_t> previous;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            if (blank(glyphs[i].text)) continue;
            const auto& shown = glyphs[i].box;
            // Glyph boxes are in the displayed page's coordinates and marks in user space, so the
            // glyph is brought over and its corners sorted again.
            const auto [ax, ay] = page.view_to_user(shown.x0, shown.y0);
            const auto [bx, by] = page.view_to_user(shown.x1, shown.y1);
            const Box span{std::min<double>(ax, bx), std::min<double>(ay, by),
                           std::max<double>(ax, bx), std::max<double>(ay, by)};
            const double area = span.area();
            // Without this, a glyph of no area would count as under every mark, since an overlap
            // of 0 is not less than half of 0.
            if (!(area > 0)) continue;
            const bool under = std::any_of(rects.begin(), rects.end(), [&](const Box& r) {
                // At least half of the glyph must lie in one rectangle, so a neighbour that a mark
                // merely grazes is not reported. For a glyph of 6 × 10 the bound is 30: a mark
                // over 4 of its 10 units of height covers 24 and doesn't count.
                return overlap(span, r) >= 0.5 * area;
            });
            if (!under) continue;
            ++found;
            if (!first_page) first_page = index;
            // Text is gathered for the first such page only, while found goes on counting over all
            // pages.
            if (*first_page == index) {
                // A gap in the glyph positions starts a new run. A skipped space makes such a gap,
                // so "ab cd" gives positions 0, 1, 3, 4 and the runs "ab" and "cd". On a page's
                // first hit previous is empty, so back() below always has a run to add to.
                if (!previous || *previous + 1 != i) shown_runs.emplace_back();
                shown_runs.back() += glyphs[i].text;
            }
            previous = i;
        }
    }
    if (found > 0) {
        auto error = quorvant_redact::RedactError::of(
            quorvant_redact::RedactError::Kind::NotVerified, found);
        // first_page is set whenever found is above zero, so it can be read here without a test.
        error.text = found_where(*first_page, shown_runs);
        return std::unexpected(EditError(std::move(error)));
    }
    return {};
}

}  // namespace redaction_check

}  // namespace quorvant_engine
