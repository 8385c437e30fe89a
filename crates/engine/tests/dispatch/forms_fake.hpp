#pragma once

#include "quorvant_forms/service.hpp"
#include "recorder.hpp"

#include <string>
#include <variant>

namespace dispatch_test {

// A value as the calls record it: the text, "on"/"off", a radio's export value or "Off", the
// chosen items joined with "|".
inline std::string value_text(const quorvant_forms::FieldValue& v) {
    using V = quorvant_forms::FieldValue;
    if (const auto* t = std::get_if<V::Text>(&v)) return t->text;
    if (const auto* c = std::get_if<V::Check>(&v)) return c->on ? "on" : "off";
    if (const auto* r = std::get_if<V::Radio>(&v)) return r->export_value.value_or("Off");
    std::string out;
    for (const auto& item : std::get<V::Choice>(v).items) out += (out.empty() ? "" : "|") + item;
    return out;
}

class FormsFake : public quorvant_forms::Service, public Recorder {
public:
    using Doc = quorvant_forms::Doc;
    using Pages = quorvant_forms::Pages;
    template <class T = void>
    using R = quorvant_forms::Result<T>;
    using FE = quorvant_forms::FormError;

    std::uint64_t duplicated = 1;
    std::vector<quorvant_forms::Field> field_list;
    // set_value_with fails with these, first to last, then succeeds.
    std::vector<FE> value_errors;

    R<> done() {
        if (!fail.empty()) return std::unexpected(FE::message_of(fail));
        return {};
    }
    std::vector<quorvant_forms::Field> fields(const Doc&) override { return field_list; }
    bool need_appearances(const Doc&) override { return false; }
    std::vector<quorvant_forms::Field> password_fields(const Doc&) override { return {}; }
    quorvant_forms::PasswordValues password_values(const Doc&) override { return {}; }
    R<> clear_password_values(Doc&) override { return {}; }
    R<> restore_password_values(Doc&, const quorvant_forms::PasswordValues&) override { return {}; }
    R<> set_value_with(Doc&, const std::string& f, const quorvant_forms::FieldValue& v, quorvant_forms::scripting::Scripts&) override {
        note("set_value_with", f, value_text(v));
        if (!value_errors.empty()) {
            auto e = value_errors.front();
            value_errors.erase(value_errors.begin());
            return std::unexpected(e);
        }
        return done();
    }
    R<std::uint64_t> reset(Doc&, const std::optional<std::vector<std::string>>& names) override {
        note("reset", names ? names->size() : 999);
        if (auto r = done(); !r) return std::unexpected(r.error());
        return 0;
    }
    R<std::uint64_t> recalculate_with(Doc&, quorvant_forms::scripting::Scripts&) override {
        note("recalculate_with");
        if (auto r = done(); !r) return std::unexpected(r.error());
        return 0;
    }
    R<> set_calculation_order(Doc&, const std::vector<std::string>& n) override {
        note("set_calculation_order", n);
        return done();
    }
    R<> set_document_script(Doc&, const std::string& n, const std::optional<std::string>& s) override {
        note("set_document_script", n, s.value_or("-"));
        return done();
    }
    R<> set_field_script(Doc&, const std::string& f, const std::string& t, const std::optional<std::string>& s) override {
        note("set_field_script", f, t, s.value_or("-"));
        return done();
    }
    R<> apply_script_changes(Doc&, const std::vector<quorvant_forms::scripting::FieldChange>& c, quorvant_forms::scripting::Scripts&) override {
        std::string names;
        for (const auto& change : c) names += (names.empty() ? "" : ",") + change.name;
        note("apply_script_changes", c.size(), names);
        return done();
    }
    R<std::string> add_field(Doc&, std::uint64_t page, const std::array<double, 4>& rect, const quorvant_forms::NewField& f, const std::optional<std::string>& name) override {
        note("add_field", page, rect[2], f.index(), name.value_or("-"));
        if (auto r = done(); !r) return std::unexpected(r.error());
        return name.value_or("-");
    }
    R<> delete_field(Doc&, const std::string& f) override {
        note("delete_field", f);
        return done();
    }
    R<std::uint64_t> duplicate_field(Doc&, const std::string& f, const Pages& p) override {
        note("duplicate_field", f, p);
        if (auto r = done(); !r) return std::unexpected(r.error());
        return duplicated;
    }
    R<std::string> set_props(Doc&, const std::string& f, const quorvant_forms::FieldProps& p) override {
        note("set_props", f, p.name.value_or("-"));
        if (auto r = done(); !r) return std::unexpected(r.error());
        return p.name.value_or(f);
    }
    R<> set_button_icon(Doc&, const std::string& f, std::pair<std::uint32_t, std::uint16_t> image, double w, double h) override {
        note("set_button_icon", f, image.first, w, h);
        return done();
    }
    R<> move_in_tab_order(Doc&, const std::string& f, bool earlier) override {
        note("move_in_tab_order", f, earlier);
        return done();
    }
    R<> set_tab_order(Doc&, const Pages& p, std::uint8_t order) override {
        note("set_tab_order", p, order);
        return done();
    }
};

}  // namespace dispatch_test
