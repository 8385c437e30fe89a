#pragma once
// One content-stream operator with its operands (ISO 32000-1 §7.8.2), and writing operators
// back as content syntax.

#include "quorvant_cos/object.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_content {

// [start, end) byte offsets into the tokenized bytes.
struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// An inline image (ISO 32000-1 §8.9.7): the dictionary between "BI" and "ID" with its keys as
// written (abbreviated or not), and the data bytes between "ID" and "EI", still encoded.
struct InlineImage {
    quorvant_cos::Dict dict;
    std::vector<std::uint8_t> data;
    friend bool operator==(const InlineImage&, const InlineImage&) = default;
};

struct Op {
    // The operator's bytes as they stand ("cm", "Tj", ...); "BI" for an inline image.
    std::string name;
    // In stream order; empty for an inline image.
    std::vector<quorvant_cos::Object> operands;
    // Only on "BI" operators.
    std::optional<InlineImage> image;
    // From the first byte of the first operand (or of the operator) to just after the operator
    // (for an inline image, just after "EI"); 0..0 for a built operator.
    ByteRange range;

    Op() = default;
    // A new operator for new content: no image, range 0..0.
    Op(std::string_view op_name, std::vector<quorvant_cos::Object> op_operands)
        : name(op_name), operands(std::move(op_operands)) {}

    // The last N operands as floats when each is an Integer or a Real; operands before them are
    // ignored. Nothing when there are fewer than N or one of them is of another kind.
    template <std::size_t N>
    requires(N == 2 || N == 4 || N == 6) std::optional<std::array<double, N>> nums()
    const {
        std::array<double, N> out{};
        if (!last_numbers(out)) return std::nullopt;
        return out;
    }

    friend bool operator==(const Op&, const Op&) = default;

  private:
    bool last_numbers(std::span<double> out) const;
};

// Appends the operator in content syntax: each operand as the object writer writes it followed
// by one space, then the name and a line feed. An inline image is written as "BI", each entry
// preceded by a space, " ID ", the data unchanged, then "\nEI\n"; its operands are not written.
void write_op(const Op& op, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> serialize_ops(std::span<const Op> ops);

} // namespace quorvant_content
