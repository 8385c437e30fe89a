#pragma once
// Turning the bytes of a file into a complete document. The context is made from the session
// on the main thread; the preparation may run on any thread (it starts the render pool); the
// main thread adopts the result.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_annot/draw.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_engine::open {

// A document with id 0: it owns (or shares read-only) everything it holds.
using PreparedDocument = document::Document;
using OpenResult = quorvant_core::Result<PreparedDocument, quorvant_render::OpenError>;

// Decode limit of the editable store document: lower limits would make it read-only.
inline constexpr std::uint64_t kOpenDecodeLimit = 1ULL << 30;
// The load error when the store's open ends in an internal failure.
inline constexpr const char* kStructureUnreadable =
    "the document structure could not be read for editing";

// How long the layout of a dynamic XFA form at open may take before it is given up, times the
// XFA script-time factor: a form within the field bound still draws at tens of microseconds a
// field, and a slow machine must not leave the opener looking dead for minutes.
inline constexpr std::chrono::milliseconds kOpenLayoutLimit{10'000};

// Why an open the user cancelled ended before its last step.
inline constexpr std::string_view kOpenCancelled = "the open was cancelled";

// The time an open's layout may take, counted from its start, and the user's Cancel. `now` is
// the monotonic clock unless a test gives its own; `cancel`, when set, is read between steps.
// `progress`, when set, is given the share of the layout done, 0…1, as its steps pass.
struct LayoutBudget {
    std::chrono::milliseconds limit = kOpenLayoutLimit;
    std::function<std::chrono::steady_clock::time_point()> now;
    std::shared_ptr<const std::atomic<bool>> cancel;
    std::shared_ptr<std::atomic<float>> progress;
};

// The settings an open needs, copied from the session.
struct OpenContext {
    std::optional<std::int64_t> now;  // seconds since 1970; absent before 1970
    std::shared_ptr<const quorvant_sign::TrustStore> trust;
    std::uint32_t xfa_time_factor = 1;
    bool javascript_off = false;
    // Take the page list alone and leave the document's info pending (see
    // Session::defer_inspection).
    bool defer_inspection = false;
    // The limit already multiplied by the time factor.
    LayoutBudget xfa_layout;
    Services services;
    // The opening page's picture to ask for as soon as a deferring open has read the page
    // list, so that it renders while the rest of the file is read and the window starts: the
    // caller's guess of what its first frame asks for, from the page list, the file as the
    // store opened it (none when it could not), whether the catalog has bookmarks and whether
    // a page has comments (asked when the caller is ready to guess: false unless the annotation
    // survey answers within the time given), or none. The pool that draws it becomes the
    // document's when the bytes it draws are the ones shown.
    std::function<std::optional<quorvant_render::raster::RenderRequest>(
        const quorvant_render::inspect::DocInfo& pages,
        const quorvant_cos::document::Document* store, bool has_bookmarks,
        const std::function<bool(std::chrono::milliseconds)>& has_comments)>
        first_render;

    // prepare_open_unguarded under a guard: an internal failure becomes the unreadable error
    // "reading it failed unexpectedly ({message})".
    OpenResult prepare_open(std::string name, std::optional<std::string> path,
                            doc_state::Bytes bytes, std::optional<std::string> password) const;
};

OpenResult prepare_open_unguarded(const OpenContext& context, std::string name,
                                  std::optional<std::string> path, doc_state::Bytes bytes,
                                  std::optional<std::string> password);

// Whether the rasteriser's parse of the document's bytes, with the password in force, permits
// copying; parsed on first use and then kept with the document. Any thread.
bool copying_allowed(const document::Document& doc);

}  // namespace quorvant_engine::open

namespace quorvant_engine::document {

// The bytes the render pool draws: the file bytes, with missing comment and field appearances
// drawn on a copy through the editor's caches and appended as an update; the file bytes
// themselves when nothing was missing, or when the copy could not be written (the editor's
// document then gets a repair note). Never changes anything else of the editor's document, so
// a save writes no appearance the user did not ask for.
// `known`, when given, says which annotations of the editor's document as it is now lack an
// appearance (see quorvant_annot::draw::AppearanceNeeds).
doc_state::Bytes display_bytes(history::Editor* editor, const doc_state::Bytes& file,
                               const Services& services,
                               const quorvant_annot::draw::AppearanceNeeds* known = nullptr);

// The six Info fields ("Title" … "Producer"), trimmed of NULs and white space; empty is none.
void fill_info_fields(quorvant_render::inspect::DocInfo& info,
                      const quorvant_cos::document::Document& doc, const Services& services,
                      bool only_missing);

// A threaded render pool over `display` with the worker count of the processors this process
// may use, one started at once and the others as the queue asks for them.
std::shared_ptr<quorvant_render::raster::pool::RenderPool> start_pool(
    const doc_state::Bytes& display, const quorvant_render::raster::RenderConfig& config);

}  // namespace quorvant_engine::document
