#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_xfa/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_xfa::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(Result<std::optional<Packets>>, read_packets, (const Doc&), (override));
    MOCK_METHOD(Result<std::shared_ptr<const Template>>, template_of, (const Doc&), (override));
    MOCK_METHOD(std::optional<XfaShape>, xfa_shape, (const Doc&), (override));
    MOCK_METHOD(std::optional<Report>, existing_layout, (const Doc&), (override));
    MOCK_METHOD(bool, has_password_values, (const Doc&), (override));
    MOCK_METHOD(Result<std::uint64_t>, clear_password_values, (Doc&), (override));
    MOCK_METHOD(Result<Report>, render_into, (Doc&), (override));
    MOCK_METHOD(Result<Report>, rerender, (Doc&, const Template&), (override));
    MOCK_METHOD(Result<ImportOutcome>, import_data, (Doc&, const std::string&, const std::optional<std::string>&, std::optional<DataState>), (override));
    MOCK_METHOD(Result<ImportOutcome>, write_data_image, (Doc&, const data::DataPath&, const std::string&, const Bytes&, std::optional<DataState>), (override));
    MOCK_METHOD(Result<Stripped>, strip, (Doc&), (override));
    MOCK_METHOD(Result<std::vector<std::uint8_t>>, export_data, (const Doc&, bool, const std::string&), (override));
};

}  // namespace quorvant_xfa::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_xfa::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_xfa::testing::FakeService>;
