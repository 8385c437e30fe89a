// Proposes fields from arbitrary words and shapes: any numbers (NaN, infinities, huge and
// negative sizes) and any word bytes must end in bounded time, never crash, and give only
// finite rectangles with unique names.
// The input is read as records of one kind byte and four little-endian doubles, the word
// records followed by their text up to a NUL.

#include "quorvant_forms/detect.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace detect = quorvant_forms::detect;
    std::vector<detect::Word> words;
    detect::Shapes shapes;
    std::vector<detect::Rect> occupied;
    std::vector<std::string> taken{"Text1", "Check Box1.a"};
    std::size_t pos = 0;
    // The passes are quadratic; a few hundred shapes keep a run short.
    while (pos + 33 <= size && words.size() + shapes.boxes.size() + shapes.lines.size() < 400) {
        const std::uint8_t kind = data[pos++];
        detect::Rect r{};
        std::memcpy(r.data(), data + pos, sizeof r);
        pos += sizeof r;
        switch (kind % 4) {
        case 0: {
            std::string text;
            while (pos < size && data[pos] != 0 && text.size() < 64) text += static_cast<char>(data[pos++]);
            if (pos < size) ++pos;
            words.push_back({text, r});
            break;
        }
        case 1: shapes.boxes.push_back(r); break;
        case 2: shapes.lines.push_back({r[0], r[1], r[2], r[1]}); break;
        default: occupied.push_back(r); break;
        }
    }
    const auto out = detect::detect(words, shapes, occupied, taken);
    std::set<std::string> names(taken.begin(), taken.end());
    for (const auto& c : out) {
        for (double v : c.rect)
            if (!std::isfinite(v)) std::abort();
        if (!names.insert(c.name).second) std::abort();
    }
    return 0;
}
