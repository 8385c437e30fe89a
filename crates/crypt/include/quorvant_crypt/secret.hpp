#pragma once
// Byte buffers for passwords and keys. They have no printable or log form, and their memory is
// wiped (OPENSSL_cleanse) whenever it is given back, reallocations included.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quorvant_crypt {

// Overwrites n bytes at p so that the compiler cannot drop the stores.
void wipe(void* p, std::size_t n) noexcept;

template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        wipe(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

// A password (as UTF-8 text or prepared bytes) or a key. Deliberately without operator<< or a
// fmt formatter: it cannot be logged or shown by accident.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::span<const std::uint8_t> bytes) : v_(bytes.begin(), bytes.end()) {}
    static SecretBytes from_text(std::string_view text);

    std::span<const std::uint8_t> bytes() const { return {v_.data(), v_.size()}; }
    std::string_view text() const {
        return {reinterpret_cast<const char*>(v_.data()), v_.size()};
    }
    const std::uint8_t* data() const { return v_.data(); }
    std::uint8_t* data() { return v_.data(); }
    std::size_t size() const { return v_.size(); }
    bool empty() const { return v_.empty(); }
    void resize(std::size_t n) { v_.resize(n); }
    void push_back(std::uint8_t b) { v_.push_back(b); }
    void append(std::span<const std::uint8_t> bytes) { v_.insert(v_.end(), bytes.begin(), bytes.end()); }
    std::uint8_t operator[](std::size_t i) const { return v_[i]; }
    std::uint8_t& operator[](std::size_t i) { return v_[i]; }

    // Constant-time for equal lengths.
    friend bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept;

private:
    std::vector<std::uint8_t, WipingAllocator<std::uint8_t>> v_;
};

}  // namespace quorvant_crypt
