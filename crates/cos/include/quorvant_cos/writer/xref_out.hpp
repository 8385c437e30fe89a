#pragma once
// The cross-reference section that ends a written file or an appended update (a classic table
// or a cross-reference stream, ISO 32000-1 §7.5.4 and §7.5.8), and the object streams the full
// writer packs small objects into (ISO 32000-1 §7.5.7).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/xref.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_cos::writer {

// One row of a classic table: "offset generation n|f".
struct TableRow {
    std::uint64_t offset = 0;
    std::uint16_t generation = 0;
    bool in_use = false;
    bool operator==(const TableRow&) const = default;
};
using TableRows = std::map<std::uint32_t, TableRow>;

// One row of a cross-reference stream (type 0, 1 or 2): the same three kinds of entry the
// reader decodes from such rows.
using Row = quorvant_cos::document::XrefEntry;
using Rows = std::map<std::uint32_t, Row>;

// The most subsections an appended section is given when bridging can avoid more. Readers
// that walk the subsection list for every lookup stay fast with a few dozen.
inline constexpr std::size_t kMaxBridgedSubsections = 32;

// Joins runs of `rows` (an update's changed entries) into fewer subsections by listing again,
// for every number in a gap between two runs, the entry `current` gives for it (its place in
// the earlier revisions; repeating it changes nothing a reader resolves). A gap is joined only
// when `current` answers every number in it; the smallest gaps are joined first, free when an
// entry costs no more than a subsection header (`entry_bytes` against `header_bytes`), then
// until at most `max_subsections` remain or no joinable gap is left.
void bridge_gaps(Rows& rows, const std::function<std::optional<Row>(std::uint32_t)>& current,
                 std::size_t entry_bytes, std::size_t header_bytes,
                 std::size_t max_subsections = kMaxBridgedSubsections);

// The number of subsections (runs of consecutive numbers) `rows` is written in.
std::size_t subsection_count(const Rows& rows);

// Appends "xref\n" and the subsections of `rows` (no trailer); with `with_zero`, the free head
// entry of object 0 comes first. Entries are 20 bytes while offsets stay below 10^10.
void write_xref_table(std::vector<std::uint8_t>& out, const TableRows& rows, bool with_zero);
// The same for rows already in ascending order of number, each number once: a writer that
// gathers many rows sorts one list rather than keeping a map of them.
void write_xref_table(std::vector<std::uint8_t>& out,
                      std::span<const std::pair<std::uint32_t, TableRow>> rows, bool with_zero);

// Appends the cross-reference stream object `num` (never encrypted) and its "startxref" tail.
// `base` is the offset in the final file of out's first byte. Sets /Size = num + 1 in `trailer`.
// `flate_level` is the deflate level of the stream's data. `tight`, for a file meant to be as
// small as it can be: the free head of object 0 takes no wider field than the other rows need
// (its generation the largest that field holds), /Index is left out where it is the default,
// the rows are stored in the smallest of three forms (deflated after the Up predictor, deflated
// plain, or plain without a filter), and the dictionary is written tight (serialize_tight).
void write_xref_stream(std::vector<std::uint8_t>& out, std::uint64_t base, Dict& trailer,
                       Rows rows, std::uint32_t num, int flate_level = 6, bool tight = false);

// The object stream being filled.
struct ObjectStreamBatch {
    static constexpr std::size_t kMaxObjects = 100;
    static constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> body;
    std::size_t count = 0;
    // The offset in the final file of the first byte of the `out` given to push and flush.
    std::uint64_t base = 0;
    // The deflate level of the streams written.
    int flate_level = 6;
    // The stream's own dictionary written tight (serialize_tight).
    bool tight = false;

    // Adds the serialized object `num` (flushing before when it would push a non-empty batch
    // past 8 MiB, and after once the batch is full) and records its compressed row.
    quorvant_core::Result<void, CosError> push(std::uint32_t num, const std::vector<std::uint8_t>& serialized,
                      const document::Document& doc, std::uint32_t& next_stream, Rows& rows,
                      std::vector<std::uint8_t>& out);
    // Writes the batch as object stream `next_stream` (encrypted with the document's save-time
    // handler), then empties it and advances `next_stream`. An empty batch does nothing.
    // Fails only with "too many objects to save".
    quorvant_core::Result<void, CosError> flush(const document::Document& doc, std::uint32_t& next_stream, Rows& rows,
                       std::vector<std::uint8_t>& out);
};

}  // namespace quorvant_cos::writer
