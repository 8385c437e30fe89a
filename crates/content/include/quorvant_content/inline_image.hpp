#pragma once
// Reading an inline image (ISO 32000-1 §8.9.7): the one place in content syntax where a token's
// end is not lexical, because the data is binary and may itself hold the bytes "EI". The page
// rasteriser is asked first, so that an edit cuts the content where the displayed page does;
// when its answer cannot be used the end is found from the computed length, /L, or a search
// for "EI".

#include "quorvant_content/op.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace quorvant_content {

// The page rasteriser's content lexer, as far as inline images need it. The renderer installs
// its own; until then every image's end comes from the rules of inline_image.
class ContentLexer {
  public:
    struct Instruction {
        bool is_inline_image = false;
        // The image's raw data; usable only when it is a slice of the bytes given.
        std::span<const std::uint8_t> data;
        // The lexer's read position after the instruction, relative to the bytes given.
        std::size_t position = 0;
    };
    virtual ~ContentLexer() = default;
    // The first instruction of `from_bi` (which starts at "BI"), or nothing. May be called from
    // any thread.
    virtual std::optional<Instruction>
    first_instruction(std::span<const std::uint8_t> from_bi) const = 0;
};

// Answers nothing, so every image falls back to the program's own rules.
class NullContentLexer final : public ContentLexer {
  public:
    std::optional<Instruction> first_instruction(std::span<const std::uint8_t>) const override {
        return std::nullopt;
    }
};

// The lexer the tokenizer uses; the null lexer by default. `lexer` must outlive every later
// tokenization (a static object); set it once at start-up, before any thread tokenizes.
void set_content_lexer(const ContentLexer* lexer);
const ContentLexer& content_lexer();

struct InlineImageRead {
    // Absent when the dictionary could not be read.
    std::optional<InlineImage> image;
    // Just after the accepted "EI", or the end of the bytes.
    std::size_t end = 0;
    // The program's own rules, not the rasteriser, fixed the end.
    bool by_fallback = false;
};

// Reads the image whose "BI" starts at `bi` and ends at `after_bi`. Never fails.
InlineImageRead inline_image(std::span<const std::uint8_t> bytes, std::size_t bi,
                             std::size_t after_bi, const ContentLexer& lexer);
inline InlineImageRead inline_image(std::span<const std::uint8_t> bytes, std::size_t bi,
                                    std::size_t after_bi) {
    return inline_image(bytes, bi, after_bi, content_lexer());
}

// Searches for the "EI" that ends image data starting at `start`; `marker` is the end marker of
// the image's filter ("", ">" or "~>"). Gives (data end, offset just after "EI").
std::optional<std::pair<std::size_t, std::size_t>>
end_of_image(std::span<const std::uint8_t> bytes, std::size_t start, std::string_view marker);

} // namespace quorvant_content
