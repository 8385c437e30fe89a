/*
 * Answers requests for one page of a document with pixels or with text. PageRenderer opens the
 * bytes once, in its constructor, and keeps either the parsed document or the reason it failed;
 * its later calls test for the document before they use it. render gives every call a fresh
 * warning list, lets render_page work out the raster size, background and pixels, turns anything
 * thrown into an error message, and has finish pack the result with the time taken. The settings
 * built at construction are copied for each rendered request, so a request's image option and
 * warnings do not leak into the next.
 */
#include "quorvant_render/page_renderer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "quorvant_core/log.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text_extract.hpp"
#include "raster/mupdf.hpp"

namespace quorvant_render::raster {

namespace {

constexpr float kTinySide = 0.000244140625f;  // 2^-12 points: a box this thin is no box
constexpr float kA4Width = 595.2756f;
constexpr float kA4Height = 841.8898f;
// The side limit alone would let through 8192 x 8192, about 67.1 million pixels, so the area needs
// this bound of its own.
constexpr double kMaxPixels = 64'000'000.0;
constexpr float kMaxSide = 8192.0f;

// max/min that ignore a NaN argument.
double max_ignoring_nan(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}
double min_ignoring_nan(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

// Clamps a float to [lo, hi]; NaN stays NaN.
float clamp_keep_nan(float v, float lo, float hi) {
    if (std::isnan(v)) return v;
    return std::min(std::max(v, lo), hi);
}

// The tests come before the cast because converting a NaN or an out-of-range double to an integer
// is undefined. Infinity gives 1, not `hi`; a fraction is cut off.
std::uint32_t clamp_side(double v, std::uint32_t hi) {
    if (!std::isfinite(v)) return 1;
    if (v < 1.0) return 1;
    if (v > hi) return hi;
    return static_cast<std::uint32_t>(v);
}

// Display width and height in points, after the user unit and the rotation.
std::pair<float, float> display_size(const PageRecord& rec) {
    // The visible box is the overlap of the media and crop boxes: media 0 to 612 with crop 50 to
    // 700 leaves 50 to 612, so 562 wide. A NaN edge in one box leaves the other box's edge in
    // force.
    double left = max_ignoring_nan(rec.media[0], rec.crop[0]);
    double right = min_ignoring_nan(rec.media[2], rec.crop[2]);
    double bottom = max_ignoring_nan(rec.media[1], rec.crop[1]);
    double top = min_ignoring_nan(rec.media[3], rec.crop[3]);
    auto w = static_cast<float>(std::max(right - left, 0.0));
    auto h = static_cast<float>(std::max(top - bottom, 0.0));
    float unit = rec.user_unit;
    // Written as negated comparisons so that a NaN side, left when both boxes lack an edge, also
    // falls back to A4. Boxes that do not overlap arrive here as 0 and take the same way.
    if (!(w > kTinySide) || !(h > kTinySide)) {
        w = kA4Width * unit;
        h = kA4Height * unit;
    } else {
        // The smallest side that is still one point after the user unit: with a unit of 2 it is
        // 0.5. Rounding in the division can leave the product just under 1, so the next float up
        // is taken then. A unit of 0 ends in NaN, which render_page refuses.
        float least = 1.0f / unit;
        if (unit * least < 1.0f) least = std::nextafter(least, std::numeric_limits<float>::infinity());
        w = std::max(w, least) * unit;
        h = std::max(h, least) * unit;
    }
    if (rec.rotation == 90 || rec.rotation == 270) std::swap(w, h);
    return {w, h};
}

std::array<float, 4> background_for(const RenderConfig& config, const RenderRequest& request,
                                    std::optional<reading::ReadingParams>& replacement) {
    replacement.reset();
    // The kScaleKeyOwnColors bit switches the reading replacement off for one request. The
    // replacement is settled before the transparency test, so a transparent render still carries
    // it although its background is clear.
    if (config.reading && (request.scale_key & kScaleKeyOwnColors) == 0) {
        replacement = config.reading;
    }
    if (config.transparent) return {0, 0, 0, 0};
    if (replacement) {
        return {replacement->background[0] / 255.0f, replacement->background[1] / 255.0f,
                replacement->background[2] / 255.0f, 1.0f};
    }
    return {1, 1, 1, 1};
}

}  // namespace

std::string float_text(float value) {
    char buf[64];
    // The shortest digits that read back as the same float, which fit easily in 64 bytes. to_chars
    // writes no terminator, so the string ends at r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

PageOutcome render_page(Parsed& parsed, const InterpSettings& settings, const RenderConfig& config,
                        const RenderRequest& request) {
    PageOutcome out;
    // Widened before the addition, so the highest 32-bit index does not wrap to page 0 in the
    // messages.
    const std::uint64_t n = std::uint64_t{request.page_index} + 1;
    if (request.kind == RequestKind::Text) {
        // Whatever stopped the extraction, the view shows it as a page without text.
        auto text = text::device::extract_page_filtered(parsed, request.page_index, settings, {});
        if (!text) {
            out.error = fmt::format("page {} does not exist", n);
            return out;
        }
        out.text = std::make_shared<const text::PageText>(std::move(*text));
        return out;
    }
    if (request.page_index >= page_count(parsed)) {
        out.error = fmt::format("page {} does not exist", n);
        return out;
    }
    auto rec = page_record(parsed, request.page_index);
    if (!rec) {
        out.error = fmt::format("page {} does not exist", n);
        return out;
    }
    auto [w, h] = display_size(*rec);
    // Sides that overflowed to infinity or became NaN through the user unit stop here, before any
    // scale is divided by them.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0.5f || h < 0.5f) {
        out.error = fmt::format("page {} has an empty or invalid page box ({}\u00d7{} pt)", n,
                                float_text(w), float_text(h));
        return out;
    }
    RasterSettings raster;
    raster.background = background_for(config, request, raster.replacement);
    if (request.tile) {
        float scale = clamp_keep_nan(request.scale, 0.01f, 400.0f);
        raster.width = std::clamp<std::uint32_t>(request.tile->width, 1, 4096);
        raster.height = std::clamp<std::uint32_t>(request.tile->height, 1, 4096);
        raster.origin_x = static_cast<float>(request.tile->x);
        raster.origin_y = static_cast<float>(request.tile->y);
        raster.x_scale = raster.y_scale = scale;
    } else {
        // Sides under one point count as one, which keeps the limit below at 8000 or less.
        float wp = std::max(w, 1.0f);
        float hp = std::max(h, 1.0f);
        // The largest scale that meets both the side and the area bound. A 1000 x 1000 pt page
        // gets 8.192 from its side and 8 from its area, so 8; A4 gets about 9.73 from its long
        // side.
        float limit = std::min(kMaxSide / std::max(wp, hp),
                               std::sqrt(static_cast<float>(kMaxPixels) / (wp * hp)));
        float scale = std::min(request.scale, limit);
        if (std::isnan(request.scale)) scale = std::numeric_limits<float>::quiet_NaN();
        // A zero, negative or NaN request is drawn at the limit unless strict_scale refuses it
        // below. When the page's area overflows a float the limit is itself 0, and the smallest
        // normal float keeps the scale positive.
        if (!std::isfinite(scale) || !(scale > 0.0f)) {
            scale = std::max(limit, std::numeric_limits<float>::min());
        }
        // Without strict_scale an excessive request is quietly reduced. `scale` already holds the
        // reduced value, so it doubles as the maximum named in the message.
        if (config.strict_scale && (!std::isfinite(request.scale) || !(request.scale > 0.0f) ||
                                    request.scale > scale)) {
            out.error = fmt::format(
                "requested page {} raster scale {} exceeds renderer limits (maximum scale {})", n,
                float_text(request.scale), float_text(scale));
            return out;
        }
        raster.width = clamp_side(std::ceil(static_cast<double>(w * scale) - 0.01), 8192);
        raster.height = clamp_side(std::ceil(static_cast<double>(h * scale) - 0.01), 8192);
        raster.x_scale = raster.y_scale = scale;
    }
    // Multiplied as doubles, so the product cannot wrap. A tile stays below this at 4096 x 4096; a
    // whole page clamped to 8192 on both sides would not.
    if (static_cast<double>(raster.width) * raster.height > kMaxPixels) {
        out.error = fmt::format("page {} raster size {}x{} exceeds renderer pixel limit", n,
                                raster.width, raster.height);
        return out;
    }
    // Allocated after the size checks, and already filled because the page is drawn over it;
    // raster.background has to be set by now.
    out.pixels = background_buffer(raster);
    InterpSettings copy = settings;
    copy.image_option = request.image_option;
    // A failed render may have drawn part of the page, so the whole outcome is reset: a caller
    // gets an error or pixels, not both.
    if (auto err = render_into(parsed, request.page_index, copy, raster, out.pixels.data())) {
        out = PageOutcome{};
        out.error = std::move(err);
        return out;
    }
    out.width = raster.width;
    out.height = raster.height;
    return out;
}

InterpSettings settings_for(const RenderConfig& config) {
    InterpSettings s;
    s.layers = config.layers;
    s.links_and_widgets_only = config.hide_comments;
    return s;
}

InterpSettings warning_settings(const InterpSettings& settings, std::shared_ptr<WarningList> list) {
    InterpSettings s = settings;
    s.warnings = std::move(list);
    return s;
}

void report_warning(WarningList& list, int kind) {
    // Kinds below 2 are dropped, 2 means truncated, and anything higher counts as a colour
    // fallback.
    if (kind < 2) return;
    RenderWarning w = kind == 2 ? RenderWarning::Truncated : RenderWarning::ColorFallback;
    std::lock_guard lock(list.mutex);
    // Searching and adding under one lock keeps a warning from being listed twice, however often a
    // page raises it.
    if (std::find(list.items.begin(), list.items.end(), w) == list.items.end()) {
        list.items.push_back(w);
    }
}

std::vector<RenderWarning> take_warnings(WarningList& list) {
    std::lock_guard lock(list.mutex);
    return std::exchange(list.items, {});
}

RenderedPage finish(const RenderRequest& request, std::chrono::steady_clock::time_point start,
                    PageOutcome outcome, std::vector<RenderWarning> warnings) {
    RenderedPage page;
    auto now = std::chrono::steady_clock::now();
    // Whole milliseconds, cut off: 1.9 ms reads as 1.
    page.elapsed_ms = now < start ? 0
                                  : static_cast<std::uint64_t>(
                                        std::chrono::duration_cast<std::chrono::milliseconds>(
                                            now - start)
                                            .count());
    page.request = request;
    // Set before the error test, so a failed page still reports the warnings raised on the way.
    page.warnings = std::move(warnings);
    if (outcome.error) {
        page.error = std::move(outcome.error);
        return page;
    }
    page.pixels = std::move(outcome.pixels);
    page.width = outcome.width;
    page.height = outcome.height;
    page.text = std::move(outcome.text);
    return page;
}

std::string panic_message(std::exception_ptr failure) {
    try {
        // Rethrowing is the way to learn the type of a stored exception. A null pointer must not
        // be rethrown, so it falls through to the last line.
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s;
    } catch (...) {
    }
    return "unknown panic";
}

// settings_ is computed from config_, so config_ must stay declared ahead of it in the class. A
// failed open does not throw here; it is kept for unopened to explain.
PageRenderer::PageRenderer(SharedBytes bytes, RenderConfig config)
    : bytes_(std::move(bytes)), config_(std::move(config)), settings_(settings_for(config_)) {
    auto opened = open(bytes_, config_.password.get());
    if (opened) {
        parsed_ = std::move(*opened);
    } else {
        open_error_ = std::move(opened.error());
    }
}

std::string PageRenderer::unopened() const {
    // Password errors keep their own message because the user can act on them; other causes share
    // one sentence.
    if (open_error_ && (open_error_->kind == OpenError::Kind::PasswordRequired ||
                        open_error_->kind == OpenError::Kind::WrongPassword)) {
        return open_error_->message();
    }
    return "the document could not be parsed";
}

PageRenderer::~PageRenderer() = default;

std::uint32_t PageRenderer::page_count() const {
    // The qualifier is needed: the member of the same name hides the free function.
    return parsed_ ? raster::page_count(*parsed_) : 0;
}

RenderedPage PageRenderer::render(const RenderRequest& request) {
    auto start = std::chrono::steady_clock::now();
    if (!parsed_) {
        PageOutcome failed;
        failed.error = unopened();
        return finish(request, start, std::move(failed), {});
    }
    auto warnings = std::make_shared<WarningList>();
    auto settings = warning_settings(settings_, warnings);
    PageOutcome outcome;
    try {
        outcome = render_page(*parsed_, settings, config_, request);
    } catch (...) {
        outcome = PageOutcome{};
        outcome.error = fmt::format("renderer crashed on page {}: {}",
                                    std::uint64_t{request.page_index} + 1,
                                    panic_message(std::current_exception()));
    }
    // The list is emptied after the catch, so warnings reported before an exception still reach
    // the page.
    return finish(request, start, std::move(outcome), take_warnings(*warnings));
}

quorvant_core::Result<text::PageText, std::string>
PageRenderer::filtered_text(std::uint32_t page_index, text::TextFilter filter) {
    if (!parsed_) return std::unexpected(unopened());
    try {
        // settings_ goes in without a warning list being attached, unlike in render, since this
        // result has no place for warnings.
        return text::device::extract_page_filtered(*parsed_, page_index, settings_,
                                                   std::move(filter));
    } catch (...) {
        // The word count runs this on a worker of its own: a failure is this page's answer.
        QV_LOG_ERROR("quorvant_render::raster", "text of page {} failed: {}",
                     std::uint64_t{page_index} + 1, panic_message(std::current_exception()));
        return std::unexpected(std::string(text::device::kPageUnreadable));
    }
}

}  // namespace quorvant_render::raster
