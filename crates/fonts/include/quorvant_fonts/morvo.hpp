#pragma once
// Font programs compiled into the program: the Inter faces that are always present and the
// fallback faces a build may add. All are immutable and live as long as the program.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorvant_fonts::morvo {

struct MorvoFont {
    std::string_view family;
    std::string_view style;
    std::span<const std::string_view> scripts; // ISO 15924 tags
    std::span<const std::uint8_t> data;        // the whole sfnt file
};

extern const MorvoFont INTER_REGULAR_FACE;
extern const MorvoFont INTER_SEMIBOLD_FACE;

// The fallback faces in list order; empty in a build without any. The Inter faces are not
// fallback faces. Safe on any thread.
std::vector<const MorvoFont*> document_faces();

} // namespace quorvant_fonts::morvo
