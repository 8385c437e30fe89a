#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_preflight/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_preflight::testing {

class FakeService : public Service {
public:
    MOCK_METHOD(Result<void>, convert, (Doc&, std::uint8_t), (override));
};

}  // namespace quorvant_preflight::testing
