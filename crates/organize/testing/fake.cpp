/*
 * Compiles the fake service's constructor, destructor and its NiceMock and StrictMock wrappers in
 * this one place.
 */
#include "quorvant_organize/testing/fake.hpp"

namespace quorvant_organize::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_organize::testing

template class ::testing::NiceMock<quorvant_organize::testing::FakeService>;
template class ::testing::StrictMock<quorvant_organize::testing::FakeService>;
