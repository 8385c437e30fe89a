// Reads the first line of the input as a date pattern and the rest as a typed date. A date
// that reads must be a valid one, and its display text must be writable.

#include "quorvant_forms/af/format.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvant_forms::af;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = input.find('\n');
    const std::string_view pattern = input.substr(0, nl);
    const std::string_view text = nl == std::string_view::npos ? "" : input.substr(nl + 1);
    if (const auto d = format::parse_date(text, pattern)) {
        if (d->hour > 23 || d->minute > 59 || d->second > 59) std::abort();
        (void)format::format_date(*d, pattern);
    }
    (void)format::format_value(Format::Date{std::string(pattern)}, text);
    (void)format::keystroke(Format::Time{std::string(pattern)}, "f", text);
    (void)format::make_number(text);
    (void)format::apply_mask(pattern, text);
    return 0;
}
