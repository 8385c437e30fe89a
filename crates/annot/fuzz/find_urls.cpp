// Finds addresses in arbitrary characters: the bytes read as UTF-8 (invalid sequences become
// U+FFFD) and, apart, four at a time as code points. Every match must lie in the text, in order
// and without overlap.

#include "quorvant_annot/links.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void check(std::u32string_view text) {
    std::size_t end = 0;
    for (const auto& m : quorvant_annot::links::find_urls(text)) {
        if (m.start < end || m.end <= m.start || m.end > text.size() || m.address.empty())
            std::abort();
        end = m.end;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string utf8 = quorvant_core::utf8::lossy(
        std::string_view(reinterpret_cast<const char*>(data), size));
    std::u32string text;
    std::size_t pos = 0;
    while (pos < utf8.size())
        text.push_back(quorvant_fonts::detail::next_char(utf8, pos));
    check(text);

    std::u32string wide;
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::uint32_t v = std::uint32_t{data[i]} | std::uint32_t{data[i + 1]} << 8 |
                                std::uint32_t{data[i + 2]} << 16 | std::uint32_t{data[i + 3]} << 24;
        const std::uint32_t c = v % 0x110000;
        wide.push_back(c >= 0xD800 && c <= 0xDFFF ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    check(wide);
    return 0;
}
