#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_measure/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_measure::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(Result<void>, add, (Doc&, const NewMeasurement&, const quorvant_annot::Meta&), (override));
    MOCK_METHOD(Result<void>, set_scale, (Doc&, std::uint64_t, (const std::array<double, 4>&), const std::string&, const Scale&), (override));
    MOCK_METHOD(Result<Scale>, scale_at_or, (const Doc&, std::uint64_t, Point, const std::string&, double), (override));
    MOCK_METHOD(Result<Point>, view_to_user, (const Doc&, std::uint64_t, Point), (override));
    MOCK_METHOD(Result<Geometry>, geometry, (const Doc&, std::uint64_t), (override));
    MOCK_METHOD(Result<Point>, user_to_view, (const Doc&, std::uint64_t, Point), (override));
};

}  // namespace quorvant_measure::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_measure::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_measure::testing::FakeService>;
