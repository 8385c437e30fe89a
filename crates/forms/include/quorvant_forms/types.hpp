#pragma once
// The shared form records (fields, widgets, values to set) and the payloads of form edits:
// new fields, field property change sets with the widget looks and actions they carry.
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

namespace quorvant_cos::object {
class Dict;
} // namespace quorvant_cos::object
namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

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

namespace actions {

// The six widget triggers, in the order they are examined and shown.
enum class Trigger : std::uint8_t { MouseUp, MouseDown, Enter, Exit, Focus, Blur };

namespace detail {

struct RunScript {
    std::string script;
    friend bool operator==(const RunScript&, const RunScript&) = default;
};
struct WebLink {
    std::string url;
    friend bool operator==(const WebLink&, const WebLink&) = default;
};
struct ResetFields {
    std::vector<std::string> fields;
    friend bool operator==(const ResetFields&, const ResetFields&) = default;
};
struct MenuItem {
    std::string name;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
struct GoToPage {
    std::uint64_t page = 0; // 0-based
    friend bool operator==(const GoToPage&, const GoToPage&) = default;
};
struct ShowHide {
    std::vector<std::string> fields;
    bool hide = true;
    friend bool operator==(const ShowHide&, const ShowHide&) = default;
};
struct SubmitForm {
    std::string url;
    friend bool operator==(const SubmitForm&, const SubmitForm&) = default;
};
// An action this model does not edit, by its /S name; it is left as it is when written.
struct OtherAction {
    std::string action_type;
    friend bool operator==(const OtherAction&, const OtherAction&) = default;
};

} // namespace detail

// One action as a person edits it; the variant's position is its kind.
struct FieldAction
    : std::variant<detail::RunScript, detail::WebLink, detail::ResetFields, detail::MenuItem,
                   detail::GoToPage, detail::ShowHide, detail::SubmitForm, detail::OtherAction> {
    using JavaScript = detail::RunScript;
    using WebLink = detail::WebLink;
    using ResetForm = detail::ResetFields;
    using MenuItem = detail::MenuItem;
    using GoToPage = detail::GoToPage;
    using ShowHide = detail::ShowHide;
    using SubmitForm = detail::SubmitForm;
    using Other = detail::OtherAction;
    using variant::variant;
    const variant& base() const { return *this; }
    friend bool operator==(const FieldAction& a, const FieldAction& b) {
        return a.base() == b.base();
    }

    // "Run a JavaScript", "Open a web link: {url}", "Reset a form: {a, b}" ("Reset a form"
    // without names), "Execute a menu item: {name}", "Go to a page view: page {n}" (counting
    // from 1), "Hide a field: {a, b}" or "Show a field: …", "Submit a form: {url}", or the /S
    // name of another action.
    std::string describe() const;
};

} // namespace actions

namespace author::look {

// The border drawn around a widget, stored as the one-letter BS /S name.
enum class BorderStyle : std::uint8_t { Solid, Dashed, Beveled, Inset, Underline };
// The standard fonts a field's text can be set in, by DA resource name Helv, TiRo or Cour.
enum class FieldFont : std::uint8_t { Helvetica, TimesRoman, Courier };

// The glyph of a check box or radio button, stored as a one-character /MK /CA (a
// ZapfDingbats code): "4" Check, "l" Circle, "8" Cross, "u" Diamond, "n" Square, "H" Star.
struct CheckStyle {
    enum Value : std::uint8_t { Check, Circle, Cross, Diamond, Square, Star };
    Value value = Check;
    friend bool operator==(CheckStyle, CheckStyle) = default;

    // The widget's /MK /CA when it is one of the six codes, else the kind's default (Circle
    // for radios, Check otherwise).
    static CheckStyle of_widget(const quorvant_cos::document::Document& doc, const quorvant_cos::object::Dict& widget,
                                FieldKind kind);
};

// A widget's complete look. Colours are RGB in 0..1.
struct Look {
    double border_width = 1;           // BS /W
    std::optional<Rgb> border_colour;  // MK /BC
    std::optional<Rgb> fill_colour;    // MK /BG
    BorderStyle border_style = BorderStyle::Solid;
    Rgb text_colour{0, 0, 0};          // the DA's colour operator
    FieldFont font = FieldFont::Helvetica;
    friend bool operator==(const Look&, const Look&) = default;
};

// A change of one MK colour: keep it, remove the entry, or set it.
struct ColourChange {
    enum class Op : std::uint8_t { Keep, Remove, Set };
    Op op = Op::Keep;
    Rgb colour{0, 0, 0};  // only with Set

    static ColourChange keep() { return {}; }
    static ColourChange remove() { return {Op::Remove, {0, 0, 0}}; }
    static ColourChange set(Rgb c) { return {Op::Set, c}; }
    bool changes() const { return op != Op::Keep; }
    friend bool operator==(const ColourChange& a, const ColourChange& b) {
        return a.op == b.op && (a.op != Op::Set || a.colour == b.colour);
    }
};

// A partial change of a look; every member left as it is by default.
struct LookPatch {
    ColourChange border_colour;
    ColourChange fill_colour;
    std::optional<double> border_width;
    std::optional<BorderStyle> border_style;
    std::optional<Rgb> text_colour;
    std::optional<FieldFont> font;
    friend bool operator==(const LookPatch&, const LookPatch&) = default;
};

} // namespace author::look

namespace author {

// One change set of a field's properties and of its widgets; every member left out (or an
// empty `flag_changes`) leaves that property as it is. Widget indexes count from 0 in the
// field's widget order. Compared member by member in declaration order, reals by value (a
// NaN equals nothing).
struct FieldProps {
    std::optional<std::string> name;                                   // renames or moves the field
    std::optional<std::string> tooltip;                                // /TU; empty removes it
    std::optional<std::pair<std::uint64_t, std::string>> caption;      // a push-button widget's /MK /CA
    std::optional<bool> read_only;                                     // Ff 1
    std::optional<bool> required;                                      // Ff 2
    std::optional<bool> multiline;                                     // Ff 4096, text fields only
    std::optional<std::optional<std::uint64_t>> max_len;               // /MaxLen; an empty inner value removes it
    std::optional<std::vector<std::string>> options;                   // /Opt, one text per option
    std::optional<double> font_size;                                   // the /DA size, 0 for automatic
    std::optional<std::pair<std::uint64_t, std::array<double, 4>>> rect;  // one widget's /Rect
    std::optional<look::Look> look;                                    // a complete look
    std::optional<look::LookPatch> look_patch;                         // a partial look
    std::optional<af::Format> format;                                  // /AA /F and /K
    std::optional<std::optional<af::Validate>> validate;               // /AA /V; an empty inner value removes it
    std::optional<af::Calculate> calculate;                            // /AA /C and the place in /CO
    std::vector<std::pair<std::uint32_t, bool>> flag_changes;          // further Ff (mask, on), in order
    std::optional<std::uint64_t> alignment;                            // /Q: 0 left, 1 centre, 2 right
    std::optional<std::optional<std::string>> default_value;           // /DV; an empty inner value removes it
    std::optional<bool> locked;                                        // every widget's Locked flag
    std::optional<std::vector<std::pair<actions::Trigger, actions::FieldAction>>> actions;
    std::optional<look::CheckStyle> check_style;                       // every widget's glyph
    std::optional<std::pair<std::uint64_t, std::int64_t>> rotation;    // one widget's /MK /R in degrees
    friend bool operator==(const FieldProps&, const FieldProps&) = default;
};

} // namespace author

using author::FieldProps;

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
