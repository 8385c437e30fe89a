#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_js/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_js::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(Result<ScriptReport>, run, (Doc&, const std::string&, const std::string&), (override));
    MOCK_METHOD(model::Outcome, run, (std::string_view, const model::Event&, const model::DocInfo&, std::span<const model::FieldState>, const DocScripts&, Limits, std::uint64_t), (override));
    MOCK_METHOD(model::Outcome, run_shared, (std::string_view, const model::Event&, const model::DocInfo&, model::SharedFields, const DocScripts&, Limits, std::uint64_t), (override));
    MOCK_METHOD(std::optional<std::string>, refuse, (std::string_view), (override));
};

}  // namespace quorvant_js::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_js::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_js::testing::FakeService>;
