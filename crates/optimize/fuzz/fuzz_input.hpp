#pragma once
// The fuzz input read a byte at a time by the entry points that build values from it: zero
// once it runs out, so that every input builds something.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace optimize_fuzz {

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    bool done() const { return at_ >= size_; }
    // What is left after the bytes read so far.
    std::vector<std::uint8_t> rest() const {
        return std::vector<std::uint8_t>(data_ + at_, data_ + size_);
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace optimize_fuzz
