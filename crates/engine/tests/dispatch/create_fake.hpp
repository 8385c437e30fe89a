#pragma once

#include "quorvant_create/service.hpp"
#include "recorder.hpp"

namespace dispatch_test {

// Makes every picture an image of `width` × `height` points as object 50.
class CreateFake : public quorvant_create::Service, public Recorder {
public:
    using Doc = quorvant_create::Doc;
    using Bytes = quorvant_create::Bytes;
    template <class T>
    using R = quorvant_create::Result<T>;
    double width = 100;
    double height = 100;

    std::optional<quorvant_create::SourceKind> source_kind(const std::string&, const Bytes&) override { return {}; }
    std::string decode_text(const Bytes&) override { return {}; }
    R<std::vector<std::uint8_t>> from_images_with_resolution(const quorvant_create::Images&, std::optional<double>) override { return {}; }
    R<std::vector<std::uint8_t>> from_text(const std::string&, const std::string&, double, double, double) override { return {}; }
    R<std::vector<std::uint8_t>> from_text_escaped(const std::string&, const std::string&, double, double, double) override { return {}; }
    R<quorvant_create::ImageObject> image_xobject(Doc&, const std::string& name, const Bytes& bytes) override {
        note("image_xobject", name, bytes ? bytes->size() : 0);
        if (!fail.empty()) return std::unexpected(quorvant_create::CreateError::message_of(fail));
        return quorvant_create::ImageObject{50, 0, width, height};
    }
};

}  // namespace dispatch_test
