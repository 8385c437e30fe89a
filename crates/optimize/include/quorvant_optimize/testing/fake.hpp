#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_optimize/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_optimize::testing {

class FakeService : public Service {
public:
    MOCK_METHOD(Result<OptimizeReport>, optimize_with_progress, (Doc&, const OptimizeOptions&, Progress&), (override));
};

}  // namespace quorvant_optimize::testing
