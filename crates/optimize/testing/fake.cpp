/*
 * Defines the fake service's constructor and destructor out of line and explicitly instantiates
 * its NiceMock and StrictMock wrappers.
 */
#include "quorvant_optimize/testing/fake.hpp"

namespace quorvant_optimize::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_optimize::testing

template class ::testing::NiceMock<quorvant_optimize::testing::FakeService>;
template class ::testing::StrictMock<quorvant_optimize::testing::FakeService>;
