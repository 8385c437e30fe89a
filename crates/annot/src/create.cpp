// Building a new annotation's dictionary, adding it with its appearance and companions, and
// turning a picture stamp's appearance with its page.

#include "quorvant_annot/create.hpp"

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/info.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_model/page_tree.hpp"

#include "text.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace quorvant_annot::create {
namespace {

namespace keys = types::keys;
using modify::n;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;

// Notes, file attachments and pop-ups carry this in place of the print-only /F of `base_dict`, so
// their icon keeps its size and stays upright when the page is zoomed or turned.
constexpr std::int64_t kIconFlags = modify::kPrint | modify::kNoZoom | modify::kNoRotate; // 28

Object text(std::string_view s) {
    return Object(PdfString::text(s));
}

// NaN is tested first because every comparison with it is false, so `std::clamp` would hand it
// back unchanged. Infinities clamp normally: 1.7 and +inf give 1, -0.2 and -inf give 0.
double clamp01(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

// Colour components need only be finite and below the limit, not within 0..1: 1.5 passes here and
// is written as 1 by `rgb` or the /DA code. An infinite or NaN opacity or width is refused
// outright.
bool style_usable(const NewAnnotation& a) {
    for (const double c : a.color) {
        if (!std::isfinite(c) || !(std::fabs(c) < kCoordinateLimit)) return false;
    }
    return std::isfinite(a.opacity) && std::isfinite(a.width);
}

// Flattens the points to x, y pairs in the order given: (1, 2), (3, 4) becomes [1 2 3 4]. No
// points gives an empty array.
Array points_array(std::span<const Point> points) {
    Array out;
    out.reserve(points.size() * 2);
    for (const auto& [x, y] : points) {
        out.push_back(Object::real(x));
        out.push_back(Object::real(y));
    }
    return out;
}

// All quads share one flat array, eight numbers each, so a reader finds quad k at index 8k. The
// corner order inside a quad is kept as the caller gave it.
Array quads_array(const std::vector<Quad>& quads) {
    Array out;
    out.reserve(quads.size() * 8);
    for (const Quad& q : quads) {
        for (const double v : q)
            out.push_back(Object::real(v));
    }
    return out;
}

// One array per stroke of at least `min_points` points; shorter ones are left out.
Array strokes_array(const std::vector<std::vector<Point>>& strokes, std::size_t min_points) {
    Array out;
    for (const auto& stroke : strokes) {
        // The separate test for an empty stroke holds even if a caller passes 0 for `min_points`,
        // so no empty inner array is ever written.
        if (stroke.size() < min_points || stroke.empty()) continue;
        out.push_back(Object(points_array(stroke)));
    }
    return out;
}

// A negative or NaN width fails the comparison and is written as 0, which in PDF means no border
// is drawn. The style S is a solid line.
Dict border_style(double width) {
    Dict bs;
    bs.set("W", Object::real(width > 0 ? width : 0.0));
    bs.set("S", Object::name("S"));
    return bs;
}

// The page's rotation as the page list reads it; 0 for a page missing from that list.
int page_rotation(const Doc& doc, ObjRef page) {
    // Each call walks the page list from the start, so callers ask only for kinds that store a
    // rotation.
    for (const quorvant_model::Page& p : quorvant_model::pages(doc)) {
        if (p.id == page) return p.rotation(doc);
    }
    return 0;
}

// Guards the rotation keys: they are written only for a real quarter or half turn, and their
// absence stands for an upright page.
bool turned(int rotation) {
    return rotation == 90 || rotation == 180 || rotation == 270;
}

// A text box's font size: 1..400 when finite and positive, else 12.
double free_text_size(double size) {
    // So 0.5 becomes 1 and 900 becomes 400, while 0, -3 and NaN fall back to 12 instead of being
    // clamped up to 1.
    if (!std::isfinite(size) || !(size > 0)) return 12;
    return std::clamp(size, 1.0, 400.0);
}

// /DA, /Q, the background, /BS and the rich text of text boxes, typewriter text and callouts;
// the rotation key is the caller's.
void free_text_entries(Dict& d, const NewAnnotation& a, double font_size) {
    // For opaque red at size 12 this gives "1 0 0 rg /Helv 12 Tf". The annotation's colour is the
    // colour of the text here, not of the box.
    const std::string da = fmt::format("{} {} {} rg /Helv {} Tf", n(clamp01(a.color[0])),
                                       n(clamp01(a.color[1])), n(clamp01(a.color[2])),
                                       n(free_text_size(font_size)));
    d.set("DA", Object::string(da));
    d.set("Q", Object::integer(0));
    // On a FreeText annotation /C paints the background, so it takes the fill, and without a fill
    // the key is left out and the box stays transparent. This is why the text kinds never write
    // `a.color` to /C.
    if (a.fill) d.set("C", Object(rgb(*a.fill)));
    d.set("BS", Object(border_style(a.width)));
    // Gets nothing but the dictionary, so it comes after /DA, /Q and the other entries have been
    // set.
    modify::rich_text(d);
}

std::string_view markup_subtype(MarkupKind k) {
    switch (k) {
    case MarkupKind::Highlight:
        return "Highlight";
    case MarkupKind::Underline:
        return "Underline";
    case MarkupKind::StrikeOut:
        return "StrikeOut";
    case MarkupKind::Squiggly:
        return "Squiggly";
    }
    // Getting here is undefined behaviour, not an error return, so a new enumerator needs its own
    // case. The same holds for the other switches below that end this way.
    std::unreachable();
}

// Shown to people through /Subj, unlike the subtype, which must be the PDF name. The two differ
// only for StrikeOut, whose subject is "Strikethrough".
std::string_view markup_subject(MarkupKind k) {
    switch (k) {
    case MarkupKind::Highlight:
        return "Highlight";
    case MarkupKind::Underline:
        return "Underline";
    case MarkupKind::StrikeOut:
        return "Strikethrough";
    case MarkupKind::Squiggly:
        return "Squiggly";
    }
    std::unreachable();
}

std::string_view fill_sign_subject(FillSignSymbol s) {
    switch (s) {
    case FillSignSymbol::Check:
        return "Checkmark";
    case FillSignSymbol::Cross:
        return "Cross";
    case FillSignSymbol::Dot:
        return "Dot";
    case FillSignSymbol::Line:
        return "Line";
    }
    std::unreachable();
}

// These go to /Name of the stamp and identify the symbol in the file; the words for people come
// from `fill_sign_subject`.
std::string_view fill_sign_name(FillSignSymbol s) {
    switch (s) {
    case FillSignSymbol::Check:
        return keys::kCheck;
    case FillSignSymbol::Cross:
        return keys::kCross;
    case FillSignSymbol::Dot:
        return keys::kDot;
    case FillSignSymbol::Line:
        return keys::kLine;
    }
    std::unreachable();
}

std::string_view attachment_name(types::AttachmentIcon icon) {
    switch (icon) {
    case types::AttachmentIcon::PushPin:
        return "PushPin";
    case types::AttachmentIcon::Paperclip:
        return "Paperclip";
    case types::AttachmentIcon::Graph:
        return "Graph";
    case types::AttachmentIcon::Tag:
        return "Tag";
    }
    std::unreachable();
}

// Font resource names as they appear in the /DA string of a redaction's overlay text, such as
// "/TiRo 10 Tf".
std::string_view overlay_font(types::OverlayFont f) {
    switch (f) {
    case types::OverlayFont::Helvetica:
        return "Helv";
    case types::OverlayFont::Times:
        return "TiRo";
    case types::OverlayFont::Courier:
        return "Cour";
    }
    std::unreachable();
}

// The text without Unicode white space at either end.
std::string trimmed(std::string_view s) {
    // `begin` is the offset of the first character that is not white space and `end` the offset
    // just past the last one, so inner blanks survive: " a b " gives begin 1, end 4 and the text
    // "a b". Decoding whole characters means a multi-byte space is recognised and never cut in
    // half.
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seen = false;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t at = pos;
        const char32_t c = quorvant_fonts::detail::next_char(s, pos);
        if (detail::is_white_space(c)) continue;
        if (!seen) begin = at;
        seen = true;
        end = pos;
    }
    // Empty or all-blank input never sets `seen` and gives an empty string, which the file
    // attachment branch relies on to refuse a name.
    return seen ? std::string(s.substr(begin, end - begin)) : std::string();
}

// The ASCII letters and digits of the name, in order.
std::string letters_and_digits(std::string_view s) {
    // Explicit ranges keep the result independent of the locale, and the bytes of a multi-byte
    // UTF-8 character match none of them. "My Stamp 2" becomes "MyStamp2"; a name with no ASCII
    // letter or digit becomes empty.
    std::string out;
    for (const char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out.push_back(c);
    }
    return out;
}

// What `kind_of` derives from a shape: the PDF subtype and the default /Subj. The subtype view
// points at string literals, so it stays valid after the shape is gone; the subject is an owned
// copy.
struct Kind {
    std::string_view subtype;
    std::string subject;
};

// Several shapes share a subtype (text boxes, typewriter text and callouts are all FreeText;
// marks, pictures and typed signatures are all Stamp), so the subject and the keys from
// `kind_entries` are what tell them apart later.
Kind kind_of(const Shape& shape) {
    return std::visit(
        [](const auto& s) -> Kind {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, shape::Note>) {
                return {"Text", "Sticky Note"};
            } else if constexpr (std::is_same_v<S, shape::Markup>) {
                return {markup_subtype(s.kind), std::string(markup_subject(s.kind))};
            } else if constexpr (std::is_same_v<S, shape::Square>) {
                return {"Square", "Rectangle"};
            } else if constexpr (std::is_same_v<S, shape::Circle>) {
                return {"Circle", "Oval"};
            } else if constexpr (std::is_same_v<S, shape::Line>) {
                // Only a plain start with an open arrow at the end counts as an arrow. A line with
                // arrows at both ends, or with the arrow at its start, is still called "Line".
                const bool arrow = s.start == LineEnding::None && s.end == LineEnding::OpenArrow;
                return {"Line", arrow ? "Arrow" : "Line"};
            } else if constexpr (std::is_same_v<S, shape::Ink>) {
                return {"Ink", "Pencil"};
            } else if constexpr (std::is_same_v<S, shape::TextBox>) {
                return {"FreeText", "Text Box"};
            } else if constexpr (std::is_same_v<S, shape::Typewriter>) {
                return {"FreeText", "Typewriter"};
            } else if constexpr (std::is_same_v<S, shape::FillSignMark>) {
                return {"Stamp", std::string(fill_sign_subject(s.symbol))};
            } else if constexpr (std::is_same_v<S, shape::InkSignature>) {
                return {"Ink", "Signature"};
            } else if constexpr (std::is_same_v<S, shape::Stamp>) {
                return {"Stamp", std::string(s.kind.subject())};
            } else if constexpr (std::is_same_v<S, shape::TypedSignature>) {
                return {"Stamp", "Signature"};
            } else if constexpr (std::is_same_v<S, shape::Picture>) {
                return {"Stamp", "Stamp"};
            } else if constexpr (std::is_same_v<S, shape::Redaction>) {
                return {"Redact", "Redact"};
            } else if constexpr (std::is_same_v<S, shape::Polygon>) {
                return {"Polygon", s.cloud ? "Cloud" : "Polygon"};
            } else if constexpr (std::is_same_v<S, shape::PolyLine>) {
                return {"PolyLine", "Polygonal Line"};
            } else if constexpr (std::is_same_v<S, shape::Callout>) {
                return {"FreeText", "Callout"};
            } else if constexpr (std::is_same_v<S, shape::Caret>) {
                return {"Caret", "Inserted Text"};
            } else {
                // Stops the build when a shape is added to the variant without a branch here,
                // instead of silently labelling it a file attachment.
                static_assert(std::is_same_v<S, shape::FileAttachment>);
                return {"FileAttachment", "File Attachment"};
            }
        },
        shape);
}

// The kind's own entries, in order. A file attachment adds its embedded file and file
// specification here, after its name check; no other kind adds anything to the document.
Result<void> kind_entries(Doc& doc, Dict& d, const NewAnnotation& a, const Rect& rect,
                          ObjRef page, const Meta& meta) {
    // These helpers write the entries several kinds share, and each branch calls them where the
    // key belongs in its order. Text boxes, typewriter text and callouts skip this one because
    // their /C is the background, set by `free_text_entries`.
    const auto c = [&] { d.set("C", Object(rgb(a.color))); };
    const auto ic = [&] {
        if (a.fill) d.set("IC", Object(rgb(*a.fill)));
    };
    const auto bs = [&] { d.set("BS", Object(border_style(a.width))); };
    // A lambda rather than a value, so the page list is walked only for the kinds that ask for the
    // rotation.
    const auto rotation = [&] { return page_rotation(doc, page); };
    return std::visit(
        [&](const auto& s) -> Result<void> {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, shape::Note>) {
                c();
                d.set("Name", Object::name(s.icon.name()));
                d.set("F", Object::integer(kIconFlags));
                d.set("Open", Object::boolean(false));
            } else if constexpr (std::is_same_v<S, shape::Markup>) {
                c();
                d.set("QuadPoints", Object(quads_array(s.quads)));
            } else if constexpr (std::is_same_v<S, shape::Square> ||
                                 std::is_same_v<S, shape::Circle>) {
                c();
                ic();
                bs();
            } else if constexpr (std::is_same_v<S, shape::Line>) {
                c();
                // /L is start x, start y, end x, end y, the same order of ends as the pair in /LE.
                const double l[] = {s.from.first, s.from.second, s.to.first, s.to.second};
                d.set("L", Object(num_array(l)));
                // With no ending on either side the key is left out, since PDF takes a missing /LE
                // as None at both ends.
                if (s.start != LineEnding::None || s.end != LineEnding::None)
                    d.set("LE", Object(ending_pair(s.start, s.end)));
                bs();
                // A caption or measured value reads along the page as it is shown.
                if (const int r = rotation(); turned(r))
                    d.set(keys::kTextRotate, Object::integer(r));
            } else if constexpr (std::is_same_v<S, shape::Ink> ||
                                 std::is_same_v<S, shape::InkSignature>) {
                c();
                // A minimum of one point keeps a single tap of the pen as a stroke of its own;
                // only empty strokes are dropped.
                d.set("InkList", Object(strokes_array(s.strokes, 1)));
                bs();
                if constexpr (std::is_same_v<S, shape::InkSignature>)
                    d.set(keys::kFillSign, Object::boolean(true));
            } else if constexpr (std::is_same_v<S, shape::TextBox> ||
                                 std::is_same_v<S, shape::Typewriter>) {
                if constexpr (std::is_same_v<S, shape::Typewriter>)
                    d.set("IT", Object::name(info::intents::kTypewriter));
                // Sets /DA, /Q, the background, /BS and the rich text; the rotation key follows
                // here because the kinds that share the helper add it themselves.
                free_text_entries(d, a, s.font_size);
                if (const int r = rotation(); turned(r))
                    d.set(keys::kTextRotate, Object::integer(r));
                if constexpr (std::is_same_v<S, shape::Typewriter>)
                    d.set(keys::kFillSign, Object::boolean(true));
            } else if constexpr (std::is_same_v<S, shape::FillSignMark>) {
                c();
                d.set("Name", Object::name(fill_sign_name(s.symbol)));
                bs();
                if (const int r = rotation(); turned(r))
                    d.set(keys::kStampRotate, Object::integer(r));
                d.set(keys::kFillSign, Object::boolean(true));
            } else if constexpr (std::is_same_v<S, shape::Stamp>) {
                // The colour is written even though the stamp's look also depends on its /Name,
                // its optional by-line and the page's rotation, all stored below for the drawing
                // code.
                c();
                d.set("Name", Object::name(s.kind.name()));
                d.set(keys::kStamp, Object::boolean(true));
                if (s.by_line) d.set(keys::kByLine, text(*s.by_line));
                if (const int r = rotation(); turned(r))
                    d.set(keys::kStampRotate, Object::integer(r));
            } else if constexpr (std::is_same_v<S, shape::TypedSignature>) {
                c();
                d.set("Name", Object::name(keys::kTypedSignature));
                // An outline needs at least three points to enclose an area, so shorter ones are
                // left out, unlike pen strokes, where one point is enough.
                d.set(keys::kOutline, Object(strokes_array(s.outlines, 3)));
                d.set(keys::kFillSign, Object::boolean(true));
            } else if constexpr (std::is_same_v<S, shape::Picture>) {
                // The reduced name keeps blanks and punctuation out of the PDF name: "My Stamp 2"
                // is stored as the prefix followed by "MyStamp2".
                const std::string reduced = letters_and_digits(s.name);
                d.set("Name", Object::name(std::string(keys::kCustomPrefix) + reduced));
                d.set(keys::kPicture, Object(s.image));
                d.set(keys::kPictureImage, Object::boolean(s.fill_sign));
                d.set(keys::kPictureSize, Object(num_array(s.size)));
                // This compares the reduced name, while the fill-and-sign mark below compares the
                // name as given. "Signature" meets both tests; pictures outside fill-and-sign meet
                // neither and get no rotation key, whatever the page.
                if (s.fill_sign && (reduced == "Initials" || reduced == "Signature")) {
                    if (const int r = rotation(); r != 0)
                        d.set(keys::kPictureRotate, Object::integer(r));
                }
                if (s.fill_sign && (s.name == "Initials" || s.name == "Signature"))
                    d.set(keys::kFillSign, Object::boolean(true));
            } else if constexpr (std::is_same_v<S, shape::Redaction>) {
                c();
                // No fill means the applied mark leaves the area blank: an /IC here would
                // make the applied mark a black box.
                if (a.fill) d.set("IC", Object(rgb(*a.fill)));
                d.set("QuadPoints", Object(quads_array(s.quads)));
                // The overlay's font, alignment and repeat flag mean nothing without text, so none
                // of their keys are written when it is empty.
                if (!s.overlay_text.empty()) {
                    const auto& o = s.overlay;
                    d.set("OverlayText", text(s.overlay_text));
                    // Capped at 400 like a text box, but with no floor of 1 and no default of 12:
                    // a size of 0, below 0 or NaN is written as 0.
                    const double size = o.font_size > 0 ? std::fmin(o.font_size, 400) : 0;
                    d.set("DA", Object::string(fmt::format(
                                    "{} {} {} rg /{} {} Tf", n(clamp01(o.text_color[0])),
                                    n(clamp01(o.text_color[1])), n(clamp01(o.text_color[2])),
                                    overlay_font(o.font), n(size))));
                    // /Q knows 0, 1 and 2 for left, centred and right, so any larger value is
                    // written as 2.
                    d.set("Q", Object::integer(std::min<std::uint8_t>(o.align, 2)));
                    if (o.repeat) d.set("Repeat", Object::boolean(true));
                }
            } else if constexpr (std::is_same_v<S, shape::Polygon>) {
                c();
                ic();
                d.set("Vertices", Object(points_array(s.points)));
                // A cloud is an ordinary polygon with two additions: the intent that names it, and
                // a border effect of style C (cloudy) at intensity 1. The vertices stay those of
                // the straight-edged polygon.
                if (s.cloud) {
                    d.set("IT", Object::name(info::intents::kCloud));
                    Dict be;
                    be.set("S", Object::name("C"));
                    be.set("I", Object::integer(1));
                    d.set("BE", Object(std::move(be)));
                }
                bs();
                if (const int r = rotation(); turned(r))
                    d.set(keys::kTextRotate, Object::integer(r));
            } else if constexpr (std::is_same_v<S, shape::PolyLine>) {
                c();
                d.set("Vertices", Object(points_array(s.points)));
                if (s.start != LineEnding::None || s.end != LineEnding::None)
                    d.set("LE", Object(ending_pair(s.start, s.end)));
                bs();
                if (const int r = rotation(); turned(r))
                    d.set(keys::kTextRotate, Object::integer(r));
            } else if constexpr (std::is_same_v<S, shape::Callout>) {
                // The box may be given by any two opposite corners; the minima and maxima put it
                // in order before it is compared with the knee.
                const double xmin = std::fmin(s.rect[0], s.rect[2]);
                const double xmax = std::fmax(s.rect[0], s.rect[2]);
                const double ymin = std::fmin(s.rect[1], s.rect[3]);
                const double ymax = std::fmax(s.rect[1], s.rect[3]);
                const double ymid = (ymin + ymax) / 2;
                // Picks the middle of the box edge that faces the knee, trying left and right
                // before top. For a box 100..200 by 50..90, a knee at (60, 120) is both left and
                // above, and meets the left edge at (100, 70); one at (150, 120) meets the top at
                // (150, 90). A knee below or inside the box keeps this default, the bottom middle
                // (150, 50).
                Point meet{(xmin + xmax) / 2, ymin};
                if (xmin > s.knee.first) {
                    meet = {xmin, ymid};
                } else if (s.knee.first > xmax) {
                    meet = {xmax, ymid};
                } else if (ymax < s.knee.second) {
                    meet = {(xmin + xmax) / 2, ymax};
                }
                d.set("IT", Object::name(info::intents::kCallout));
                // The leader runs tip, knee, box, so the line ending below, a single name for a
                // callout, belongs to the tip.
                const double cl[] = {s.tip.first,  s.tip.second, s.knee.first,
                                     s.knee.second, meet.first,   meet.second};
                d.set("CL", Object(num_array(cl)));
                d.set("LE", Object::name(s.ending.name()));
                // `rect` encloses the leader as well as the box, and /RD holds the gaps between
                // the two at left, bottom, right and top, from which the text box is recovered.
                // With a rect of [40 50 200 120] and the box 100..200 by 50..90 it is [60 0 0 30].
                const double rd[] = {xmin - rect[0], ymin - rect[1], rect[2] - xmax,
                                     rect[3] - ymax};
                d.set("RD", Object(num_array(rd)));
                free_text_entries(d, a, s.font_size);
                if (const int r = rotation(); turned(r))
                    d.set(keys::kTextRotate, Object::integer(r));
            } else if constexpr (std::is_same_v<S, shape::Caret>) {
                c();
                d.set("Sy", Object::name("None"));
            } else {
                static_assert(std::is_same_v<S, shape::FileAttachment>);
                // The trimmed name is used throughout: in both file name entries and, where
                // needed, in /Contents.
                const std::string name = trimmed(s.file_name);
                if (name.empty()) return std::unexpected(AnnotError::invalid("the attached file needs a name"));
                c();
                d.set("Name", Object::name(attachment_name(s.icon)));
                d.set("F", Object::integer(kIconFlags));

                Dict params;
                // The size of the data as handed over, not of the compressed stream that holds it.
                params.set("Size", Object::integer(static_cast<std::int64_t>(s.data.size())));
                if (meta.date) params.set("ModDate", Object::string(*meta.date));
                Dict ef_dict;
                ef_dict.set("Type", Object::name("EmbeddedFile"));
                ef_dict.set("Params", Object(std::move(params)));
                // The order follows the references: the stream is added first so the file
                // specification can point at it, then the specification so /FS can. /F and /UF
                // share the one stream.
                const ObjRef file =
                    doc.add(Object(quorvant_cos::Stream::flate(std::move(ef_dict), s.data)));
                Dict ef;
                ef.set("F", Object(file));
                ef.set("UF", Object(file));
                Dict spec;
                spec.set("Type", Object::name("Filespec"));
                spec.set("F", text(name));
                spec.set("UF", text(name));
                spec.set("EF", Object(std::move(ef)));
                d.set("FS", Object(doc.add(Object(std::move(spec)))));
                // Replaces the empty /Contents that `base_dict` wrote, so an attachment without a
                // comment is described by its file name.
                if (a.contents.empty()) d.set("Contents", text(name));
            }
            return {};
        },
        a.shape);
}

// The sticky note's pop-up: 200 x 120, ten points right of the icon and level with its top.
Dict popup_of(const Rect& note, ObjRef parent) {
    // For a note at [100 700 120 720] the pop-up is [130 600 330 720]. The note must already be in
    // the document, because /Parent needs its reference; the link back, /Popup, is set by the
    // caller.
    const double x2 = note[2];
    const double y2 = note[3];
    Dict p;
    p.set("Type", Object::name("Annot"));
    p.set("Subtype", Object::name("Popup"));
    const double r[] = {x2 + 10, y2 - 120, x2 + 210, y2};
    p.set("Rect", Object(num_array(r)));
    p.set("Parent", Object(parent));
    p.set("Open", Object::boolean(false));
    p.set("F", Object::integer(kIconFlags));
    return p;
}

} // namespace

// Three components make this a DeviceRGB colour in PDF, and clamping keeps each in range: (1.2, 0,
// NaN) becomes [1 0 0].
Array rgb(const Rgb& color) {
    return {Object::real(clamp01(color[0])), Object::real(clamp01(color[1])),
            Object::real(clamp01(color[2]))};
}

Array num_array(std::span<const double> values) {
    Array out;
    out.reserve(values.size());
    for (const double v : values)
        out.push_back(Object::real(v));
    return out;
}

Array ending_pair(LineEnding start, LineEnding end) {
    return {Object::name(start.name()), Object::name(end.name())};
}

// The entries common to every subtype. /Contents is written even when empty, while the author,
// dates and name are left out when absent. `kind_entries` runs on the result and may replace /F
// and /Contents, so it has to come second.
Dict base_dict(std::string_view subtype, const Rect& rect, ObjRef page, std::string_view contents,
               std::string_view author, const Meta& meta) {
    Dict d;
    d.set("Type", Object::name("Annot"));
    d.set("Subtype", Object::name(subtype));
    d.set("Rect", Object(num_array(rect)));
    d.set("Contents", text(contents));
    if (!author.empty()) d.set("T", text(author));
    // One date serves as both creation and modification time. It comes from the caller and no
    // clock is read here, so equal input gives an equal dictionary.
    if (meta.date) {
        d.set("M", Object::string(*meta.date));
        d.set("CreationDate", Object::string(*meta.date));
    }
    if (!meta.name.empty()) d.set("NM", text(meta.name));
    d.set("P", Object(page));
    d.set("F", Object::integer(modify::kPrint));
    return d;
}

namespace {

Result<std::uint64_t> add_on_page(Doc& doc, const NewAnnotation& a, const Meta& meta,
                                  std::span<const ObjRef> pages) {
    // The page is a zero-based index, so a document of 3 pages accepts 0 to 2. The test comes
    // before the cast and the lookup.
    if (a.page >= pages.size()) return std::unexpected(AnnotError::no_page(a.page));
    const ObjRef page = pages[static_cast<std::size_t>(a.page)];
    // Checked before `rect_for`, which works with the width, so a NaN or infinite width never
    // reaches the geometry.
    if (!style_usable(a)) return std::unexpected(AnnotError::invalid("invalid style"));
    auto rect = rect_for(a.shape, a.width);
    if (!rect) return std::unexpected(std::move(rect).error());

    const Kind kind = kind_of(a.shape);
    Dict d = base_dict(kind.subtype, *rect, page, a.contents, a.author, meta);
    d.set("Subj", text(kind.subject));
    // PDF takes a missing /CA as fully opaque, so the key is written only below 1. An opacity of
    // 1.4 clamps to 1 and writes nothing; 0 is written.
    if (const double opacity = clamp01(a.opacity); opacity < 1)
        d.set("CA", Object::real(opacity));
    QV_TRY(kind_entries(doc, d, a, *rect, page, meta));
    // Text that would be drawn as "?" is refused with the character named, before anything is
    // added.
    if (kind.subtype == "Redact" || kind.subtype == "FreeText") {
        // Reads the finished dictionary, so it must follow `kind_entries`, which sets the overlay
        // text and /DA. These kinds add no objects of their own there, so a refusal leaves the
        // document unchanged.
        if (const auto u = appearance::undrawable_text(d))
            return std::unexpected(
                AnnotError::undrawable(quorvant_fonts::undrawable_message(u->words, u->character)));
    }

    // The dictionary is moved into the document, so from here on the annotation is reached only
    // through `added`. It has to be there before the drawing, which takes a reference.
    const ObjRef added = doc.add(Object(std::move(d)));
    QV_TRY(draw::draw_appearance(doc, added));
    std::vector<Object> list = lookup::annots(doc, page);
    // Taken before the append, so it is the annotation's own index in /Annots: with 3 entries
    // already on the page the result is 3, and a note's pop-up follows at 4 without shifting it.
    const std::uint64_t position = list.size();
    list.emplace_back(added);
    if (std::holds_alternative<shape::Note>(a.shape)) {
        // Note and pop-up refer to each other, so the note is stored first, the pop-up is built
        // with its reference, and the note is then updated with the pop-up's.
        const ObjRef popup = doc.add(Object(popup_of(*rect, added)));
        QV_TRY(doc.update_dict(added.num, added.generation,
                               [&](Dict& note) { note.set("Popup", Object(popup)); }));
        list.emplace_back(popup);
    }
    // The page's list is written last, so a failure in the drawing or the pop-up leaves the page's
    // /Annots as it was.
    QV_TRY(lookup::set_annots(doc, page, std::move(list)));
    return position;
}

} // namespace

// Returns the new annotation's index in the page's /Annots. To add several, `add_annotations`
// walks the page tree once instead of once per call.
Result<std::uint64_t> add_annotation(Doc& doc, const NewAnnotation& a, const Meta& meta) {
    auto pages = lookup::page_refs(doc);
    if (!pages) return std::unexpected(std::move(pages).error());
    return add_on_page(doc, a, meta, *pages);
}

Result<void> add_annotations(Doc& doc, std::span<const NewAnnotation> annotations,
                             std::span<const Meta> metas) {
    // Annotation i is paired with meta i, so the counts must match before anything is added.
    if (metas.size() != annotations.size())
        return std::unexpected(AnnotError::invalid("one meta for each annotation"));
    if (annotations.empty()) return {};
    // Adding an annotation changes a page's /Annots, never the tree, so one walk serves all.
    auto pages = lookup::page_refs(doc);
    if (!pages) return std::unexpected(std::move(pages).error());
    // Added in the order given, so later ones come later in /Annots. The first failure ends the
    // loop, and the annotations before it stay in the document.
    for (std::size_t i = 0; i < annotations.size(); ++i)
        QV_TRY(add_on_page(doc, annotations[i], metas[i], *pages));
    return {};
}

// Turns the stamp's drawing through the form's /Matrix and leaves its /Rect and picture alone. A
// rotation other than 90, 180 or 270 succeeds at once, without checking the page or index and
// without resetting a matrix set earlier.
Result<void> orient_image_stamp(Doc& doc, std::uint64_t page, std::uint64_t index, int rotation) {
    std::array<double, 6> matrix{};
    switch (rotation) {
    case 90:
        // Maps (x, y) to (-y, x), so (1, 0) goes to (0, 1): a quarter turn counterclockwise,
        // against the clockwise turn of the page. No shift is needed, since a PDF viewer fits the
        // transformed box into /Rect.
        matrix = {0, 1, -1, 0, 0, 0};
        break;
    case 180:
        matrix = {-1, 0, 0, -1, 0, 0};
        break;
    case 270:
        // The opposite quarter turn: (x, y) goes to (y, -x), so (1, 0) lands on (0, -1).
        matrix = {0, -1, 1, 0, 0, 0};
        break;
    default:
        return {};
    }
    const auto refs = lookup::annot_ref(doc, page, index);
    if (!refs) return std::unexpected(refs.error());
    const Dict annot = lookup::annot_dict(doc, refs->second);
    // The subtype alone is not enough, as fill-and-sign marks, text stamps and typed signatures
    // are stamps too; of the kinds built here only a picture carries the picture key.
    if (annot.name("Subtype") != std::string_view("Stamp") || annot.get(keys::kPicture) == nullptr)
        return std::unexpected(AnnotError::invalid("only a picture stamp can be oriented"));
    // Each step passes a null on to the next, so the one test of `normal_ref` covers a missing
    // /AP, a missing /N and an /N that is not a reference.
    const Object* ap_value = annot.get("AP");
    const auto ap = ap_value ? doc.resolve(*ap_value) : nullptr;
    const Dict* ap_dict = ap ? lookup::dict_of(*ap) : nullptr;
    const Object* normal = ap_dict ? ap_dict->get("N") : nullptr;
    const auto normal_ref = normal ? normal->as_ref() : std::nullopt;
    if (!normal_ref)
        return std::unexpected(AnnotError::invalid("the stamp has no normal appearance"));
    // Works on a copy and stores it back under the same number and generation, so the reference in
    // /AP stays valid. Anything else that uses this form is turned with it.
    Object form = *doc.get(normal_ref->num);
    auto* stream = form.as_stream_mut();
    if (stream == nullptr)
        return std::unexpected(
            AnnotError::invalid("the stamp's normal appearance is not a stream"));
    // Replaces the matrix instead of multiplying into it, so asking for 90 twice leaves the stamp
    // at 90, not 180.
    stream->dict.set("Matrix", Object(num_array(matrix)));
    doc.set(normal_ref->num, normal_ref->generation, std::move(form));
    return {};
}

} // namespace quorvant_annot::create
