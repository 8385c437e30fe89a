#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_export/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_export::testing {

class FakeService : public Service {
public:
    MOCK_METHOD(std::vector<ImageFile>, extract_images, (const Doc&, const Pages&, std::uint32_t), (override));
    MOCK_METHOD(Result<ImageFile>, image_file, (const Doc&, std::uint32_t, std::uint16_t), (override));
};

}  // namespace quorvant_export::testing
