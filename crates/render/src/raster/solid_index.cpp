/*
 * Writes, as raw bytes, a cross-reference stream that can follow a file and stand in for its
 * chain. may_read_solid is the cheap screen on the bytes alone and solid_tail the decision on the
 * opened store; both use solid_worth_it, so their thresholds agree. solid_tail walks the resolved
 * entries twice, first to find the field widths and then to fill rows of exactly that size, so a
 * change to what one pass handles must be made in the other. The policy is shared by the process
 * and copied out under a mutex.
 */
#include "raster/solid_index.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <variant>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/resolved_index.hpp"
#include "quorvant_cos/writer.hpp"

namespace quorvant_render::raster {

namespace {

std::mutex g_solid_policy_mutex;
SolidPolicy g_solid_policy;

// The bytes an unsigned field of `value` needs in a cross-reference stream row (at least one).
unsigned solid_field_width(std::uint64_t value) {
    // 255 needs one byte, 256 two and 70000 three. Stopping at 8 avoids a shift by 64 bits, which
    // is undefined.
    unsigned w = 1;
    while (w < 8 && (value >> (8 * w)) != 0) ++w;
    return w;
}

void put_solid_text(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The trailer keys the stream states itself or that describe the stream, not the document.
bool solid_own_key(std::string_view key) {
    // A copied /Prev or /XRefStm would lead the parser back into the chain being replaced, and a
    // copied /Filter would have it decode rows that are written plain.
    return key == "Size" || key == "Prev" || key == "XRefStm" || key == "Type" || key == "W" ||
           key == "Index" || key == "Length" || key == "Filter" || key == "DecodeParms";
}

// The policy's test on a chain's shape.
bool solid_worth_it(std::size_t sections, std::uint64_t entries, std::uint64_t numbers,
                    std::uint64_t stream_entries, const SolidPolicy& policy) {
    if (policy.never) return false;
    // This way in works for a single section too. With the defaults, one stream of 20,000 entries
    // over 20,000 numbers qualifies.
    if (stream_entries >= policy.min_stream_entries && numbers <= policy.most_stream_numbers)
        return true;
    // With the defaults, two sections with 5,000 entries over 3,000 numbers pass, as 3,750 are
    // needed; over 4,500 numbers they fail, as 5,625 are.
    return sections >= 2 && entries >= policy.min_entries &&
           static_cast<double>(entries) >= policy.min_ratio * static_cast<double>(numbers);
}

}  // namespace

bool may_read_solid(const std::vector<std::uint8_t>& bytes, const SolidPolicy& policy) {
    if (policy.never) return false;
    const auto shape = quorvant_cos::document::chain_shape({bytes.data(), bytes.size()});
    if (!shape) return true;
    // The store's index never stands in for a hybrid file's chain.
    return !shape->hybrid && solid_worth_it(shape->sections, shape->entries, shape->numbers,
                                            shape->stream_entries, policy);
}

SolidPolicy solid_policy() {
    std::lock_guard lock(g_solid_policy_mutex);
    return g_solid_policy;
}

// Saving and replacing happen under one lock. Nested scopes must end in reverse order, or an outer
// policy is restored too early.
SolidPolicyScope::SolidPolicyScope(const SolidPolicy& policy) {
    std::lock_guard lock(g_solid_policy_mutex);
    previous_ = g_solid_policy;
    g_solid_policy = policy;
}

SolidPolicyScope::~SolidPolicyScope() {
    std::lock_guard lock(g_solid_policy_mutex);
    g_solid_policy = previous_;
}

SolidTail solid_tail(const quorvant_cos::document::Document& store, const SolidPolicy& policy) {
    namespace cosdoc = quorvant_cos::document;
    // The chain's shape first: most files have one section, and nothing is decoded for them.
    const auto* sections = std::get_if<cosdoc::XrefIndex::Sections>(&store.xref().value);
    if (!sections) return nullptr;
    std::uint64_t listed_rows = 0;
    std::uint64_t stream_rows = 0;
    for (const auto& rs : sections->sections) {
        // An object repeated in three sections counts three times here, which is what the ratio
        // measures.
        listed_rows += rs.section.entry_count;
        if (rs.section.data) stream_rows += rs.section.entry_count;
    }
    if (!solid_worth_it(sections->sections.size(), listed_rows,
                        std::uint64_t{sections->highest} + 1, stream_rows, policy))
        return nullptr;

    const auto resolved = cosdoc::resolved_index(store);
    if (!resolved || resolved->listed == 0) return nullptr;

    const std::uint64_t file_size = store.file_bytes().size();
    // The stream takes the first number past every listed one and the trailer's /Size.
    const std::uint64_t own = std::max<std::uint64_t>(resolved->size, resolved->entries.size());
    const std::uint64_t count = own + 1;
    const std::uint64_t own_offset = file_size + 1;  // after the newline that starts the tail
    // Starts from the stream's own offset because its own row has to fit the same field.
    std::uint64_t widest = own_offset, widest_low = 0;
    for (const auto& e : resolved->entries) {
        if (const auto* u = e.in_use()) {
            widest = std::max(widest, u->offset);
            widest_low = std::max<std::uint64_t>(widest_low, u->generation);
        } else if (const auto* c = e.compressed()) {
            widest = std::max<std::uint64_t>(widest, c->stream);
            widest_low = std::max<std::uint64_t>(widest_low, c->index);
        } else {
            widest_low = std::max<std::uint64_t>(
                widest_low, std::get<cosdoc::XrefEntry::Free>(e.value).generation);
        }
    }
    const unsigned w1 = solid_field_width(widest);
    const unsigned w2 = solid_field_width(widest_low);

    // One type byte and the two fields. A widest value of 70000 with generations of 0 gives 1 + 3
    // + 1 = 5 bytes.
    const std::size_t row_size = 1 + w1 + w2;
    const std::size_t rows_size = static_cast<std::size_t>(count) * row_size;
    std::vector<std::uint8_t> out;
    out.reserve(rows_size + 512);
    put_solid_text(out, fmt::format("\n{} 0 obj\n<</Type/XRef/Size {}/W[1 {} {}]", own, count, w1,
                                    w2));
    for (const auto& [key, value] : store.trailer()) {
        if (solid_own_key(key)) continue;
        quorvant_cos::writer::write_name(key, out);
        out.push_back(' ');
        quorvant_cos::writer::serialize(value, out);
    }
    // Fixed-width rows make the length known before any row is written.
    put_solid_text(out, fmt::format("/Length {}>>\nstream\n", rows_size));
    const std::size_t rows_at = out.size();
    out.resize(rows_at + rows_size, 0);
    // This pointer holds only while `out` does not grow, so nothing may be appended until the last
    // row is in place.
    std::uint8_t* at = out.data() + rows_at;
    auto row = [&](unsigned type, std::uint64_t a, std::uint64_t b) {
        at[0] = static_cast<std::uint8_t>(type);
        // Most significant byte first, as the format requires: 0x0102 in two bytes puts 02 in
        // at[2] and 01 in at[1].
        for (unsigned i = 0; i < w1; ++i) at[w1 - i] = static_cast<std::uint8_t>(a >> (8 * i));
        for (unsigned i = 0; i < w2; ++i)
            at[w1 + w2 - i] = static_cast<std::uint8_t>(b >> (8 * i));
        at += row_size;
    };
    // The dictionary has no /Index, so a row's position is its object number and the entries must
    // be written in order without gaps.
    for (const auto& e : resolved->entries) {
        if (const auto* u = e.in_use()) {
            row(1, u->offset, u->generation);
        } else if (const auto* c = e.compressed()) {
            row(2, c->stream, c->index);
        } else {
            row(0, 0, std::get<cosdoc::XrefEntry::Free>(e.value).generation);
        }
    }
    // Numbers up to the trailer's /Size that no section lists stay free rows of zeros.
    at = out.data() + rows_at + static_cast<std::size_t>(own) * row_size;
    // The stream lists itself as an ordinary object in use, in the last row.
    row(1, own_offset, 0);
    // The offset counts from the start of the file, so the tail is valid only directly behind the
    // bytes whose size was taken above.
    put_solid_text(out, fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", own_offset));
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(out));
}

}  // namespace quorvant_render::raster
