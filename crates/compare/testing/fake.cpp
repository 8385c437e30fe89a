/*
 * Holds the one explicit instantiation of the fake's nice and strict forms that tests link
 * against.
 */
#include "quorvant_compare/testing/fake.hpp"

namespace quorvant_compare::testing {

FakeService::FakeService() = default;
FakeService::~FakeService() = default;

}  // namespace quorvant_compare::testing

template class ::testing::NiceMock<quorvant_compare::testing::FakeService>;
template class ::testing::StrictMock<quorvant_compare::testing::FakeService>;
