#pragma once
// Everything that shapes a print PDF, and the paper table with the printing system's media
// keywords. Measures are PDF points (1/72 inch).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_print::settings {

// The printed area of one page, in its display space (origin at the lower left of the visible
// page), and whether the page's text mostly runs upwards.
struct LabelArea {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool text_up = false;
    friend bool operator==(const LabelArea&, const LabelArea&) = default;
};

struct SizeMode {
    enum class Kind : std::uint8_t { Fit = 0, Actual = 1, Shrink = 2, Custom = 3 };
    Kind kind = Kind::Fit;
    double percent = 100.0;  // Custom only

    static SizeMode fit() { return {Kind::Fit, 100.0}; }
    static SizeMode actual() { return {Kind::Actual, 100.0}; }
    static SizeMode shrink() { return {Kind::Shrink, 100.0}; }
    static SizeMode custom(double percent) { return {Kind::Custom, percent}; }
    friend bool operator==(const SizeMode&, const SizeMode&) = default;
};

enum class Orientation : std::uint8_t { Auto = 0, Portrait = 1, Landscape = 2 };

enum class PageOrder : std::uint8_t {
    Horizontal = 0,
    HorizontalReversed = 1,
    Vertical = 2,
    VerticalReversed = 3,
    CutAndStack = 4,
};

enum class BookletSubset : std::uint8_t { Both = 0, FrontOnly = 1, BackOnly = 2 };

enum class Binding : std::uint8_t { Left = 0, Right = 1 };

// What of each page prints: page content for all but FormFieldsOnly; form field widgets always;
// stamps for the two middle choices; every other printable annotation for DocumentAndMarkups.
enum class Content : std::uint8_t {
    Document = 0,
    DocumentAndMarkups = 1,
    DocumentAndStamps = 2,
    FormFieldsOnly = 3,
};

// One page per sheet at a scale.
struct Size {
    SizeMode mode;
    friend bool operator==(const Size&, const Size&) = default;
};

// n-up: `across` cells in each of `down` rows on a portrait sheet (on a landscape one the grid
// turns with the sheet), at most `per_sheet` pages in them.
struct Multiple {
    std::uint32_t across = 2;
    std::uint32_t down = 1;
    std::uint32_t per_sheet = 2;
    PageOrder order = PageOrder::Horizontal;
    bool border = false;
    bool auto_rotate = true;
    friend bool operator==(const Multiple&, const Multiple&) = default;
};

// A saddle-stitched booklet, two pages on each side of a landscape sheet.
struct Booklet {
    BookletSubset subset = BookletSubset::Both;
    Binding binding = Binding::Left;
    friend bool operator==(const Booklet&, const Booklet&) = default;
};

// One page tiled over many sheets.
struct Poster {
    double tile_scale = 100.0;  // percent
    double overlap = 0.0;       // points
    bool cut_marks = false;
    friend bool operator==(const Poster&, const Poster&) = default;
};

// A page's printed area cut out and turned upright, one per sheet.
struct Label {
    bool upside_down = false;
    friend bool operator==(const Label&, const Label&) = default;
};

// The variant's index is the stored tag: 0 Size … 4 Label.
using SheetLayout = std::variant<Size, Multiple, Booklet, Poster, Label>;

struct PaperSize {
    double width = 612;
    double height = 792;
    friend bool operator==(const PaperSize&, const PaperSize&) = default;
};

struct Settings {
    std::vector<std::uint64_t> pages;  // 0-based, in print order (after range, subset, reversal)
    std::vector<std::optional<LabelArea>> label_areas;  // by page index; may be shorter
    double image_dpi = 300.0;
    std::optional<bool> as_image;  // present: print as images, the flag telling grayscale
    SheetLayout sheet_layout = Size{};
    PaperSize paper;  // one row of PAPERS; layout uses its shorter and longer side
    Orientation orientation = Orientation::Auto;
    Content content = Content::Document;
};

struct Paper {
    std::string_view name;
    double width;   // portrait
    double height;
    std::string_view media;  // the printing system's media keyword
};

inline constexpr std::array<Paper, 21> PAPERS{{
    {"US Letter", 612, 792, "Letter"},
    {"US Legal", 612, 1008, "Legal"},
    {"Tabloid", 792, 1224, "Tabloid"},
    {"A3", 841.89, 1190.55, "A3"},
    {"A4", 595.28, 841.89, "A4"},
    {"A5", 419.53, 595.28, "A5"},
    {"A6", 297.64, 419.53, "iso_a6_105x148mm"},
    {"ARCH A (9 x 12 in)", 648, 864, "na_arch-a_9x12in"},
    {"ARCH B (12 x 18 in)", 864, 1296, "na_arch-b_12x18in"},
    {"ARCH C (18 x 24 in)", 1296, 1728, "na_arch-c_18x24in"},
    {"ARCH D (24 x 36 in)", 1728, 2592, "na_arch-d_24x36in"},
    {"ARCH E1 (30 x 42 in)", 2160, 3024, "na_wide-format_30x42in"},
    {"ARCH E (36 x 48 in)", 2592, 3456, "na_arch-e_36x48in"},
    {"ANSI C (17 x 22 in)", 1224, 1584, "na_c_17x22in"},
    {"ANSI D (22 x 34 in)", 1584, 2448, "na_d_22x34in"},
    {"ANSI E (34 x 44 in)", 2448, 3168, "na_e_34x44in"},
    {"A2", 1190.55, 1683.78, "iso_a2_420x594mm"},
    {"A1", 1683.78, 2383.94, "iso_a1_594x841mm"},
    {"A0", 2383.94, 3370.39, "iso_a0_841x1189mm"},
    {"4 x 6 in label (101.6 x 152.4 mm)", 288, 432, "w288h432"},
    {"US #10 Envelope (4.125 x 9.5 in)", 297, 684, "Env10"},
}};

// The media keyword of row `index`; none past the table.
std::optional<std::string_view> cups_media(std::size_t index);
// ("media", keyword) for row `index`, the job option that picks the paper; none past the table.
std::optional<std::pair<std::string_view, std::string_view>> media_option(std::size_t index);

}  // namespace quorvant_print::settings

namespace quorvant_print {
using settings::Settings;
}  // namespace quorvant_print
