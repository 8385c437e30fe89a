#pragma once
// The payloads of form edits. Plain data: included wherever an edit is built.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_forms {

using Rgb = std::array<double, 3>;

// A value to put into a field: text, a check box or radio state, or the chosen list items.
struct FieldValue {
    enum class Kind : std::uint8_t { Text, Checked, Choices };
    Kind kind = Kind::Text;
    std::string text;  // Text; for a radio button, the export value of the chosen button
    bool checked = false;
    std::vector<std::string> choices;
};

// One field change recorded by a script run: the new value, or a value list.
struct FieldChange {
    std::string field;
    std::optional<std::string> value;
    std::optional<std::vector<std::string>> choices;
};

// A field to create. `kind`: 0 text, 1 check box, 2 radio button, 3 combo box, 4 list box,
// 5 push button, 6 signature.
struct NewField {
    std::uint8_t kind = 0;
    std::string export_value;  // check boxes and radio buttons; never "Off" for a radio button
    std::vector<std::string> options;
    bool multiline = false;
    double font_size = 0.0;  // 0: automatic
    std::optional<std::string> tooltip;
};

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

// A form field as read: full name (parts joined by "."), values, kind (1 check box, 2 radio
// button, 8 the picture field of an XFA form, 0 any other), field flags, and widgets (object
// number, generation).
inline constexpr std::uint8_t kPictureField = 8;
struct Field {
    std::string full_name;
    std::vector<std::string> values;
    std::uint8_t kind = 0;
    std::uint32_t flags = 0;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> widgets;
};

// The form library's error. Texts: "the document has no form fields", "there is no field
// named {name}", "{name} is read-only", or the message of the other kinds.
struct FormError {
    enum class Kind : std::uint8_t {
        Unavailable, NoFields, NoSuchField, ReadOnly, Invalid, Message, Pdf,
    };
    Kind kind = Kind::Message;
    std::string text;  // the field name, or the message

    static FormError unavailable() { return {Kind::Unavailable, {}}; }
    static FormError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const FormError&, const FormError&) = default;
};

// What form operations run field scripts (keystroke, validate, format, calculate) through.
class Scripts {
public:
    struct Outcome {
        bool accepted = true;
        std::optional<std::string> value;  // the value a script put in its place
    };
    virtual ~Scripts() = default;
    virtual Outcome run_event(std::string_view field, std::string_view event,
                              std::string_view value) = 0;
};

// The runner used when scripts are off or absent: every value passes unchanged.
class NoScripts final : public Scripts {
public:
    Outcome run_event(std::string_view, std::string_view, std::string_view) override {
        return {};
    }
};

}  // namespace quorvant_forms
