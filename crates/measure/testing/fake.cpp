/*
 * Defines the fake's constructor and destructor out of line and explicitly instantiates its nice
 * and strict gmock wrappers.
 */
#include "quorvant_measure/testing/fake.hpp"

namespace quorvant_measure::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_measure::testing

template class ::testing::NiceMock<quorvant_measure::testing::FakeService>;
template class ::testing::StrictMock<quorvant_measure::testing::FakeService>;
