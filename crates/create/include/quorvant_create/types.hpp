#pragma once
// Sources of new documents and the creation error.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_create {

// What a picked file is as a page source.
enum class SourceKind : std::uint8_t { Pdf, Image, Text };

// A new image XObject: its reference and its size in points.
struct ImageObject {
    std::uint32_t num = 0;
    std::uint16_t generation = 0;
    double width = 0.0;
    double height = 0.0;
};

// A creation error: a plain message, or (what, message) shown as "{what}: {message}".
struct CreateError {
    enum class Kind : std::uint8_t { Unavailable, Message, About };
    Kind kind = Kind::Message;
    std::string what;
    std::string text;

    static CreateError unavailable() { return {Kind::Unavailable, {}, {}}; }
    static CreateError message_of(std::string text) { return {Kind::Message, {}, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const CreateError&, const CreateError&) = default;
};

}  // namespace quorvant_create
