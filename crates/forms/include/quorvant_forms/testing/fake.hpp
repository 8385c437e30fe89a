#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_forms/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_forms::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(std::vector<Field>, fields, (const Doc&), (override));
    MOCK_METHOD(read::Fields, fields_with_adopted, (const Doc&), (override));
    MOCK_METHOD(bool, need_appearances, (const Doc&), (override));
    MOCK_METHOD(std::vector<Field>, password_fields, (const Doc&), (override));
    MOCK_METHOD(PasswordValues, password_values, (const Doc&), (override));
    MOCK_METHOD(Result<void>, clear_password_values, (Doc&), (override));
    MOCK_METHOD(Result<void>, restore_password_values, (Doc&, const PasswordValues&), (override));
    MOCK_METHOD(Result<void>, set_value_with, (Doc&, const std::string&, const FieldValue&, scripting::Scripts&), (override));
    MOCK_METHOD(Result<std::uint64_t>, reset, (Doc&, const std::optional<std::vector<std::string>>&), (override));
    MOCK_METHOD(Result<std::uint64_t>, recalculate_with, (Doc&, scripting::Scripts&), (override));
    MOCK_METHOD(Result<void>, set_calculation_order, (Doc&, const std::vector<std::string>&), (override));
    MOCK_METHOD(Result<void>, set_document_script, (Doc&, const std::string&, const std::optional<std::string>&), (override));
    MOCK_METHOD(Result<void>, set_field_script, (Doc&, const std::string&, const std::string&, const std::optional<std::string>&), (override));
    MOCK_METHOD(Result<void>, apply_script_changes, (Doc&, const std::vector<scripting::FieldChange>&, scripting::Scripts&), (override));
    MOCK_METHOD(Result<std::string>, add_field, (Doc&, std::uint64_t, (const std::array<double, 4>&), const NewField&, const std::optional<std::string>&), (override));
    MOCK_METHOD(Result<void>, delete_field, (Doc&, const std::string&), (override));
    MOCK_METHOD(Result<std::uint64_t>, duplicate_field, (Doc&, const std::string&, const Pages&), (override));
    MOCK_METHOD(std::optional<Doc>, with_field_appearances_cached, (const Doc&, FieldAppearanceCache&), (override));
    // By default it answers as the call above, so that a test setting that one sets both.
    MOCK_METHOD(std::optional<Doc>, with_field_appearances_of, (const Doc&, const std::vector<Field>&, FieldAppearanceCache&), (override));
    MOCK_METHOD(Result<std::string>, set_props, (Doc&, const std::string&, const FieldProps&), (override));
    MOCK_METHOD(Result<void>, set_button_icon, (Doc&, const std::string&, (std::pair<std::uint32_t, std::uint16_t>), double, double), (override));
    MOCK_METHOD(Result<void>, move_in_tab_order, (Doc&, const std::string&, bool), (override));
    MOCK_METHOD(Result<void>, set_tab_order, (Doc&, const Pages&, std::uint8_t), (override));
};

}  // namespace quorvant_forms::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_forms::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_forms::testing::FakeService>;
