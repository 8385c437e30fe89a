/*
 * Produces the PDF bytes for printing, by one of two routes. The direct route clones or opens the
 * document, sets its layers as shown on screen and passes it to the print service for imposition.
 * The image route draws each distinct page once, flattens it onto white, builds a PDF from the
 * pictures and imposes that instead, with page numbers remapped. The document's permissions are
 * read before the route is chosen, because they can refuse printing or force the image route at a
 * low resolution. A stop request is checked between pages and passed on to the imposition.
 */
#include "quorvant_engine/print_doc.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_create/service.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_print/imposition.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_engine/export_job.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_print/service.hpp"

namespace quorvant_engine::print_raster {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using StoreDoc = quorvant_cos::document::Document;

// Requested resolutions are clamped to this range, so 1200 becomes 600.
constexpr double kLeastDpi = 72.0;
constexpr double kMostDpi = 600.0;
// Both limits apply to one drawn page. A page of 612 by 792 points at 600 dpi is 5100 by 6600
// pixels, about 33.7 million, and fits within both.
constexpr float kMostSide = 8192.0f;
constexpr float kMostPixels = 64'000'000.0f;
// The longest page side the image-PDF builder makes, points.
constexpr double kMostPoints = 14400.0;

quorvant_cos::writer::WriteOptions write_options() {
    quorvant_cos::writer::WriteOptions options;
    options.compact = true;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    return options;
}

// The least of the values that are numbers; NaN when none is.
float least(std::initializer_list<float> values) {
    // NaN stands for "nothing found yet". Comparisons with NaN are false, so the loop tests for it
    // explicitly; a plain minimum would depend on the order of the values.
    float out = std::numeric_limits<float>::quiet_NaN();
    for (float v : values)
        if (!std::isnan(v) && (std::isnan(out) || v < out)) out = v;
    return out;
}

// Gives the image pages drawn below the common resolution the size of their document pages:
// the builder made them pixels × 72 / resolution points, too small.
quorvant_core::Result<void, std::string> resize_pages(
    StoreDoc& doc, const std::vector<std::optional<std::pair<double, double>>>& sizes) {
    // Sizes are matched to pages by position, so the image document must still have its pages in
    // the order the pictures were added.
    const auto pages = quorvant_model::pages(doc);
    for (std::size_t i = 0; i < pages.size() && i < sizes.size(); ++i) {
        if (!sizes[i]) continue;
        auto [w, h] = *sizes[i];
        // Both sides shrink by the same factor to keep the proportions: 28800 by 7200 points
        // becomes 14400 by 3600.
        if (const double side = std::max(w, h); side > kMostPoints) {
            w *= kMostPoints / side;
            h *= kMostPoints / side;
        }
        // An image is drawn in a unit square, so the matrix stretches it to the page's width and
        // height. The name Im0 must match the image name in the page's resources.
        const std::string ops = fmt::format("q {:.3f} 0 0 {:.3f} 0 0 cm /Im0 Do Q\n", w, h);
        const auto contents = doc.add(Object(Stream::flate(
            Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(ops.data()), ops.size()))));
        // Only the page box and the contents are replaced. The resources stay, since the new
        // contents still refer to the picture through them.
        auto changed = doc.update_dict(pages[i].id.num, pages[i].id.generation, [&](Dict& page) {
            page.set("MediaBox", Object(Array{Object(0), Object(0), Object::real(w), Object::real(h)}));
            page.set("Contents", Object(contents));
        });
        if (!changed) return std::unexpected(changed.error().message());
    }
    return {};
}

}  // namespace

// Lays each pixel over white in place and makes it opaque. The sum fits colours already multiplied
// by alpha: (128, 0, 0, 128) leaves 127 of white and becomes (255, 127, 127), or grey 165. The cap
// at 255 prevents wrapping when a colour exceeds its alpha.
void flatten(std::span<std::uint8_t> rgba, bool grayscale) {
    const std::size_t count = rgba.size() / 4;
    std::uint8_t* p = rgba.data();
    // Plain integer arithmetic on each pixel, written so that the compiler can vectorise it.
    if (grayscale) {
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            const std::uint32_t blank = 255U - p[3];
            const std::uint32_t r = std::min<std::uint32_t>(255U, p[0] + blank);
            const std::uint32_t g = std::min<std::uint32_t>(255U, p[1] + blank);
            const std::uint32_t b = std::min<std::uint32_t>(255U, p[2] + blank);
            // The weights add up to 1000, so white stays 255 and the result fits a byte.
            const auto grey = static_cast<std::uint8_t>((299U * r + 587U * g + 114U * b) / 1000U);
            p[0] = grey;
            p[1] = grey;
            p[2] = grey;
            p[3] = 255;
        }
    } else {
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            const std::uint32_t blank = 255U - p[3];
            p[0] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255U, p[0] + blank));
            p[1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255U, p[1] + blank));
            p[2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255U, p[2] + blank));
            p[3] = 255;
        }
    }
}

float page_scale(float target, float width, float height) {
    // Sides under one point count as one, which avoids dividing by zero.
    const float w = std::max(width, 1.0f), h = std::max(height, 1.0f);
    const float side = kMostSide / std::max(w, h);
    const float area = std::sqrt(kMostPixels / (w * h));
    const float s = least({target, side, area});
    if (std::isfinite(s) && s > 0) return s;
    // Reached when the target is zero or negative, or when a side is infinite. In the latter case
    // both limits are 0, and the smallest normal float keeps the scale positive.
    return std::max(least({side, area}), std::numeric_limits<float>::min());
}

// Returns a PDF with one picture page per entry of the page list, in the same order. Any failing
// page ends the whole job with an error, so there is no partial result.
quorvant_core::Result<doc_state::Bytes, std::string> rasterize(
    session::Session& session, const document::Document& doc,
    const std::vector<std::uint64_t>& pages, double resolution, bool grayscale,
    quorvant_print::settings::Content content, const quorvant_print::Progress& progress) {
    const double r = std::clamp(resolution, kLeastDpi, kMostDpi);
    // PDF points are 1/72 inch, so the scale is pixels per point: 300 dpi gives about 4.17.
    const auto target = static_cast<float>(r / 72.0);
    const export_job::ExportSource source = export_job::export_source(doc);

    quorvant_cos::document::Credentials credentials;
    if (source.config.password) credentials.password = *source.config.password;
    auto copy = StoreDoc::open_as(source.bytes, credentials, StoreDoc::kMaxDecodeLimit);
    if (!copy) return std::unexpected(copy.error().message());
    // Must come before the write, because the renderer reads the written bytes and not this copy.
    quorvant_print::imposition::keep_printed(*copy, content);
    auto kept = quorvant_cos::writer::write_incremental(*copy, write_options());
    if (!kept) return std::unexpected(kept.error().message());

    quorvant_render::raster::RenderConfig config = source.config;
    // What is printed was settled by the content filter above, so the display setting for comments
    // must not apply a second time.
    config.hide_comments = false;
    quorvant_render::raster::PageRenderer renderer(
        std::make_shared<const std::vector<std::uint8_t>>(std::move(*kept)), config);

    quorvant_create::Images pictures;
    // Per picture: whether the pixel limits held it below the common resolution.
    std::vector<bool> held;
    pictures.reserve(pages.size());
    for (std::uint64_t page : pages) {
        // Tested before each page and once more after the last, so a stop takes effect at the next
        // page boundary.
        if (progress.stopped()) return std::unexpected(std::string(quorvant_print::kStopped));
        // Both counts are tested because the size list is indexed next. The message counts pages
        // from one.
        if (page >= source.page_count || page >= source.page_sizes.size())
            return std::unexpected(fmt::format("page {} does not exist", page + 1));
        const auto [w, h] = source.page_sizes[page];
        const float s = page_scale(target, w, h);
        // Exact comparison works here: page_scale returns the target itself, unchanged, when no
        // limit is lower.
        held.push_back(s != target);
        quorvant_render::raster::RenderRequest request;
        request.page_index = static_cast<std::uint32_t>(page);
        request.scale = s;
        request.scale_key = quorvant_render::raster::kScaleKeyOwnColors;
        auto rendered = renderer.render(request);
        if (rendered.error) return std::unexpected(fmt::format("page {}: {}", page + 1, *rendered.error));
        flatten(rendered.pixels, grayscale);
        auto png = export_job::encode_png(rendered.width, rendered.height, rendered.pixels);
        if (!png) return std::unexpected(png.error());
        pictures.emplace_back(fmt::format("page-{}.png", page + 1),
                              std::make_shared<const std::vector<std::uint8_t>>(std::move(*png)));
        // Reported after the picture is added, so the first report is 1 and the last equals the
        // total.
        progress.report(pictures.size(), pages.size());
    }
    if (progress.stopped()) return std::unexpected(std::string(quorvant_print::kStopped));

    // The builder knows one resolution for all pictures. A 612 point wide page at 300 dpi is 2550
    // pixels and comes back as 612 points. A 2000 by 3000 point page held to 8192 pixels at 600
    // dpi would come out about 655 by 983 points, which is why such pages are resized below.
    auto built = session.services().create->from_images_with_resolution(pictures, r);
    if (!built) return std::unexpected(built.error().message());
    auto image_doc = StoreDoc::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(std::move(*built)), {},
        StoreDoc::kMaxDecodeLimit);
    if (!image_doc) return std::unexpected(image_doc.error().message());
    // Pages that their pixel limits held below the common resolution keep their own size.
    std::vector<std::optional<std::pair<double, double>>> own_sizes(pages.size());
    bool resized = false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!held[i]) continue;
        const auto [w, h] = source.page_sizes[pages[i]];
        // The same floor of one point that page_scale uses, so the page box matches the
        // proportions of the picture.
        own_sizes[i] = std::pair{std::max(1.0, static_cast<double>(w)),
                                 std::max(1.0, static_cast<double>(h))};
        resized = true;
    }
    if (resized) {
        auto done = resize_pages(*image_doc, own_sizes);
        if (!done) return std::unexpected(done.error());
    }
    auto written = quorvant_cos::writer::write_full(*image_doc, write_options());
    if (!written) return std::unexpected(written.error().message());
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*written));
}

}  // namespace quorvant_engine::print_raster

namespace quorvant_engine::printing {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using StoreDoc = quorvant_cos::document::Document;

// Permission flags of the PDF standard security handler: bit 3 allows printing, bit 12 allows it
// at full quality.
constexpr std::uint32_t kPrint = 0x4;
constexpr std::uint32_t kHighQualityPrint = 0x800;
constexpr double kLowResolutionDpi = 150.0;

// The document a print is made from: a copy of the working copy, or the display bytes opened
// with the document's password; the text is the store's error.
quorvant_core::Result<StoreDoc, std::string> print_source(const document::Document& doc) {
    // A clone, because the layer settings are changed later and must not reach the working copy.
    if (doc.editor) return doc.editor->doc.clone();
    quorvant_cos::document::Credentials credentials;
    if (doc.password) credentials.password = std::string(doc.password->text());
    auto opened = doc_state::guard(
        [&] { return StoreDoc::open_as(doc.display_bytes, credentials, open::kOpenDecodeLimit); });
    // There are two layers of failure: the outer one comes from the guard around the call, the
    // inner one from opening the document.
    if (!opened) return std::unexpected(opened.error());
    if (!*opened) return std::unexpected(opened->error().message());
    return std::move(**opened);
}

// Makes the layers as shown the copy's default configuration, keeping the other entries of its
// /D dictionary; a copy without a readable /OCProperties stays as it is.
void show_layers_as_on_screen(StoreDoc& copy, const document::Document& doc) {
    if (doc.info.layers.empty()) return;
    const auto root = copy.trailer().reference("Root");
    if (!root) return;
    const auto catalog_ptr = copy.get(root->num);
    if (!catalog_ptr || !catalog_ptr->as_dict()) return;
    // The dictionaries are edited as local values and put back from the inside out: defaults into
    // properties, properties into the catalog, the catalog into the copy. Leaving out one step
    // would lose the change.
    Dict catalog = *catalog_ptr->as_dict();
    const Object* oc_value = catalog.get("OCProperties");
    if (!oc_value) return;
    auto properties = copy.dict(*oc_value);
    if (!properties) return;
    // Stays empty when /D is missing or unreadable, so the entries below then form the whole
    // configuration.
    Dict defaults;
    if (const Object* d = properties->get("D"))
        if (auto resolved = copy.dict(*d)) defaults = std::move(*resolved);
    quorvant_cos::object::Array on, off;
    for (const auto& layer : doc.info.layers)
        (layer.visible ? on : off)
            .push_back(Object(quorvant_cos::ObjRef{layer.id.num, layer.id.gen}));
    // Layers start as on and the known ones are then listed by their shown state, so a layer
    // absent from the document's list is visible.
    defaults.set("BaseState", Object::name("ON"));
    defaults.set("ON", Object(std::move(on)));
    defaults.set("OFF", Object(std::move(off)));
    properties->set("D", Object(std::move(defaults)));
    catalog.set("OCProperties", Object(std::move(*properties)));
    // The object keeps its number and generation, so the trailer's Root reference still finds it.
    copy.set(root->num, root->generation, Object(std::move(catalog)));
}

quorvant_core::Result<std::vector<std::uint8_t>, EditError> imposed(
    quorvant_print::Service& print, const StoreDoc& doc, const quorvant_print::Settings& settings,
    const quorvant_print::Progress& progress) {
    auto bytes = print.impose(doc, settings, progress);
    if (!bytes) return std::unexpected(EditError::print(bytes.error().message()));
    return std::move(*bytes);
}

}  // namespace

// Checks permissions, picks the route and returns the imposed PDF. The session's document isn't
// changed by either route.
quorvant_core::Result<std::vector<std::uint8_t>, EditError> print_pdf(
    session::Session& session, doc_state::DocId id, const quorvant_print::Settings& settings,
    const quorvant_print::Progress& progress) {
    auto found = session.find(id);
    if (!found) return std::unexpected(found.error());
    const document::Document& doc = **found;
    auto& print = *session.services().print;

    std::optional<StoreDoc> source;
    // Makes the source at most once. Later calls find it filled and leave it alone, which also
    // keeps references to it valid.
    auto open_source = [&]() -> quorvant_core::Result<void, EditError> {
        if (source) return {};
        auto made = print_source(doc);
        if (!made) return std::unexpected(EditError::write_failed(made.error()));
        source = std::move(*made);
        return {};
    };

    // Holds two choices: no value means the document itself is imposed, a value means the image
    // route, with true for greyscale and false for colour.
    std::optional<bool> image = settings.as_image;
    double resolution = settings.image_dpi;
    // Without an editor the permissions can only be read from the opened bytes, so the source is
    // needed even for the image route.
    if (!doc.editor) {
        auto opened = open_source();
        if (!opened) return std::unexpected(opened.error());
    }
    const StoreDoc& checked = doc.editor ? doc.editor->doc : *source;
    if (const auto& handler = checked.read_handler()) {
        const auto p = handler->permissions();
        // Someone who opened the document with owner rights skips both permission tests.
        if (!p.owner) {
            if ((p.bits & kPrint) == 0) return std::unexpected(EditError::not_allowed("printing"));
            if ((p.bits & kHighQualityPrint) == 0) {
                // With only low quality allowed, an image print at 300 dpi drops to 150 and one at
                // 100 stays there. A direct print is turned into colour pictures at 150 dpi.
                resolution = settings.as_image ? std::min(resolution, kLowResolutionDpi)
                                            : kLowResolutionDpi;
                image = settings.as_image.value_or(false);
            }
        }
    }

    if (!image) {
        auto opened = open_source();
        if (!opened) return std::unexpected(opened.error());
        show_layers_as_on_screen(*source, doc);
        return imposed(print, *source, settings, progress);
    }

    // Each page is drawn once however often it is printed: the list 4, 1, 4 gives 4, 1.
    std::vector<std::uint64_t> distinct;
    for (std::uint64_t page : settings.pages)
        if (std::find(distinct.begin(), distinct.end(), page) == distinct.end())
            distinct.push_back(page);
    auto images = print_raster::rasterize(session, doc, distinct, resolution, *image,
                                          settings.content, progress);
    if (!images) return std::unexpected(EditError::print(images.error()));
    auto image_doc = StoreDoc::open_as(*images, {}, open::kOpenDecodeLimit);
    if (!image_doc) return std::unexpected(EditError::print(image_doc.error().message()));

    // The image document holds the distinct pages in first-printed order: the page list and
    // the label areas, both by page index, move to the image pages' indices.
    quorvant_print::Settings image_settings = settings;
    // Each entry becomes the position of its page among the distinct ones, so 4, 1, 4 turns into
    // 0, 1, 0 and repeats stay repeats.
    image_settings.pages.clear();
    for (std::uint64_t page : settings.pages) {
        const auto at = std::find(distinct.begin(), distinct.end(), page) - distinct.begin();
        image_settings.pages.push_back(static_cast<std::uint64_t>(at));
    }
    // Pages beyond the end of the given label areas keep an empty entry.
    image_settings.label_areas.assign(distinct.size(), std::nullopt);
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        if (distinct[i] < settings.label_areas.size()) {
            image_settings.label_areas[i] = settings.label_areas[distinct[i]];
        }
    }
    // The pages are pictures by now and the content filter was applied before drawing, so neither
    // setting may act again.
    image_settings.as_image.reset();
    image_settings.content = quorvant_print::settings::Content::Document;
    // Only the stop request: the pages drawn were the steps.
    quorvant_print::Progress placing;
    placing.stop = progress.stop;
    return imposed(print, *image_doc, image_settings, placing);
}

// The result has one flag per document page, not per requested page. With five pages and a request
// for page 3, entry 3 holds the answer and the rest are false. It is empty if the document can't
// be found or opened.
std::vector<bool> print_text_up(session::Session& session, doc_state::DocId id,
                                const std::vector<std::uint64_t>& pages) {
    auto found = session.find(id);
    if (!found) return {};
    const document::Document& doc = **found;
    auto source = print_source(doc);
    if (!source) return {};
    auto& print = *session.services().print;
    std::vector<bool> out(doc.info.pages.size(), false);
    for (std::uint64_t page : pages)
        if (page < out.size()) out[page] = print.text_reads_up(*source, page);
    return out;
}

}  // namespace quorvant_engine::printing
