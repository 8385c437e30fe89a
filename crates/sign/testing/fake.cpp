/*
 * Compiles the mock's constructor, destructor and its NiceMock and StrictMock wrappers once, in
 * this translation unit.
 */
#include "quorvant_sign/testing/fake.hpp"

namespace quorvant_sign::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_sign::testing

template class ::testing::NiceMock<quorvant_sign::testing::FakeService>;
template class ::testing::StrictMock<quorvant_sign::testing::FakeService>;
