#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_optimize/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_optimize::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(Result<OptimizeReport>, optimize_with_progress, (Doc&, const OptimizeOptions&, Progress&), (override));
};

}  // namespace quorvant_optimize::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_optimize::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_optimize::testing::FakeService>;
