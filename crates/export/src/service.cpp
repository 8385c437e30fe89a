/*
 * Turns the creation library's extracted images and failures into this crate's ImageFile and
 * ImageFailure values. Extracting does the real work in each_image, which passes items on through
 * callbacks, and its extract_images merely collects what those callbacks deliver.
 * Service::each_image goes the opposite way, replaying a collected result. Extracting must
 * therefore override both: with the base each_image, the two would call each other without end.
 */
#include "quorvant_export/service.hpp"

#include <algorithm>

#include "quorvant_create/extract.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_export {

std::string ExportError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "exporting isn't available yet";
    case Kind::Message: return text;
    }
    // Reached only when kind holds a value outside the enumerators, so that no path leaves the
    // function without a result.
    return text;
}

void Service::each_image(const Doc& doc, const Pages& pages, std::uint32_t minimum_side,
                         const std::function<void(ImageFile&&)>& image,
                         const std::function<void(ImageFailure&&)>& failure) {
    // The whole result is held in memory before the first callback runs, and all images come
    // before all failures.
    ImageExport all = extract_images(doc, pages, minimum_side);
    if (image)
        for (auto& f : all.images) image(std::move(f));
    if (failure)
        for (auto& f : all.failures) failure(std::move(f));
}

namespace {

namespace extract = quorvant_create::extract;

ImageFile file_of(extract::ExtractedImage&& e) {
    ImageFile f;
    f.kind = std::move(e.ext);
    f.bytes = std::move(e.data);
    f.width = e.width;
    f.height = e.height;
    f.page = e.page;
    f.num = e.id.num;
    f.generation = e.id.generation;
    return f;
}

ImageFailure failure_of(extract::Failure&& e) {
    return ImageFailure{e.page, e.id.num, e.id.generation, std::move(e.message)};
}

// The creation library's image extraction.
class Extracting final : public Service {
public:
    ImageExport extract_images(const Doc& doc, const Pages& pages, std::uint32_t minimum_side) override {
        ImageExport out;
        each_image(doc, pages, minimum_side, [&](ImageFile&& f) { out.images.push_back(std::move(f)); },
                   [&](ImageFailure&& f) { out.failures.push_back(std::move(f)); });
        return out;
    }

    void each_image(const Doc& doc, const Pages& pages, std::uint32_t minimum_side,
                    const std::function<void(ImageFile&&)>& image,
                    const std::function<void(ImageFailure&&)>& failure) override {
        extract::Visitor visit;
        // An empty std::function throws when called, so a visitor slot is filled only if the
        // caller gave a callback. The lambdas hold references to the parameters and must not
        // outlive this call.
        if (image) visit.image = [&](extract::ExtractedImage&& e) { image(file_of(std::move(e))); };
        if (failure) visit.failure = [&](extract::Failure&& e) { failure(failure_of(std::move(e))); };
        extract::extract_images(doc, pages, minimum_side, visit);
    }

    Result<ImageFile> image_file(const Doc& doc, std::uint32_t num, std::uint16_t generation) override {
        auto file = extract::image_file(doc, quorvant_cos::ObjRef{num, generation});
        if (!file) return std::unexpected(ExportError::message_of(std::move(file.error())));
        ImageFile f;
        f.kind = std::move(file->ext);
        f.bytes = std::move(file->bytes);
        const auto obj = doc.get(num);
        if (const auto* s = obj->as_stream()) {
            // A missing Width gives 0, a negative one also gives 0, and 4294967296 becomes
            // 4294967295 instead of wrapping to 0 in the cast.
            f.width = static_cast<std::uint32_t>(std::clamp<std::int64_t>(s->dict.integer("Width").value_or(0), 0, 0xFFFFFFFF));
            f.height = static_cast<std::uint32_t>(std::clamp<std::int64_t>(s->dict.integer("Height").value_or(0), 0, 0xFFFFFFFF));
        }
        f.num = num;
        f.generation = generation;
        return f;
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Extracting>(); }

}  // namespace quorvant_export
