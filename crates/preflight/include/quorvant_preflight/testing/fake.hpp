#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_preflight/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_preflight::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(Result<Report>, convert, (Doc&, std::uint8_t), (override));
    MOCK_METHOD(std::vector<Issue>, verify, (const Doc&, PdfaLevel), (override));
    MOCK_METHOD(Declared, declared, (const Doc&), (override));
};

}  // namespace quorvant_preflight::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_preflight::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_preflight::testing::FakeService>;
