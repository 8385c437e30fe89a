// The one translation unit that compiles the rectangle packer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wmissing-declarations"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#define STB_RECT_PACK_IMPLEMENTATION
#define STBRP_STATIC
#include <stb/stb_rect_pack.h>
#pragma GCC diagnostic pop

#include "text/rect_pack.hpp"

namespace quorvant_toolkit::text::pack {

// Defining the state here keeps the stb types out of the header.
struct Packer::State {
    stbrp_context ctx;
    // The context points into this vector, so it must not be resized once the target is set up.
    std::vector<stbrp_node> nodes;
};

Packer::Packer(int size) : state_(std::make_unique<State>()) {
    state_->nodes.resize(static_cast<std::size_t>(size));
    // One node per unit of width lets the skyline use full horizontal resolution.
    stbrp_init_target(&state_->ctx, size, size, state_->nodes.data(), size);
}

Packer::~Packer() = default;

bool Packer::place(int w, int h, int& x, int& y) {
    stbrp_rect r{};
    r.w = w;
    r.h = h;
    // The context keeps the skyline between calls, so one rectangle at a time still avoids earlier
    // ones; x and y stay untouched on failure.
    if (stbrp_pack_rects(&state_->ctx, &r, 1) == 0 || !r.was_packed) return false;
    x = r.x;
    y = r.y;
    return true;
}

} // namespace quorvant_toolkit::text::pack
