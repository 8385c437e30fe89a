/*
 * Defines FakeService's special members out of line and explicitly instantiates its gmock nice and
 * strict wrappers.
 */
#include "quorvant_xfa/testing/fake.hpp"

namespace quorvant_xfa::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_xfa::testing

template class ::testing::NiceMock<quorvant_xfa::testing::FakeService>;
template class ::testing::StrictMock<quorvant_xfa::testing::FakeService>;
