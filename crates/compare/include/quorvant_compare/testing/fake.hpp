#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_compare/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_compare::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(bool, available, (), (const, override));
};

}  // namespace quorvant_compare::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_compare::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_compare::testing::FakeService>;
