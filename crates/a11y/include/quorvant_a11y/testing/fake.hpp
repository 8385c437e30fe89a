#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_a11y/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_a11y::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(std::vector<Heading>, headings, (const Doc&), (override));
    MOCK_METHOD(Result<void>, autotag_text, (Doc&), (override));
    MOCK_METHOD(Result<void>, tag_form_fields, (Doc&), (override));
    MOCK_METHOD(Result<void>, set_alt, (Doc&, std::uint32_t, const std::optional<std::string>&), (override));
    MOCK_METHOD(Result<void>, mark_decorative, (Doc&, std::uint32_t), (override));
    MOCK_METHOD(Result<void>, mark_tag_artifact, (Doc&, ElementId), (override));
    MOCK_METHOD(Result<void>, move_tag, (Doc&, ElementId, ElementId, bool), (override));
    MOCK_METHOD(Result<void>, set_tag_property, (Doc&, ElementId, std::uint8_t, const std::optional<std::string>&), (override));
};

}  // namespace quorvant_a11y::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_a11y::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_a11y::testing::FakeService>;
