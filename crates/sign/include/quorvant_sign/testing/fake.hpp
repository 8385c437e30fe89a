#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_sign/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_sign::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(std::vector<SignatureInfo>, list, (const Doc&, const Bytes&, const TrustStore&), (override));
    MOCK_METHOD(std::vector<SignatureInfo>, list_cached, (const Doc&, const Bytes&, const TrustStore&, DigestCache&), (override));
    MOCK_METHOD(Result<std::vector<std::uint8_t>>, sign_inner, (const Doc&, const pkcs12::DigitalId&, const SignOptions&, const TimestampFn&), (override));
};

}  // namespace quorvant_sign::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_sign::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_sign::testing::FakeService>;
