#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_create/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_create::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(std::optional<SourceKind>, source_kind, (const std::string&, const Bytes&), (override));
    MOCK_METHOD(std::string, decode_text, (const Bytes&), (override));
    MOCK_METHOD(Result<std::vector<std::uint8_t>>, from_images_with_resolution, (const Images&, std::optional<double>), (override));
    MOCK_METHOD(Result<std::vector<std::uint8_t>>, from_text, (const std::string&, const std::string&, double, double, double), (override));
    MOCK_METHOD(Result<std::vector<std::uint8_t>>, from_text_escaped, (const std::string&, const std::string&, double, double, double), (override));
    MOCK_METHOD(Result<ImageObject>, image_xobject, (Doc&, const std::string&, const Bytes&), (override));
};

}  // namespace quorvant_create::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_create::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_create::testing::FakeService>;
