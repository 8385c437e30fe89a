#pragma once
// Where a dotted field name lives in the field tree, linking fields into it and out of it, the
// interactive form dictionary and its default fonts, widgets in page annotation lists, and
// free names for new fields. Every operation reads the store afresh and writes each changed
// object back whole; lists of children are written back as direct arrays into their holder.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_forms/types.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_forms::author::tree {

template <class T>
using Result = quorvant_core::Result<T, FormError>;

// The reference of the interactive form dictionary, made when the catalog has none (a form
// written in place in the catalog moves into an object of its own). An existing form keeps
// every entry; only a missing /Fields, a missing /DA "/Helv 0 Tf 0 g" and missing standard
// fonts Helv, TiRo and Cour are added, and fonts written in place become objects. The form is
// always written back. Fails without a /Root reference (no form) or when the catalog is not a
// dictionary. Without `text_defaults` (for fields that draw no text: signature fields) only a
// missing /Fields is added, so that adding a signature field to a signed document changes
// nothing of the form but its field list.
Result<quorvant_cos::ObjRef> ensure_form(quorvant_cos::document::Document& doc,
                                         bool text_defaults = true);

// Copies of the form's /DR and of its /Font, each resolved; empty when absent or not
// dictionaries.
std::pair<quorvant_cos::Dict, quorvant_cos::Dict>
form_fonts(const quorvant_cos::document::Document& doc, const quorvant_cos::Dict& form);

// Every font written in place becomes an object of its own, the entry a reference to it, in
// entry order. True when some entry moved.
bool inline_fonts_as_objects(quorvant_cos::document::Document& doc, quorvant_cos::Dict& fonts);

// Stores `fonts` where /DR /Font points (the object when it is a reference, else as the
// entry) and `resources` where the form's /DR points, the same way. The caller writes `form`.
void store_form_fonts(quorvant_cos::document::Document& doc, quorvant_cos::Dict& form,
                      quorvant_cos::Dict resources, quorvant_cos::Dict fonts);

// The most parts a full field name may have.
inline constexpr std::size_t kMaxNameParts = 32;
// The most ancestors `inherited` visits.
inline constexpr std::size_t kMaxAncestors = 65;

// The partial names of a full name, split at every "." and kept untrimmed. Fails with 33 or
// more parts (the count is tested first), then with a part that is empty or white space only.
Result<std::vector<std::string>> name_parts(std::string_view full_name);

// Why `new_name` cannot stand beside `existing`: the same name, or one a dotted prefix of the
// other (in either order). "Text1" and "Text10" do not clash.
std::optional<std::string> clash(std::string_view new_name, std::string_view existing);

// The entries of the array under `key` of the object at `holder` (resolved when indirect);
// empty when either is missing or of another type.
quorvant_cos::Array list_of(const quorvant_cos::document::Document& doc, quorvant_cos::ObjRef holder,
                            std::string_view key);

// The first child, in array order, of `parent` (or of the form's /Fields without one) that is a
// reference to a dictionary whose /T reads exactly as `part`. Only that level is searched.
std::optional<quorvant_cos::ObjRef> child_named(const quorvant_cos::document::Document& doc,
                                                quorvant_cos::ObjRef form,
                                                std::optional<quorvant_cos::ObjRef> parent,
                                                std::string_view part);

// Whether the field, with the `overrides` set on it, can be placed under the name `parts`: no
// existing ancestor on the path may hold V, DV or MaxLen the field lacks, and the name must be
// free.
Result<void> check_place(const quorvant_cos::document::Document& doc, quorvant_cos::ObjRef form,
                         quorvant_cos::ObjRef field, std::span<const std::string> parts,
                         const quorvant_cos::Dict& overrides);

// Places the field under the name `parts`, making the missing ancestors, and links it into its
// parent's /Kids (or the form's /Fields). A field put under an existing ancestor carrying Ff or
// Q gets its own Ff 0 and Q 0 where it has none.
Result<void> attach(quorvant_cos::document::Document& doc, quorvant_cos::ObjRef form,
                    quorvant_cos::ObjRef field, std::span<const std::string> parts);

// Appends `child` to the parent's /Kids, or to the form's /Fields without a parent.
Result<void> link(quorvant_cos::document::Document& doc, quorvant_cos::ObjRef form,
                  std::optional<quorvant_cos::ObjRef> parent, quorvant_cos::ObjRef child);

// Removes the field from its parent's /Kids, or from the form's /Fields when it has no parent.
// The field's own /Parent stays, and so does a parent left without kids.
Result<void> detach(quorvant_cos::document::Document& doc, quorvant_cos::ObjRef field);

// The inheritable entries (FT, Ff, V, DV, DA, Q, MaxLen) the field takes from its ancestors and
// does not hold itself, the nearest ancestor winning, in the order they were found.
quorvant_cos::Dict inherited(const quorvant_cos::document::Document& doc, quorvant_cos::ObjRef field);

// Sets every entry on the field itself; nothing without entries.
Result<void> own_inherited(quorvant_cos::document::Document& doc, quorvant_cos::ObjRef field,
                           const quorvant_cos::Dict& entries);

// Appends the widget (generation 0) to the page's /Annots: inside the array object when /Annots
// is a reference to an array, else as the page's own direct array.
Result<void> add_to_page(quorvant_cos::document::Document& doc, quorvant_cos::ObjRef page,
                         std::uint32_t widget);

// The partial names of the form's top-level nodes, in /Fields order.
std::vector<std::string> top_names(const quorvant_cos::document::Document& doc);

// The first of base1, base2, … that is no top-level name, no field's full name, and no dotted
// prefix of a field's full name ("Text1.a" takes "Text1").
std::string free_name(std::string_view base, std::span<const Field> fields,
                      std::span<const std::string> top_names);

} // namespace quorvant_forms::author::tree
