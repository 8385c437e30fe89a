// Stamps: typed signatures from their outlines, pictures, fill-and-sign marks and the faces of
// the built-in stamps.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/appearance/symbols.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_fonts/std14.hpp"

#include "quorvant_annot/appearance/covered.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace quorvant_annot::appearance {
namespace {

namespace keys = types::keys;
using modify::n;

constexpr Rgb kGreen{0.13, 0.55, 0.13};
constexpr Rgb kBlue{0.1, 0.3, 0.7};
constexpr Rgb kRed{0.8, 0.1, 0.1};
constexpr Rgb kOrange{0.85, 0.35, 0.05};

// The default colour of each built-in kind, in kind order.
constexpr Rgb kKindColors[StampKind::kCount] = {
    kGreen, kGreen, kRed,    kBlue,    kGreen,   kBlue, kBlue,  kBlue,  kRed,  kRed,  kBlue,
    kRed,   kGreen, kOrange, kRed,     kOrange,  kOrange, kGreen, kRed, kGreen, kGreen, kBlue,
};

// Compares every kind's name in order, with exact spelling and case. An unknown name gives
// nullopt, which makes draw_stamp draw nothing.
std::optional<StampKind> kind_named(std::string_view name) {
    for (std::size_t i = 0; i < StampKind::kCount; ++i) {
        const StampKind kind(static_cast<StampKind::Value>(i));
        if (kind.name() == name) return kind;
    }
    return std::nullopt;
}

quorvant_cos::Array reals_of(std::initializer_list<double> values) {
    quorvant_cos::Array out;
    for (const double v : values)
        out.push_back(Object::real(v));
    return out;
}

// The matrix that turns a face drawn upright at the origin onto the rectangle.
quorvant_cos::Array turn_onto(int q, const Box& r) {
    // Only 90, 180 and 270 may come in; 270 takes the default case, so callers skip a turn of 0.
    // For 90, a point (x, y) lands on (x1 - y, y0 + x). With the rectangle 10 20 110 50 the face
    // is 30 wide and 100 high: its corner (0, 0) goes to (110, 20) and (30, 100) to (10, 50),
    // which covers the rectangle exactly.
    switch (q) {
    case 90:
        return reals_of({0, 1, -1, 0, r[2], r[1]});
    case 180:
        return reals_of({-1, 0, 0, -1, r[2], r[3]});
    default:
        return reals_of({0, -1, 1, 0, r[0], r[3]});
    }
}

// The same turns as turn_onto without the shift. A viewer fits the turned box of an appearance to
// the annotation's rectangle, so the offset does not matter here. A turn of 0 must not be passed,
// as it would be taken for 270.
quorvant_cos::Array pure_turn(int q) {
    switch (q) {
    case 90:
        return reals_of({0, 1, -1, 0, 0, 0});
    case 180:
        return reals_of({-1, 0, 0, -1, 0, 0});
    default:
        return reals_of({0, -1, 1, 0, 0, 0});
    }
}

// The encoding has to stay WinAnsi, because the label is written as bytes from win_ansi.
Object font(std::string_view base) {
    Dict f;
    f.set("Type", Object::name("Font"));
    f.set("Subtype", Object::name("Type1"));
    f.set("BaseFont", Object::name(base));
    f.set("Encoding", Object::name("WinAnsiEncoding"));
    return Object(std::move(f));
}

// Each outline is a flat list of x, y pairs given as fractions of the rectangle, measured from its
// lower left corner. In the rectangle 100 200 300 250 the pair 0.5, 0.2 becomes the point (200,
// 210). Entries that are not arrays are passed over, and black is used when the annotation has no
// colour.
void typed_signature(const DrawContext& ctx, const quorvant_cos::Array& outlines,
                     std::string& out) {
    const auto& [x0, y0, x1, y1] = ctx.rect;
    const double w = x1 - x0;
    const double h = y1 - y0;
    out += rg(ctx.color.value_or(Rgb{0, 0, 0}));
    for (const Object& element : outlines) {
        const auto* outline = element.as_array();
        if (outline == nullptr) continue;
        std::vector<double> v;
        for (const Object& item : *outline)
            if (const auto x = item.as_f64()) v.push_back(*x);
        // A last number without a partner is left out. The first pair starts the subpath and the
        // others extend it.
        for (std::size_t i = 0; i + 1 < v.size(); i += 2)
            out += fmt::format("{} {} {}\n", n(x0 + v[i] * w), n(y0 + v[i + 1] * h),
                               i == 0 ? "m" : "l");
        if (v.size() >= 6) out += "h\n";
    }
    // One fill paints all outlines together by the nonzero winding rule, so an inner outline
    // running the opposite way, as in the letter o, stays open. A fill per outline would paint it
    // solid.
    out += "f\n";
}

// Draws the object behind ref, either an image or a form, stretched over the whole rectangle. The
// object is shared by reference, not copied. Gives nullopt when a form comes without a usable
// size.
std::optional<Stream> picture(const DrawContext& ctx, quorvant_cos::ObjRef ref, AppearanceDrawing& drawing,
                              Dict resources) {
    const Dict& dict = *ctx.dict;
    const auto& [x0, y0, x1, y1] = ctx.rect;
    const double w = x1 - x0;
    const double h = y1 - y0;
    const Object* image = dict.get(keys::kPictureImage);
    // A missing or non-boolean entry counts as a form.
    const bool as_image = image != nullptr && image->as_bool() == true;
    std::string placement;
    if (as_image) {
        // An image occupies the unit square, so the matrix scales are simply the width and height
        // of the rectangle.
        placement = fmt::format("{} 0 0 {} {} {} cm", n(w), n(h), n(x0), n(y0));
    } else {
        const auto size = nums(dict, keys::kPictureSize);
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // sizes; the sizes are divisors just below.
        if (!size || size->size() != 2 || !((*size)[0] > 0) || !((*size)[1] > 0))
            return std::nullopt;
        // A form has its own size, so the scale is a ratio: a form 100 wide in a rectangle 200
        // wide is scaled by 2.
        placement =
            fmt::format("{} 0 0 {} {} {} cm", n(w / (*size)[0]), n(h / (*size)[1]), n(x0), n(y0));
    }
    drawing.content += fmt::format("q {} /Pic Do Q\n", placement);
    Dict xobjects;
    // The name must match the /Pic that the content paints.
    xobjects.set("Pic", Object(ref));
    resources.set("XObject", Object(std::move(xobjects)));
    Stream out = form(ctx.rect, drawing.content, std::move(resources));
    const int q = quarter_turn(dict.get(keys::kPictureRotate));
    if (as_image && q != 0) out.dict.set("Matrix", Object(pure_turn(q)));
    return out;
}

// Adds one fill-and-sign mark to out, with proportions taken from the box. Names other than check,
// cross and line fall through to the dot, so the caller filters names first. In the box 0 0 20 10
// the check has a stroke of 1.2 and runs through (3, 5), (8, 2) and (17.6, 8.5).
void mark(std::string_view name, const Box& box, const Rgb& c, std::string& out) {
    const auto& [x0, y0, x1, y1] = box;
    const double bw = x1 - x0;
    const double bh = y1 - y0;
    const double m = std::fmin(bw, bh);
    if (name == keys::kCheck) {
        out += fmt::format("{}{} w 1 J 1 j\n{} {} m {} {} l {} {} l S\n", rg_stroke(c),
                           n(0.12 * m), n(x0 + 0.15 * bw), n(y0 + 0.5 * bh), n(x0 + 0.4 * bw),
                           n(y0 + 0.2 * bh), n(x0 + 0.88 * bw), n(y0 + 0.85 * bh));
    } else if (name == keys::kCross) {
        const double a = x0 + 0.18 * bw;
        const double b = y0 + 0.18 * bh;
        const double cc = x1 - 0.18 * bw;
        const double d = y1 - 0.18 * bh;
        out += fmt::format("{}{} w 1 J\n{} {} m {} {} l {} {} m {} {} l S\n", rg_stroke(c),
                           n(0.12 * m), n(a), n(b), n(cc), n(d), n(a), n(d), n(cc), n(b));
    } else if (name == keys::kLine) {
        // The line runs at mid-height over the full width; its thickness is the box height held
        // between 0.5 and 2.
        const double y = y0 + bh / 2;
        out += fmt::format("{}{} w 1 J\n{} {} m {} {} l S\n", rg_stroke(c),
                           n(std::clamp(bh, 0.5, 2.0)), n(x0), n(y), n(x1), n(y));
    } else {
        // The radius follows the shorter side, so the dot stays round in a long box: 20 by 10
        // gives a radius of 3.
        const double r = 0.3 * m;
        const double cx = (x0 + x1) / 2;
        const double cy = (y0 + y1) / 2;
        out += rg(c);
        out += symbols::ellipse(cx - r, cy - r, cx + r, cy + r);
        out += "f\n";
    }
}

} // namespace

// Brings any integer angle to 0, 90, 180 or 270, rounding down to a quarter: 450 gives 90, 100
// gives 90 and -90 gives 270. A missing or non-integer value means no turn.
int quarter_turn(const Object* value) {
    const auto v = value ? value->as_int() : std::nullopt;
    if (!v) return 0;
    auto r = static_cast<int>(*v % 360);
    if (r < 0) r += 360;
    return r - r % 90;
}

// Tries the sources in a fixed order: signature outlines, then a picture, then the name. An
// outline or picture therefore wins even when a name is present. Gives nullopt when no source can
// be drawn.
std::optional<Stream> draw_stamp(const DrawContext& ctx, AppearanceDrawing& drawing) {
    // Takes the resources out and leaves an empty dictionary in drawing; the branch that draws
    // passes them on to the finished form.
    Dict resources = std::exchange(drawing.resources, Dict());
    const Dict& dict = *ctx.dict;
    if (const Object* outline = dict.get(keys::kOutline); outline && outline->as_array()) {
        typed_signature(ctx, *outline->as_array(), drawing.content);
        return form(ctx.rect, drawing.content, std::move(resources));
    }
    if (const Object* pic = dict.get(keys::kPicture); pic && pic->as_ref())
        return picture(ctx, *pic->as_ref(), drawing, std::move(resources));

    const auto name = dict.name("Name");
    if (!name) return std::nullopt;
    const int q = quarter_turn(dict.get(keys::kStampRotate));
    Box box = ctx.rect;
    // A turned face is drawn upright at the origin and moved into place by the matrix set at the
    // end. For 90 and 270 the sides are swapped, so a rectangle of 100 by 30 gets a face of 30 by
    // 100. An unturned face is drawn directly at the rectangle's coordinates.
    if (q != 0) {
        double w = ctx.rect[2] - ctx.rect[0];
        double h = ctx.rect[3] - ctx.rect[1];
        if (q != 180) std::swap(w, h);
        if (!(w >= 1) || !(h >= 1)) return std::nullopt;
        box = {0, 0, w, h};
    }

    std::optional<Stream> out;
    // The four marks are recognised by name alone and do not need the flag that the built-in faces
    // require.
    if (*name == keys::kDot || *name == keys::kLine || *name == keys::kCheck ||
        *name == keys::kCross) {
        mark(*name, box, ctx.color.value_or(Rgb{0, 0, 0}), drawing.content);
        out = form(box, drawing.content, std::move(resources));
    } else {
        const Object* flag = dict.get(keys::kStamp);
        if (flag == nullptr || flag->as_bool() != true) return std::nullopt;
        const auto kind = kind_named(*name);
        if (!kind) return std::nullopt;
        std::optional<std::string> second;
        if (const Object* by = dict.get(keys::kByLine); by && by->as_string())
            second = by->as_string()->to_text();
        // Relies on the order of the enumerators: the kinds from Accepted to Witness must stay
        // adjacent, or faces change shape.
        const bool arrow = *kind >= StampKind::Accepted && *kind <= StampKind::Witness;
        out = symbols::stamp(kind->label(), arrow, box, ctx.color.value_or(kKindColors[*kind]),
                             ctx.opacity, second, std::move(resources));
    }
    // All paths without a drawing have returned by now, so out holds a stream.
    if (q != 0) out->dict.set("Matrix", Object(turn_onto(q, ctx.rect)));
    return out;
}

namespace symbols {

// Draws the frame first and the text over it, shrinking the text to fit. The GS0 state used for
// opacity below 1 must already be in the resources, as only fonts are added here.
Stream stamp(std::string_view label, bool arrow, const Box& rect, const Rgb& c, double opacity,
             const std::optional<std::string>& second_line, Dict resources) {
    const auto& [x0, y0, x1, y1] = rect;
    const double h = y1 - y0;
    std::string out;
    if (opacity < 1) out += "/GS0 gs\n";
    const double lw = std::clamp(0.07 * h, 1.0, 3.0);
    // A stroke lies half on each side of its path, so the path moves in by half the width plus 0.5
    // to keep the frame inside the rectangle. A height of 30 gives a width of 2.1 and an inset of
    // 1.55.
    const double i = lw / 2 + 0.5;
    const double L = x0 + i;
    const double R = x1 - i;
    const double B = y0 + i;
    const double T = y1 - i;
    Rgb text_color = c;
    if (!arrow) {
        // The fill is 12% of the colour on white: a component of 0.8 becomes 0.976 and one of 0.1
        // becomes 0.892.
        const Rgb f{1 - 0.12 * (1 - c[0]), 1 - 0.12 * (1 - c[1]), 1 - 0.12 * (1 - c[2])};
        const double r = std::fmin(0.2 * h, 8);
        const double k = 0.55228475 * r;
        out += fmt::format("{}{}{} w\n", rg(f), rg_stroke(c), n(lw));
        // Runs counterclockwise from the lower left, with one curve for each rounded corner.
        out += fmt::format(
            "{} {} m {} {} l {} {} {} {} {} {} c {} {} l {} {} {} {} {} {} c {} {} l {} {} {} {} "
            "{} {} c {} {} l {} {} {} {} {} {} c h B\n",
            n(L + r), n(B), n(R - r), n(B), n(R - r + k), n(B), n(R), n(B + r - k), n(R),
            n(B + r), n(R), n(T - r), n(R), n(T - r + k), n(R - r + k), n(T), n(R - r), n(T),
            n(L + r), n(T), n(L + r - k), n(T), n(L), n(T - r + k), n(L), n(T - r), n(L),
            n(B + r), n(L), n(B + r - k), n(L + r - k), n(B), n(L + r), n(B));
    } else {
        out += fmt::format("{}{}{} w 1 j\n", rg(c), rg_stroke(c), n(lw));
        // The tip is at the left, at half height, and the body begins 0.45 of the height further
        // in. The text padding uses the same 0.45 to clear the slanted part.
        out += fmt::format("{} {} m {} {} l {} {} l {} {} l {} {} l h B\n", n(L), n(y0 + h / 2),
                           n(x0 + 0.45 * h), n(T), n(R), n(T), n(R), n(B), n(x0 + 0.45 * h), n(B));
        text_color = {1, 1, 1};
    }

    // The name and date in any script: what WinAnsi lacks is drawn with a covering face.
    covered::Writer by_line;
    const double pad = arrow ? 0.45 * h : 2 * lw;
    const double X = x0 + pad;
    const double avail = x1 - 2 * lw - X;
    // A text area of 4 points or less leaves the fitting rule no positive size: such a face
    // shows its frame only, rather than an invisible or mirrored label.
    if (avail - 4 > 0) {
        const double W = quorvant_fonts::helvetica_width(label, 1000);
        const double fs0 = second_line ? 0.5 * h : 0.52 * h;
        // The width comes from helvetica_width while the label is set in Helvetica-Bold, hence the
        // factor 1.12. It must match the one used for centring, or the label moves off centre.
        const double tw = W * fs0 / 1000 * 1.12;
        // With 100 available, a height of 30, no second line and W of 8000, the start size 15.6
        // needs 139.8, so it shrinks to about 10.7. The division happens only when tw exceeds a
        // positive number, so an empty label is no problem.
        const double fs = avail - 4 < tw ? fs0 * (avail - 4) / tw : fs0;
        const double tx = X + (avail - W * fs / 1000 * 1.12) / 2;
        const double ty = second_line ? y0 + 0.48 * h : y0 + (h - 0.72 * fs) / 2;
        out += fmt::format("BT\n{}/HelvB {} Tf\n1 0 0 1 {} {} Tm ", rg(text_color), n(fs), n(tx),
                           n(ty));
        out += quorvant_fonts::literal(quorvant_fonts::win_ansi(label));
        out += " Tj\n";
        if (second_line) {
            const double W2 = by_line.width(*second_line, 1000);
            const double fs2_0 = 0.22 * h;
            const double tw2 = W2 * fs2_0 / 1000;
            const double fs2 = avail - 4 < tw2 ? fs2_0 * (avail - 4) / tw2 : fs2_0;
            const double tx2 = X + (avail - W2 * fs2 / 1000) / 2;
            const double ty2 = y0 + 0.18 * h;
            // Tm sets an absolute position, so the second line does not depend on where the label
            // ended.
            out += fmt::format("/Helv {} Tf\n1 0 0 1 {} {} Tm ", n(fs2), n(tx2), n(ty2));
            out += by_line.show(*second_line, fs2, covered::right_to_left(*second_line));
            out += "\n";
        }
        out += "ET\n";
    }
    Dict fonts;
    // These names must match the Tf operators above.
    fonts.set("HelvB", font("Helvetica-Bold"));
    fonts.set("Helv", font("Helvetica"));
    by_line.add_placeholders(fonts);
    resources.set("Font", Object(std::move(fonts)));
    return form(rect, out, std::move(resources));
}

} // namespace symbols

} // namespace quorvant_annot::appearance
