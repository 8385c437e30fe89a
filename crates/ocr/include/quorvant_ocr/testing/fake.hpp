#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_ocr/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_ocr::testing {

class FakeService : public Service {
public:
    MOCK_METHOD(Result<std::vector<std::uint8_t>>, text_layer, (const std::vector<PlacedWord>&), (override));
    MOCK_METHOD(Result<std::vector<PlacedWord>>, recognize, (const std::vector<std::uint8_t>&, std::uint32_t, std::uint32_t, const OcrSettings&), (override));
};

}  // namespace quorvant_ocr::testing
