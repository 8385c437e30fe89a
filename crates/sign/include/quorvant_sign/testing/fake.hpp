#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_sign/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_sign::testing {

class FakeService : public Service {
public:
    MOCK_METHOD(std::vector<SignatureInfo>, list, (const Doc&, const Bytes&, const TrustStore&), (override));
    MOCK_METHOD(std::vector<SignatureInfo>, list_cached, (const Doc&, const Bytes&, const TrustStore&, DigestCache&), (override));
    MOCK_METHOD(Result<std::vector<std::uint8_t>>, sign_inner, (const Doc&, const pkcs12::DigitalId&, const SignOptions&, const TimestampFn&), (override));
};

}  // namespace quorvant_sign::testing
