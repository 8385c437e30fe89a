#pragma once
// Widget identity: 64-bit ids derived from a parent id and a salt, never from a visible label.

#include <cstdint>
#include <string_view>

namespace quorvant_toolkit {

class Id {
public:
    constexpr Id() = default;
    static constexpr Id from_value(std::uint64_t v) { Id id; id.value_ = v; return id; }
    // The id every window's root region starts from.
    static Id root();
    Id with(std::string_view salt) const;
    Id with(std::uint64_t salt) const;
    constexpr std::uint64_t value() const { return value_; }
    constexpr bool is_null() const { return value_ == 0; }
    // The 32-bit id handed to the immediate-mode layer underneath; collisions between live ids
    // are reported in debug builds.
    std::uint32_t short_id() const;
    friend constexpr bool operator==(Id, Id) = default;
    friend constexpr auto operator<=>(Id a, Id b) { return a.value_ <=> b.value_; }

private:
    std::uint64_t value_ = 0;
};

struct IdHash {
    std::size_t operator()(Id id) const { return static_cast<std::size_t>(id.value()); }
};

}  // namespace quorvant_toolkit
