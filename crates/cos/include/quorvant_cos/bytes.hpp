#pragma once
// A cheap read-only view into a shared, immutable byte buffer. Stream data parsed from a file
// views the file image itself, so a large file is held in memory once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quorvant_cos::bytes {

// The shared buffer: immutable once made; the count of std::shared_ptr is atomic, so views
// of one buffer may live on several threads.
using SharedBuf = std::shared_ptr<const std::vector<std::uint8_t>>;

class Bytes {
  public:
    Bytes() = default;
    // Views buf[start, end). A range that is not start <= end <= size views nothing.
    Bytes(SharedBuf buf, std::size_t start, std::size_t end)
        : buf_(std::move(buf)), start_(start), end_(end) {}
    // A new buffer holding `data` whole.
    static Bytes from_vec(std::vector<std::uint8_t> data);

    // The viewed bytes; empty for an invalid range or no buffer. Lives as long as the buffer.
    std::span<const std::uint8_t> view() const {
        if (!buf_ || start_ > end_ || end_ > buf_->size()) return {};
        return {buf_->data() + start_, end_ - start_};
    }
    std::size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }

    const SharedBuf& buf() const { return buf_; }
    std::size_t start() const { return start_; }
    std::size_t end() const { return end_; }

    // Same buffer and same range answer at once; otherwise the viewed bytes are compared.
    friend bool operator==(const Bytes& a, const Bytes& b);

  private:
    SharedBuf buf_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

} // namespace quorvant_cos::bytes
