#include "quorvant_fonts/morvo.hpp"

#include "morvo_script_face.hpp"

#include <array>
#include <iterator>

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
// The same for a file named by its full path (the fallback faces and the script face, which the
// build takes from outside the repository; see faces.cmake).
#define QV_EMBED_PATH(sym, path)                                                                   \
    __asm__(".pushsection .rodata\n"                                                               \
            ".global " #sym "_begin\n"                                                             \
            ".type " #sym "_begin, @object\n"                                                      \
            ".balign 16\n" #sym "_begin:\n"                                                        \
            ".incbin \"" path "\"\n"                                                               \
            ".global " #sym "_end\n" #sym "_end:\n"                                                \
            ".popsection\n")

QV_EMBED(qv_inter_regular, "Inter-Regular.ttf");
QV_EMBED(qv_inter_semibold, "Inter-SemiBold.ttf");

// morvo_faces.inc lists the fallback faces as QV_FALLBACK_FACE(index, path, family, style,
// scripts...) lines and defines QV_SCRIPT_FACE_FILE; it is read once per use below.
#define QV_FALLBACK_FACE(n, path, ...) QV_EMBED_PATH(qv_fallback_##n, path);
#include "morvo_faces.inc"
#undef QV_FALLBACK_FACE
QV_EMBED_PATH(qv_script_face, QV_SCRIPT_FACE_FILE);

extern "C" {
extern const std::uint8_t qv_inter_regular_begin[];
extern const std::uint8_t qv_inter_regular_end[];
extern const std::uint8_t qv_inter_semibold_begin[];
extern const std::uint8_t qv_inter_semibold_end[];
extern const std::uint8_t qv_script_face_begin[];
extern const std::uint8_t qv_script_face_end[];
#define QV_FALLBACK_FACE(n, ...)                                                                   \
    extern const std::uint8_t qv_fallback_##n##_begin[];                                           \
    extern const std::uint8_t qv_fallback_##n##_end[];
#include "morvo_faces.inc"
#undef QV_FALLBACK_FACE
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

namespace {

#define QV_FALLBACK_FACE(n, path, family, style, ...)                                              \
    constexpr std::string_view kFallbackScripts##n[] = {__VA_ARGS__};                              \
    const MorvoFont kFallbackFace##n = {family, style, kFallbackScripts##n,                        \
                                        bytes(qv_fallback_##n##_begin, qv_fallback_##n##_end)};
#include "morvo_faces.inc"
#undef QV_FALLBACK_FACE

// In list order; the null at the end keeps the array valid in a build without fallback faces.
const MorvoFont* const kFallbackFaces[] = {
#define QV_FALLBACK_FACE(n, ...) &kFallbackFace##n,
#include "morvo_faces.inc"
#undef QV_FALLBACK_FACE
    nullptr};

} // namespace

std::vector<const MorvoFont*> document_faces() {
    return {std::begin(kFallbackFaces), std::end(kFallbackFaces) - 1};
}

namespace detail {
std::span<const std::uint8_t> script_face_data() {
    return bytes(qv_script_face_begin, qv_script_face_end);
}
} // namespace detail

} // namespace quorvant_fonts::morvo
