#pragma once
// The comparison error.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_compare {

// The library's error; its text is shown as is.
struct CompareError {
    enum class Kind : std::uint8_t { Unavailable, Message };
    Kind kind = Kind::Message;
    std::string text;

    static CompareError unavailable() { return {Kind::Unavailable, {}}; }
    static CompareError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const CompareError&, const CompareError&) = default;
};

}  // namespace quorvant_compare
