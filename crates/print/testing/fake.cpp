/*
 * Defines the fake's constructor and destructor out of line and explicitly instantiates its
 * NiceMock and StrictMock wrappers.
 */
#include "quorvant_print/testing/fake.hpp"

namespace quorvant_print::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_print::testing

template class ::testing::NiceMock<quorvant_print::testing::FakeService>;
template class ::testing::StrictMock<quorvant_print::testing::FakeService>;
