#pragma once
// Rendering one page of a document's bytes through the page rasteriser: the size rules that
// keep every raster within fixed limits, the messages for pages that cannot be drawn, and
// PageRenderer, the synchronous one-off renderer.
//
// Pixels are premultiplied RGBA, 8 bits a channel, rows top to bottom: every consumer (texture
// upload, PNG export, OCR) must treat them as premultiplied.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_render/reading.hpp"
#include "quorvant_render/render_request.hpp"

namespace quorvant_render::text {
struct TextFilter;
}  // namespace quorvant_render::text

namespace quorvant_render::raster {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One optional-content choice handed to the rasteriser.
struct LayerChoice {
    std::int32_t num = 0;
    std::int32_t gen = 0;
    bool visible = true;
};

// Per-document rendering settings; cheap to copy (the lists are shared).
struct RenderConfig {
    std::shared_ptr<const std::string> password;
    std::shared_ptr<const std::vector<LayerChoice>> layers;
    std::optional<reading::ReadingParams> reading;
    bool hide_comments = false;  // draw only link and widget annotations
    bool strict_scale = false;   // fail a whole-page request whose scale is over the limits
    bool transparent = false;    // leave the background unpainted (all-zero pixels)
};

// Collected warnings of one render, shared with the rasteriser's sink.
struct WarningList {
    std::mutex mutex;
    std::vector<RenderWarning> items;
};

// What the rasteriser's content interpreter is given for one render.
struct InterpSettings {
    std::shared_ptr<const std::vector<LayerChoice>> layers;
    bool links_and_widgets_only = false;
    bool image_option = false;
    // Receives numbered warning kinds: 0 and 1 are dropped, 2 is Truncated, 3 and above
    // ColorFallback.
    std::shared_ptr<WarningList> warnings;
    // Checked between operators; a set flag stops the render early.
    std::shared_ptr<const std::atomic<bool>> cancel;
    // Bytes the rasteriser may hold at once for this render; past it the render is cut short.
    std::uint64_t memory_budget = std::uint64_t{1} << 30;
};

// A parse of document bytes by the rasteriser. Any number of threads may render pages of one
// parse at once: page loading is serialised inside, rasterising runs in parallel.
class Parsed;

// Parses bytes with an optional password (null when none was given: the empty password is then
// tried). Tells a missing or wrong password apart from bytes that do not parse.
quorvant_core::Result<std::shared_ptr<Parsed>, OpenError> open(SharedBytes bytes,
                                                                const std::string* password);
// As open, with every failure as nullptr.
std::shared_ptr<Parsed> parse(SharedBytes bytes, const std::string* password);
// The number of pages that exist: those the page-tree walk of the document store finds (the
// rasteriser's own walk, with the same rules, when the store cannot open the bytes), never the
// /Count the file claims.
std::uint32_t page_count(const Parsed& parsed);

// Outcome of render_page: pixels, or text, or an error.
struct PageOutcome {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<const text::PageText> text;
    std::optional<std::string> error;
};

// Renders one request against a parse. Never fails in any other way than by an error text.
PageOutcome render_page(Parsed& parsed, const InterpSettings& settings, const RenderConfig& config,
                        const RenderRequest& request);

// The interpreter settings of a document: its layers and the links-and-widgets-only switch.
InterpSettings settings_for(const RenderConfig& config);
// A copy of settings whose warning sink appends to `list`.
InterpSettings warning_settings(const InterpSettings& settings, std::shared_ptr<WarningList> list);
std::vector<RenderWarning> take_warnings(WarningList& list);
// Adds a numbered warning kind to the list (kinds 0 and 1 are dropped; no duplicates).
void report_warning(WarningList& list, int kind);

RenderedPage finish(const RenderRequest& request, std::chrono::steady_clock::time_point start,
                    PageOutcome outcome, std::vector<RenderWarning> warnings);

// The text of a caught internal failure, or "unknown panic".
std::string panic_message(std::exception_ptr failure);

// The synchronous one-off renderer: parses once at construction and renders requests on the
// calling thread. One thread at a time.
class PageRenderer {
public:
    PageRenderer(SharedBytes bytes, RenderConfig config);
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    RenderedPage render(const RenderRequest& request);
    // The page's text with the caller's exclusions (the word-count dialog's). Errors are those
    // of text::device::extract_page_filtered, or the text of unopened bytes (see render).
    quorvant_core::Result<text::PageText, std::string> filtered_text(std::uint32_t page_index,
                                                                     text::TextFilter filter);
    bool parsed() const { return parsed_ != nullptr; }
    // Why the bytes did not open; nullopt when they did.
    const std::optional<OpenError>& open_error() const { return open_error_; }
    std::uint32_t page_count() const;

private:
    // What every request answers when the bytes did not open: that a password is needed or
    // wrong, else "the document could not be parsed".
    std::string unopened() const;

    SharedBytes bytes_;
    RenderConfig config_;
    InterpSettings settings_;
    std::shared_ptr<Parsed> parsed_;
    std::optional<OpenError> open_error_;
};

// Writes premultiplied RGBA pixels as a PNG file (stored unpremultiplied, as PNG wants).
// Returns an error text on failure.
std::optional<std::string> write_png(const std::string& path, const std::uint8_t* pixels,
                                     std::uint32_t width, std::uint32_t height);

// Reads an image file (PNG, JPEG...) as straight RGBA; nullopt when it cannot be read. For
// tests and measurements that compare renders with other tools' output.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};
std::optional<Image> read_image(const std::string& path);

// Shortest text that reads back as the same 32-bit float ("595.2756", "1e-05").
std::string float_text(float value);

}  // namespace quorvant_render::raster
