#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_print/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_print::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(Result<std::vector<std::uint8_t>>, impose,
                (const Doc&, const Settings&, const Progress&), (override));
    MOCK_METHOD(Result<Pages>, select_pages,
                (std::uint64_t, std::optional<std::string_view>, std::span<const std::string>,
                 range::Subset, bool),
                (override));
    MOCK_METHOD(Result<Pages>, select_listed,
                (std::uint64_t, std::span<const std::uint64_t>, range::Subset, bool), (override));
    MOCK_METHOD(bool, text_reads_up, (const Doc&, std::uint64_t), (override));
};

}  // namespace quorvant_print::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_print::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_print::testing::FakeService>;
