#include "quorvant_fonts/morvo.hpp"

#include <array>

// The face files are assembled into read-only data; CMake names their folder in
// QV_FONTS_DATA_DIR and lists them as dependencies of this file so a changed face rebuilds it.
#define QV_STR2(x) #x
#define QV_STR(x) QV_STR2(x)
#define QV_EMBED(sym, file)                                                                        \
    __asm__(".pushsection .rodata\n"                                                               \
            ".global " #sym "_begin\n"                                                             \
            ".type " #sym "_begin, @object\n"                                                      \
            ".balign 16\n" #sym "_begin:\n"                                                        \
            ".incbin \"" QV_FONTS_DATA_DIR "/" file "\"\n"                                         \
            ".global " #sym "_end\n" #sym "_end:\n"                                                \
            ".popsection\n")

QV_EMBED(qv_inter_regular, "Inter-Regular.ttf");
QV_EMBED(qv_inter_semibold, "Inter-SemiBold.ttf");

extern "C" {
extern const std::uint8_t qv_inter_regular_begin[];
extern const std::uint8_t qv_inter_regular_end[];
extern const std::uint8_t qv_inter_semibold_begin[];
extern const std::uint8_t qv_inter_semibold_end[];
}

namespace quorvant_fonts::morvo {
namespace {

constexpr std::array<std::string_view, 3> kInterScripts = {"Latn", "Cyrl", "Grek"};

std::span<const std::uint8_t> bytes(const std::uint8_t* begin, const std::uint8_t* end) {
    return {begin, end};
}

} // namespace

const MorvoFont INTER_REGULAR_FACE = {"Inter", "Regular", kInterScripts,
                                      bytes(qv_inter_regular_begin, qv_inter_regular_end)};
const MorvoFont INTER_SEMIBOLD_FACE = {"Inter", "SemiBold", kInterScripts,
                                       bytes(qv_inter_semibold_begin, qv_inter_semibold_end)};

std::vector<const MorvoFont*> document_faces() {
    return {};
}

} // namespace quorvant_fonts::morvo
