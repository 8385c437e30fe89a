#pragma once
// The toolkit's text engine: font definitions and families with fallback chains, layout jobs,
// shaping and bidirectional layout into a galley of positioned glyphs, cursor mapping, the glyph
// atlas and the layout cache. Everything here belongs to the thread that runs the passes; no
// back-end header (FreeType, HarfBuzz, ICU) reaches this file.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit::text {

// ---------------------------------------------------------------------------------------------
// Small value types

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Color32&, const Color32&) = default;
};
inline constexpr Color32 kTransparent{0, 0, 0, 0};
// Text laid out in this colour is painted in the colour the widget passes at paint time, so one
// galley serves every state of a widget.
inline constexpr Color32 kPlaceholderColor{64, 254, 0, 128};

struct Point {
    float x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    friend bool operator==(const Box&, const Box&) = default;
};

struct Stroke {
    float width = 0; // points; 0 draws nothing
    Color32 color;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// ---------------------------------------------------------------------------------------------
// Font definitions

using FaceId = std::uint32_t;
inline constexpr FaceId kNoFace = 0;

inline constexpr std::string_view kProportional = "proportional";
inline constexpr std::string_view kMonospace = "monospace";

// A font program held in memory: compiled-in bytes (which live for the whole program) or bytes a
// document handed over.
struct FaceData {
    std::shared_ptr<const std::vector<std::uint8_t>> owned; // null for static bytes
    std::span<const std::uint8_t> bytes;
    unsigned index = 0; // face index inside a collection

    static FaceData from_static(std::span<const std::uint8_t> bytes, unsigned index = 0);
    static FaceData from_owned(std::vector<std::uint8_t> bytes, unsigned index = 0);
};

// Named faces and families. A family is an ordered list of face names: the first face that maps
// a whole grapheme cluster draws it.
struct FontDefinitions {
    std::map<std::string, FaceData, std::less<>> faces;
    std::map<std::string, std::vector<std::string>, std::less<>> families;

    // Inter for the proportional family ("medium" and "semibold" too), DejaVu Sans Mono for
    // monospace when installed, and behind every family the compiled-in fallback faces. Faces
    // for further scripts are the application's to add (`append_to_all_families`).
    static FontDefinitions defaults();
    // Appends a face to the end of every family's chain.
    void append_to_all_families(const std::string& face_name);
};

struct FontId {
    std::string family{kProportional};
    float size = 14; // points
    friend bool operator==(const FontId&, const FontId&) = default;
};

struct FaceError {
    enum class Kind : std::uint8_t { Unreadable, Unsupported, TooLarge, Duplicate };
    Kind kind = Kind::Unreadable;
    std::string detail;
    std::string message() const;
};

// ---------------------------------------------------------------------------------------------
// Layout jobs

struct TextFormat {
    FontId font;
    Color32 color{220, 220, 220, 255};
    Color32 background = kTransparent;
    Stroke underline;
    Stroke strikethrough;
    float italic_slant = 0;   // horizontal shear of the outlines, x per unit of y upward
    float letter_spacing = 0; // extra points after each grapheme cluster
    std::optional<float> line_height; // points; default: the tallest face's own line
    friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

struct LayoutSection {
    std::uint32_t begin = 0, end = 0; // byte range of the job's text
    TextFormat format;
    float leading_space = 0; // points before the section's first character on its row
    friend bool operator==(const LayoutSection&, const LayoutSection&) = default;
};

struct TextWrapping {
    float max_width = std::numeric_limits<float>::infinity(); // points
    std::uint32_t max_rows = 0;                                // 0: no limit
    bool break_anywhere = false; // break at any grapheme, not only where the language allows
    std::string overflow_character = "\u2026"; // shown where text was cut; empty: none
    friend bool operator==(const TextWrapping&, const TextWrapping&) = default;
};

enum class Align : std::uint8_t { Start, Left, Center, Right }; // Start follows the direction
enum class BaseDirection : std::uint8_t { Auto, LeftToRight, RightToLeft };

struct LayoutJob {
    std::string text; // UTF-8; invalid sequences are laid out as U+FFFD
    std::vector<LayoutSection> sections; // ascending, covering the text; gaps use the first
    TextWrapping wrap;
    Align align = Align::Start;
    BaseDirection direction = BaseDirection::Auto; // Auto: the paragraph's first strong character
    std::string language; // BCP 47 tag handed to shaping; empty: the process default

    static LayoutJob simple(std::string text, const FontId& font, Color32 color,
                            float max_width = std::numeric_limits<float>::infinity());
    void append(std::string_view more, float leading_space, const TextFormat& format);
    friend bool operator==(const LayoutJob&, const LayoutJob&) = default;
};

// ---------------------------------------------------------------------------------------------
// Galley: laid-out text. Coordinates are points from the galley's top left; y grows downward.

struct PositionedGlyph {
    FaceId face = kNoFace;
    std::uint32_t glyph = 0;
    float x = 0, y = 0;   // pen position of the glyph's origin on the baseline, offsets applied
    float advance = 0;    // shaped advance, letter spacing included
    std::uint32_t cluster = 0; // byte offset of the first character the glyph stands for
    std::uint32_t section = 0; // index into the job's sections
    float size = 0;            // points
};

// One grapheme cluster on a row, for caret and selection work.
struct CaretStop {
    std::uint32_t begin = 0, end = 0; // bytes
    float x0 = 0, x1 = 0;             // visual extent, x0 <= x1
    bool rtl = false;
};

struct Row {
    Box rect;
    float baseline = 0;
    bool rtl = false;                    // the paragraph's direction
    std::uint32_t begin = 0, end = 0;    // bytes of the text on the row, without the newline
    bool ends_paragraph = false;         // a newline (or the end of the text) follows
    bool elided = false;                 // the overflow character stands for cut text
    std::vector<PositionedGlyph> glyphs; // visual order, left to right
    std::vector<CaretStop> stops;        // visual order, left to right
};

struct Galley {
    std::shared_ptr<const LayoutJob> job;
    std::vector<Row> rows;
    Box rect;               // union of the rows
    bool elided = false;    // some text is not shown
    float pixels_per_point = 1;

    Point size() const { return {rect.x1, rect.y1}; }
    // The caret for a byte offset (snapped to the closest grapheme boundary at or before it):
    // a zero-width box as tall as its row. `prefer_next_row` places an offset that ends one
    // wrapped row and starts the next at the start of the next.
    Box cursor_rect(std::uint32_t offset, bool prefer_next_row = false) const;
    // The byte offset whose caret is closest to a point.
    std::uint32_t cursor_from_point(Point p) const;
    // The row holding an offset (an offset ending a wrapped row belongs to the next row).
    std::size_t row_of(std::uint32_t offset) const;
    // Boxes covering the text of the byte range, one per visually contiguous stretch per row.
    std::vector<Box> selection_rects(std::uint32_t a, std::uint32_t b) const;
};

// ---------------------------------------------------------------------------------------------
// Glyph atlas: coverage as premultiplied white RGBA in pages that the painter uploads.

struct AtlasGlyph {
    std::uint32_t page = 0;       // page id (never reused)
    std::uint16_t x = 0, y = 0;   // texels in the page
    std::uint16_t w = 0, h = 0;   // 0 for a glyph with no ink
    std::int16_t left = 0, top = 0; // bitmap offset from the pen, pixels (top: upward)
};

struct AtlasUpload {
    std::uint32_t page = 0;
    int page_size = 0;               // pages are square
    int x = 0, y = 0, w = 0, h = 0;  // the changed region
    std::vector<std::uint8_t> rgba;  // w*h*4 bytes of the region
};

struct TextStats {
    std::size_t faces = 0;
    std::size_t cached_layouts = 0;
    std::size_t atlas_pages = 0;
    std::size_t atlas_glyphs = 0;
    std::size_t atlas_bytes = 0;
    std::uint64_t shaping_calls = 0; // HarfBuzz runs since the start, cumulative
};

// Switches for tests that show what the engine's pieces are worth: each turns one off.
struct EngineSwitches {
    bool shaping = true;        // off: every character its nominal glyph, no joining/reordering
    bool bidi_reordering = true; // off: every row drawn in logical order
    bool fallback = true;       // off: every cluster drawn by the chain's first face
};

class Fonts {
public:
    Fonts();
    explicit Fonts(FontDefinitions defs);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Replaces every face and family at the start of the next pass (cached layouts and atlas
    // glyphs of the old faces are dropped then).
    void set_definitions(FontDefinitions defs);
    // Loads a face at once (a document's font program, say) and appends it to the listed
    // families, or to every family when the list is empty. FreeType's and HarfBuzz's refusal,
    // a program over the size bound, or a name already used refuse the face.
    quorvant_core::Result<FaceId, FaceError> add_face(const std::string& name, FaceData data,
                                                      std::vector<std::string> families = {});

    // Starts a pass: applies new definitions, ages the layout cache and the atlas.
    void begin_pass(float pixels_per_point);
    float pixels_per_point() const;

    // Lays out a job (from the cache when the same job was laid out recently at this scale).
    std::shared_ptr<const Galley> layout(const LayoutJob& job);
    // Lays out without touching the cache.
    std::shared_ptr<const Galley> layout_uncached(const LayoutJob& job);

    // The atlas entry for a glyph at a pixel size and a horizontal subpixel offset (0..1),
    // rasterised now when missing; null for an unknown face or when the atlas refuses it. Valid
    // until the next call of any non-const function of this object.
    const AtlasGlyph* atlas_glyph(FaceId face, std::uint32_t glyph, float pixel_size,
                                  float subpixel_x, float slant = 0);
    // Regions of atlas pages changed since the last call, for the painter to upload; and pages
    // dropped under the memory budget, whose textures the painter frees.
    std::vector<AtlasUpload> take_atlas_uploads();
    std::vector<std::uint32_t> take_dropped_pages();
    // Grows whenever glyphs already in the atlas move or go (a page dropped, the atlas
    // cleared): what was made from atlas_glyph answers is right while it stays the same.
    std::uint64_t atlas_epoch() const;
    // Keeps a page as used in this pass, for glyphs drawn from a mesh made earlier.
    void touch_atlas_page(std::uint32_t page);
    // Grows whenever the layouts cached so far stop being valid (new faces or definitions,
    // another scale or engine switches): a galley kept outside the cache is right while it
    // stays the same.
    std::uint64_t layout_epoch() const;
    void set_atlas_budget(std::size_t bytes);
    int atlas_page_size() const;
    // The full page's pixels (premultiplied RGBA), or an empty span for an unknown page.
    std::span<const std::uint8_t> atlas_page_pixels(std::uint32_t page) const;
    // The page's pixel buffer itself, for a texture that reads it when the pass ends (it keeps
    // changing as glyphs are added); null for an unknown page. And the pages changed since the
    // last call (or the last take_atlas_uploads), whose textures must be uploaded again, each
    // with the rectangle of texels that changed.
    std::shared_ptr<const std::vector<std::uint8_t>> atlas_page_shared(std::uint32_t page) const;
    struct DirtyPage {
        std::uint32_t page = 0;
        int x = 0, y = 0, w = 0, h = 0;
    };
    std::vector<DirtyPage> take_dirty_pages();

    // Metrics of a face at a size, points: ascent (up, positive), descent (down, positive),
    // underline position (below the baseline, positive) and thickness. Zeros for an unknown face.
    struct FaceMetrics {
        float ascent = 0, descent = 0, line_gap = 0, underline_position = 0,
              underline_thickness = 0;
    };
    FaceMetrics face_metrics(FaceId face, float size) const;
    // The first face of a family's chain (kNoFace for an unknown or empty family).
    FaceId primary_face(std::string_view family) const;
    // The name a face was registered under (empty for an unknown face).
    std::string face_name(FaceId face) const;

    void set_switches(const EngineSwitches& s);
    TextStats stats() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Layout cache entries unused for this many passes are dropped.
inline constexpr int kLayoutCacheIdlePasses = 3;

} // namespace quorvant_toolkit::text
