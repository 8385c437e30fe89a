#pragma once
// The shared form records (fields, widgets, values to set) and the payloads of form edits.
// Plain data: included wherever a field list is shown or an edit is built.

#include "quorvant_cos/error.hpp"
#include "quorvant_forms/af.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_forms {

using Rgb = std::array<double, 3>;

// The kind of a terminal field, from /FT and /Ff (ISO 32000-1 §12.7.4): Btn with the
// push-button flag 0x10000 is a push button whatever the radio flag 0x8000 says; Ch with the
// combo flag 0x20000 is a combo box, else a list box.
enum class FieldKind : std::uint8_t { Text, CheckBox, Radio, PushButton, Combo, List, Signature };

// "Text", "CheckBox", "Radio", "PushButton", "Combo", "List" or "Signature".
std::string_view debug_name(FieldKind kind);
// For test failure output.
void PrintTo(FieldKind kind, std::ostream* out);

namespace detail {

struct TextValue {
    std::string text;
    friend bool operator==(const TextValue&, const TextValue&) = default;
};
struct CheckValue {
    bool on = false;
    friend bool operator==(const CheckValue&, const CheckValue&) = default;
};
// None means Off.
struct RadioValue {
    std::optional<std::string> export_value;
    friend bool operator==(const RadioValue&, const RadioValue&) = default;
};
struct ChoiceValue {
    std::vector<std::string> items;
    friend bool operator==(const ChoiceValue&, const ChoiceValue&) = default;
};

}  // namespace detail

// A value handed in to set a field: a text, a check box on or off, a radio group's export
// value, or the chosen items of a choice field.
struct FieldValue
    : std::variant<detail::TextValue, detail::CheckValue, detail::RadioValue, detail::ChoiceValue> {
    using Text = detail::TextValue;
    using Check = detail::CheckValue;
    using Radio = detail::RadioValue;
    using Choice = detail::ChoiceValue;
    using variant::variant;
    const variant& base() const { return *this; }
    friend bool operator==(const FieldValue& a, const FieldValue& b) {
        return a.base() == b.base();
    }
};

namespace appearance {

// The row layout of one list-box widget.
struct ListRows {
    std::uint64_t top_index = 0;  // the first option shown (/TI)
    double inset = 2.0;           // from the widget's top edge to the first row: border + 2
    double row_height = 13.8;     // 1.15 x font_size
    double font_size = 12.0;      // the DA size when above 0, else 12

    // (first row to draw, top index wanted) for a list of `total` options of which `rows`
    // show (at least one counts), scrolled so that the selected indices are in view as far as
    // they fit. Additions and subtractions saturate.
    static std::pair<std::uint64_t, std::uint64_t> top_showing(std::uint64_t top,
                                                              std::span<const std::uint64_t> selected,
                                                              std::uint64_t rows,
                                                              std::uint64_t total);
    friend bool operator==(const ListRows&, const ListRows&) = default;
};

}  // namespace appearance

// One widget annotation of a field.
struct Widget {
    quorvant_cos::ObjRef reference;      // the field dictionary itself when the two are merged
    std::optional<std::uint64_t> page;   // the first page, in page-tree order, listing it
    std::array<double, 4> rect{};        // left, bottom, right, top; zeros without a /Rect
    std::optional<std::string> on_state; // check boxes and radios: the first /AP /N state not Off
    std::optional<std::string> state;    // /AS
    std::size_t tab_index = std::numeric_limits<std::size_t>::max();  // all ones: on no page
    std::optional<std::string> caption;  // push buttons: /MK /CA
    std::optional<appearance::ListRows> list_rows;  // list boxes only
    std::int64_t rotation = 0;           // 0, 90, 180 or 270
    bool locked = false;                 // annotation flag Locked
    bool hidden = false;                 // annotation flags Hidden or NoView
    bool read_only = false;
    bool round_shape = false;            // radios, and check boxes drawn round
    friend bool operator==(const Widget&, const Widget&) = default;
};

// One terminal field. Owns everything it holds; a snapshot that points into its document only
// by object references.
struct Field {
    std::string name;                    // full dotted name
    std::vector<std::string> value;      // /V, inherited
    std::vector<std::string> default_value;  // /DV, inherited
    std::vector<std::pair<std::string, std::string>> options;  // /Opt (export, display)
    std::string da = "/Helv 0 Tf 0 g";   // the nearest /DA, the form's counting as the top
    std::optional<std::string> tooltip;  // /TU
    std::vector<Widget> widgets;         // in /Kids order
    af::Actions actions;
    std::optional<af::ButtonAction> button;  // push buttons only
    std::optional<std::size_t> max_len;  // /MaxLen when above 0
    std::int64_t quadding = 0;           // /Q
    quorvant_cos::ObjRef reference;      // the terminal field dictionary
    std::uint32_t flags = 0;             // /Ff, inherited
    FieldKind kind = FieldKind::Text;

    // The value as a person reads it: combo and list values shown through their options'
    // display texts, then joined with ", ".
    std::string display_value() const;
    // The appearance state that stands for an export value in a check box or radio: a
    // widget's on-state, directly or through a parallel /Opt; none when no widget has one.
    std::optional<std::string> state_for(std::string_view value) const;

    friend bool operator==(const Field&, const Field&) = default;
};

namespace read {

// The fields of a document, and how many of them came from trees /AcroForm /Fields does not
// list.
struct Fields {
    std::vector<Field> fields;
    std::uint64_t adopted = 0;
};

}  // namespace read

// The text form of a PDF name: valid UTF-8 stays as it is with "#" written "#23"; other bytes
// outside "!".."~", and "#", become "#" and two upper-case hexadecimal digits.
std::string name_text(std::string_view bytes);
// The inverse: "#" and two hexadecimal digits (either case) give their byte; everything else
// is copied. name_bytes(name_text(b)) == b for every byte string.
std::string name_bytes(std::string_view text);

namespace author {

namespace detail {

struct NewText {
    bool multiline = false;
    friend bool operator==(const NewText&, const NewText&) = default;
};
struct NewDate {
    friend bool operator==(const NewDate&, const NewDate&) = default;
};
struct NewCheckBox {
    friend bool operator==(const NewCheckBox&, const NewCheckBox&) = default;
};
// `export_value` is the button's on-state name; `group` the full name of an existing radio
// group to join.
struct NewRadio {
    std::string export_value;
    std::optional<std::string> group;
    friend bool operator==(const NewRadio&, const NewRadio&) = default;
};
struct NewDropdown {
    std::vector<std::string> options;
    bool editable = false;
    friend bool operator==(const NewDropdown&, const NewDropdown&) = default;
};
struct NewListBox {
    std::vector<std::string> options;
    bool multi_select = false;
    friend bool operator==(const NewListBox&, const NewListBox&) = default;
};
struct NewButton {
    std::string caption;
    friend bool operator==(const NewButton&, const NewButton&) = default;
};
struct NewImage {
    friend bool operator==(const NewImage&, const NewImage&) = default;
};
struct NewSignature {
    friend bool operator==(const NewSignature&, const NewSignature&) = default;
};

}  // namespace detail

// A field to create, by kind with what that kind needs; a text field by default.
struct NewField : std::variant<detail::NewText, detail::NewDate, detail::NewCheckBox, detail::NewRadio,
                               detail::NewDropdown, detail::NewListBox, detail::NewButton, detail::NewImage,
                               detail::NewSignature> {
    using Text = detail::NewText;
    using Date = detail::NewDate;
    using CheckBox = detail::NewCheckBox;
    using Radio = detail::NewRadio;
    using Dropdown = detail::NewDropdown;
    using ListBox = detail::NewListBox;
    using Button = detail::NewButton;
    using Image = detail::NewImage;
    using Signature = detail::NewSignature;
    using variant::variant;
    const variant& base() const { return *this; }
    friend bool operator==(const NewField& a, const NewField& b) { return a.base() == b.base(); }
};

}  // namespace author

using author::NewField;

// A change set of field properties; absent members stay as they are.
struct FieldProps {
    std::optional<std::string> name;
    std::optional<std::string> tooltip;
    std::optional<bool> read_only;
    std::optional<bool> required;
    std::optional<bool> hidden;
    std::optional<bool> multiline;
    std::optional<bool> password;
    std::optional<std::uint32_t> max_length;
    std::optional<int> rotation;
    std::optional<std::vector<std::string>> options;
    std::optional<Rgb> border;
    std::optional<Rgb> fill;
    std::optional<Rgb> text_colour;
    std::optional<double> font_size;
    std::optional<std::string> font;
    std::optional<std::string> default_value;
    std::optional<std::string> export_value;
};

// A field name for a message: between double quotation marks, with a backslash before " and
// \, tab, carriage return and line feed as \t, \r and \n, and every other character that does
// not print as \u{hex} (NUL is \u{0}). Bytes that are not UTF-8 print as U+FFFD.
std::string quoted_name(std::string_view name);

// The form library's error. Texts: "the document has no form fields", "there is no field
// named " and the quoted name, the quoted name and " is read-only", a refusal's or a message's
// own text, and a store error's own text. `Unavailable` is what the default service answers
// until the library does the work.
struct FormError {
    enum class Kind : std::uint8_t {
        NoFields, NoSuchField, ReadOnly, Message, Refused, Cos, Unavailable,
    };
    Kind kind = Kind::Message;
    std::string text;           // NoSuchField, ReadOnly: the field name; Message, Refused: the text
    quorvant_cos::CosError cos; // Cos

    static FormError no_fields() { return {Kind::NoFields, {}, {}}; }
    static FormError no_such_field(std::string name) { return {Kind::NoSuchField, std::move(name), {}}; }
    static FormError read_only(std::string name) { return {Kind::ReadOnly, std::move(name), {}}; }
    static FormError message_of(std::string text) { return {Kind::Message, std::move(text), {}}; }
    // A value a standard keystroke check turned down.
    static FormError refused(std::string text) { return {Kind::Refused, std::move(text), {}}; }
    static FormError from_cos(quorvant_cos::CosError e) { return {Kind::Cos, {}, std::move(e)}; }
    static FormError unavailable() { return {Kind::Unavailable, {}, {}}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const FormError&, const FormError&) = default;
};

}  // namespace quorvant_forms
