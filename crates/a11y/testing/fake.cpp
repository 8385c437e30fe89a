/*
 * Defines the fake's constructor and destructor out of line and instantiates its nice and strict
 * gmock wrappers here.
 */
#include "quorvant_a11y/testing/fake.hpp"

namespace quorvant_a11y::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_a11y::testing

template class ::testing::NiceMock<quorvant_a11y::testing::FakeService>;
template class ::testing::StrictMock<quorvant_a11y::testing::FakeService>;
