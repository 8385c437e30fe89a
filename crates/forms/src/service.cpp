/*
 * Puts the form operations behind the Service interface and forwards them to the read, values,
 * author, appearances, scripting, calculation-order and tab-order functions. Unbuilt answers with
 * empty results or an unavailable error, apart from the password calls; Library derives from it
 * and replaces those answers with real calls. Callers take a shared_ptr from default_service or
 * library_service and can ask available whether the one they hold does the work. Neither class
 * adds fields of its own, so the document, the appearance cache and the NonWidgets record come in
 * from the caller on each call. Failures travel as a FormError inside Result, and message turns
 * them into text.
 */
#include "quorvant_forms/service.hpp"
#include "quorvant_forms/appearances.hpp"
#include "quorvant_forms/author/edit.hpp"
#include "quorvant_forms/author/lifecycle.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/available.hpp"
#include "quorvant_forms/calc_order.hpp"
#include "quorvant_forms/kept_read.hpp"
#include "quorvant_forms/library.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/script_actions.hpp"
#include "quorvant_forms/tab_order.hpp"
#include "quorvant_forms/values.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"

#include <cmath>
#include <limits>

namespace quorvant_forms {

// The kind decides what text holds: a field name for NoSuchField and ReadOnly, which goes through
// quoted_name, but a finished sentence for Message and Refused. Cos takes its wording from the
// wrapped error instead.
std::string FormError::message() const {
    switch (kind) {
    case Kind::NoFields: return "the document has no form fields";
    case Kind::NoSuchField: return "there is no field named " + quoted_name(text);
    case Kind::ReadOnly: return quoted_name(text) + " is read-only";
    case Kind::Message: return text;
    case Kind::Refused: return text;
    case Kind::Cos: return cos.message();
    case Kind::Unavailable: return "forms aren't available yet";
    }
    // Reached only by a value outside the cases above. Without a default label, compilers that
    // check enum switches can point out a Kind that was added but not handled.
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_forms";

// A pixel count handed in as a double: whole, 0 for anything not positive, at most 2^32 - 1.
std::uint32_t pixels(double v) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 0; a test for
    // v <= 0 would let it through to the cast.
    if (!(v > 0)) return 0;
    // Casting a double that doesn't fit the integer type is undefined, so infinity and large
    // values are clamped first.
    if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    // The fraction is dropped: 12.9 gives 12, and 0.5 gives 0 although it is positive.
    return static_cast<std::uint32_t>(std::floor(v));
}

// Stays the type `available` tests for until the library does every part of the work.
class Unbuilt : public Service {
public:
    // The return type has no room for an error, so this empty list looks the same as a document
    // without fields; available tells the two apart.
    std::vector<Field> fields(const Doc&) override {
        QV_LOG_DEBUG(kTarget, "fields isn't available yet: nothing to report");
        return {};
    }

    bool need_appearances(const Doc&) override {
        QV_LOG_DEBUG(kTarget, "need_appearances isn't available yet: nothing to report");
        return {};
    }

    std::vector<Field> password_fields(const Doc& doc) override {
        return store::password_fields(doc);
    }

    PasswordValues password_values(const Doc& doc) override {
        return store::password_values(doc);
    }

    Result<void> clear_password_values(Doc& doc) override {
        return store::clear_password_values(doc);
    }

    Result<void> restore_password_values(Doc& doc, const PasswordValues& values) override {
        return store::restore_password_values(doc, values);
    }

    Result<void> set_value_with(Doc&, const std::string&, const FieldValue&, scripting::Scripts&) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<std::uint64_t> reset(Doc&, const std::optional<std::vector<std::string>>&) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<std::uint64_t> recalculate_with(Doc&, scripting::Scripts&) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<void> set_calculation_order(Doc&, const std::vector<std::string>&) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<void> set_document_script(Doc&, const std::string&, const std::optional<std::string>&) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<void> set_field_script(Doc&, const std::string&, const std::string&, const std::optional<std::string>&) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<void> apply_script_changes(Doc&, const std::vector<scripting::FieldChange>&, scripting::Scripts&) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<std::string> add_field(Doc&, std::uint64_t, const std::array<double, 4>&, const NewField&, const std::optional<std::string>&) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<void> delete_field(Doc&, const std::string&) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<std::uint64_t> duplicate_field(Doc&, const std::string&, const Pages&) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<std::string> set_props(Doc&, const std::string&, const FieldProps&) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<void> set_button_icon(Doc&, const std::string&, std::pair<std::uint32_t, std::uint16_t>, double, double) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<void> move_in_tab_order(Doc&, const std::string&, bool) override {
        return std::unexpected(FormError::unavailable());
    }

    Result<void> set_tab_order(Doc&, const Pages&, std::uint8_t) override {
        return std::unexpected(FormError::unavailable());
    }
};

// Reading, values, recalculation, the calculation order, field and document scripts, password
// values and form authoring run in the library.
class Library final : public Unbuilt {
public:
    // The read result is a temporary, so the field list is moved out of it and not copied.
    std::vector<Field> fields(const Doc& doc) override {
        return read::fields_with_adopted(doc).fields;
    }

    read::Fields fields_with_adopted(const Doc& doc) override {
        return read::fields_with_adopted(doc);
    }

    read::Fields fields_with_adopted_kept(const Doc& doc, read::NonWidgets& known) override {
        return read::fields_with_adopted(doc, known);
    }

    // Nothing here builds the widget index or checks that it belongs to doc; that is up to the
    // caller.
    read::Fields fields_with_adopted_indexed(const Doc& doc, read::NonWidgets& known,
                                             const store::WidgetIndex& widgets) override {
        return read::fields_with_adopted(doc, known, widgets);
    }

    // Shares one const result, so several holders can keep the list without copying it and none
    // can edit it through this pointer. A null known is passed on as it is.
    std::shared_ptr<const read::Fields> fields_kept(const Doc& doc,
                                                    read::NonWidgets* known) override {
        return read::fields_kept(doc, known);
    }

    bool need_appearances(const Doc& doc) override { return appearances::need_appearances(doc); }

    // The input document is const: redrawn fields come back in a separate Doc, and nullopt means
    // there is none to use.
    std::optional<Doc> with_field_appearances_cached(const Doc& doc,
                                                     FieldAppearanceCache& cache) override {
        return appearances::with_field_appearances_cached(doc, cache);
    }

    std::optional<Doc> with_field_appearances_of(const Doc& doc, const std::vector<Field>& fields,
                                                 FieldAppearanceCache& cache) override {
        return appearances::with_field_appearances_of(doc, fields, cache);
    }

    Result<void> set_calculation_order(Doc& doc, const std::vector<std::string>& names) override {
        return calc_order::set_calculation_order(doc, names);
    }

    Result<void> set_value_with(Doc& doc, const std::string& field, const FieldValue& value,
                                scripting::Scripts& scripts) override {
        return values::set_value_with(doc, field, value, scripts);
    }

    // Two layers of Result: the outer one is for the call as a whole, the inner ones for single
    // values. An outer success can still contain failures, so callers have to look at both.
    // Unbuilt has no override, which leaves the default in Service to answer there.
    Result<std::vector<Result<void>>> set_values(
        Doc& doc, const std::vector<std::pair<std::string, FieldValue>>& values) override {
        return values::set_values(doc, values);
    }

    Result<std::uint64_t> reset(Doc& doc, const std::optional<std::vector<std::string>>& names) override {
        return values::reset(doc, names);
    }

    Result<std::uint64_t> recalculate_with(Doc& doc, scripting::Scripts& scripts) override {
        return values::recalculate_with(doc, scripts);
    }

    Result<void> apply_script_changes(Doc& doc, const std::vector<scripting::FieldChange>& changes,
                                      scripting::Scripts& scripts) override {
        return scripting::apply_script_changes(doc, changes, scripts);
    }

    Result<std::string> add_field(Doc& doc, std::uint64_t page, const std::array<double, 4>& rect, const NewField& field,
                                  const std::optional<std::string>& name) override {
        return author::lifecycle::add_field(doc, page, rect, field, name);
    }

    Result<void> delete_field(Doc& doc, const std::string& field) override {
        return author::lifecycle::delete_field(doc, field);
    }

    Result<std::uint64_t> duplicate_field(Doc& doc, const std::string& field, const Pages& pages) override {
        return author::lifecycle::duplicate_field(doc, field, pages);
    }

    Result<std::string> set_props(Doc& doc, const std::string& field, const FieldProps& props) override {
        return author::edit::set_props(doc, field, props);
    }

    // The pair is an object number and a generation, in that order. Both sizes go through pixels,
    // so NaN or a negative width arrives as 0.
    Result<void> set_button_icon(Doc& doc, const std::string& field, std::pair<std::uint32_t, std::uint16_t> image,
                                 double width, double height) override {
        return author::look::set_button_icon(doc, field, quorvant_cos::ObjRef{image.first, image.second},
                                             pixels(width), pixels(height));
    }

    Result<void> move_in_tab_order(Doc& doc, const std::string& field, bool earlier) override {
        return tab_order::move_in_tab_order(doc, field, earlier);
    }

    Result<void> set_tab_order(Doc& doc, const Pages& pages, std::uint8_t order) override {
        // The byte is checked before the document is touched: 0 to 3 name an order, while 4 fails
        // with "there is no tab order 4".
        const auto chosen = tab_order::tab_order_of(order);
        if (!chosen) return std::unexpected(FormError::message_of("there is no tab order " + std::to_string(order)));
        return tab_order::set_tab_order(doc, pages, *chosen);
    }

    Result<void> set_document_script(Doc& doc, const std::string& name,
                                     const std::optional<std::string>& script) override {
        return scripting::set_document_script(doc, name, script);
    }

    Result<void> set_field_script(Doc& doc, const std::string& field, const std::string& trigger,
                                  const std::optional<std::string>& script) override {
        return scripting::set_field_script(doc, field, trigger, script);
    }

    std::vector<Field> password_fields(const Doc& doc) override {
        return values::password_fields(doc);
    }

    PasswordValues password_values(const Doc& doc) override {
        return values::password_values(doc);
    }

    Result<void> clear_password_values(Doc& doc) override {
        // The result is unpacked and rebuilt because this interface reports success without a
        // value; an error is moved on unchanged.
        auto cleared = values::clear_password_values(doc);
        if (!cleared) return std::unexpected(std::move(cleared).error());
        return {};
    }

    Result<void> restore_password_values(Doc& doc, const PasswordValues& pairs) override {
        return values::restore_password_values(doc, pairs);
    }
};

}  // namespace

// Base answer for a service that draws no fields. Unbuilt inherits it.
std::optional<Doc> Service::with_field_appearances_cached(const Doc& doc,
                                                          FieldAppearanceCache& cache) {
    (void)doc;
    (void)cache;
    return std::nullopt;
}

std::optional<Doc> Service::with_field_appearances_of(const Doc& doc,
                                                      const std::vector<Field>& fields,
                                                      FieldAppearanceCache& cache) {
    (void)fields;
    // This goes through the virtual call, so a service that overrides only
    // with_field_appearances_cached has its own version run here; the field list is simply not
    // used.
    return with_field_appearances_cached(doc, cache);
}

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

std::shared_ptr<Service> library_service() { return std::make_shared<Library>(); }

// The library's own service answers every call; it is built on the stand-in so that a call added
// to the interface answers "not available" until the library implements it.
bool available(const Service& service) {
    // Library is also an Unbuilt, so testing for Unbuilt alone would reject it; that is why
    // Library is asked for first. A Library passes the first cast, a plain Unbuilt fails both
    // tests and gives false, and a Service unrelated to either class gives true through the
    // second.
    return dynamic_cast<const Library*>(&service) != nullptr || dynamic_cast<const Unbuilt*>(&service) == nullptr;
}

}  // namespace quorvant_forms
