#pragma once
// The library's root: reading pending marks, the page readers the other passes share, clearing
// marks, the copy-before-change step for dictionaries and making inherited resources explicit.
// Page indices are 0-based; messages count pages from 1.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_xfa {
class Service;
}  // namespace quorvant_xfa

namespace quorvant_redact {

using quorvant_cos::Dict;
using quorvant_cos::Object;
template <class T>
using CosResult = quorvant_core::Result<T, quorvant_cos::CosError>;

// Every pending mark of the document in page order and, within a page, in /Annots order. Only
// reads; never fails: what can't be read is skipped or counted in `no_area`.
CheckedMarks marks_checked(const quorvant_cos::document::Document& doc);

// A page's /Contents entries as written, and each entry's decoded bytes (empty for null).
struct PageContent {
    std::vector<Object> entries;
    std::vector<std::vector<std::uint8_t>> bytes;
};

// The page's content under the caller's budget, every stream decoded whole: an entry that is
// no stream, a decode that fails or one that had to recover damaged data fails with the
// unreadable-content error naming page `index` + 1.
quorvant_core::Result<PageContent, RedactError> page_streams_within(
    const quorvant_cos::document::Document& doc, const Dict& page, std::uint64_t index,
    quorvant_cos::budget::DecodeBudget& budget);
// The same under a budget of its own.
quorvant_core::Result<PageContent, RedactError> page_streams(
    const quorvant_cos::document::Document& doc, const Dict& page, std::uint64_t index);

// A stream decoded whole within `limit` bytes. Recovered bytes of damaged data are refused with
// a decode error: redaction never takes a prefix for the stream.
CosResult<std::vector<std::uint8_t>> decoded_whole(const quorvant_cos::Stream& stream,
                                                   std::size_t limit);

// Where a page without /Resources of its own inherits them from.
struct ResourceSource {
    enum class Kind : std::uint8_t { None, Found, Failed };
    Kind kind = Kind::None;
    ObjRef node;  // Found: the nearest ancestor whose dictionary holds /Resources
    friend bool operator==(const ResourceSource&, const ResourceSource&) = default;
};
inline constexpr std::size_t kMaxParents = 4'096;
ResourceSource resource_source(const quorvant_cos::document::Document& doc, ObjRef page);

// The page's /Annots elements as written; empty unless /Annots resolves to an array.
std::vector<Object> annots_of(const quorvant_cos::document::Document& doc, const Dict& page);
// Every annotation listed by reference on some page.
std::unordered_set<ObjRef> listed_annotations(const quorvant_cos::document::Document& doc);
// Four finite numbers as a normalised rectangle; nothing otherwise. `value` may be null.
std::optional<Area> rect_of(const quorvant_cos::document::Document& doc, const Object* value);

// Removes the marks of the listed pages (every mark when there is no list), their pop-ups and
// every annotation that replies to or is the child of a removed one. Returns the marks removed;
// fails with NoMarks when none is selected. Only pages that lose an entry are written.
quorvant_core::Result<std::uint64_t, RedactError> clear_marks(
    quorvant_cos::document::Document& doc, const std::optional<std::vector<std::uint64_t>>& pages);

// A copy of the dictionary the value resolves to (a stream's dictionary); nothing for others.
// Change the copy, never the stored object.
std::optional<Dict> dict_copy_of(const quorvant_cos::document::Document& doc, const Object& value);

// Gives each listed page that inherits /Resources its own entry: the inherited value by
// reference (an inline dictionary becomes one object per ancestor, shared while unlisted pages
// still inherit it), and drops an ancestor's /Resources once no page inherits it. Fails only
// with "object {} is not a dictionary" for an object about to be rewritten.
CosResult<void> localize_resources(quorvant_cos::document::Document& doc,
                                   std::span<const std::uint64_t> pages);

// ---- applying marks ----

// What applying reaches outside this library.
struct ApplyWith {
    // Takes the form's XFA out; none: the XFA library's default.
    quorvant_xfa::Service* xfa = nullptr;
    // Deletes the form field with that reference (all its widgets and its place in the field
    // tree); none: the form library's deletion.
    std::function<quorvant_core::Result<void, quorvant_forms::FormError>(
        quorvant_cos::document::Document&, ObjRef)>
        delete_field;
    // Runs right before the final re-check, on the document being changed. Tests use it to
    // leave something under a mark that the content pass removed.
    std::function<void(quorvant_cos::document::Document&)> before_check;
};

// Applies the marks of the listed pages (every page when there is no list) to a clone of the
// document and, only when every step and the final re-check succeeded, makes the clone the
// document. On failure the document is exactly as it was.
quorvant_core::Result<RedactReport, RedactError> apply(
    quorvant_cos::document::Document& doc, const std::optional<std::vector<std::uint64_t>>& pages,
    const ApplyWith& with = {});

// The pipeline itself on the document it is given, which a failure leaves partly changed.
quorvant_core::Result<RedactReport, RedactError> apply_to(
    quorvant_cos::document::Document& doc, const std::optional<std::vector<std::uint64_t>>& pages,
    const ApplyWith& with = {});

// The state the annotation passes of one application share.
struct AnnotationState {
    // Each widget of each form field, read before anything changed: widget to its field.
    std::unordered_map<ObjRef, ObjRef> widget_fields;
    // Fields whose widgets lay under a mark, in the order found, each once.
    std::vector<ObjRef> fields_to_delete;
    // Every annotation removed so far.
    std::unordered_set<ObjRef> removed;
};

// Removes the page's annotations that go with its marks: the marks being applied, every other
// annotation (Redact ones excepted) whose /Rect overlaps a mark area by a positive amount both
// ways, the replies to removed ones and their pop-ups. Widgets queue their field instead of
// being counted. With `whole_page` every annotation of the page goes, wherever it lies. The
// page's /Annots is written back even when nothing was dropped.
CosResult<void> remove_page_annotations(quorvant_cos::document::Document& doc, ObjRef page,
                                        std::span<const Mark> marks, AnnotationState& state,
                                        RedactReport& report, bool whole_page = false);

}  // namespace quorvant_redact
