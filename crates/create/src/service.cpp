#include "quorvant_create/service.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_create/text_pdf.hpp"

namespace quorvant_create {

std::string CreateError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "creating documents isn't available yet";
    case Kind::Message: return text;
    case Kind::About: return what + ": " + text;
    }
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_create";

Result<std::vector<std::uint8_t>> written(const NewDoc& doc) {
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    auto bytes = quorvant_cos::writer::write_full(doc, options);
    if (!bytes) return std::unexpected(CreateError::message_of(bytes.error().message()));
    return std::move(*bytes);
}

std::span<const std::uint8_t> view(const Bytes& bytes) {
    if (!bytes) return {};
    return {bytes->data(), bytes->size()};
}

// Text pages are made here; pictures (new documents from images, image objects) wait for the
// image readers and answer that they are unavailable.
class Library final : public Service {
public:
    std::optional<SourceKind> source_kind(const std::string& name, const Bytes& bytes) override {
        return quorvant_create::source_kind(name, view(bytes));
    }

    std::string decode_text(const Bytes& bytes) override {
        return quorvant_create::decode_text(view(bytes));
    }

    Result<std::vector<std::uint8_t>> from_images_with_resolution(const Images&, std::optional<double>) override {
        QV_LOG_DEBUG(kTarget, "pictures as new documents aren't available yet");
        return std::unexpected(CreateError::unavailable());
    }

    Result<std::vector<std::uint8_t>> from_text(const std::string& title, const std::string& text,
                                                double width, double height, double font_size) override {
        auto doc = quorvant_create::from_text(title, text, width, height, font_size);
        if (!doc) return std::unexpected(doc.error());
        return written(*doc);
    }

    Result<std::vector<std::uint8_t>> from_text_escaped(const std::string& title, const std::string& text,
                                                        double width, double height,
                                                        double font_size) override {
        auto made = quorvant_create::from_text_escaped(title, text, width, height, font_size);
        if (!made) return std::unexpected(made.error());
        return written(made->doc);
    }

    Result<ImageObject> image_xobject(Doc&, const std::string&, const Bytes&) override {
        QV_LOG_DEBUG(kTarget, "image objects aren't available yet");
        return std::unexpected(CreateError::unavailable());
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Library>(); }

}  // namespace quorvant_create
