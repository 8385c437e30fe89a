#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_redact/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_redact::testing {

class FakeService : public Service {
public:
    MOCK_METHOD(std::vector<Mark>, marks_checked, (const Doc&), (override));
    MOCK_METHOD(Result<std::vector<Applied>>, apply, (Doc&, const std::optional<Pages>&), (override));
    MOCK_METHOD(Result<void>, clear_marks, (Doc&, const std::optional<Pages>&), (override));
    MOCK_METHOD(Result<std::vector<std::string>>, remove_hidden, (Doc&, const std::vector<Hidden>&), (override));
    MOCK_METHOD(Result<void>, sanitize, (Doc&), (override));
};

}  // namespace quorvant_redact::testing
