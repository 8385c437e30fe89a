/*
 * Calls to the mocked with_field_appearances_of run with_field_appearances_cached by default,
 * dropping the field list, and the nice and strict wrappers of the fake are instantiated here for
 * tests.
 */
#include "quorvant_forms/testing/fake.hpp"

namespace quorvant_forms::testing {

FakeService::FakeService() {
    ON_CALL(*this, with_field_appearances_of)
        .WillByDefault([this](const Doc& doc, const std::vector<Field>&,
                              FieldAppearanceCache& cache) {
            return with_field_appearances_cached(doc, cache);
        });
}
FakeService::~FakeService() = default;

}  // namespace quorvant_forms::testing

template class ::testing::NiceMock<quorvant_forms::testing::FakeService>;
template class ::testing::StrictMock<quorvant_forms::testing::FakeService>;
