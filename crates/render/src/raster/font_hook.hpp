#pragma once
// Fonts the document neither embeds nor names among the standard 14: the Japanese (Mincho)
// query is answered with a compiled-in face that covers Japanese; everything else is left to
// the rasteriser's own resolver.

extern "C" {
#include <mupdf/fitz.h>
}

#include <string_view>

namespace quorvant_fonts::morvo {
struct MorvoFont;
}

namespace quorvant_render::raster {

// A base font name that reads as a Mincho (serif) face: "min" in it, or no gothic marker and
// the descriptor's serif flag.
bool counts_as_mincho(std::string_view base_name, bool serif);

// The first compiled-in face that declares Japanese or Han, or nullptr.
const quorvant_fonts::morvo::MorvoFont* mincho_face();

// Installs the query on a base context; contexts cloned from it share it.
void install_font_hook(fz_context* ctx);

}  // namespace quorvant_render::raster
