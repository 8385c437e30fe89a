/*
 * Supplies the default window clear colour, taken from the visuals, and the wording of start-up
 * errors.
 */
#include "quorvant_toolkit/app.hpp"

namespace quorvant_toolkit {

std::array<float, 4> App::clear_color(const Visuals& visuals) const {
    Color c = visuals.window_fill;
    // Alpha is not multiplied in here: GlRenderer::paint does that to the clear colour it is
    // given.
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

std::string RunError::message() const {
    std::string base;
    switch (kind) {
    case Kind::Video: base = "couldn't start the window system"; break;
    case Kind::Window: base = "couldn't create the window"; break;
    case Kind::Gl3Context: base = "couldn't create an OpenGL 3.3 context"; break;
    case Kind::GlContext: base = "couldn't create an OpenGL context"; break;
    case Kind::Renderer: base = "couldn't set up the renderer"; break;
    case Kind::BadOption: base = "unknown renderer"; break;
    }
    // Without a detail the phrase stands alone, so no message ends in a dangling colon.
    return detail.empty() ? base : base + ": " + detail;
}

}  // namespace quorvant_toolkit
