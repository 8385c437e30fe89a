#pragma once
// Certification: the DocMDP level a signature dictionary states, and which change classes each
// level permits.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/pdf/types.hpp"
#include "quorvant_sign/types.hpp"

namespace quorvant_sign::pdf::validate {

using types::Modification;

// The level (1 to 3) of a certifying signature, none for an approval signature: the first
// /Reference entry whose own /TransformMethod is the name DocMDP, its /TransformParams /P taken
// directly (an integer, or an integral finite real; anything else reads as 2), clamped.
// References are resolved in `doc`.
std::optional<std::uint8_t> docmdp(const quorvant_cos::document::Document& doc,
                                   const quorvant_cos::Dict& signature);

// Whether a change class is permitted after a signature of this certification: comments only
// when not certified or at level 3, form fill when not certified or at level 2 or 3; signing,
// metadata and the security store always; anything else never.
bool permitted(std::string_view change_class, bool certified, std::uint8_t level);

// /Contents as written between the byte ranges: bytes 9, 10, 12, 13 and 32 are dropped, every
// other byte must be a hexadecimal digit (a NUL is not white space here); digits pair up, an odd
// last digit is a high nibble. None when a byte is neither.
std::optional<std::vector<std::uint8_t>> unhex(std::span<const std::uint8_t> text);

// What a signature's /ByteRange [a b c d] says once checked against the file: the bytes signed
// are [0, b) and [c, end), the contents (decoded from the file's own bytes, never from the
// parsed object, so that encrypted documents check too) lie between.
struct SignedRanges {
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    std::uint64_t end = 0;
    std::vector<std::uint8_t> contents;
};
enum class Wording : std::uint8_t { Signature, Timestamp };
// The ranges, or the sentence that says what is wrong with them (in the signature's or the
// timestamp's words). `values` are the numbers of /ByteRange, each taken by truncation,
// saturating.
std::variant<SignedRanges, std::string_view> check_byte_range(
    const std::optional<std::vector<double>>& values, std::span<const std::uint8_t> file,
    Wording wording);

// What changed after the signed prefix [0, signed_length) of `file`, judged against the
// certification. Unchanged only when nothing but white space (NUL, TAB, LF, FF, CR, SP) follows
// it and the working document has no unsaved changes; otherwise `working` (its edits included)
// is classified against the signed revision from the cache.
Modification later_changes(const quorvant_cos::document::Document& working,
                           std::span<const std::uint8_t> file, std::uint64_t signed_length,
                           DigestCache& cache, bool certified, std::uint8_t level);

} // namespace quorvant_sign::pdf::validate
