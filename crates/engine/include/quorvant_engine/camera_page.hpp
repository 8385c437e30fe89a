#pragma once
// Camera pages of an open document: the sheet's corners proposed on a page, and the page
// replaced by its straightened, cleaned image as one undoable step "Enhance camera image".
//
// Both operations come in two halves. A snapshot is taken on the session's thread (the display
// bytes, the password, the page's geometry and, for an enhancement, its images' density); the
// image work runs from it on any thread; an enhancement's result then goes back through
// Session::apply. The plain operations are the halves called in a row.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/camera_clean.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session

namespace quorvant_engine::camera {

// Four points (x, y) in the page's user space.
using UserCorners = std::array<std::pair<double, double>, 4>;

// What the image work of one page reads, copied out of the session.
struct PageSnapshot {
    doc_state::Bytes bytes;
    std::shared_ptr<const std::string> password;  // none when the document has none
    quorvant_render::inspect::PageInfo page;
    std::uint64_t index = 0;
    // The document's change count when the snapshot was taken.
    std::uint64_t changes = 0;
};

// Render scales: corner finding draws the longer side at 1200 pixels; an enhancement follows
// the page's images, between 72 and 600 dpi and at most about 40 megapixels.
float corner_scale(const quorvant_render::inspect::PageInfo& page);
float enhance_scale(const quorvant_render::inspect::PageInfo& page, float density);

// User space to the pixels of a render whose pixels per point are `s` (and back). The
// fractions are computed in 32-bit floats, as the page geometry is stored.
std::pair<double, double> user_to_pixel(const quorvant_render::inspect::PageInfo& page, double s,
                                        double x, double y);
std::pair<double, double> pixel_to_user(const quorvant_render::inspect::PageInfo& page, double s,
                                        double px, double py);

// The snapshot for corner finding; none for a document not open or a page past the last.
std::optional<PageSnapshot> corner_snapshot(session::Session& session, doc_state::DocId id,
                                            std::uint64_t page);
// The sheet's corners in user space, top-left, top-right, bottom-right, bottom-left; none when
// the page cannot be drawn or no sheet is found. Any thread.
std::optional<UserCorners> find_corners(const PageSnapshot& snapshot);
std::optional<UserCorners> detect_camera_corners(session::Session& session, doc_state::DocId id,
                                                 std::uint64_t page);

// An enhancement's inputs.
struct EnhanceJob {
    PageSnapshot snapshot;
    // The largest pixels per point of the page's images (300 / 72 without any).
    float density = 300.0f / 72.0f;
    UserCorners corners{};
    camera_clean::CleanMode mode = camera_clean::CleanMode::Colour;
    std::uint8_t level = 50;
    Services services;  // for the worker session that writes the one-page PDF
};

// Milliseconds spent in each step of the image work.
struct EnhanceTimes {
    double render = 0, warp = 0, clean = 0, encode = 0, pdf = 0;
};

// The image work's answer: the page's one-page PDF, ready to replace page `index`.
struct EnhancedPage {
    doc_state::Bytes pdf;
    std::uint64_t index = 0;
    std::uint64_t changes = 0;  // the snapshot's change count
    EnhanceTimes times;
};

// Fails with "no such document", "this document can't be edited: {}" or "there is no page {}".
quorvant_core::Result<EnhanceJob, EditError> enhance_job(session::Session& session,
                                                         doc_state::DocId id, std::uint64_t page,
                                                         const UserCorners& corners,
                                                         std::uint8_t mode, std::uint8_t level);
// Render, warp, clean-up, encoding and the new PDF; any thread. Fails with "page {} could not
// be rendered: {}", the warp's text, "the straightened page could not be cleaned up", "the
// straightened page could not be encoded: {}" or the new PDF's error.
quorvant_core::Result<EnhancedPage, EditError> run_enhance(const EnhanceJob& job);
// The batch "Enhance camera image" that puts the new page in place of the old.
edit::Edit replace_edit(const EnhancedPage& page);
// The whole operation on the calling thread; what Session::apply returns for the batch.
quorvant_core::Result<void, EditError> enhance_camera_page_at(session::Session& session,
                                                              doc_state::DocId id,
                                                              std::uint64_t page,
                                                              const UserCorners& corners,
                                                              std::uint8_t mode,
                                                              std::uint8_t level);

}  // namespace quorvant_engine::camera
