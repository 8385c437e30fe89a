// Camera pages of an open document: corner proposal and the page replaced by its straightened,
// cleaned image. The session's thread only takes the snapshot and applies the result; the
// rendering, warping, cleaning and encoding run from the snapshot on any thread.

#include "quorvant_engine/camera_page.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quorvant_create/jpeg.hpp"
#include "quorvant_create/png.hpp"
#include "quorvant_engine/camera.hpp"
#include "quorvant_engine/camera_edges.hpp"
#include "quorvant_engine/conversion.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/page_renderer.hpp"

namespace quorvant_engine::camera {

namespace {

using quorvant_render::inspect::PageInfo;
using quorvant_render::raster::PageRenderer;
using quorvant_render::raster::RenderConfig;
using quorvant_render::raster::RenderedPage;
using quorvant_render::raster::RenderRequest;
using quorvant_render::raster::RequestKind;

// A point is 1/72 inch, so this is 600 / 72 pixels per point. Both corner_scale and enhance_scale
// stop here.
constexpr float kMaxScale = 8.333333f;  // 600 dpi
// The smallest page or box side, in points, that is used as a divisor, so that an empty page still
// gives finite numbers.
constexpr float kMinExtent = 0.001f;
constexpr double kMaxEnhancePixels = 40'000'000.0;
constexpr int kJpegQuality = 90;

// The steady clock can't run backwards, so a change of the system time during a stage can't give a
// negative duration.
double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The page image alone, from a renderer made for this call and dropped before returning, so
// that the parse does not stay in memory during the image work.
RenderedPage render(const PageSnapshot& snapshot, float scale) {
    RenderConfig config;
    config.password = snapshot.password;
    PageRenderer renderer(snapshot.bytes, config);
    RenderRequest request;
    request.page_index = static_cast<std::uint32_t>(snapshot.index);
    request.kind = RequestKind::Page;
    request.scale = scale;
    return renderer.render(request);
}

// The render's own pixels per point: the renderer may have drawn the page smaller than asked.
double actual_scale(const PageInfo& page, std::uint32_t width) {
    // The conversions between pixels and points use this and not the scale that was asked for: a
    // 612-point page that came out 1224 pixels wide gives 2.0 even if 3.0 was requested. Only the
    // width is measured, and the result serves both axes.
    return static_cast<double>(width) / static_cast<double>(std::max(page.size.first, kMinExtent));
}

EditError plain(std::string text) { return EditError::other(std::move(text)); }

// The largest pixels per point of the page's images of at least 2 x 2 pixels; 300 / 72 when
// there is none.
float page_density(const document::Document& doc, const Services& services, std::uint64_t page) {
    // Zero means that no image has counted yet. Without an editor the images aren't looked at and
    // the fallback is returned.
    float best = 0.0f;
    if (doc.editor) {
        for (const auto& image : document::page_images(doc, services, page)) {
            if (image.width < 2 || image.height < 2) continue;
            const auto& m = image.matrix;
            // The matrix maps the unit square onto the page, so the lengths of (a, b) and (c, d)
            // are the drawn width and height in points, whatever the rotation. A picture 2480
            // pixels wide drawn 595 points across has about 4.17 pixels per point. The floor of
            // 1e-6 keeps a collapsed matrix from dividing by zero; the huge density that results
            // is cut to kMaxScale in enhance_scale.
            const double across = std::max(std::hypot(m.a, m.b), 1e-6);
            const double down = std::max(std::hypot(m.c, m.d), 1e-6);
            const double density = std::max(image.width / across, image.height / down);
            if (!std::isfinite(density)) continue;
            best = std::max(best, static_cast<float>(density));
        }
    }
    return best > 0.0f && std::isfinite(best) ? best : 300.0f / 72.0f;
}

// Sets `name` to a file name that matches the chosen format, for the caller to label the bytes
// with. Only a gray image in black-and-white mode becomes a PNG, which is lossless and keeps hard
// edges sharp; everything else becomes a JPEG of one or three channels.
quorvant_core::Result<std::vector<std::uint8_t>, std::string> encode(
    const camera_clean::CleanedImage& image, std::uint32_t width, std::uint32_t height,
    camera_clean::CleanMode mode, std::string& name) {
    const bool gray = image.kind == camera_clean::CleanedImage::Kind::Gray;
    if (gray && mode == camera_clean::CleanMode::BlackAndWhite) {
        name = "camera.png";
        return quorvant_create::png_codec::encode(width, height,
                                                  quorvant_create::png_codec::Channels::Gray,
                                                  image.pixels, quorvant_create::png_codec::fast());
    }
    name = "camera.jpg";
    return quorvant_create::jpeg_codec::encode(image.pixels, width, height, gray ? 1 : 3,
                                               kJpegQuality);
}

}  // namespace

// Aims at 1200 pixels on the longer side: a page 842 points tall gets about 1.43 pixels per point.
// The bounds take over below 144 points, where the scale stays at kMaxScale, and above 24000
// points, where it stays at 0.05.
float corner_scale(const PageInfo& page) {
    const float longer = std::max(std::max(page.size.first, page.size.second), 1.0f);
    return std::clamp(1200.0f / longer, 0.05f, kMaxScale);
}

// Follows the density of the page's own images, so that their detail survives without needless
// enlargement, within 1 to kMaxScale and then within the pixel budget. The last floor keeps the
// scale above zero for enormous pages.
float enhance_scale(const PageInfo& page, float density) {
    const double area = std::max(static_cast<double>(page.size.first), 1.0) *
                        std::max(static_cast<double>(page.size.second), 1.0);
    // The scale multiplies both sides, hence the square root. A page of 842 x 1191 points allows
    // about 6.3 pixels per point, which is below kMaxScale; one of 595 x 842 allows about 8.9, so
    // there the budget has no effect.
    const float cap = static_cast<float>(std::sqrt(kMaxEnhancePixels / area));
    // std::clamp would pass a NaN through, so a density that isn't finite is replaced before it
    // gets that far.
    const float wanted = std::isfinite(density) ? std::clamp(density, 1.0f, kMaxScale) : 300.0f / 72.0f;
    return std::max(std::min(wanted, cap), 0.01f);
}

// Works in fractions of the page: the pixel becomes a share of the displayed width and height, the
// rotation is undone, and the share is placed in the visible box, whose y axis points up while
// pixel rows count down. With rotation 90, a box from (0, 0) to (612, 792) and s = 1, pixel (0, 0)
// gives u = 0 and v = 1, hence the user point (0, 0).
std::pair<double, double> pixel_to_user(const PageInfo& page, double s, double px, double py) {
    const float w = std::max(page.size.first, kMinExtent);
    const float h = std::max(page.size.second, kMinExtent);
    const float fx = static_cast<float>(px / s) / w;
    const float fy = static_cast<float>(py / s) / h;
    float u = fx, v = fy;
    // Only exactly 90, 180 and 270 are turned; another value, such as 450, is treated as upright.
    switch (page.rotation) {
        case 90: u = fy; v = 1.0f - fx; break;
        case 180: u = 1.0f - fx; v = 1.0f - fy; break;
        case 270: u = 1.0f - fy; v = fx; break;
        default: break;
    }
    const auto& box = page.visible_box;
    const float x = box.x0 + u * (box.x1 - box.x0);
    const float y = box.y1 - v * (box.y1 - box.y0);
    return {static_cast<double>(x), static_cast<double>(y)};
}

// The inverse of pixel_to_user, apart from rounding and the floors on tiny sizes. Nothing is
// clamped: a point outside the visible box gives a position outside the render.
std::pair<double, double> user_to_pixel(const PageInfo& page, double s, double x, double y) {
    const auto& box = page.visible_box;
    const float u = (static_cast<float>(x) - box.x0) / std::max(box.x1 - box.x0, kMinExtent);
    const float v = (box.y1 - static_cast<float>(y)) / std::max(box.y1 - box.y0, kMinExtent);
    float fx = u, fy = v;
    // Each case must undo its counterpart in pixel_to_user: for 90, u = fy and v = 1 - fx become
    // fx = 1 - v and fy = u. Change the two switches together.
    switch (page.rotation) {
        case 90: fx = 1.0f - v; fy = u; break;
        case 180: fx = 1.0f - u; fy = 1.0f - v; break;
        case 270: fx = v; fy = 1.0f - u; break;
        default: break;
    }
    const float w = std::max(page.size.first, kMinExtent);
    const float h = std::max(page.size.second, kMinExtent);
    return {static_cast<double>(fx * w) * s, static_cast<double>(fy * h) * s};
}

// Takes out of the document what find_corners needs, so that the slow part runs without the
// session. An unknown document or a page past the end gives nothing.
std::optional<PageSnapshot> corner_snapshot(session::Session& session, doc_state::DocId id,
                                            std::uint64_t page) {
    auto found = session.find(id);
    if (!found) return std::nullopt;
    const auto& doc = **found;
    if (page >= doc.info.pages.size()) return std::nullopt;
    return PageSnapshot{doc.display_bytes, doc.render_config.password, doc.info.pages[page], page,
                        doc.changes};
}

// The corners come back in user space and not in pixels, so run_enhance can use them on a render
// of a different scale. Missing bytes, a failed or empty render and a picture without a detected
// document all give the same empty result.
std::optional<UserCorners> find_corners(const PageSnapshot& snapshot) {
    if (!snapshot.bytes) return std::nullopt;
    auto rendered = render(snapshot, corner_scale(snapshot.page));
    if (rendered.error || rendered.width == 0 || rendered.height == 0) return std::nullopt;
    auto found = camera_edges::detect_document(rendered.pixels, rendered.width, rendered.height);
    if (!found) return std::nullopt;
    const double s = actual_scale(snapshot.page, rendered.width);
    UserCorners out{};
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = pixel_to_user(snapshot.page, s, (*found)[i].x, (*found)[i].y);
    }
    return out;
}

std::optional<UserCorners> detect_camera_corners(session::Session& session, doc_state::DocId id,
                                                 std::uint64_t page) {
    auto snapshot = corner_snapshot(session, id, page);
    if (!snapshot) return std::nullopt;
    return find_corners(*snapshot);
}

// The image density is measured here because page_images needs the open document, which
// run_enhance never sees.
quorvant_core::Result<EnhanceJob, EditError> enhance_job(session::Session& session,
                                                         doc_state::DocId id, std::uint64_t page,
                                                         const UserCorners& corners,
                                                         std::uint8_t mode, std::uint8_t level) {
    auto found = session.find(id);
    if (!found) return std::unexpected(plain("no such document"));
    const auto& doc = **found;
    if (doc.load_error) {
        return std::unexpected(plain(fmt::format("this document can't be edited: {}", *doc.load_error)));
    }
    if (page >= doc.info.pages.size()) {
        // Pages count from zero in the code and from one in messages.
        return std::unexpected(plain(fmt::format("there is no page {}", page + 1)));
    }
    EnhanceJob job;
    job.snapshot = PageSnapshot{doc.display_bytes, doc.render_config.password,
                                doc.info.pages[page], page, doc.changes};
    job.density = page_density(doc, session.services(), page);
    job.corners = corners;
    // The limit comes before the cast, so a larger number, 7 for instance, becomes mode 3.
    job.mode = static_cast<camera_clean::CleanMode>(std::min<std::uint8_t>(mode, 3));
    job.level = level;
    job.services = session.services();
    return job;
}

// Works from the job alone and stops at the first stage that fails. Each stage is timed
// separately, and the big buffers are dropped as soon as the next stage has its own, which keeps
// the peak memory down. The index and change count are copied from the snapshot, so the result
// still says which page and which state of the document it was made from.
quorvant_core::Result<EnhancedPage, EditError> run_enhance(const EnhanceJob& job) {
    const auto& snap = job.snapshot;
    EnhancedPage out;
    out.index = snap.index;
    out.changes = snap.changes;

    auto start = std::chrono::steady_clock::now();
    auto rendered = render(snap, enhance_scale(snap.page, job.density));
    if (rendered.error || rendered.width == 0 || rendered.height == 0) {
        return std::unexpected(plain(fmt::format("page {} could not be rendered: {}", snap.index + 1,
                                                 rendered.error.value_or("the page is empty"))));
    }
    out.times.render = ms_since(start);

    start = std::chrono::steady_clock::now();
    const double s = actual_scale(snap.page, rendered.width);
    quorvant_geom::perspective::Quad quad{};
    for (std::size_t i = 0; i < 4; ++i) {
        // The corners keep their order, so the quad is in whatever order the caller gave them.
        const auto [px, py] = user_to_pixel(snap.page, s, job.corners[i].first, job.corners[i].second);
        quad[i] = {px, py};
    }
    auto warped = warp(rendered.pixels, rendered.width, rendered.height, quad);
    rendered = {};  // the render is the largest buffer of the call
    if (!warped) return std::unexpected(plain(warped.error()));
    out.times.warp = ms_since(start);

    start = std::chrono::steady_clock::now();
    auto cleaned = camera_clean::apply(std::span<const std::uint8_t>(warped->pixels.data(), warped->pixels.size()),
                                       warped->width, warped->height, job.mode, job.level);
    const auto width = warped->width, height = warped->height;
    warped->pixels = {};
    if (!cleaned) return std::unexpected(plain("the straightened page could not be cleaned up"));
    out.times.clean = ms_since(start);

    start = std::chrono::steady_clock::now();
    std::string name;
    auto encoded = encode(*cleaned, width, height, job.mode, name);
    cleaned->pixels = {};
    if (!encoded) {
        return std::unexpected(
            plain(fmt::format("the straightened page could not be encoded: {}", encoded.error())));
    }
    out.times.encode = ms_since(start);

    start = std::chrono::steady_clock::now();
    // Pixels per point times 72 is pixels per inch: 2.0 becomes 144. With that resolution a pixel
    // of the new page stays as large as a pixel of the render was.
    const double resolution = std::clamp(s * 72.0, 1.0, 1200.0);
    // A separate session built from the copied services, so that the caller's session isn't
    // touched from this thread.
    session::Session worker(job.services);
    sources::Images images;
    images.emplace_back(name, std::make_shared<const std::vector<std::uint8_t>>(std::move(*encoded)));
    auto pdf = sources::create_from_images_with_resolution(worker, images, resolution);
    if (!pdf) return std::unexpected(pdf.error());
    out.pdf = std::move(*pdf);
    out.times.pdf = ms_since(start);
    return out;
}

// The first page of the new PDF takes the place of the page at `index`. The batch holds just this
// one edit and gives it its label.
edit::Edit replace_edit(const EnhancedPage& page) {
    edit::Batch batch;
    batch.label = "Enhance camera image";
    batch.edits.emplace_back(edit::ReplacePages{{page.index}, "camera.pdf", {0}, page.pdf});
    return batch;
}

// Runs the whole sequence on the calling thread. The document is changed only by the final apply,
// so a failure in an earlier stage leaves it as it was.
quorvant_core::Result<void, EditError> enhance_camera_page_at(session::Session& session,
                                                              doc_state::DocId id,
                                                              std::uint64_t page,
                                                              const UserCorners& corners,
                                                              std::uint8_t mode,
                                                              std::uint8_t level) {
    auto job = enhance_job(session, id, page, corners, mode, level);
    if (!job) return std::unexpected(job.error());
    auto done = run_enhance(*job);
    if (!done) return std::unexpected(done.error());
    return session.apply(id, replace_edit(*done));
}

}  // namespace quorvant_engine::camera
