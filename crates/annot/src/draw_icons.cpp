// The icons of sticky notes and file attachments, drawn in a 0 0 20 20 box whatever the
// annotation's rectangle.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/appearance/symbols.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_core/utf8.hpp"

#include <fmt/core.h>

#include <cmath>
#include <numbers>

namespace quorvant_annot::appearance {
namespace {

using modify::n;

// Builds a small form out of PDF path operators picked by the annotation's /Name. draw_icon writes
// the colours, line width and round joins and caps, then appends the path that note_icon or
// attachment_icon returns and wraps the lot in a form with kIconBox as its box. The helpers return
// strings that carry their own painting operators but rely on the graphics state set before them.
// circle_path is the exception: it leaves its path unpainted, so that several circles can share
// one operator.
constexpr Box kIconBox{0, 0, 20, 20};

std::string star() {
    std::string points[10];
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, starting straight up; even ones lie 9.5 from the centre and
        // odd ones 3.9. So i = 0 gives the tip at (10, 19) and i = 5 the notch at (10, 5.6).
        const double theta = i * std::numbers::pi / 5 + std::numbers::pi / 2;
        const double r = i % 2 == 0 ? 9.5 : 3.9;
        points[i] = fmt::format("{} {}", n(10 + r * std::cos(theta)), n(9.5 + r * std::sin(theta)));
    }
    // points[0] is left out because the format below opens the path with it; h draws the last edge
    // back to it.
    std::string rest = points[1];
    for (int i = 2; i < 10; ++i)
        rest += " l " + points[i];
    return fmt::format("{} m {} l h B\n", points[0], rest);
}

// Names match exactly, case included. An attachment name such as "Tag" falls through to the note
// sheet here.
std::string note_icon(std::string_view name) {
    using symbols::circle_path;
    if (name == "Comment")
        return "3 18.5 m 17 18.5 l 18.5 18.5 18.5 17 18.5 17 c 18.5 8 l 18.5 6.5 17 6.5 17 6.5 c "
               "9.5 6.5 l 5 2 l 5.5 6.5 l 3 6.5 l 1.5 6.5 1.5 8 1.5 8 c 1.5 17 l 1.5 18.5 3 18.5 "
               "3 18.5 c h B\n4.5 15 m 15.5 15 l 4.5 12.5 m 15.5 12.5 l 4.5 10 m 11.5 10 l S\n";
    // The disc is painted before 1.6 w thickens the hook. The dot is a line only 0.1 long, so it
    // shows through the round caps that draw_icon set.
    if (name == "Help")
        return circle_path(10, 8.5) + "B\n1.6 w 7 12.8 m 7 15.6 13 15.6 13 12.8 c 13 10.6 10 10.8 "
                                      "10 8.2 c S\n10 5 m 10 5.1 l S\n";
    if (name == "Insert") return "1.5 3 m 10 18 l 18.5 3 l 14.5 3 l 10 11 l 5.5 3 l h B\n";
    // The small circle lies inside the large one and runs the same way round, so only the even-odd
    // B* leaves it as a hole; plain B would fill it.
    if (name == "Key")
        return circle_path(5.5, 4.5) + circle_path(5, 1.5) +
               "9.5 11.2 m 18.5 11.2 l 18.5 8.8 l 17 8.8 l 17 6 l 15 6 l 15 8.8 l 13.5 8.8 l 13.5 "
               "6.8 l 11.5 6.8 l 11.5 8.8 l 9.5 8.8 l h B*\n";
    if (name == "NewParagraph") return "3.5 9 m 10 18.5 l 16.5 9 l h B\n3 2 14 4 re B\n";
    if (name == "Paragraph")
        return "11 18.5 m 7 18.5 4 16.3 4 13.2 c 4 10.1 7 8 11 8 c h B\n11 18.5 m 16 18.5 l 16 1.5 "
               "l 14 1.5 l 14 16.5 l 13 16.5 l 13 1.5 l 11 1.5 l h B\n";
    if (name == "Check") return "1.5 10.5 m 4.5 13.5 l 8 9.5 l 16 18.5 l 18.5 15.5 l 8 3.5 l h B\n";
    // A ring between radii 8.5 and 5, again by the even-odd rule.
    if (name == "Circle") return circle_path(10, 8.5) + circle_path(10, 5) + "B*\n";
    if (name == "Cross")
        return "4 1.5 m 10 7.5 l 16 1.5 l 18.5 4 l 12.5 10 l 18.5 16 l 16 18.5 l 10 12.5 l 4 18.5 "
               "l 1.5 16 l 7.5 10 l 1.5 4 l h B\n";
    if (name == "CrossHairs")
        return circle_path(10, 7) + circle_path(10, 4.5) +
               "B*\n1.2 w 10 0.5 m 10 19.5 l 0.5 10 m 19.5 10 l S\n";
    if (name == "Star") return star();
    if (name == "RightArrow") return "1.5 7 m 11 7 l 11 2.5 l 18.5 10 l 11 17.5 l 11 13 l 1.5 13 l h B\n";
    if (name == "UpArrow") return "7 1.5 m 7 11 l 2.5 11 l 10 18.5 l 17.5 11 l 13 11 l 13 1.5 l h B\n";
    // "Note", and every name not known.
    return "3 19 m 13 19 l 17 15 l 17 1 l 3 1 l h B\n13 19 m 13 15 l 17 15 l S\n"
           "5.5 12 m 14.5 12 l 5.5 9 m 14.5 9 l 5.5 6 m 11.5 6 l S\n";
}

// Some of these icons are only stroked, some only filled and some both, so the caller must set
// both colours.
std::string_view attachment_icon(std::string_view name) {
    if (name == "Paperclip") return "8 4 m 8 15 l 8 18 13 18 13 15 c 13 6 l 13 3 10 3 10 6 c 10 14 l S\n";
    if (name == "Graph") return "3 3 m 3 17 l 3 3 m 17 3 l S\n5 3 3 6 re 9 3 3 10 re 13 3 3 13 re f\n";
    if (name == "Tag")
        return "3 10 m 8 15 l 17 15 l 17 5 l 8 5 l h S\n7.3 10 m 7.3 10.7 6.7 11.3 6 11.3 c 5.3 "
               "11.3 4.7 10.7 4.7 10 c 4.7 9.3 5.3 8.7 6 8.7 c 6.7 8.7 7.3 9.3 7.3 10 c f\n";
    // "PushPin", and every name not known.
    return "10 2 m 10 9 l S\n6 9 m 14 9 l 14 11 l 12 12 l 12 16 l 13.5 17 l 13.5 18.5 l 6.5 18.5 "
           "l 6.5 17 l 8 16 l 8 12 l 6 11 l h f\n";
}

} // namespace

std::optional<Stream> draw_icon(const DrawContext& ctx, std::string_view default_name,
                                const Rgb& default_color, AppearanceDrawing& drawing) {
    const auto given = ctx.dict->name("Name");
    // With no /Name the default name is used. One that is present but matches no icon still draws
    // the last icon of the chosen set.
    const std::string name =
        given ? quorvant_core::utf8::lossy(*given) : std::string(default_name);
    const Rgb c = ctx.color.value_or(default_color);
    std::string& out = drawing.content;
    // The icon set follows the caller's default name, never the dictionary. Notes get a fixed dark
    // grey outline; attachments use one colour for stroke and fill.
    if (default_name == "Note") {
        out += fmt::format("{}0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n", rg(c));
        out += note_icon(name);
    } else {
        out += fmt::format("{}{}1.2 w 1 j 1 J\n", rg(c), rg_stroke(c));
        out += attachment_icon(name);
    }
    // The resources are moved out here, so drawing.resources must not be relied on after this
    // call.
    return form(kIconBox, out, std::move(drawing.resources));
}

namespace symbols {

// Four cubic curves, counter-clockwise from the rightmost point, centred at half the height of the
// icon box. For cx = 10 and r = 5 the path starts at (15, 10) and its first handle is at (15,
// 12.7615).
std::string circle_path(double cx, double r) {
    constexpr double k = 0.5523;
    constexpr double cy = 10;
    return fmt::format("{} {} m {} {} {} {} {} {} c {} {} {} {} {} {} c {} {} {} {} {} {} c "
                       "{} {} {} {} {} {} c h\n",
                       n(cx + r), n(cy),                                                   //
                       n(cx + r), n(cy + k * r), n(cx + k * r), n(cy + r), n(cx), n(cy + r), //
                       n(cx - k * r), n(cy + r), n(cx - r), n(cy + k * r), n(cx - r), n(cy), //
                       n(cx - r), n(cy - k * r), n(cx - k * r), n(cy - r), n(cx), n(cy - r), //
                       n(cx + k * r), n(cy - r), n(cx + r), n(cy - k * r), n(cx + r), n(cy));
}

} // namespace symbols

} // namespace quorvant_annot::appearance
