#pragma once
// The content-stream tokenizer (ISO 32000-1 §7.8.2): decoded content bytes in, operators with
// their operands and exact byte ranges out. It never fails: what cannot be read is passed over
// and counted.

#include "quorvant_content/op.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quorvant_content {

// (the piece begins inside a comment left open at the join before it,
//  the piece ends inside a comment that runs on across its separator)
using CommentFlags = std::pair<bool, bool>;

class Ops {
  public:
    // Over `bytes` alone; the bytes must outlive the tokenizer.
    explicit Ops(std::span<const std::uint8_t> bytes);
    // Over a joined buffer whose pieces end at `ends` (see Pieces); notes comments that run
    // across a join.
    Ops(std::span<const std::uint8_t> bytes, std::span<const std::size_t> ends);

    // The next operator, or nothing once the bytes are used up (and on every later call).
    std::optional<Op> next();

    // Bytes passed over as unreadable plus operands left without an operator.
    std::size_t skipped() const { return skipped_; }
    // Inline images whose end the fallback rules fixed.
    std::size_t uncertain_images() const { return uncertain_images_; }
    // One pair per piece end.
    const std::vector<CommentFlags>& comment_flags() const { return flags_; }
    std::vector<CommentFlags> take_comment_flags() { return std::move(flags_); }

  private:
    void skip_space();
    void mark_comment(std::size_t percent, std::size_t line_end);
    void push_operand(quorvant_cos::Object value, std::size_t at);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::vector<quorvant_cos::Object> pending_;
    std::optional<std::size_t> first_operand_;
    std::span<const std::size_t> ends_;
    std::size_t edge_cursor_ = 0;
    std::vector<CommentFlags> flags_;
    std::size_t skipped_ = 0;
    std::size_t uncertain_images_ = 0;
    // Bytes gone through by object reads that failed, and how many may be before a failure
    // passes over everything it read.
    std::size_t failed_reads_ = 0;
    std::size_t failed_read_allowance_ = 0;
};

} // namespace quorvant_content
