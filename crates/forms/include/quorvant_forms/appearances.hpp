#pragma once
// The widget appearances of the display copy, which pages on screen are drawn from: every form
// widget that lacks a usable normal appearance (or all text, combo and list widgets when the
// form asks viewers to redraw) gets a freshly drawn one in a copy of the document, through a
// cache that remembers what each drawing was made from. The working document never receives
// them. Beside it, three small readers of the form's state. None of these fails.

#include "quorvant_cos/object.hpp"
#include "quorvant_forms/service.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms::appearances {

using Doc = quorvant_cos::document::Document;
using Inputs = std::vector<std::shared_ptr<const quorvant_cos::Object>>;

// When the streams held would pass this many bytes the cache is emptied as a whole.
inline constexpr std::uint64_t kMaxHeldBytes = 67'108'864;
// The longest /Parent chain, the widget included, whose objects count as a widget's inputs.
inline constexpr std::size_t kMaxChain = 64;

// The display copy: the document with one new stream object per widget drawn or taken from the
// cache, and those widgets' dictionaries pointing at it; nothing when no widget needed one (no
// copy is made then). Counts in `cache` what it drew and what it reused.
std::optional<Doc> with_field_appearances_cached(const Doc& doc, FieldAppearanceCache& cache);
// The same copy drawn for `fields`, which must be what the field read gives for `doc` (its
// widgets and values): a caller that holds them spares the read over every widget again.
std::optional<Doc> with_field_appearances_of(const Doc& doc, const std::vector<Field>& fields,
                                             FieldAppearanceCache& cache);

// True only when the interactive form's /NeedAppearances resolves to the boolean true.
bool need_appearances(const Doc& doc);

// True when the catalog's /Metadata stream contains "pdfaid:part" (a PDF/A identification).
// Memory stays bounded whatever the packet decodes to.
bool declares_pdfa(const Doc& doc);

// (full field name, character) for each field one of whose widgets carries the mark that its
// appearance left out a character the font cannot draw; each field at most once, in field
// order.
std::vector<std::pair<std::string, char32_t>> undrawn_fields(const Doc& doc);
// The same over fields the caller has read from `doc`.
std::vector<std::pair<std::string, char32_t>> undrawn_fields(const Doc& doc,
                                                             const std::vector<Field>& fields);

// Appends to `out`, in entry order, the object behind each entry of `dict` written as an
// indirect reference, except /P, /AP, /Kids, /Parent and /Fields.
void appearance_inputs(const Doc& doc, const quorvant_cos::Dict& dict, Inputs& out);

// Every object a widget's drawing reads: its /Parent chain with the indirect members of each
// dictionary, then the form dictionary with its /DR and /DR /Font.
Inputs widget_inputs(const Doc& doc, quorvant_cos::ObjRef widget);

} // namespace quorvant_forms::appearances
