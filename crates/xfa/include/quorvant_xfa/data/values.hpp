#pragma once
// The bridge between the AcroForm fields laid out from an XFA form and the values of its
// datasets: reading the data into field values, and turning field values into the records the
// datasets writer stores.

#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/model.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa::data::values {

using Doc = quorvant_cos::document::Document;

// A field's value by kind; the variants keep this order.
struct FieldData {
    // Text fields, combo boxes and list boxes: the values joined by line feeds.
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    // Check boxes: whether the box is on.
    struct Check {
        bool on = false;
        friend bool operator==(const Check&, const Check&) = default;
    };
    // Radio groups: the group's first value.
    struct Radio {
        std::optional<std::string> value;
        friend bool operator==(const Radio&, const Radio&) = default;
    };
    // Push buttons and signatures.
    struct Other {
        friend bool operator==(const Other&, const Other&) = default;
    };
    std::variant<Text, Check, Radio, Other> value;
    friend bool operator==(const FieldData&, const FieldData&) = default;
};

// One terminal AcroForm field as the engine hands it in.
struct FieldDatum {
    std::string name; // the full name
    FieldData data;
    quorvant_cos::ObjRef reference;
    friend bool operator==(const FieldDatum&, const FieldDatum&) = default;
};

// One value to write into the datasets.
struct Want {
    std::string som;
    DataPath path;
    std::string value; // not yet escaped
    // Only that the node exist: made when missing, never overwriting a node with the empty value.
    bool raw = false;
    // A check box's record: an existing node whose text already reads as the box stands
    // (`is_on` against `on_value`) is left as it is, so only a change of the box rewrites it.
    struct Box {
        std::string on_value;
        bool on = false;
        friend bool operator==(const Box&, const Box&) = default;
    };
    std::optional<Box> box;
    friend bool operator==(const Want&, const Want&) = default;
};

// The datasets values of the fields, in input order, leaving out fields without a value and
// push buttons. Without a template the document's own is read (none when that fails).
std::vector<std::pair<std::string, FieldData>>
read_values_with(const Doc& doc, const std::vector<FieldDatum>& fields,
                 const model::Template* form);
// What a field's record takes from its field's objects beside its value (the "QVSom" text,
// the date pattern, the check box's on and off values), kept between writes of one document's
// copies: an entry stands while every object it was read from reads as it did, so that a write
// of every field's value after a few edits reads the edited fields' objects alone.
class WantFacts {
  public:
    WantFacts();
    ~WantFacts();
    WantFacts(WantFacts&&) noexcept;
    WantFacts& operator=(WantFacts&&) noexcept;

    // Reads the entry of every field that has none standing.
    void learn(const Doc& doc, const std::vector<FieldDatum>& fields);
    std::size_t size() const;
    // Of the records the last `wanted` made through these facts, how many took a kept entry.
    std::size_t reused() const;

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// One record per field with a data path, in input order; what it reads of each field's objects
// is taken from `facts` where an entry stands, and kept there.
std::vector<Want> wanted(const Doc& doc, const std::vector<FieldDatum>& fields,
                         const model::Template* form, WantFacts* facts = nullptr);

bool is_on(std::string_view value, std::string_view on_value);
// The field's "QVSom" text, else its full name.
std::string som_of(const Doc& doc, const FieldDatum& field);
// A PDF string under the key, followed when it is a reference.
std::optional<std::string> text_of(const Doc& doc, const quorvant_cos::Dict& dict,
                                   std::string_view key);
// The check box's on and off values from "QVItems"; "1" and empty by default.
std::pair<std::string, std::string> items_of(const Doc& doc, quorvant_cos::ObjRef field);
// The display date pattern of the field's AFDate_FormatEx format action.
std::optional<std::string> date_pattern_of(const Doc& doc, quorvant_cos::ObjRef field);

} // namespace quorvant_xfa::data::values
