#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_compare/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_compare::testing {

class FakeService : public Service {
public:
    MOCK_METHOD(bool, available, (), (const, override));
};

}  // namespace quorvant_compare::testing
