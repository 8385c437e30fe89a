#include "quorvant_content/ops.hpp"

#include "quorvant_content/inline_image.hpp"
#include "quorvant_cos/parser.hpp"

#include <algorithm>
#include <iterator>

namespace quorvant_content {
namespace {

using quorvant_cos::Object;
using quorvant_cos::parser::is_regular;
using quorvant_cos::parser::is_whitespace;

// A failed number read that went further than this is passed over whole, so a long run of junk
// digits is not re-read from every byte.
constexpr std::size_t kLongFailure = 64;

// Failed object reads may re-read the bytes this many times over (and at least the base count)
// before a failure passes over everything it read.
constexpr std::size_t kFailedReadPasses = 8;
constexpr std::size_t kFailedReadBase = 64 << 10;

bool starts_object(std::uint8_t b) {
    return b == '(' || b == '+' || b == '-' || b == '.' || b == '/' || b == '<' || b == '[' ||
           (b >= '0' && b <= '9');
}

bool is_stray_delimiter(std::uint8_t b) {
    return b == ')' || b == '>' || b == ']' || b == '{' || b == '}';
}

bool is_line_end(std::uint8_t b) {
    return b == '\n' || b == '\r';
}

} // namespace

Ops::Ops(std::span<const std::uint8_t> bytes) : Ops(bytes, {}) {}

Ops::Ops(std::span<const std::uint8_t> bytes, std::span<const std::size_t> ends)
    : bytes_(bytes), ends_(ends), flags_(ends.size(), CommentFlags{false, false}),
      failed_read_allowance_(bytes.size() > (kFailedReadBase / kFailedReadPasses)
                                 ? bytes.size() * kFailedReadPasses
                                 : kFailedReadBase) {}

// White space and comments (ISO 32000-1 §7.2.3); a comment runs to the next LF or CR.
void Ops::skip_space() {
    const auto bytes = bytes_;
    std::size_t& pos = pos_;
    while (pos < bytes.size()) {
        if (is_whitespace(bytes[pos])) {
            ++pos;
        } else if (bytes[pos] == '%') {
            const std::size_t percent = pos;
            while (pos < bytes.size() && !is_line_end(bytes[pos]))
                ++pos;
            if (!ends_.empty()) mark_comment(percent, pos);
        } else {
            break;
        }
    }
}

// Notes the piece ends whose separating space lies inside the comment [percent, line_end):
// that piece ends inside a comment and the next begins inside one.
void Ops::mark_comment(std::size_t percent, std::size_t line_end) {
    while (edge_cursor_ < ends_.size()) {
        const std::size_t end = ends_[edge_cursor_];
        const std::size_t separator = end == 0 ? 0 : end - 1;
        if (separator >= line_end) break;
        if (separator >= percent) {
            flags_[edge_cursor_].second = true;
            if (edge_cursor_ + 1 < flags_.size()) flags_[edge_cursor_ + 1].first = true;
        }
        ++edge_cursor_;
    }
}

void Ops::push_operand(Object value, std::size_t at) {
    if (pending_.empty()) first_operand_ = at;
    pending_.push_back(std::move(value));
}

std::optional<Op> Ops::next() {
    const auto bytes = bytes_;
    std::size_t& pos = pos_;
    for (;;) {
        skip_space();
        if (pos >= bytes.size()) {
            skipped_ += pending_.size();
            pending_.clear();
            first_operand_.reset();
            return std::nullopt;
        }

        const std::size_t at = pos;
        const std::uint8_t b = bytes[at];
        if (starts_object(b)) {
            quorvant_cos::parser::Lexer lexer(bytes, at);
            auto value = lexer.object_depth(0);
            if (value && lexer.pos > at) {
                pos = lexer.pos;
                push_operand(std::move(*value), at);
                continue;
            }
            // Every way out of here moves on by at least one byte.
            const std::size_t rest = bytes.size() - at;
            const std::size_t moved = std::min(lexer.pos > at ? lexer.pos - at : 0, rest);
            failed_reads_ += moved;
            std::size_t pass = 1;
            if (b == '(') {
                pass = rest;
            } else if (failed_reads_ > failed_read_allowance_) {
                // Unclosed brackets fail only at the end of the bytes, so retrying one byte on
                // would re-read the rest from every "[" or "<<": quadratic on hostile content.
                // Once failed reads have gone over the bytes several times, a failure passes
                // over all it read.
                pass = std::max<std::size_t>(moved, 1);
            } else if (b != '/' && b != '<' && b != '[' && moved > kLongFailure) {
                pass = moved;
            }
            pos = at + pass;
            skipped_ += pass;
            continue;
        }
        if (is_stray_delimiter(b)) {
            ++pos;
            ++skipped_;
            continue;
        }

        std::size_t token_end = at;
        while (token_end < bytes.size() && is_regular(bytes[token_end]))
            ++token_end;
        pos = token_end;
        const std::string_view token(reinterpret_cast<const char*>(bytes.data()) + at,
                                     token_end - at);

        if (token == "null") {
            push_operand(Object::null(), at);
            continue;
        }
        if (token == "true" || token == "false") {
            push_operand(Object::boolean(token == "true"), at);
            continue;
        }
        if (token == "BI") {
            auto read = inline_image(bytes, at, token_end);
            if (read.by_fallback) ++uncertain_images_;
            // The reader never goes back; a stuck answer still moves past "BI".
            pos = std::clamp(read.end, token_end, bytes.size());
            const std::size_t start = first_operand_.value_or(at);
            pending_.clear();
            first_operand_.reset();
            if (!read.image) {
                skipped_ += pos - at;
                continue;
            }
            Op op;
            op.name = "BI";
            op.image = std::move(read.image);
            op.range = {start, pos};
            return op;
        }

        Op op;
        op.name = std::string(token);
        // Moved one by one into a list of the exact size, so the pending list keeps its room
        // and an operator costs one allocation however many operands it has.
        op.operands.reserve(pending_.size());
        std::move(pending_.begin(), pending_.end(), std::back_inserter(op.operands));
        op.range = {first_operand_.value_or(at), token_end};
        pending_.clear();
        first_operand_.reset();
        return op;
    }
}

} // namespace quorvant_content
