// The checks every signature kind shares before its own validation: the byte range against the
// file, the hexadecimal contents, and what changed after the signed bytes.

#include "quorvant_sign/pdf/validate.hpp"

#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/changes.hpp"

#include <cmath>
#include <limits>

namespace quorvant_sign::pdf::validate {

namespace {

int hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A non-negative number as an unsigned 64-bit integer: truncated, saturating.
std::uint64_t truncated(double v) {
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

bool is_blank(std::uint8_t c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

struct Sentences {
    std::string_view no_range, mismatch, not_excluded, not_hex;
};
constexpr Sentences kSignature = {
    "The signature has no valid byte range.",
    "The signature's byte range does not match the file.",
    "The signature's byte range does not exclude exactly its contents.",
    "The signature contents are not hexadecimal.",
};
constexpr Sentences kTimestamp = {
    "The timestamp has no valid byte range.",
    "The timestamp's byte range does not match the file.",
    "The timestamp's byte range does not exclude exactly its contents.",
    "The timestamp contents are not hexadecimal.",
};

} // namespace

std::optional<std::vector<std::uint8_t>> unhex(std::span<const std::uint8_t> text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    int high = -1;
    for (std::uint8_t c : text) {
        if (c == 9 || c == 10 || c == 12 || c == 13 || c == 32) continue;
        const int v = hex_value(c);
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) out.push_back(static_cast<std::uint8_t>(high * 16));
    return out;
}

std::variant<SignedRanges, std::string_view> check_byte_range(
    const std::optional<std::vector<double>>& values, std::span<const std::uint8_t> file,
    Wording wording) {
    const Sentences& say = wording == Wording::Signature ? kSignature : kTimestamp;
    if (!values || values->size() != 4) return say.no_range;
    for (double v : *values)
        if (!(v >= 0)) return say.no_range;
    const std::uint64_t a = truncated((*values)[0]), b = truncated((*values)[1]),
                        c = truncated((*values)[2]), d = truncated((*values)[3]);
    if (a != 0 || c < b || d > std::numeric_limits<std::uint64_t>::max() - c ||
        c + d > file.size() || c - b < 2)
        return say.mismatch;
    if (file[b] != '<' || file[c - 1] != '>') return say.not_excluded;
    auto contents = unhex(file.subspan(b + 1, c - b - 2));
    if (!contents) return say.not_hex;
    return SignedRanges{b, c, c + d, std::move(*contents)};
}

Modification later_changes(const quorvant_cos::document::Document& working,
                           std::span<const std::uint8_t> file, std::uint64_t signed_length,
                           DigestCache& cache, bool certified, std::uint8_t level) {
    bool nothing_after = true;
    for (std::size_t i = signed_length; i < file.size() && nothing_after; ++i)
        nothing_after = is_blank(file[i]);
    // The file alone is not the whole story: unsaved edits of the working document are later
    // changes too, and are judged before they are saved.
    const bool unchanged = nothing_after && working.modified_objects().empty();
    // Signatures sharing a signed length (fields sharing one dictionary, a listing after a
    // trust change) are judged once for the document as it reads now.
    if (!unchanged) {
        if (auto known = cache.modification(working, file, signed_length, certified, level))
            return std::move(*known);
    }
    // Nothing follows the signature yet, but the first edit will be judged against the signed
    // revision: it is read now, on the listing's thread, so that edit re-lists at once.
    auto revision = cache.revision(working, file, signed_length);
    auto facts = revision ? cache.signed_facts(*revision, file, signed_length) : nullptr;
    auto entries = cache.entries(working);
    if (unchanged) return {};
    auto judged = changes::classify_changes(working, std::move(revision), certified, level,
                                            std::move(facts), std::move(entries));
    cache.remember_modification(working, file, signed_length, certified, level, judged);
    return judged;
}

} // namespace quorvant_sign::pdf::validate
