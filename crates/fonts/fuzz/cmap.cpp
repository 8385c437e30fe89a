// CMap text, read both as an encoding CMap and as a ToUnicode map, then every query of a
// composite font built from it.

#include "quorvant_fonts/pdf/cmap.hpp"

#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_fonts/pdf/to_unicode.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvant_fonts::pdf;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto cmap = parse_cmap(text);
    Metrics m;
    m.cid = true;
    // The parity of the input length picks the flag, so inputs of both kinds reach the queries
    // below.
    m.subset = size % 2 == 0;
    m.default_width = 1000;
    if (!cmap.code_ranges.empty()) {
        m.code_space.kind = Codes::Kind::Ranges;
        m.code_space.ranges = std::move(cmap.code_ranges);
        // The ranges were assigned directly, and the lookup aids of `length_at` stay empty until
        // this call, so it must come before `m.codes` splits a string.
        m.code_space.index();
    } else {
        // Without codespace ranges the codes are read as two bytes each.
        m.code_space.kind = Codes::Kind::TwoBytes;
    }
    m.cid_map = std::move(cmap.cid_map);
    parse_to_unicode(text, m.unicode);
    const std::string_view shown = text.substr(0, 256);
    for (const auto& part : m.codes(shown)) {
        (void)m.width(part.code);
        // Text found for a code is encoded back, which takes the reverse path with characters the
        // input itself supplied.
        if (const auto t = m.unicode.text(part.code)) (void)m.encode(*t);
    }
    (void)m.encode("A\xEF\xBF\xBD\xF0\x9F\x98\x80");
    return 0;
}
