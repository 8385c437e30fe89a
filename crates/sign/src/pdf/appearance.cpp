// The normal appearance of a signature widget: a picture beside a block of text lines.

#include "quorvant_annot/appearance.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/x509.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvant_sign {

// Checks the labels in a fixed order and returns the first offender with its member name. It knows
// nothing of the show options, so it also reports a label that appearance() would not draw.
std::optional<std::pair<std::string_view, char32_t>> AppearanceLabels::first_undrawable() const {
    const std::pair<std::string_view, const std::string*> order[] = {
        {"signed_by", &signed_by}, {"distinguished_name", &distinguished_name},
        {"reason", &reason},       {"location", &location},
        {"date", &date},
    };
    for (const auto& [member, value] : order)
        if (const auto c = quorvant_fonts::first_undrawable(*value)) return std::pair(member, *c);
    return std::nullopt;
}

} // namespace quorvant_sign

namespace quorvant_sign::pdf::appearance {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;

constexpr std::size_t kMaxPoints = 300'000;
constexpr std::uint32_t kMaxSide = 8192;
// Equal to 4096 x 4096, so an image with one side at the 8192 limit may be at most 2048 on the
// other.
constexpr std::uint64_t kMaxPixels = 16'777'216;
// Smallest extent a box reports, so that scales can be divided by it.
constexpr double kTiny = 1e-9;

SignError graphic_error(std::string what) {
    return SignError::pdf("the signature graphic " + std::move(what));
}

Object real(double v) {
    return Object::real(v);
}

Array reals(std::initializer_list<double> values) {
    Array out;
    for (double v : values)
        out.push_back(real(v));
    return out;
}

std::string point(double x, double y) {
    return fmt(x) + " " + fmt(y);
}

// The character the face lacks, ignoring line breaks.
std::optional<char32_t> first_unmapped(std::span<const std::uint8_t> face, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // next_char moves pos past the character, so start..pos spans its UTF-8 bytes, which is
        // what covers() is given.
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (c == '\n' || c == '\r') continue;
        if (!quorvant_fonts::embedding::covers(face, text.substr(start, pos - start))) return c;
    }
    return std::nullopt;
}

// Starts inside out, so the first point added sets all four edges. A perfectly level stroke has no
// height; width() and height() then report kTiny, which keeps the scale finite and leaves the
// other direction to decide it.
struct Box {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();
    void add(double x, double y) {
        min_x = std::min(min_x, x);
        min_y = std::min(min_y, y);
        max_x = std::max(max_x, x);
        max_y = std::max(max_y, y);
    }
    double width() const { return std::max(max_x - min_x, kTiny); }
    double height() const { return std::max(max_y - min_y, kTiny); }
};

// The checks drawn and outline pictures share: the point limit, numbers only, something there,
// and an extent that stays finite.
Result<Box> point_box(const std::vector<std::vector<Graphic::Point>>& lists) {
    // The total is taken over all lists before a single point is examined, so oversized input is
    // refused cheaply.
    std::size_t count = 0;
    for (const auto& list : lists)
        count += list.size();
    if (count > kMaxPoints)
        return std::unexpected(
            graphic_error(fmt::format("has {} points; at most {}", count, kMaxPoints)));
    Box box;
    for (const auto& list : lists) {
        for (const auto& p : list) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return std::unexpected(graphic_error("has a point that isn't a number"));
            box.add(p.x, p.y);
        }
    }
    // Must come before the extent test: an empty box has infinite edges and would be reported as
    // too large.
    if (count == 0) return std::unexpected(graphic_error("is empty"));
    // Finite points can still lie too far apart: 1e308 and -1e308 differ by more than a double can
    // hold.
    if (!std::isfinite(box.max_x - box.min_x) || !std::isfinite(box.max_y - box.min_y))
        return std::unexpected(graphic_error("is too large"));
    return box;
}

// Smooths the strokes into cubic curves and fits them, centred and with their proportions kept,
// into aw x ah at margin m. The result is page content that restores the graphics state it
// changes.
Result<std::string> drawn(const Graphic::Drawn& g, double aw, double ah, double m) {
    auto box_r = point_box(g.strokes);
    if (!box_r) return std::unexpected(box_r.error());
    Box box = *box_r;
    std::vector<std::vector<quorvant_annot::appearance::CubicSegment>> pieces;
    pieces.reserve(g.strokes.size());
    for (const auto& stroke : g.strokes) {
        std::vector<quorvant_annot::Point> pts;
        pts.reserve(stroke.size());
        for (const auto& p : stroke)
            pts.emplace_back(p.x, p.y);
        // Empty strokes get an entry too, so pieces[i] belongs to g.strokes[i] in the drawing
        // loop.
        pieces.push_back(quorvant_annot::appearance::smooth_segments(pts));
        for (const auto& s : pieces.back()) {
            // Control points can lie outside the drawn points. A cubic stays within the hull of
            // its end and control points, so including them keeps the whole curve inside the box.
            box.add(s.c1.first, s.c1.second);
            box.add(s.c2.first, s.c2.second);
            box.add(s.end.first, s.end.second);
        }
    }
    if (!std::isfinite(box.max_x - box.min_x) || !std::isfinite(box.max_y - box.min_y))
        return std::unexpected(graphic_error("is too large"));
    const double bw = box.width(), bh = box.height();
    // The pen width depends on the scale, and the scale on the room the pen leaves, so a first
    // scale sets the width and a second one fits the rest. For a 200 x 50 box in 100 x 40, s0 is
    // 0.5, lw is raised from 0.005 to 0.3, and s becomes 99.7 / 200 = 0.4985.
    const double s0 = std::min(aw / bw, ah / bh);
    const double lw = std::clamp(s0 * 0.01, 0.3, 4.0);
    const double aw2 = std::max(aw - lw, 0.0), ah2 = std::max(ah - lw, 0.0);
    const double s = std::min(aw2 / bw, ah2 / bh);
    // Half the pen width on each side keeps the edge of the line, not just its centre, within the
    // area.
    const double ox = (aw2 - bw * s) / 2 + lw / 2 + m;
    const double oy = (ah2 - bh * s) / 2 + lw / 2 + m;
    const auto at = [&](double x, double y) {
        return point((x - box.min_x) * s + ox, (y - box.min_y) * s + oy);
    };
    std::string out = "q 0 G " + fmt(lw) + " w 1 J 1 j\n";
    for (std::size_t i = 0; i < g.strokes.size(); ++i) {
        const auto& stroke = g.strokes[i];
        if (stroke.empty()) continue;
        const std::string first = at(stroke[0].x, stroke[0].y);
        out += first + " m\n";
        // A stroke without segments becomes a line to its own start; the round cap turns that into
        // a dot, where a bare move would paint nothing.
        if (pieces[i].empty()) {
            out += first + " l\n";
        } else {
            for (const auto& p : pieces[i])
                out += at(p.c1.first, p.c1.second) + " " + at(p.c2.first, p.c2.second) + " " +
                       at(p.end.first, p.end.second) + " c\n";
        }
        out += "S\n";
    }
    out += "Q\n";
    return out;
}

// Draws closed shapes filled in black, fitted like drawn() but with no pen width to allow for.
// Outlines of fewer than three points enclose nothing and are dropped, though their points still
// count towards the limit.
Result<std::string> outlines(const Graphic::Outlines& g, double aw, double ah, double m) {
    std::vector<std::vector<Graphic::Point>> used;
    for (const auto& o : g.outlines)
        if (o.size() >= 3) used.push_back(o);
    std::size_t count = 0;
    for (const auto& o : g.outlines)
        count += o.size();
    if (count > kMaxPoints)
        return std::unexpected(
            graphic_error(fmt::format("has {} points; at most {}", count, kMaxPoints)));
    if (used.empty()) {
        // Say what is wrong with the points first when something is.
        auto checked = point_box(g.outlines);
        if (!checked) return std::unexpected(checked.error());
        return std::unexpected(graphic_error("has no outline that encloses anything"));
    }
    // Measured over the kept outlines only, so a dropped stray point can't shrink or shift the
    // picture.
    auto box_r = point_box(used);
    if (!box_r) return std::unexpected(box_r.error());
    const Box box = *box_r;
    const double bw = box.width(), bh = box.height();
    // A 50 x 50 box in 100 x 40 gets s = 0.8 and covers 40 x 40, which leaves 30 on either side.
    const double s = std::min(aw / bw, ah / bh);
    const double ox = (aw - bw * s) / 2 + m;
    const double oy = (ah - bh * s) / 2 + m;
    std::string out = "q 0 g\n";
    for (const auto& o : used) {
        for (std::size_t i = 0; i < o.size(); ++i) {
            out += fmt((o[i].x - box.min_x) * s + ox) + " " + fmt((o[i].y - box.min_y) * s + oy) +
                   (i == 0 ? " m\n" : " l\n");
        }
        out += "h\n";
    }
    // One fill for all outlines together, by the nonzero winding rule: an inner outline running
    // the other way cuts a hole, which separate fills would paint over.
    out += "f\nQ\n";
    return out;
}

// Adds the picture to the document as an image object and returns the operators that draw it along
// with its reference. The caller must list that reference in the form's resources as Im1, the name
// used in the operators.
Result<std::pair<std::string, quorvant_cos::ObjRef>> image(Doc& doc, const Graphic::Image& g,
                                                           double aw, double ah, double m) {
    // Widened to 64 bits so that the products below can't overflow once both sides are within
    // kMaxSide.
    const std::uint64_t w = g.width, h = g.height;
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels)
        return std::unexpected(graphic_error(fmt::format(
            "image is {} x {} pixels; at most {} per side and 16 megapixels", w, h, kMaxSide)));
    // The copying loop indexes px by pixel number, so the buffer must hold exactly four bytes for
    // each pixel.
    if (!g.rgba || g.rgba->size() != w * h * 4)
        return std::unexpected(graphic_error("image's pixels don't match its size"));
    const auto& px = *g.rgba;
    // A PDF image has no alpha channel of its own, so colour and alpha are split, the latter going
    // into a grey soft mask.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3));
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(w * h));
    bool translucent = false;
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        rgb[i * 3] = px[i * 4];
        rgb[i * 3 + 1] = px[i * 4 + 1];
        rgb[i * 3 + 2] = px[i * 4 + 2];
        alpha[i] = px[i * 4 + 3];
        translucent = translucent || alpha[i] < 255;
    }
    const auto image_dict = [&](std::string_view space) {
        Dict d;
        d.set("Type", Object::name("XObject"));
        d.set("Subtype", Object::name("Image"));
        d.set("Width", Object::integer(static_cast<std::int64_t>(w)));
        d.set("Height", Object::integer(static_cast<std::int64_t>(h)));
        d.set("ColorSpace", Object::name(space));
        d.set("BitsPerComponent", Object::integer(8));
        return d;
    };
    Dict dict = image_dict("DeviceRGB");
    // A fully opaque picture needs no mask. When there is one, it is added first because the image
    // dictionary has to refer to it.
    if (translucent) {
        const auto mask = doc.add(Object(Stream::flate(image_dict("DeviceGray"), alpha)));
        dict.set("SMask", Object(mask));
    }
    const auto ref = doc.add(Object(Stream::flate(std::move(dict), rgb)));
    const double fw = static_cast<double>(w), fh = static_cast<double>(h);
    // A 200 x 100 image in 100 x 40 gets s = 0.4, so it is drawn 80 x 40 with 10 to spare on each
    // side.
    const double s = std::min(aw / std::max(fw, kTiny), ah / std::max(fh, kTiny));
    const double x = (aw - fw * s) / 2 + m, y = (ah - fh * s) / 2 + m;
    // An image fills the unit square, so the matrix carries the drawn width and height as its
    // scale and the corner as its offset.
    return std::pair(
        "q " + fmt(fw * s) + " 0 0 " + fmt(fh * s) + " " + point(x, y) + " cm /Im1 Do Q\n", ref);
}

// A standard font named without embedding it. The encoding has to stay WinAnsi, because the text
// bytes are produced by win_ansi().
Dict helvetica() {
    Dict d;
    d.set("Type", Object::name("Font"));
    d.set("Subtype", Object::name("Type1"));
    d.set("BaseFont", Object::name("Helvetica"));
    d.set("Encoding", Object::name("WinAnsiEncoding"));
    return d;
}

// A shown text and the words an error message uses for it. The text is borrowed, so the string
// must outlive the entry.
struct Value {
    std::string_view what; // "the reason"
    const std::string* text;
};

} // namespace

// Writes a number for content streams with at most two decimals: 12.50 becomes 12.5, 3.00 becomes
// 3, and -0.001 rounds to -0.00 and ends as 0. Infinities and NaN, which PDF has no notation for,
// become 0. Inside it fmt::format still means the library, since a name before :: is never looked
// up as a function.
std::string fmt(double value) {
    if (!std::isfinite(value)) return "0";
    std::string s = fmt::format("{:.2f}", value);
    if (s.find('.') != std::string::npos) {
        // The point stops this loop, so 100.00 loses its decimals but keeps the zeros of the whole
        // part.
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

// Turns a PDF date into readable text by position, without checking that the fields are digits.
// Fields the string is too short for read 00, so a date that ends after the day shows the time
// 00:00:00.
std::string display_date(std::string_view pdf_date) {
    std::string_view s = pdf_date;
    if (s.starts_with("D:")) s.remove_prefix(2);
    const auto boundary = [&](std::size_t i) {
        // False inside a multi-byte UTF-8 character, so a field is never cut through one and the
        // text stays valid.
        return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    };
    const auto field = [&](std::size_t from, std::size_t to) -> std::string {
        if (s.size() < to || !boundary(from) || !boundary(to)) return "00";
        return std::string(s.substr(from, to - from));
    };
    std::string zone;
    if (s.size() >= 15 && boundary(14)) {
        // Index 14 is the first character after the seconds. Z is shown alone and what follows it
        // is dropped; an offset is copied as written, apostrophes included.
        zone = s[14] == 'Z' ? std::string(" Z") : " " + std::string(s.substr(14));
    }
    return fmt::format("{}.{}.{} {}:{}:{}{}", field(0, 4), field(4, 6), field(6, 8), field(8, 10),
                       field(10, 12), field(12, 14), zone);
}

// Builds the form in steps: texts are checked before a font is embedded, the font is chosen before
// anything is measured, and the layout is fixed before picture and text are written. The font,
// picture and mask become objects of doc, while the returned stream is left for the caller to add.
Result<Stream> appearance(Doc& doc, const Rect& rect, int rotation, std::string_view signer_name,
                          const x509::Certificate& certificate, const SignOptions& options) {
    // 1. Geometry.
    if (rotation != 90 && rotation != 180 && rotation != 270) rotation = 0;
    const auto [x0, y0, x1, y1] = rect;
    const double w = std::max(x1 - x0, 0.0), h = std::max(y1 - y0, 0.0);
    const bool turned = rotation == 90 || rotation == 270;
    // Layout happens in an upright W x H space as the reader sees it, and the matrix at the end
    // turns it. A 100 x 40 widget at 90 degrees is laid out as 40 x 100.
    const double W = turned ? h : w, H = turned ? w : h;

    Dict fonts;
    std::string font_name = "Helv";
    std::string content;
    std::optional<quorvant_cos::ObjRef> image_ref;

    // A widget of a point or less either way gets a valid but empty appearance, and its texts
    // aren't checked.
    if (W > 1 && H > 1) {
        const std::string name(signer_name);
        const std::string subject = certificate.subject.display();
        const auto present = [](const std::optional<std::string>& v) { return v && !v->empty(); };
        // 2. Shown values: WinAnsi, else every line in Inter.
        std::vector<Value> values;
        if (options.show_name) values.push_back({"the signer's name", &name});
        if (options.show_subject) values.push_back({"the certificate's subject", &subject});
        if (options.show_reason && options.reason)
            values.push_back({"the reason", &*options.reason});
        if (options.show_location && options.location)
            values.push_back({"the location", &*options.location});
        const auto inter_face = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
        bool use_inter = false;
        for (const auto& v : values) {
            // A value that WinAnsi can write doesn't ask for Inter, but a single one that can't
            // moves all the text to Inter, so lines never mix fonts.
            if (!quorvant_fonts::first_undrawable(*v.text)) continue;
            if (const auto c = first_unmapped(inter_face, *v.text)) {
                const std::string place = fmt::format("{} of the visible signature", v.what);
                return std::unexpected(SignError::unsupported(
                    fmt::format("{}; sign without a visible appearance, or leave {} out of it",
                                quorvant_fonts::undrawable_message(place, *c), v.what)));
            }
            use_inter = true;
        }
        // 3. Labels that will be drawn must be WinAnsi.
        const auto& labels = options.labels;
        if (options.show_labels) {
            // The conditions repeat those of step 4, so that a label which won't be drawn can't
            // stop the signing. Change both together.
            const std::tuple<std::string_view, const std::string*, bool> drawn_labels[] = {
                {"signed_by", &labels.signed_by, options.show_name},
                {"distinguished_name", &labels.distinguished_name, options.show_subject},
                {"reason", &labels.reason, options.show_reason && present(options.reason)},
                {"location", &labels.location, options.show_location && present(options.location)},
                {"date", &labels.date, options.show_date},
            };
            for (const auto& [member, label, shown] : drawn_labels) {
                if (!shown || label->empty()) continue;
                if (const auto c = quorvant_fonts::first_undrawable(*label)) {
                    const std::string place =
                        fmt::format("the {} label of the visible signature", member);
                    return std::unexpected(SignError::unsupported(fmt::format(
                        "{}; pass that label in Western European characters, or leave the "
                        "labels out of the visible signature",
                        quorvant_fonts::undrawable_message(place, *c))));
                }
            }
        }
        // 4. Lines.
        std::vector<std::string> lines;
        // Nothing is put between label and value, so a label has to bring its own colon or space.
        const auto labelled = [&](const std::string& label, const std::string& value) {
            return options.show_labels ? label + value : value;
        };
        if (options.show_name) {
            // The name's label has a line of its own. Without labels an empty line is pushed and
            // removed again below.
            lines.push_back(options.show_labels ? labels.signed_by : std::string());
            lines.push_back(name);
        }
        if (options.show_subject) lines.push_back(labelled(labels.distinguished_name, subject));
        if (options.show_reason && present(options.reason))
            lines.push_back(labelled(labels.reason, *options.reason));
        if (options.show_location && present(options.location))
            lines.push_back(labelled(labels.location, *options.location));
        if (options.show_date) lines.push_back(labelled(labels.date, display_date(options.date)));
        // Has to happen before layout, where the number of lines sets the font size and an empty
        // list gives the picture the full width.
        std::erase_if(lines, [](const std::string& l) { return l.empty(); });

        // 5. Font.
        std::optional<quorvant_fonts::pdf::Metrics> metrics;
        if (use_inter) {
            auto embedded = quorvant_fonts::embedding::embed(doc, fonts, inter_face, "Inter");
            if (!embedded)
                return std::unexpected(SignError::pdf("failed to embed signature font: " +
                                                      embedded.error().message()));
            // The embedder picks the resource name, and the text operators must use that same name
            // to find the font.
            font_name = *embedded;
            const Object* entry = fonts.get(font_name);
            const auto font_obj = entry ? doc.resolve(*entry) : nullptr;
            const Dict* font_dict = font_obj ? font_obj->as_dict() : nullptr;
            if (!font_dict)
                return std::unexpected(
                    SignError::pdf("embedded signature font dictionary not found"));
            // Set only for Inter. shown() uses it to turn text into the codes of the embedded
            // font.
            metrics = quorvant_fonts::pdf::Metrics::from_dict(doc, *font_dict);
        } else {
            fonts.set("Helv", Object(helvetica()));
        }
        // Measuring, wrapping and encoding all have to follow the same font choice, or lines would
        // break at the wrong width.
        const auto width = [&](std::string_view t, double size) {
            return use_inter ? quorvant_fonts::inter_width(t, size)
                             : quorvant_fonts::helvetica_width(t, size);
        };
        const auto wrap = [&](std::string_view t, double size, double max_width) {
            return use_inter ? quorvant_fonts::wrap_with(t, size, max_width,
                                                         quorvant_fonts::std14::inter_width)
                             : quorvant_fonts::wrap(t, size, max_width);
        };
        const auto shown = [&](const std::string& line) {
            if (metrics)
                if (auto codes = metrics->encode(line)) return quorvant_fonts::literal(*codes);
            return quorvant_fonts::literal(quorvant_fonts::win_ansi(line));
        };

        // 6. Layout.
        const double m = std::clamp(0.06 * H, 1.0, 6.0);
        // Without a graphic the signer's name, written large, takes the picture's place; it still
        // appears among the text lines.
        const bool name_picture = !options.graphic && options.show_name;
        const bool picture = options.graphic.has_value() || name_picture;
        double g_w = 0, text_x = m, text_w = std::max(W - 2 * m, 1.0);
        if (picture) {
            if (!lines.empty()) {
                // Picture and text get half the width each. With W = 200 and m = 3, the text
                // starts at 103 and has 94 to fill.
                g_w = W * 0.5;
                text_x = g_w + m;
                text_w = std::max(W - g_w - 2 * m, 1.0);
            } else {
                g_w = W;
            }
        }
        const double aw = std::max(g_w - 2 * m, 0.0), ah = std::max(H - 2 * m, 0.0);

        // 7. Picture.
        if (options.graphic) {
            if (const auto* d = std::get_if<Graphic::Drawn>(&options.graphic->kind)) {
                auto c = drawn(*d, aw, ah, m);
                if (!c) return std::unexpected(c.error());
                content += *c;
            } else if (const auto* o = std::get_if<Graphic::Outlines>(&options.graphic->kind)) {
                auto c = outlines(*o, aw, ah, m);
                if (!c) return std::unexpected(c.error());
                content += *c;
            } else {
                // The last alternative is taken without a test, so a new kind of graphic needs a
                // branch above or std::get throws here.
                auto c = image(doc, std::get<Graphic::Image>(options.graphic->kind), aw, ah, m);
                if (!c) return std::unexpected(c.error());
                content += c->first;
                image_ref = c->second;
            }
        }

        // 8. Text.
        const auto line_op = [&](double size, double x, double y, const std::string& line) {
            return "/" + font_name + " " + fmt(size) + " Tf 1 0 0 1 " + point(x, y) + " Tm " +
                   shown(line) + " Tj\n";
        };
        // The picture is already written at this point, because its state and path operators
        // aren't allowed inside a text object.
        content += "BT\n0 g\n";
        if (name_picture) {
            const double avail = std::max(g_w - 2 * m, 1.0);
            // The width at size 1 scales linearly: a name 5 wide in 94 of room could be 18.8 high,
            // below the 20 that a height of 50 allows. Names that would need less than 4 stay at 4
            // and are wrapped instead.
            double size = std::min({avail / std::max(width(name, 1), 0.01), 0.4 * H, 36.0});
            size = std::max(size, 4.0);
            const auto broken = wrap(name, size, avail);
            const double n = static_cast<double>(broken.size());
            // Centres the block of lines vertically and puts the first baseline 0.85 of the size
            // below its top. One line at size 20 in a height of 50 gives (22 + 50) / 2 - 17 = 19.
            double y = (n * 1.1 * size + H) / 2 - 0.85 * size;
            for (const auto& l : broken) {
                content += line_op(size, m, y, l);
                y -= 1.1 * size;
            }
        }
        if (!lines.empty()) {
            // A first guess as if no line had to wrap: four lines in a height of 50 give 50 / 4.6,
            // about 10.9. Short lists stop at 12.
            double size = std::min(H / (static_cast<double>(lines.size()) * 1.15), 12.0);
            const auto break_all = [&](double sz) {
                std::vector<std::string> out;
                for (const auto& l : lines)
                    for (auto& piece : wrap(l, sz, text_w))
                        out.push_back(std::move(piece));
                return out;
            };
            auto broken = break_all(size);
            // Wrapping depends on the size, so the lines are broken anew after each cut of a
            // tenth. The loop ends once the block fits or the size is 3 or less; from 12 that
            // takes at most 14 rounds.
            while (size > 3 && static_cast<double>(broken.size()) * size * 1.15 > H - 2 * m) {
                size *= 0.9;
                broken = break_all(size);
            }
            // The text hangs from the top margin, unlike the large name, which is centred.
            double y = H - m - 0.9 * size;
            for (const auto& l : broken) {
                content += line_op(size, text_x, y, l);
                y -= 1.15 * size;
            }
        }
        content += "ET\n";
    } else {
        // Keeps the Font resource filled even though no text is drawn.
        fonts.set("Helv", Object(helvetica()));
    }

    // 9. The form.
    Dict form;
    form.set("Type", Object::name("XObject"));
    form.set("Subtype", Object::name("Form"));
    form.set("BBox", Object(reals({0, 0, W, H})));
    if (rotation != 0) {
        std::array<double, 6> mx{};
        // Each matrix turns the upright box and moves it back onto the widget's rectangle. At 90
        // degrees (x, y) goes to (x1 - y, y0 + x); with W the widget's height and H its width,
        // that covers x0..x1 and y0..y1.
        if (rotation == 90) mx = {0, 1, -1, 0, x1, y0};
        if (rotation == 180) mx = {-1, 0, 0, -1, x1, y1};
        if (rotation == 270) mx = {0, -1, 1, 0, x0, y1};
        // Zero offsets are harmless here, since a viewer fits the transformed box into the
        // widget's rectangle anyway.
        if (!std::isfinite(mx[4]) || !std::isfinite(mx[5])) mx[4] = mx[5] = 0;
        form.set("Matrix", Object(reals({mx[0], mx[1], mx[2], mx[3], mx[4], mx[5]})));
    }
    Dict resources;
    resources.set("Font", Object(std::move(fonts)));
    if (image_ref) {
        Dict xobjects;
        // The name must match the one in the operators that image() returned.
        xobjects.set("Im1", Object(*image_ref));
        resources.set("XObject", Object(std::move(xobjects)));
    }
    form.set("Resources", Object(std::move(resources)));
    const auto* data = reinterpret_cast<const std::uint8_t*>(content.data());
    return Stream::flate(std::move(form), std::span(data, content.size()));
}

} // namespace quorvant_sign::pdf::appearance
