/*
 * Defines FakeService's constructor and destructor and explicitly instantiates its NiceMock and
 * StrictMock forms in this translation unit.
 */
#include "quorvant_create/testing/fake.hpp"

namespace quorvant_create::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_create::testing

template class ::testing::NiceMock<quorvant_create::testing::FakeService>;
template class ::testing::StrictMock<quorvant_create::testing::FakeService>;
