/*
 * Gives FakeService its constructor and destructor, and instantiates gmock's nice and strict
 * wrappers of it here.
 */
#include "quorvant_js/testing/fake.hpp"

namespace quorvant_js::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_js::testing

template class ::testing::NiceMock<quorvant_js::testing::FakeService>;
template class ::testing::StrictMock<quorvant_js::testing::FakeService>;
