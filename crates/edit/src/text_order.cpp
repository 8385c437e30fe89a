#include "text_order.hpp"

#include "quorvant_fonts/utf8.hpp"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <limits>
#include <memory>
#include <new>

namespace quorvant_edit::text_order {

std::vector<Char> decode(std::string_view text) {
    std::vector<Char> out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        out.push_back(Char{c, start, pos});
    }
    return out;
}

namespace {

struct BidiCloser {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

// Code units a thread's analysis object may keep room for between calls.
constexpr std::size_t kKeptUnits = 16'384;

// What one thread reuses from call to call: the analysis object (it keeps its arrays), the
// text's UTF-16 form and the byte offset of every code unit.
struct Scratch {
    std::unique_ptr<UBiDi, BidiCloser> bidi;
    std::u16string u16;
    std::vector<std::size_t> byte_at; // UTF-16 index -> byte offset; one more at the end
};

} // namespace

std::vector<Run> visual_runs(std::string_view text, std::uint8_t level) {
    const bool odd = (level & 1) != 0;
    if (text.empty()) return {};
    thread_local Scratch scratch;
    std::u16string& u16 = scratch.u16;
    std::vector<std::size_t>& byte_at = scratch.byte_at;
    u16.clear();
    byte_at.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (c >= 0x10000) {
            u16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            byte_at.push_back(start);
            byte_at.push_back(start);
        } else {
            u16.push_back(static_cast<char16_t>(c));
            byte_at.push_back(start);
        }
    }
    byte_at.push_back(text.size());
    // A text the analysis cannot take stays in one run at the paragraph's level.
    const std::vector<Run> whole{Run{0, text.size(), odd}};
    if (u16.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return whole;

    UErrorCode err = U_ZERO_ERROR;
    if (!scratch.bidi) {
        scratch.bidi.reset(ubidi_openSized(0, 0, &err));
        if (err == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
        if (U_FAILURE(err)) {
            scratch.bidi.reset();
            return whole;
        }
    }
    UBiDi* bidi = scratch.bidi.get();
    // ICU mirrors characters only when it writes the reordered text itself; the runs are read
    // here and mirrored by the callers' own rules.
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(u16.data()),
                  static_cast<int32_t>(u16.size()), odd ? 1 : 0, nullptr, &err);
    std::vector<Run> runs;
    const int32_t count = U_SUCCESS(err) ? ubidi_countRuns(bidi, &err) : 0;
    if (err == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(err) || count < 0) {
        runs = whole;
    } else {
        runs.reserve(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            int32_t start = 0;
            int32_t length = 0;
            ubidi_getVisualRun(bidi, i, &start, &length);
            if (start < 0 || length <= 0 ||
                static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > u16.size())
                continue;
            const auto s = static_cast<std::size_t>(start);
            const auto e = s + static_cast<std::size_t>(length);
            runs.push_back(Run{byte_at[s], byte_at[e], (ubidi_getLevelAt(bidi, start) & 1) != 0});
        }
    }
    // A thread that once analysed a very long text does not keep that much room for good.
    if (u16.size() > kKeptUnits) scratch = Scratch{};
    return runs;
}

bool first_strong_rtl(std::string_view text) {
    std::size_t pos = 0;
    int isolates = 0;
    while (pos < text.size()) {
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        switch (u_charDirection(static_cast<UChar32>(c))) {
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
            ++isolates;
            break;
        case U_POP_DIRECTIONAL_ISOLATE:
            if (isolates > 0) --isolates;
            break;
        case U_LEFT_TO_RIGHT:
            if (isolates == 0) return false;
            break;
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
            if (isolates == 0) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

bool alphabetic(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool alphanumeric(char32_t c) {
    return alphabetic(c) ||
           u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool paragraph_separator(char32_t c) {
    // The characters of bidirectional class B.
    return c == 0x0A || c == 0x0D || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

std::optional<char32_t> bracket_partner(char32_t c) {
    switch (c) {
    case U'(':
        return U')';
    case U')':
        return U'(';
    case U'<':
        return U'>';
    case U'>':
        return U'<';
    case U'[':
        return U']';
    case U']':
        return U'[';
    case U'{':
        return U'}';
    case U'}':
        return U'{';
    case 0x00AB:
        return char32_t{0x00BB};
    case 0x00BB:
        return char32_t{0x00AB};
    default:
        return std::nullopt;
    }
}

} // namespace quorvant_edit::text_order
