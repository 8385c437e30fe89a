#include "raster/font_hook.hpp"

#include <string>

#include "quorvant_fonts/morvo.hpp"

namespace quorvant_render::raster {

bool counts_as_mincho(std::string_view base_name, bool serif) {
    std::string name(base_name);
    for (auto& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (name.find("min") != std::string::npos) return true;
    for (const char* gothic : {"goth", "kakugo", "kozgo", "kaku", "maru"}) {
        if (name.find(gothic) != std::string::npos) return false;
    }
    return serif;
}

const quorvant_fonts::morvo::MorvoFont* mincho_face() {
    // Only a face that covers Japanese may stand in for a Mincho font: taking the first face of
    // whatever script would draw Japanese text with, say, an Arabic face.
    for (const auto* face : quorvant_fonts::morvo::document_faces()) {
        for (auto script : face->scripts) {
            if (script == "Jpan" || script == "Hani") return face;
        }
    }
    return nullptr;
}

namespace {

extern "C" fz_font* load_cjk_font(fz_context* ctx, const char* name, int ordering,
                                  int serif) noexcept {
    if (ordering != FZ_ADOBE_JAPAN) return nullptr;
    const quorvant_fonts::morvo::MorvoFont* face = nullptr;
    try {
        if (!counts_as_mincho(name ? name : "", serif != 0)) return nullptr;
        face = mincho_face();
    } catch (...) {
        return nullptr;
    }
    if (!face) return nullptr;
    fz_font* volatile font = nullptr;
    fz_buffer* volatile buf = nullptr;
    fz_try(ctx) {
        // The face lives as long as the program: share its bytes without a copy.
        buf = fz_new_buffer_from_shared_data(ctx, face->data.data(), face->data.size());
        font = fz_new_font_from_buffer(ctx, name, buf, 0, 0);
    }
    fz_always(ctx) { fz_drop_buffer(ctx, buf); }
    fz_catch(ctx) { font = nullptr; }
    return font;
}

}  // namespace

void install_font_hook(fz_context* ctx) {
    fz_install_load_system_font_funcs(ctx, nullptr, load_cjk_font, nullptr);
}

}  // namespace quorvant_render::raster
