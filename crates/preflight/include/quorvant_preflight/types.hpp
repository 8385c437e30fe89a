#pragma once
// The conversion error.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_preflight {

// The library's error; its text is shown as is.
struct PreflightError {
    enum class Kind : std::uint8_t { Unavailable, Message };
    Kind kind = Kind::Message;
    std::string text;

    static PreflightError unavailable() { return {Kind::Unavailable, {}}; }
    static PreflightError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const PreflightError&, const PreflightError&) = default;
};

}  // namespace quorvant_preflight
