#pragma once
// What sits on one page above its picture, painted in a fixed order every frame: the picked
// image, text selections turned into markups or redaction requests, the area being marked, the
// hovered redaction mark, comment outlines and frames, link and comment labels, link clicks,
// comparison shading and the find flash. The painting goes through OverlayPainter so that tests
// record it. The steps in their order, and the tools' among them, are tools/page/overlays.hpp.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/overlay_state.hpp"
#include "quorvant_ui/canvas/xform.hpp"

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit

namespace quorvant_ui::canvas::overlays {

// The overlay palette (premultiplied).
inline constexpr Rgba kAccent{20, 115, 230, 255};
inline constexpr Rgba kAccent80{16, 92, 184, 204};
inline constexpr Rgba kAccent70{14, 81, 161, 179};
inline constexpr Rgba kAccent30{6, 35, 69, 77};
inline constexpr Rgba kAccent8{2, 9, 18, 20};
inline constexpr Rgba kAccent5{1, 6, 12, 13};
inline constexpr Rgba kPickedBlue{58, 123, 240, 255};
inline constexpr Rgba kPickedFill{11, 24, 47, 50};
inline constexpr Rgba kAreaRed{227, 34, 34, 255};
inline constexpr Rgba kAreaRedFill{27, 4, 4, 31};
inline constexpr Rgba kFlashBlue{27, 99, 224, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kNone{0, 0, 0, 0};

inline constexpr double kFlashSeconds = 1.6;

// A preference colour (channels and opacity 0…1) as premultiplied bytes: clamped, scaled by
// 255 and truncated, then premultiplied with rounding.
Rgba pref_color(const std::array<double, 3>& rgb, double opacity);
// Flash blue at the strength `elapsed` seconds into the flash.
Rgba flash_color(double elapsed);
// A premultiplied colour with each byte times `factor`, rounded half up, at most 255.
Rgba scaled(const Rgba& c, double factor);

enum class Place : std::uint8_t { Outside, Middle, Inside };

class OverlayPainter {
  public:
    virtual ~OverlayPainter() = default;
    virtual void rect(quorvant_toolkit::Rect r, float corner, Rgba fill, float stroke_width,
                      Rgba stroke, Place place) = 0;
    virtual void circle(quorvant_toolkit::Vec2 centre, float radius, Rgba fill,
                        float stroke_width, Rgba stroke) = 0;
    // A stroked path through `points`, closed back to the first point or open.
    virtual void path(std::span<const quorvant_toolkit::Vec2> /*points*/, bool /*closed*/,
                      float /*stroke_width*/, Rgba /*stroke*/) {}
    // Untextured triangles in their vertices' colours.
    virtual void mesh(const quorvant_toolkit::Mesh& /*mesh*/) {}
    // The size of one line of `text` in the overlays' label font at `size` points; none where
    // the painter draws no text.
    virtual std::optional<quorvant_toolkit::Vec2> text_size(std::string_view /*text*/,
                                                            float /*size*/) {
        return std::nullopt;
    }
    // One line of text with its top-left corner at `pos`, clipped to `clip`.
    virtual void text(quorvant_toolkit::Vec2 /*pos*/, std::string_view /*text*/, float /*size*/,
                      Rgba /*colour*/, quorvant_toolkit::Rect /*clip*/) {}
    // A named icon of the white set ("square" for a missing name), `size` points square,
    // centred on `centre`, tinted.
    virtual void icon(quorvant_toolkit::Vec2 /*centre*/, std::string_view /*name*/, float /*size*/,
                      Rgba /*tint*/) {}
    // The toolkit context the painting runs in (the tools' state kept between frames); none in
    // recording painters.
    virtual quorvant_toolkit::Context* context() { return nullptr; }
};

// The toolkit's painter under the palette's bytes.
class ToolkitOverlayPainter final : public OverlayPainter {
  public:
    explicit ToolkitOverlayPainter(const quorvant_toolkit::Painter& painter) : painter_(painter) {}
    void rect(quorvant_toolkit::Rect r, float corner, Rgba fill, float stroke_width, Rgba stroke,
              Place place) override;
    void circle(quorvant_toolkit::Vec2 centre, float radius, Rgba fill, float stroke_width,
                Rgba stroke) override;
    void path(std::span<const quorvant_toolkit::Vec2> points, bool closed, float stroke_width,
              Rgba stroke) override;
    void mesh(const quorvant_toolkit::Mesh& mesh) override;
    std::optional<quorvant_toolkit::Vec2> text_size(std::string_view text, float size) override;
    void text(quorvant_toolkit::Vec2 pos, std::string_view text, float size, Rgba colour,
              quorvant_toolkit::Rect clip) override;
    void icon(quorvant_toolkit::Vec2 centre, std::string_view name, float size, Rgba tint) override;
    quorvant_toolkit::Context* context() override;

  private:
    const quorvant_toolkit::Painter& painter_;
};

// How the page column's pointer ended this frame.
struct Clicks {
    bool drag_started = false;
    bool drag_stopped = false;
    bool clicked = false;        // the column was clicked (a real or a simulated click)
    bool simulated = false;      // by the keyboard or accessibility
    bool primary_click = false;  // a primary click among this frame's pointer events
    bool double_click = false;
    bool triple_click = false;
    bool shift = false;
};

// What the overlays ask of the frame besides PaintCx.
struct OverlayOut {
    bool pointing_hand = false;  // the cursor over a link
    bool repaint = false;        // the find flash is fading
};

// The links of `links` on `page`, in list order. The pages' links are indexed once per list (a
// long document lists tens of thousands, and each page on screen asks every frame).
std::vector<const quorvant_render::inspect::Link*> links_on_page(
    const quorvant_render::inspect::SharedList<quorvant_render::inspect::Link>& links, std::uint64_t page);
// The hover label's text for a link target; `pages` gives the labels of this document's pages.
std::string link_label(const quorvant_render::inspect::LinkTarget& target,
                       std::span<const quorvant_render::inspect::PageInfo> pages);
// A comment's hover label ("author\ncontents"); none for replies and fill-and-sign marks.
std::optional<std::string> comment_label(const quorvant_render::inspect::Annotation& a);

}  // namespace quorvant_ui::canvas::overlays
