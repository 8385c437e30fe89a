/*
 * Compiles FakeService's defaulted constructor and destructor out of line, along with its full
 * NiceMock and StrictMock instantiations.
 */
#include "quorvant_edit/testing/fake.hpp"

namespace quorvant_edit::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_edit::testing

template class ::testing::NiceMock<quorvant_edit::testing::FakeService>;
template class ::testing::StrictMock<quorvant_edit::testing::FakeService>;
