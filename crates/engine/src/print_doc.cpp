#include "quorvant_engine/print_doc.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_engine/export_job.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_print/service.hpp"

namespace quorvant_engine::print_raster {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using StoreDoc = quorvant_cos::document::Document;

// Premultiplied RGBA over white, as RGB or as grey.
std::vector<std::uint8_t> over_white(const std::vector<std::uint8_t>& rgba, bool grayscale) {
    const std::size_t n = rgba.size() / 4;
    std::vector<std::uint8_t> out;
    out.reserve(n * (grayscale ? 1 : 3));
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned blank = 255U - rgba[4 * i + 3];
        const auto channel = [&](std::size_t c) {
            return std::min(255U, static_cast<unsigned>(rgba[4 * i + c]) + blank);
        };
        const unsigned r = channel(0), g = channel(1), b = channel(2);
        if (grayscale) {
            const double grey = 0.299 * r + 0.587 * g + 0.114 * b;
            out.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(grey), 0L, 255L)));
        } else {
            out.push_back(static_cast<std::uint8_t>(r));
            out.push_back(static_cast<std::uint8_t>(g));
            out.push_back(static_cast<std::uint8_t>(b));
        }
    }
    return out;
}

Object real(double v) { return Object::real(v); }

}  // namespace

quorvant_core::Result<doc_state::Bytes, std::string> rasterize(const document::Document& doc,
                                                               const std::vector<std::uint64_t>& pages,
                                                               double dpi, bool grayscale,
                                                               std::uint8_t content) {
    quorvant_render::raster::RenderConfig config;
    config.password = doc.render_config.password;
    config.layers = doc.render_config.layers;
    config.hide_comments = content != 1;
    quorvant_render::raster::PageRenderer renderer(doc.display_bytes, config);
    if (!renderer.parsed()) return std::unexpected(std::string("the document could not be parsed"));

    StoreDoc out = StoreDoc::new_empty();
    const auto root = out.trailer().reference("Root");
    const auto catalog = root ? out.dict(Object(*root)) : std::nullopt;
    const auto pages_ref = catalog ? catalog->reference("Pages") : std::nullopt;
    if (!pages_ref) return std::unexpected(std::string("the image document has no page tree"));
    quorvant_cos::object::Array kids;
    for (std::uint64_t page : pages) {
        if (page >= doc.info.pages.size() || page >= renderer.page_count())
            return std::unexpected(fmt::format("page {} does not exist", page + 1));
        const auto size = doc.info.pages[page].size;
        const double effective = export_job::effective_dpi(size, std::max(72.0, dpi));
        quorvant_render::raster::RenderRequest request;
        request.page_index = static_cast<std::uint32_t>(page);
        request.scale = static_cast<float>(effective / 72.0);
        request.scale_key = quorvant_render::raster::kScaleKeyOwnColors;
        auto rendered = renderer.render(request);
        if (rendered.error) return std::unexpected(fmt::format("page {}: {}", page + 1, *rendered.error));
        if (rendered.width == 0 || rendered.height == 0 ||
            rendered.pixels.size() != std::size_t{rendered.width} * rendered.height * 4)
            return std::unexpected(fmt::format("page {}: the page drew no pixels", page + 1));

        Dict image;
        image.set("Type", Object::name("XObject"));
        image.set("Subtype", Object::name("Image"));
        image.set("Width", Object::integer(rendered.width));
        image.set("Height", Object::integer(rendered.height));
        image.set("ColorSpace", Object::name(grayscale ? "DeviceGray" : "DeviceRGB"));
        image.set("BitsPerComponent", Object(8));
        const auto samples = over_white(rendered.pixels, grayscale);
        const ObjRef image_ref = out.add(Object(Stream::flate(std::move(image), samples)));

        const double w = std::max(0.001, static_cast<double>(size.first));
        const double h = std::max(0.001, static_cast<double>(size.second));
        const std::string ops = fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q\n", w, h);
        const ObjRef content_ref = out.add(Object(Stream::flate(
            Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(ops.data()), ops.size()))));

        Dict xobjects;
        xobjects.set("Im0", Object(image_ref));
        Dict resources;
        resources.set("XObject", Object(std::move(xobjects)));
        Dict page_dict;
        page_dict.set("Type", Object::name("Page"));
        page_dict.set("Parent", Object(*pages_ref));
        page_dict.set("MediaBox", Object(quorvant_cos::object::Array{Object(0), Object(0), real(w), real(h)}));
        page_dict.set("Resources", Object(std::move(resources)));
        page_dict.set("Contents", Object(content_ref));
        kids.push_back(Object(out.add(Object(std::move(page_dict)))));
    }
    Dict tree;
    tree.set("Type", Object::name("Pages"));
    tree.set("Count", Object::integer(static_cast<std::int64_t>(kids.size())));
    tree.set("Kids", Object(std::move(kids)));
    out.set(pages_ref->num, pages_ref->generation, Object(std::move(tree)));

    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    auto written = quorvant_cos::writer::write_full(out, options);
    if (!written) return std::unexpected(written.error().message());
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*written));
}

}  // namespace quorvant_engine::print_raster

namespace quorvant_engine::printing {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using StoreDoc = quorvant_cos::document::Document;

constexpr std::uint32_t kPrint = 0x4;
constexpr std::uint32_t kHighQualityPrint = 0x800;
constexpr double kLowResolutionDpi = 150.0;

// The document a print is made from: a copy of the working copy, or the display bytes opened
// with the document's password; the text is the store's error.
quorvant_core::Result<StoreDoc, std::string> print_source(const document::Document& doc) {
    if (doc.editor) return doc.editor->doc.clone();
    quorvant_cos::document::Credentials credentials;
    if (doc.password) credentials.password = std::string(doc.password->text());
    auto opened = doc_state::guard(
        [&] { return StoreDoc::open_as(doc.display_bytes, credentials, open::kOpenDecodeLimit); });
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
    Dict catalog = *catalog_ptr->as_dict();
    const Object* oc_value = catalog.get("OCProperties");
    if (!oc_value) return;
    auto properties = copy.dict(*oc_value);
    if (!properties) return;
    Dict defaults;
    if (const Object* d = properties->get("D"))
        if (auto resolved = copy.dict(*d)) defaults = std::move(*resolved);
    quorvant_cos::object::Array on, off;
    for (const auto& layer : doc.info.layers)
        (layer.visible ? on : off)
            .push_back(Object(quorvant_cos::ObjRef{layer.id.num, layer.id.gen}));
    defaults.set("BaseState", Object::name("ON"));
    defaults.set("ON", Object(std::move(on)));
    defaults.set("OFF", Object(std::move(off)));
    properties->set("D", Object(std::move(defaults)));
    catalog.set("OCProperties", Object(std::move(*properties)));
    copy.set(root->num, root->generation, Object(std::move(catalog)));
}

quorvant_core::Result<std::vector<std::uint8_t>, EditError> imposed(
    quorvant_print::Service& print, const StoreDoc& doc, const quorvant_print::Settings& settings) {
    auto bytes = print.impose(doc, settings);
    if (!bytes) return std::unexpected(EditError::print(bytes.error().message()));
    return std::move(*bytes);
}

}  // namespace

quorvant_core::Result<std::vector<std::uint8_t>, EditError> print_pdf(
    session::Session& session, doc_state::DocId id, const quorvant_print::Settings& settings) {
    auto found = session.find(id);
    if (!found) return std::unexpected(found.error());
    const document::Document& doc = **found;
    auto& print = *session.services().print;

    std::optional<StoreDoc> source;
    auto open_source = [&]() -> quorvant_core::Result<void, EditError> {
        if (source) return {};
        auto made = print_source(doc);
        if (!made) return std::unexpected(EditError::write_failed(made.error()));
        source = std::move(*made);
        return {};
    };

    std::optional<bool> image = settings.as_image;
    double resolution = settings.image_dpi;
    if (!doc.editor) {
        auto opened = open_source();
        if (!opened) return std::unexpected(opened.error());
    }
    const StoreDoc& checked = doc.editor ? doc.editor->doc : *source;
    if (const auto& handler = checked.read_handler()) {
        const auto p = handler->permissions();
        if (!p.owner) {
            if ((p.bits & kPrint) == 0) return std::unexpected(EditError::not_allowed("printing"));
            if ((p.bits & kHighQualityPrint) == 0) {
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
        return imposed(print, *source, settings);
    }

    std::vector<std::uint64_t> distinct;
    for (std::uint64_t page : settings.pages)
        if (std::find(distinct.begin(), distinct.end(), page) == distinct.end())
            distinct.push_back(page);
    auto images = print_raster::rasterize(doc, distinct, resolution, *image,
                                          std::to_underlying(settings.content));
    if (!images) return std::unexpected(EditError::print(images.error()));
    auto image_doc = StoreDoc::open_as(*images, {}, open::kOpenDecodeLimit);
    if (!image_doc) return std::unexpected(EditError::print(image_doc.error().message()));

    quorvant_print::Settings image_settings = settings;
    image_settings.pages.clear();
    for (std::uint64_t page : settings.pages) {
        const auto at = std::find(distinct.begin(), distinct.end(), page) - distinct.begin();
        image_settings.pages.push_back(static_cast<std::uint64_t>(at));
    }
    image_settings.as_image.reset();
    image_settings.content = quorvant_print::settings::Content::Document;
    return imposed(print, *image_doc, image_settings);
}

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
