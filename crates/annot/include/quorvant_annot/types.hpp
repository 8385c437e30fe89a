#pragma once
// The payloads that edits carry into the annotation library. Plain data: this header is
// included wherever an edit is built.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_annot {

// The identity and date given to every annotation an edit creates or changes.
namespace types {
struct Meta {
    std::string name;                 // written as /NM
    std::optional<std::string> date;  // written as /M (a PDF date text)
};
}  // namespace types
using types::Meta;

using Point = std::pair<double, double>;
using Rect = std::array<double, 4>;  // x0, y0, x1, y1 in user space
using Rgb = std::array<double, 3>;   // each 0…1

// Line endings (ISO 32000-1 §12.5.6.7, table 176).
enum class LineEnding : std::uint8_t {
    None, Square, Circle, Diamond, OpenArrow, ClosedArrow, Butt, ROpenArrow, RClosedArrow, Slash,
};

// Sticky-note icons (ISO 32000-1 §12.5.6.4).
enum class NoteIcon : std::uint8_t { Comment, Key, Note, Help, NewParagraph, Paragraph, Insert };

// One annotation to create. `kind` selects among the 19 kinds:
// 0 sticky note, 1 text markup (sub_kind 0 highlight, 1 underline, 2 strikethrough, 3 squiggly),
// 2 rectangle, 3 oval, 4 line, 5 drawing, 6 text box, 7 text, 8 fill-and-sign mark (sub_kind
// 0 checkmark, 1 cross, 2 dot, 3 line), 9 and 11 signature, 10 and 12 stamp, 13 redaction mark,
// 14 closed shape (cloud when `cloud`), 15 connected lines, 16 callout, 17 inserted text,
// 18 file attachment. Fields a kind does not use stay at their defaults.
struct NewAnnotation {
    std::uint8_t kind = 0;
    std::uint8_t sub_kind = 0;
    std::uint64_t page = 0;
    Rect rect{};
    std::vector<Point> points;               // line ends, vertices, callout leader
    std::vector<std::vector<Point>> strokes;  // ink paths
    std::vector<double> quads;               // markup quadrilaterals, eight numbers each
    std::string contents;
    std::string author;
    std::optional<Rgb> colour;
    std::optional<Rgb> fill;
    double width = 1.0;
    double opacity = 1.0;
    double font_size = 12.0;
    std::optional<LineEnding> start;
    std::optional<LineEnding> end;
    bool cloud = false;
    std::optional<NoteIcon> icon;
    std::string stamp;                    // stamp name or text
    std::string file_name;                // file attachment
    std::vector<std::uint8_t> file_data;  // file attachment
    // Picture stamp: the image or form XObject it shows (object number, generation).
    std::optional<std::pair<std::uint32_t, std::uint16_t>> picture;
};

// The stroke settings of an existing annotation; absent members stay as they are.
struct StrokeStyle {
    std::optional<Rgb> colour;
    std::optional<double> width;
    std::optional<std::vector<double>> dash;
    std::optional<std::vector<LineEnding>> endings;
};

// A text-replacement markup: strike-out over `quads` and an inserted-text mark after them.
struct TextReplacement {
    std::uint64_t page = 0;
    std::vector<double> quads;
    std::string replacement;
    std::string struck;
    std::string author;
    std::optional<Rgb> colour;
    double opacity = 1.0;
};

// What a link does.
struct LinkAction {
    enum class Kind : std::uint8_t { GoToPage, Uri, Launch, Named };
    Kind kind = Kind::GoToPage;
    std::uint64_t page = 0;
    std::optional<double> left;
    std::optional<double> top;
    std::optional<double> zoom;
    std::string target;  // the address, file or action name
};

// A link's border and highlight (ISO 32000-1 §12.5.6.5).
struct LinkStyle {
    double border_width = 0.0;
    std::uint8_t highlight = 1;  // 0 none, 1 invert, 2 outline, 3 push
    std::optional<Rgb> colour;
    bool dashed = false;
};

// One link of a batch of links: its page, rectangles and web or mail address.
struct NewLink {
    std::uint64_t page = 0;
    std::vector<Rect> rects;
    std::string address;
};

// A link annotation as listed.
struct LinkItem {
    std::uint64_t page = 0;
    std::uint32_t num = 0;
    std::uint16_t generation = 0;
    Rect rect{};
};

// The annotation library's error; its message is shown as is.
struct AnnotError {
    enum class Kind : std::uint8_t { Unavailable, Message, Pdf };
    Kind kind = Kind::Message;
    std::string text;

    static AnnotError unavailable() { return {Kind::Unavailable, {}}; }
    static AnnotError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const AnnotError&, const AnnotError&) = default;
};

}  // namespace quorvant_annot
