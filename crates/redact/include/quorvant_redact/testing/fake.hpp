#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_redact/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_redact::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(CheckedMarks, marks_checked, (const Doc&), (override));
    MOCK_METHOD(Result<RedactReport>, apply, (Doc&, const std::optional<Pages>&), (override));
    MOCK_METHOD(Result<std::uint64_t>, clear_marks, (Doc&, const std::optional<Pages>&), (override));
    MOCK_METHOD(Result<HiddenCounts>, remove_hidden, (Doc&, const std::vector<Hidden>&), (override));
    MOCK_METHOD(Result<HiddenCounts>, sanitize, (Doc&), (override));
    MOCK_METHOD(Result<HiddenCounts>, scan, (const Doc&), (override));
};

}  // namespace quorvant_redact::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_redact::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_redact::testing::FakeService>;
