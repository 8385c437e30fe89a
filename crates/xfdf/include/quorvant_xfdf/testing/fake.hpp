#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_xfdf/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_xfdf::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(Result<Report>, import, (Doc&, const Bytes&), (override));
    MOCK_METHOD(Result<std::vector<std::uint8_t>>, export_xfdf, (const Doc&, bool, bool, const std::string&), (override));
    MOCK_METHOD(Result<std::vector<std::uint8_t>>, export_fdf, (const Doc&, bool, bool, const std::string&), (override));
    MOCK_METHOD(Result<std::vector<std::uint8_t>>, export_data, (const Doc&, Format), (override));
    MOCK_METHOD(Result<Values>, data_values, (const Bytes&), (override));
    MOCK_METHOD(std::string, merge_csv, (const std::vector<Values>&), (override));
};

}  // namespace quorvant_xfdf::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_xfdf::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_xfdf::testing::FakeService>;
