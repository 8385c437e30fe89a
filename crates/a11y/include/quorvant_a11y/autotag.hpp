#pragma once
// Automatic tagging of text: its error.

#include <cstdint>
#include <string>

#include "quorvant_cos/error.hpp"

namespace quorvant_a11y::autotag {

// The most pages one tagging edit takes.
inline constexpr std::uint32_t kMaxPages = 1000;

struct AutoTagError {
    enum class Kind : std::uint8_t { HasStructure, NoTextObjects, TooManyPages, Page, NoCatalog, Cos };
    Kind kind = Kind::HasStructure;
    std::uint32_t page = 0;  // Page: 1-based
    std::string reason;      // Page
    quorvant_cos::CosError cos;

    static AutoTagError of(Kind k) { return {k, 0, {}, {}}; }
    static AutoTagError on_page(std::uint32_t page, std::string why) {
        return {Kind::Page, page, std::move(why), {}};
    }
    static AutoTagError from(quorvant_cos::CosError e) { return {Kind::Cos, 0, {}, std::move(e)}; }
    std::string message() const;
    friend bool operator==(const AutoTagError&, const AutoTagError&) = default;
};

}  // namespace quorvant_a11y::autotag
