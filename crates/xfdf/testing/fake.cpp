/*
 * Defines the fake's constructor and destructor and explicitly instantiates its nice and strict
 * mock wrappers in one place.
 */
#include "quorvant_xfdf/testing/fake.hpp"

namespace quorvant_xfdf::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_xfdf::testing

template class ::testing::NiceMock<quorvant_xfdf::testing::FakeService>;
template class ::testing::StrictMock<quorvant_xfdf::testing::FakeService>;
