#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_redact/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_redact::testing {

class FakeService : public Service {
public:
    MOCK_METHOD(CheckedMarks, marks_checked, (const Doc&), (override));
    MOCK_METHOD(Result<RedactReport>, apply, (Doc&, const std::optional<Pages>&), (override));
    MOCK_METHOD(Result<std::uint64_t>, clear_marks, (Doc&, const std::optional<Pages>&), (override));
    MOCK_METHOD(Result<HiddenCounts>, remove_hidden, (Doc&, const std::vector<Hidden>&), (override));
    MOCK_METHOD(Result<HiddenCounts>, sanitize, (Doc&), (override));
    MOCK_METHOD(Result<HiddenCounts>, scan, (const Doc&), (override));
};

}  // namespace quorvant_redact::testing
