/*
 * Defines the fake service's constructor and destructor, and instantiates its nice and strict
 * gmock wrappers.
 */
#include "quorvant_annot/testing/fake.hpp"

namespace quorvant_annot::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_annot::testing

template class ::testing::NiceMock<quorvant_annot::testing::FakeService>;
template class ::testing::StrictMock<quorvant_annot::testing::FakeService>;
