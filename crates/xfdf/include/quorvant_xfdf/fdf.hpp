#pragma once
// FDF (ISO 32000-1 §12.7.8): the file a document's field values and comments export as, and
// the readers of an opened FDF file: its FDF dictionary, the values of its field tree and
// self-contained copies of its annotations.
//
// Both sides work under budgets charged before anything is built, so a huge or hostile input
// ends with an error instead of exhausting memory or time.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_xfdf/types.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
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

namespace quorvant_forms {
class Service;
} // namespace quorvant_forms

namespace quorvant_xfdf::fdf {

template <class T> using Result = quorvant_core::Result<T, DataError>;

// The export's limits and the words its `ExportLimit` errors name them by.
inline constexpr std::uint64_t kMaxValues = 100'000;
inline constexpr std::uint64_t kMaxBytes = 64ull << 20;
inline constexpr std::size_t kMaxComments = 100'000;
inline constexpr std::size_t kMaxObjects = 100'000;
inline constexpr std::size_t kMaxDirectDepth = 64;
inline constexpr std::size_t kMaxTypeReferences = 64;
inline constexpr std::string_view kValuesWord = "100,000 values";
inline constexpr std::string_view kBytesWord = "64 MiB data";
inline constexpr std::string_view kCommentsWord = "100,000 comments";
inline constexpr std::string_view kObjectsWord = "100,000 objects";
inline constexpr std::string_view kDepthWord = "64 direct nesting levels";
inline constexpr std::string_view kTypeWord = "64 Type reference levels";

// The document's field values (`fields`) and comments (`comments`) as one FDF 1.2 file with a
// classic cross-reference table; `file_name` goes into /F. Fails with `ExportLimit` when a
// budget runs out, with `Cos` when the store cannot read an object, and with `Unreadable` for
// a stream held directly inside a copied value. Nothing partial is returned.
Result<std::vector<std::uint8_t>> export_fdf(const quorvant_cos::document::Document& doc,
                                             bool comments, bool fields,
                                             std::string_view file_name);

// The text as a PDF string object in file syntax: its own bytes when printable ASCII (tab, line
// feed and carriage return included), else UTF-16BE after FE FF.
std::vector<std::uint8_t> pdf_string(std::string_view text);

// One page's /Annots array while the comments are copied: the array of the page dictionary, or
// the shared object a reference to it resolved to.
struct FdfValue {
    std::shared_ptr<const quorvant_cos::Object> held;

    // The array, or null when the held value is none. Lives as long as this value.
    const quorvant_cos::Array* array() const;
};

// The copier of one export: the FDF objects numbered from 2, the source references still to be
// copied, the numbers handed out, and the two budgets every copied value is charged to.
struct FdfCopy {
    explicit FdfCopy(const quorvant_cos::document::Document& source);

    // Position i holds FDF object i + 2; Null until it is filled.
    std::vector<quorvant_cos::Object> objects;
    // (source reference, position) pairs still to copy, in the order met.
    std::vector<std::pair<quorvant_cos::ObjRef, std::size_t>> pending;
    std::unordered_map<quorvant_cos::ObjRef, std::uint32_t> numbers;
    const quorvant_cos::document::Document& doc;
    std::uint64_t values_left = kMaxValues;
    std::uint64_t bytes_left = kMaxBytes;

    // The value with its references renumbered into this file; pages and page-tree nodes become
    // null, a reference not met before gets a new number and is queued.
    Result<quorvant_cos::Object> copy(const quorvant_cos::Object& value, std::size_t depth);
    // Every entry, in source order, each value one level deeper.
    Result<quorvant_cos::Dict> dict(const quorvant_cos::Dict& source, std::size_t depth);
    // Copies one entry into `target`, replacing an entry of the same key where it stands.
    Result<void> dict_entry(quorvant_cos::Dict& target, std::string_view key,
                            const quorvant_cos::Object& value, std::size_t depth);

    // Subtracts from the counts, failing with the limit's word when one would go below zero.
    Result<void> charge_values(std::uint64_t n);
    Result<void> charge_bytes(std::uint64_t n);
    // Hands out the next object number: a Null position, 100 bytes charged. Returns the position.
    Result<std::size_t> reserve();
    // Copies every queued object, also those queued meanwhile, breadth-first.
    Result<void> run_pending();
};

// The read budget one import or one data-file read shares between all its calls.
struct ReadBudget {
    static constexpr std::uint64_t kValues = 1'000'000;
    static constexpr std::uint64_t kBytes = 64ull << 20;
    std::uint64_t values = kValues;
    std::uint64_t bytes = kBytes;

    // Fails with the budget message when the count is smaller than `n`.
    Result<void> charge_values(std::uint64_t n);
    Result<void> charge_bytes(std::uint64_t n);
};

// "the file expands to more than 1000000 values or 64 MiB of text".
std::string budget_message();

// A copy of the dictionary under trailer /Root, /FDF. `Unreadable` ("no /Root") when /Root is
// not a reference; `NotFormData` when either dictionary is missing.
Result<quorvant_cos::Dict> fdf_body(const quorvant_cos::document::Document& doc);

// Appends the (full name, texts) pairs of the field nodes `items` and their /Kids, in
// pre-order. `prefix` is the parents' full name ("" at the top), `depth` the level of `items`
// (levels past 32 are ignored), `ancestors` the references on the path (a node met again on it
// is skipped). Nodes without a string /T are skipped with their kids. Fails only when the
// budget runs out.
Result<void> walk_fdf(const quorvant_cos::document::Document& doc,
                      std::span<const quorvant_cos::Object> items, const std::string& prefix,
                      Values& out, std::size_t depth, std::vector<quorvant_cos::ObjRef>& ancestors,
                      ReadBudget& budget);

// The value with every reference replaced by a copy of its object: streams, references met
// again on the path and values deeper than 16 levels become null. Fails only when the budget
// runs out.
Result<quorvant_cos::Object> deep(const quorvant_cos::document::Document& doc,
                                  const quorvant_cos::Object& value, std::size_t depth,
                                  std::vector<quorvant_cos::ObjRef>& ancestors, ReadBudget& budget);

// Imports an FDF file (`data`, whose first bytes are "%FDF"): opens it with no password, reads
// its field values under one read budget, places its comments and links their replies, then
// sets the values through `forms`. A file that does not open is `Unreadable` with the store's
// text. The final test for a file of which nothing applies is the caller's.
Result<Report> import_fdf(quorvant_cos::document::Document& doc,
                          const std::shared_ptr<const std::vector<std::uint8_t>>& data,
                          quorvant_forms::Service& forms);

} // namespace quorvant_xfdf::fdf
