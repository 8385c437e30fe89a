#pragma once
// The calculation order of a form (/AcroForm /CO): the order recalculation runs in, the model
// of the calculation-order panel with each field's problems and a proposed fix, and writing a
// new order.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_forms/types.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_forms::calc_order {

template <class T>
using Result = quorvant_core::Result<T, FormError>;

namespace detail {

// A calculating field this one reads that calculates after it.
struct TooEarly {
    std::string name;
    friend bool operator==(const TooEarly&, const TooEarly&) = default;
};
// The calculating fields of this field's loop that it reads (itself when it reads itself).
struct Loop {
    std::vector<std::string> names;
    friend bool operator==(const Loop&, const Loop&) = default;
};
// The field calculates but /CO does not place it.
struct NotListed {
    friend bool operator==(const NotListed&, const NotListed&) = default;
};

} // namespace detail

struct CalculationIssue : std::variant<detail::TooEarly, detail::Loop, detail::NotListed> {
    using TooEarly = detail::TooEarly;
    using Loop = detail::Loop;
    using NotListed = detail::NotListed;
    using variant::variant;
    const variant& base() const { return *this; }
    friend bool operator==(const CalculationIssue& a, const CalculationIssue& b) {
        return a.base() == b.base();
    }
};

struct CalculatedField {
    std::string name;
    std::vector<std::string> reads; // in order, each once
    std::vector<CalculationIssue> issues;
    bool listed = false;
    friend bool operator==(const CalculatedField&, const CalculatedField&) = default;
};

struct CalculationOrder {
    std::vector<CalculatedField> calculated; // in run order
    std::vector<std::string> stale;          // /CO entries that place no calculating field
    std::vector<std::size_t> fixed_order;    // positions into `calculated`

    // The names of `fixed_order`, in that order.
    std::vector<std::string> fixed() const;
};

// (field index, placed by /CO) in the order recalculation runs, and a text for every /CO entry
// that places no calculating field: its name, "N G R" for a reference to no field, or
// "not a reference".
struct RunOrder {
    std::vector<std::pair<std::size_t, bool>> entries;
    std::vector<std::string> stale;
};

// True when the field holds a standard calculation or a custom calculate script.
bool calculates(const Field& field);

// The elements of /AcroForm /CO as stored; empty without a form or an array.
std::vector<quorvant_cos::Object> co_entries(const quorvant_cos::document::Document& doc);

// The fields /CO names, in its order, each once; then every other calculating field in field
// order.
RunOrder run_order(const quorvant_cos::document::Document& doc, std::span<const Field> fields);

// The panel's model. Reading a name reads every field below it in the name tree.
CalculationOrder calculation_order(const quorvant_cos::document::Document& doc,
                                   std::span<const Field> fields);

// Writes /CO as the calculating fields named, in that order, followed by every calculating
// field not named, in run order. Fails, changing nothing, when a name comes twice, names a
// field that does not calculate, or names no field.
Result<void> set_calculation_order(quorvant_cos::document::Document& doc,
                                   std::span<const std::string> names);

// Writes `entries` as the form's /CO (made when missing); an empty list removes /CO.
Result<void> write_co(quorvant_cos::document::Document& doc,
                      std::vector<quorvant_cos::Object> entries);

// Keeps /CO listing the field (listed) or not listing it; writes only when that changes it.
Result<void> keep_listed(quorvant_cos::document::Document& doc, quorvant_cos::ObjRef field,
                         bool listed);

} // namespace quorvant_forms::calc_order
