// Tokenizes arbitrary bytes with the rasteriser's content lexer installed: every inline image,
// whatever its dictionary and data, is read without a crash, a hang or a read outside the bytes.

#include "quorvant_render/content_lexer.hpp"

#include "quorvant_content/inline_image.hpp"
#include "quorvant_content/pieces.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvant_render::install_content_lexer();
    const std::span<const std::uint8_t> bytes(data, size);
    const auto parsed = quorvant_content::parse_pieces(bytes, {});
    for (const auto& op : parsed.ops) {
        if (op.range.start > op.range.end || op.range.end > size) std::abort();
    }
    // The first instruction on its own, as the tokenizer asks for it.
    if (const auto answer = quorvant_render::rasteriser_content_lexer().first_instruction(bytes)) {
        if (answer->position > size) std::abort();
        if (!answer->data.empty() && (answer->data.data() < data ||
                                      answer->data.data() + answer->data.size() > data + size)) {
            std::abort();
        }
    }
    return 0;
}
