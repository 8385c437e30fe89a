#pragma once
// The page rasteriser as the render pool drives it: a parse stage that turns the document's
// display bytes into a parse shared by every worker, and a render stage that draws one request
// against that parse with a per-thread rasteriser context. The pool knows nothing else of it;
// the real rasteriser and test doubles implement this interface.

#include "quorvant_render/render_request.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_render::raster {

// A parse of the document's display bytes. Shared read-only by every worker at once: an
// implementation guards whatever inner state it must.
class ParsedDocument {
  public:
    virtual ~ParsedDocument() = default;
};

// The rasteriser's per-thread render state (its caches), made with each parse a worker holds
// and only ever used by one thread at a time.
class RenderContext {
  public:
    virtual ~RenderContext() = default;
};

// Warnings of one render, reported by the rasteriser as it draws.
class WarningSink {
  public:
    // Adds a kind unless it is already listed; keeps the order of first occurrence.
    void add(RenderWarning warning);
    // Takes the whole list out, leaving it empty.
    std::vector<RenderWarning> take();

  private:
    std::mutex mutex_;
    std::vector<RenderWarning> warnings_;
};

// What a render stage hands the rasteriser besides the request.
struct RenderHooks {
    // Turns true when the result is no longer wanted; the rasteriser stops interpreting content
    // soon after (it is its cancel flag). Never null.
    std::shared_ptr<const std::atomic<bool>> cancel;
    // Where the rasteriser's warning sink reports. Never null.
    WarningSink* warnings = nullptr;
};

// The outcome of one render stage: pixels (image request), text (text request) or an error.
struct RenderOutcome {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<const text::PageText> text;
    std::optional<std::string> error;
};

// A document's rasteriser: it holds the shared document bytes and the rendering settings
// (password, layers, comment visibility, reading colours) and is shared by every thread of a
// render pool, so every member may be called from any thread at once.
class Renderer {
  public:
    virtual ~Renderer() = default;

    // Parses the document bytes with the configured password. Null when they do not parse.
    // May take long on a damaged or huge file; the pool times it.
    virtual std::shared_ptr<const ParsedDocument> parse() const = 0;

    // A fresh rasteriser context for renders against `parsed`.
    virtual std::unique_ptr<RenderContext> new_context(const ParsedDocument& parsed) const = 0;

    // Renders one request against `parsed` with `context` (both held by the calling thread for
    // the whole call). Every failure is an error text in the outcome ("page {} does not exist",
    // ...); an exception means the rasteriser crashed, and the caller reports it as such.
    virtual RenderOutcome render_page(const ParsedDocument& parsed, RenderContext& context,
                                      const RenderRequest& request,
                                      const RenderHooks& hooks) const = 0;
};

} // namespace quorvant_render::raster
