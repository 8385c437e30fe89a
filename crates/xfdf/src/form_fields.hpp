#pragma once
// The form fields as form data exchange reads them: full name, kind, flags, options, values and
// the field's own object. Read from the store's field walk until the form library hands out
// whole field records.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_cos/error.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_xfdf::fields {

enum class Kind : std::uint8_t { Text, CheckBox, Radio, PushButton, Combo, List, Signature };

inline constexpr std::uint32_t kReadOnly = 1u << 0;
inline constexpr std::uint32_t kRadio = 1u << 15;
inline constexpr std::uint32_t kPushButton = 1u << 16;
inline constexpr std::uint32_t kCombo = 1u << 17;
inline constexpr std::uint32_t kMultiSelect = 1u << 21;

struct Field {
    std::string full_name;
    Kind kind = Kind::Text;
    std::uint32_t flags = 0;  // /Ff, inherited
    std::vector<std::pair<std::string, std::string>> options;  // (export value, display text)
    std::vector<std::string> values;                           // from /V; empty when none
    std::optional<quorvant_cos::ObjRef> ref;                   // absent for an inline node
};

// Every terminal field in form order: the /Fields tree, then widgets only pages list.
std::vector<Field> read(const quorvant_cos::document::Document& doc);

// The text of a name's bytes: the bytes themselves when they are UTF-8 (each "#" written
// "#23"), else every byte outside "!"…"~" and every "#" as "#" and two capital hex digits.
std::string name_text(std::string_view bytes);

// The bytes of a name from its text: "#" and two hexadecimal digits become the byte they
// give; everything else is copied. Undoes `name_text`.
std::string name_bytes(std::string_view text);

}  // namespace quorvant_xfdf::fields
