#include "quorvant_forms/testing/fake.hpp"

namespace quorvant_forms::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_forms::testing

template class ::testing::NiceMock<quorvant_forms::testing::FakeService>;
template class ::testing::StrictMock<quorvant_forms::testing::FakeService>;
