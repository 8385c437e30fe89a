/*
 * Gives one translation unit the code of FakeService's constructor and destructor and of its nice
 * and strict gMock wrappers.
 */
#include "quorvant_export/testing/fake.hpp"

namespace quorvant_export::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_export::testing

template class ::testing::NiceMock<quorvant_export::testing::FakeService>;
template class ::testing::StrictMock<quorvant_export::testing::FakeService>;
