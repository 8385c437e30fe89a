#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_export/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_export::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(ImageExport, extract_images, (const Doc&, const Pages&, std::uint32_t), (override));
    MOCK_METHOD(Result<ImageFile>, image_file, (const Doc&, std::uint32_t, std::uint16_t), (override));
};

}  // namespace quorvant_export::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_export::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_export::testing::FakeService>;
