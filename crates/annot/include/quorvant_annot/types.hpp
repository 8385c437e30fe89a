#pragma once
// The vocabulary of the annotation library: the request to create an annotation and its shape,
// the identity every change carries, the built-in stamps, note icons and line endings, and the
// private keys the library writes. Plain values: this header is included wherever an edit is
// built, so it stays lean.

#include "quorvant_annot/error.hpp"
#include "quorvant_cos/error.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_annot::types {

using Point = std::pair<double, double>; // x, y in the page's user space
using Rect = std::array<double, 4>;      // two opposite corners x0, y0, x1, y1, in any order
using Quad = std::array<double, 8>;      // four corners in /QuadPoints order
using Rgb = std::array<double, 3>;       // red, green, blue, meant to lie in 0…1

// The identity of a new or changed annotation; the engine's edit context makes one per edit.
struct Meta {
    std::string name;                // /NM; empty: none
    std::optional<std::string> date; // /M (and /CreationDate on creation); absent: no dates
    friend bool operator==(const Meta&, const Meta&) = default;
};

// The built-in stamps. Kinds 0–11 are business stamps, 12–16 sign-here stamps, 17–21 dynamic
// stamps (taller).
class StampKind {
  public:
    enum Value : std::uint8_t {
        Approved,
        Completed,
        Confidential,
        Draft,
        Final,
        ForComment,
        ForPublicRelease,
        InformationOnly,
        NotApproved,
        NotForPublicRelease,
        PreliminaryResults,
        Void,
        Accepted,
        InitialHere,
        Rejected,
        SignHere,
        Witness,
        DynApproved,
        DynConfidential,
        DynReceived,
        DynReviewed,
        DynRevised,
    };
    static constexpr std::size_t kCount = 22;

    constexpr StampKind(Value v = Approved) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // The /Name written into the stamp.
    std::string_view name() const;
    // The text drawn on the stamp.
    std::string_view label() const;
    // The /Subj written at creation: "Stamp", "Sign Here" or "Dynamic stamp".
    std::string_view subject() const;
    // Width and height in points of a stamp placed by a single click.
    std::pair<double, double> size() const;

  private:
    Value value_;
};

// Sticky-note icons; each one's name is the /Name written.
class NoteIcon {
  public:
    enum Value : std::uint8_t {
        Comment,
        Note,
        Help,
        Insert,
        Key,
        NewParagraph,
        Paragraph,
        Check,
        Circle,
        Cross,
        CrossHairs,
        Star,
        RightArrow,
        UpArrow,
    };
    static constexpr std::size_t kCount = 14;

    constexpr NoteIcon(Value v = Comment) : value_(v) {}
    constexpr operator Value() const { return value_; }
    std::string_view name() const;

  private:
    Value value_;
};

// Line endings (ISO 32000-1 §12.5.6.7, table 176); each one's name is the /LE name written.
class LineEnding {
  public:
    enum Value : std::uint8_t {
        None,
        Square,
        Circle,
        Diamond,
        OpenArrow,
        ClosedArrow,
        Butt,
        ROpenArrow,
        RClosedArrow,
        Slash,
    };
    static constexpr std::size_t kCount = 10;

    constexpr LineEnding(Value v = None) : value_(v) {}
    constexpr operator Value() const { return value_; }
    std::string_view name() const;
    // The ending named exactly (case-sensitive) by the bytes, or nothing.
    static std::optional<LineEnding> parse(std::string_view bytes);

  private:
    Value value_;
};

enum class MarkupKind : std::uint8_t { Highlight, Underline, StrikeOut, Squiggly };
enum class FillSignSymbol : std::uint8_t { Check, Cross, Dot, Line };
// Also the /Name values written.
enum class AttachmentIcon : std::uint8_t { PushPin, Paperclip, Graph, Tag };
// Written as the resource names "Helv", "TiRo" and "Cour".
enum class OverlayFont : std::uint8_t { Helvetica, Times, Courier };

// The style of a redaction mark's overlay text.
struct RedactionOverlay {
    double font_size = 12;
    Rgb text_color{0, 0, 0};
    std::uint8_t align = 0; // 0 left, 1 centre, 2 right; larger values count as 2
    OverlayFont font = OverlayFont::Helvetica;
    bool repeat = false; // repeat the text to fill the area
    friend bool operator==(const RedactionOverlay&, const RedactionOverlay&) = default;
};

// The nineteen kinds of annotation the library creates, with their geometry. The order of the
// alternatives of `Shape` is the kind number used throughout (labels, refresh rules).
namespace shape {

struct Note {
    NoteIcon icon;
    Point position{}; // top-left corner of the icon
    friend bool operator==(const Note&, const Note&) = default;
};
struct Markup {
    MarkupKind kind = MarkupKind::Highlight;
    std::vector<Quad> quads;
    friend bool operator==(const Markup&, const Markup&) = default;
};
struct Square {
    Rect rect{};
    friend bool operator==(const Square&, const Square&) = default;
};
struct Circle {
    Rect rect{}; // the ellipse's bounding box
    friend bool operator==(const Circle&, const Circle&) = default;
};
struct Line {
    LineEnding start;
    LineEnding end;
    Point from{};
    Point to{};
    friend bool operator==(const Line&, const Line&) = default;
};
struct Ink {
    std::vector<std::vector<Point>> strokes;
    friend bool operator==(const Ink&, const Ink&) = default;
};
struct TextBox {
    double font_size = 12;
    Rect rect{};
    friend bool operator==(const TextBox&, const TextBox&) = default;
};
struct Typewriter {
    double font_size = 12;
    Rect rect{};
    friend bool operator==(const Typewriter&, const Typewriter&) = default;
};
struct FillSignMark {
    FillSignSymbol symbol = FillSignSymbol::Check;
    Rect rect{};
    friend bool operator==(const FillSignMark&, const FillSignMark&) = default;
};
struct InkSignature {
    std::vector<std::vector<Point>> strokes;
    friend bool operator==(const InkSignature&, const InkSignature&) = default;
};
struct Stamp {
    StampKind kind;
    Rect rect{};
    std::optional<std::string> by_line;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};
struct TypedSignature {
    Rect rect{};
    std::vector<std::vector<Point>> outlines; // closed outlines
    friend bool operator==(const TypedSignature&, const TypedSignature&) = default;
};
struct Picture {
    bool fill_sign = false; // stretched over the rectangle and turned with the page
    Rect rect{};
    quorvant_cos::ObjRef image;       // an image or form XObject already in the document
    std::array<double, 2> size{0, 0}; // the picture's width and height
    std::string name;
    friend bool operator==(const Picture&, const Picture&) = default;
};
struct Redaction {
    RedactionOverlay overlay;
    std::vector<Quad> quads;
    std::string overlay_text; // empty: none
    friend bool operator==(const Redaction&, const Redaction&) = default;
};
struct Polygon {
    bool cloud = false; // cloudy border
    std::vector<Point> points;
    friend bool operator==(const Polygon&, const Polygon&) = default;
};
struct PolyLine {
    LineEnding start;
    LineEnding end;
    std::vector<Point> points;
    friend bool operator==(const PolyLine&, const PolyLine&) = default;
};
struct Callout {
    LineEnding ending; // drawn at the tip
    Rect rect{};       // the text box
    Point knee{};
    Point tip{};
    double font_size = 12;
    friend bool operator==(const Callout&, const Callout&) = default;
};
struct Caret {
    Rect rect{};
    friend bool operator==(const Caret&, const Caret&) = default;
};
struct FileAttachment {
    AttachmentIcon icon = AttachmentIcon::PushPin;
    Point position{}; // top-left corner of the icon
    std::string file_name;
    std::vector<std::uint8_t> data;
    friend bool operator==(const FileAttachment&, const FileAttachment&) = default;
};

} // namespace shape

using Shape = std::variant<shape::Note, shape::Markup, shape::Square, shape::Circle, shape::Line,
                           shape::Ink, shape::TextBox, shape::Typewriter, shape::FillSignMark,
                           shape::InkSignature, shape::Stamp, shape::TypedSignature, shape::Picture,
                           shape::Redaction, shape::Polygon, shape::PolyLine, shape::Callout,
                           shape::Caret, shape::FileAttachment>;

// One request to create an annotation.
struct NewAnnotation {
    std::uint64_t page = 0; // zero-based page index
    Shape shape;
    // /C; also the text colour of text boxes, typewriter text and callouts.
    Rgb color{0, 0, 0};
    // /IC; for text boxes, typewriter text and callouts the background (their /C).
    std::optional<Rgb> fill;
    double opacity = 1; // /CA
    double width = 1;   // border or line width in points
    std::string contents;
    std::string author; // /T; empty: none
    friend bool operator==(const NewAnnotation&, const NewAnnotation&) = default;
};

// The private keys and names the library writes and reads; all begin with "QV".
namespace keys {
inline constexpr std::string_view kStamp = "QVStamp";
inline constexpr std::string_view kByLine = "QVByLine";
inline constexpr std::string_view kStampRotate = "QVStampRotate";
inline constexpr std::string_view kTextRotate = "QVTextRotate";
inline constexpr std::string_view kFillSign = "QVFillSign";
inline constexpr std::string_view kOutline = "QVOutline";
inline constexpr std::string_view kPicture = "QVPicture";
inline constexpr std::string_view kPictureImage = "QVPictureImage";
inline constexpr std::string_view kPictureSize = "QVPictureSize";
inline constexpr std::string_view kPictureRotate = "QVPictureRotate";
inline constexpr std::string_view kMeasureValue = "QVMeasureValue";
inline constexpr std::string_view kMeasureLabel = "QVMeasureLabel";
inline constexpr std::string_view kUndrawn = "QVUndrawn";
// /Name values.
inline constexpr std::string_view kTypedSignature = "QVTypedSignature";
inline constexpr std::string_view kCustomPrefix = "QVCustom";
inline constexpr std::string_view kCustomInitials = "QVCustomInitials";
inline constexpr std::string_view kCustomSignature = "QVCustomSignature";
inline constexpr std::string_view kCheck = "QVCheck";
inline constexpr std::string_view kCross = "QVCross";
inline constexpr std::string_view kDot = "QVDot";
inline constexpr std::string_view kLine = "QVLine";
} // namespace keys

} // namespace quorvant_annot::types

namespace quorvant_annot {

using types::FillSignSymbol;
using types::LineEnding;
using types::MarkupKind;
using types::Meta;
using types::NewAnnotation;
using types::NoteIcon;
using types::Point;
using types::Quad;
using types::Rect;
using types::Rgb;
using types::Shape;
using types::StampKind;
namespace shape = types::shape;

// The payloads of the changes to existing comments and of links, as the engine carries them.

// A change of an existing comment's look; absent members stay as they are.
struct StyleChange {
    std::optional<Rgb> color;
    std::optional<double> opacity;
    std::optional<double> width;                    // border width in points
    std::optional<std::vector<LineEnding>> endings; // start, end (one for a callout)
    friend bool operator==(const StyleChange&, const StyleChange&) = default;
};

// The review statuses a state reply records, in this order; each one's name is the /State
// written.
enum class ReviewState : std::uint8_t { None, Accepted, Rejected, Cancelled, Completed };
inline constexpr std::size_t kReviewStateCount = 5;
std::string_view review_state_name(ReviewState state);

// The look of one new comment: the style fields of a `NewAnnotation`.
struct MarkStyle {
    Rgb color{0, 0, 0};
    std::optional<Rgb> fill;
    double opacity = 1;
    double width = 1;
    friend bool operator==(const MarkStyle&, const MarkStyle&) = default;
};

// A "Replace Text" comment: a strike-out over `quads` and an inserted-text caret holding `text`
// at the end of the last quadrilateral, grouped with the strike-out.
struct TextReplacement {
    std::uint64_t page = 0;
    std::vector<Quad> quads;
    std::string text;
    std::string author;
    MarkStyle strike_style;
    MarkStyle caret_style;
    Meta strike_meta;
    Meta caret_meta;
    friend bool operator==(const TextReplacement&, const TextReplacement&) = default;
};

// What a link does.
struct LinkAction {
    enum class Kind : std::uint8_t { GoToPage, Uri, Launch, Named };
    Kind kind = Kind::GoToPage;
    std::uint64_t page = 0;
    std::optional<double> left;
    std::optional<double> top;
    std::optional<double> zoom;
    std::string target; // the address, file or action name
};

// A link's border and highlight (ISO 32000-1 §12.5.6.5).
struct LinkStyle {
    double border_width = 0.0;
    std::uint8_t highlight = 1; // 0 none, 1 invert, 2 outline, 3 push
    std::optional<Rgb> colour;
    bool dashed = false;
    bool underline = false; // drawn as a line under the area when not dashed
};

// One link of a batch of links: its page, rectangles and web or mail address.
struct NewLink {
    std::uint64_t page = 0;
    std::vector<Rect> rects;
    std::string address;
};

// A link annotation as listed. A target the library does not create (a named destination, a
// file to launch, no action at all) is listed as `Named` with its description as the target.
struct LinkItem {
    std::uint64_t page = 0;
    std::uint32_t num = 0;
    std::uint16_t generation = 0;
    Rect rect{};
    std::uint64_t index = 0; // position in the page's /Annots, every entry counted
    LinkAction action;
    LinkStyle style;
};

} // namespace quorvant_annot
