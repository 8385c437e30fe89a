// Runs every recogniser at every position of arbitrary UTF-8, and reads it as a word list: a
// match must lie within the text and hold at least one character, and nothing may crash.

#include "quorvant_redact/patterns.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace p = quorvant_redact::patterns;
    // A page's text is far shorter; the bound keeps each run quick.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size < 16384 ? size : 16384);
    const std::u32string text = p::decode(bytes);
    for (std::uint8_t kind = 0; kind < p::kKinds; ++kind) {
        const p::Recogniser find = p::recogniser(kind);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const p::Match m = find(text, i);
            if (m.matched && (m.length == 0 || m.length > text.size() - i)) std::abort();
        }
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const p::Match m = p::month(text, i);
        if (m.matched && (m.length == 0 || m.length > text.size() - i)) std::abort();
        (void)p::labelled(text, i);
        const p::Run r = p::digit_run(text, i, U" -.()/", 28);
        if (r.end < i || r.end > text.size()) std::abort();
    }
    const auto words = p::word_list(bytes);
    if (words.size() > p::kMaxWords) std::abort();
    for (const auto& w : words)
        if (w.empty()) std::abort();
    return 0;
}
