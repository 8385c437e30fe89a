/*
 * Reads numeric operands off the end of an operator's list and writes operators back as content
 * bytes, operands before the name.
 */
#include "quorvant_content/op.hpp"

#include "quorvant_cos/writer.hpp"

namespace quorvant_content {

bool Op::last_numbers(std::span<double> out) const {
    if (operands.size() < out.size()) return false;
    // Counts from the end, so extra leading operands are ignored: 9 1 2 read into two places gives
    // 1 and 2.
    const std::size_t first = operands.size() - out.size();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto& v = operands[first + i].value;
        if (const auto* n = std::get_if<std::int64_t>(&v)) {
            out[i] = static_cast<double>(*n);
        } else if (const auto* r = std::get_if<double>(&v)) {
            out[i] = *r;
        } else {
            // Earlier places in `out` may already be overwritten, so callers must not use it after
            // false.
            return false;
        }
    }
    return true;
}

void write_op(const Op& op, std::vector<std::uint8_t>& out) {
    // An image is written from its dictionary and raw data alone; `name` and `operands` play no
    // part.
    if (op.image) {
        out.insert(out.end(), {'B', 'I'});
        for (const auto& [key, value] : op.image->dict) {
            out.push_back(' ');
            quorvant_cos::writer::write_name(key, out);
            out.push_back(' ');
            quorvant_cos::writer::serialize(value, out);
        }
        out.insert(out.end(), {' ', 'I', 'D', ' '});
        out.insert(out.end(), op.image->data.begin(), op.image->data.end());
        // The line feed before "EI" is the separator that `end_of_image` looks for and leaves out
        // of the data.
        out.insert(out.end(), {'\n', 'E', 'I', '\n'});
        return;
    }
    for (const auto& operand : op.operands) {
        quorvant_cos::writer::serialize(operand, out);
        out.push_back(' ');
    }
    out.insert(out.end(), op.name.begin(), op.name.end());
    out.push_back('\n');
}

std::vector<std::uint8_t> serialize_ops(std::span<const Op> ops) {
    std::vector<std::uint8_t> out;
    for (const Op& op : ops)
        write_op(op, out);
    return out;
}

} // namespace quorvant_content
