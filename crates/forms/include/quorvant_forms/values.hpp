#pragma once
// Committing form values the way a viewer does: the kind tests, the standard keystroke and
// range checks, the custom keystroke and validate scripts, the write of /V, the redraw of the
// widgets, the copy into the other fields of the same name, then one recalculation pass in
// calculation order. Also resets, batches of values by name and a script's field changes.
//
// Every operation changes the document it is given (the engine hands in a clone for the edit)
// and reads the form again wherever a script or an earlier write may have changed it. A
// failure midway can leave the document partly written; the caller then drops it. Internal
// writes run with `scripting::NoScripts`, so no script runs inside another.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_forms/scripting.hpp"
#include "quorvant_forms/types.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms::values {

using Doc = quorvant_cos::document::Document;
template <class T>
using Result = quorvant_core::Result<T, FormError>;

// Field flags the writers test or change.
inline constexpr std::uint32_t kReadOnly = 1;
inline constexpr std::uint32_t kRequired = 2;
inline constexpr std::uint32_t kPassword = 0x2000;
inline constexpr std::uint32_t kNoToggleToOff = 0x4000;
inline constexpr std::uint32_t kEdit = 0x40000;
inline constexpr std::uint32_t kMultiSelect = 0x200000;

// The longest /Parent chain `field_chain` walks, the start included.
inline constexpr std::size_t kMaxChain = 64;

// A snapshot of the form for writing many values: every field, and the positions (in list
// order) of the fields of each full name.
struct NamedFields {
    std::vector<Field> fields;
    std::unordered_map<std::string, std::vector<std::size_t>> by_name;

    static NamedFields read(const Doc& doc);
    // The positions of a name; empty when no field bears it.
    std::span<const std::size_t> positions(std::string_view name) const;
};

// The value written into one field as it was read, by its kind; then its widgets redrawn.
Result<void> write_value(Doc& doc, const Field& field, const FieldValue& value,
                         scripting::Scripts& scripts);

// A check box's or radio group's /V set to the state (none: Off), and every widget's /AS to
// the state when it is that widget's on state, else Off. A widget without /AP is given its on
// and off appearances first.
Result<void> set_states(Doc& doc, const Field& field, const std::optional<std::string>& state);

// The value written into the first of the fields at `positions` (those bearing `name`, in
// snapshot order), then copied into the others of its kind.
Result<void> fill(Doc& doc, std::span<const Field> fields, std::span<const std::size_t> positions,
                  std::string_view name, const FieldValue& value, scripting::Scripts& scripts);

// The reference and its /Parent chain of indirect references, each once, at most kMaxChain.
std::vector<quorvant_cos::ObjRef> field_chain(const Doc& doc, quorvant_cos::ObjRef start);

// Every widget of the field given a new normal appearance showing `values`; the custom format
// script, when the field has one and one value is shown, gives the text drawn.
Result<void> redraw(Doc& doc, const Field& field, const std::vector<std::string>& values,
                    scripting::Scripts& scripts);

// Asks other viewers to redraw the form's widgets (/NeedAppearances true), unless the document
// declares PDF/A or already asks.
Result<void> ask_viewers_to_redraw(Doc& doc);

// One pass over the calculated fields in calculation order; the number of fields written.
Result<std::uint64_t> recalculate_with(Doc& doc, scripting::Scripts& scripts);

// The names of the fields of `after` whose calculation differs from the same object's in
// `before`.
std::vector<std::string> calculations_changed(std::span<const Field> before,
                                              std::span<const Field> after);

// The value into every field of the name, then recalculation.
Result<void> set_value_with(Doc& doc, std::string_view name, const FieldValue& value,
                            scripting::Scripts& scripts);

// Many values without scripts, then one recalculation when any was written. One result per
// pair, in order; an error only when the recalculation fails.
Result<std::vector<Result<void>>>
set_values(Doc& doc, const std::vector<std::pair<std::string, FieldValue>>& values);

// The named fields (none: all) back to their default values, then recalculation; the number
// of fields written.
Result<std::uint64_t> reset(Doc& doc, const std::optional<std::vector<std::string>>& names);

// Password fields (text fields with flag 0x2000, ISO 32000-1 §12.7.4.3) keep what a user
// typed out of saved files while the open document goes on showing it.
//
// (full name, value) of a password field; the value has no printable form.
using PasswordValues = std::vector<std::pair<std::string, quorvant_crypt::SecretBytes>>;

// The password fields holding something to hide, in reading order: a value other than the
// default, or a separate widget with a /V of its own. A document without any password flag is
// answered by one pass over the /Fields tree (to depth 64) and the pages' annotation chains,
// without reading a field. Never fails.
std::vector<Field> password_fields(const Doc& doc);

// (name, first value) of each field `password_fields` lists that has a value.
PasswordValues password_values(const Doc& doc);

// Removes the values of `password_fields` from the document about to be written: /V of the
// field and its separate widgets, and of ancestors no other field inherits from. The field is
// left showing its default (or, under a shared inherited value, an empty /V of its own) and its
// widgets are redrawn for that, so no appearance of the typed value stays. The number of fields
// handled; fails at the first object to rewrite that is no dictionary or the first redraw
// error, and the caller must not write the document then.
Result<std::uint64_t> clear_password_values(Doc& doc);

// The pairs set back by name, without scripts, through `set_value_with`; a name no field bears
// any more and a field now read-only are passed over, any other error ends the call.
Result<void> restore_password_values(Doc& doc, const PasswordValues& values);

// A value in its debug form, as the wrong-kind message prints it: Text("a"), Check(true),
// Radio(None), Radio(Some("x")), Choice(["a", "b"]).
std::string debug_text(const FieldValue& value);

} // namespace quorvant_forms::values

namespace quorvant_forms::scripting {

// The value after the field's custom keystroke and validate scripts, each run on a fresh
// snapshot with its field changes applied, or the refusal.
values::Result<std::string> accept(values::Doc& doc, const Field& field, std::string_view value,
                                   Scripts& scripts);

// A script's changes to fields applied: values (never the source field's own), flags and
// widget display. `source` names the field whose script made them ("" for none).
values::Result<void> apply_changes(values::Doc& doc, std::span<const FieldChange> changes,
                                   std::string_view source);

// A document script's changes applied, then recalculation.
values::Result<void> apply_script_changes(values::Doc& doc, std::span<const FieldChange> changes,
                                          Scripts& scripts);

} // namespace quorvant_forms::scripting
