// Reads arbitrary bytes as a data file imported into an XFA form: the text is valid UTF-8 or
// the refusal carries a message.

#include "../src/edit/form_data.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include <unicode/unistr.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Valid UTF-8 survives a round trip through ICU unchanged; an invalid sequence would come back
// as U+FFFD.
bool valid(const std::string& s) {
    std::string back;
    icu::UnicodeString::fromUTF8(s).toUTF8String(back);
    return back == s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fd = quorvant_engine::edit::form_data;
    const auto text = fd::data_text(std::span<const std::uint8_t>(data, size));
    if (text ? !valid(*text) : text.error().empty()) std::abort();
    if (auto enc = fd::declared_encoding(std::string_view(reinterpret_cast<const char*>(data), size)))
        for (char c : *enc)
            if (c >= 'A' && c <= 'Z') std::abort();
    return 0;
}
