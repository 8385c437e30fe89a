// Text boxes, typewriter text and callouts: fill, border, the wrapped text clipped to its box,
// and a callout's leader line with its ending.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_fonts/std14.hpp"

#include "quorvant_annot/appearance/covered.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_annot::appearance {
namespace {

namespace keys = types::keys;
using modify::n;

quorvant_cos::Array real_list(std::initializer_list<double> values) {
    quorvant_cos::Array out;
    for (const double v : values)
        out.push_back(Object::real(v));
    return out;
}

// /Q as an integer, or a whole real; anything else aligns left.
std::int64_t alignment(const Dict& dict) {
    const Object* q = dict.get("Q");
    return q ? q->as_int().value_or(0) : 0;
}

// The wrapped lines of the text, each with its paragraph's base direction. Text that needs no
// shaping is one left-to-right flow; otherwise each paragraph is wrapped apart, which gives the
// same lines, so that each line knows the direction of the paragraph it belongs to.
std::vector<std::pair<std::string, bool>>
wrapped_rows(const std::string& text, double size, double width,
             const quorvant_fonts::std14::WidthFn& measure) {
    std::vector<std::pair<std::string, bool>> rows;
    if (text.empty()) return rows;
    if (!covered::needs_shaping(text)) {
        for (std::string& line : quorvant_fonts::std14::wrap_with(text, size, width, measure))
            rows.emplace_back(std::move(line), false);
        return rows;
    }
    std::string norm;
    norm.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        norm.push_back(text[i]);
    }
    std::string_view rest = norm;
    while (true) {
        const std::size_t brk = rest.find_first_of("\r\n");
        const std::string_view para = rest.substr(0, brk);
        const bool rtl = covered::right_to_left(para);
        for (std::string& line : quorvant_fonts::std14::wrap_with(para, size, width, measure))
            rows.emplace_back(std::move(line), rtl);
        if (brk == std::string_view::npos) break;
        rest.remove_prefix(brk + 1);
    }
    return rows;
}

} // namespace

std::optional<Stream> draw_free_text(const DrawContext& ctx, AppearanceDrawing& drawing) {
    const Dict& dict = *ctx.dict;
    Dict resources = std::exchange(drawing.resources, Dict());
    std::string out = std::exchange(drawing.content, std::string());
    const DefaultAppearance da = parse_da(dict);
    const Rgb& t = da.color;
    const double s = da.size;
    const double b =
        dict.get("BS") != nullptr || dict.get("Border") != nullptr ? border_width(dict) : 0;

    Box box = ctx.rect;
    Box bbox = ctx.rect;
    int q = 0;
    const Object* cl = dict.get("CL");
    if (cl == nullptr) {
        q = quarter_turn(dict.get(keys::kTextRotate));
        if (q != 0) {
            const double w = ctx.rect[2] - ctx.rect[0];
            const double h = ctx.rect[3] - ctx.rect[1];
            if (!(w >= 1) || !(h >= 1)) return std::nullopt;
            box = q == 180 ? Box{0, 0, w, h} : Box{0, 0, h, w};
            bbox = box;
        }
    } else {
        const auto points = nums(dict, "CL");
        if (!points || (points->size() != 4 && points->size() != 6)) return std::nullopt;
        const auto rd = nums(dict, "RD");
        if (!rd || rd->size() != 4 ||
            !std::all_of(rd->begin(), rd->end(), [](double v) { return v >= 0; }))
            return std::nullopt;
        box = {ctx.rect[0] + (*rd)[0], ctx.rect[1] + (*rd)[1], ctx.rect[2] - (*rd)[2],
               ctx.rect[3] - (*rd)[3]};
        if (!(box[2] - box[0] >= 1) || !(box[3] - box[1] >= 1)) return std::nullopt;
        std::string_view ending = "None";
        if (const Object* le = dict.get("LE")) {
            const auto name = le->as_name();
            if (!name || !LineEnding::parse(*name)) return std::nullopt;
            ending = *name;
        }
        if (!std::all_of(points->begin(), points->end(), [](double v) { return std::isfinite(v); }))
            return std::nullopt;
        const double cw = std::fmax(b, 0.5);
        out += fmt::format("{}{}{} w 1 J 1 j\n", rg_stroke(t), rg(ctx.color.value_or(Rgb{1, 1, 1})),
                           n(cw));
        for (std::size_t i = 0; i < points->size(); i += 2)
            out += fmt::format("{} {} {}\n", n((*points)[i]), n((*points)[i + 1]),
                               i == 0 ? "m" : "l");
        out += "S\n";
        if (!line_end(out, ending, {(*points)[0], (*points)[1]}, {(*points)[2], (*points)[3]}, cw))
            return std::nullopt;
    }
    const double bw = box[2] - box[0];
    const double bh = box[3] - box[1];

    if (ctx.color)
        out += fmt::format("{}{} {} {} {} re f\n", rg(*ctx.color), n(box[0]), n(box[1]), n(bw),
                           n(bh));
    if (b > 0) {
        out += fmt::format("{}{} w\n{}{} {} {} {} re S\n[] 0 d\n", rg_stroke(t), n(b), dash(dict),
                           n(box[0] + b / 2), n(box[1] + b / 2), n(bw - b), n(bh - b));
    }

    const Object* contents = dict.get("Contents");
    const auto* cs = contents ? contents->as_string() : nullptr;
    const std::string text = cs ? cs->to_text() : std::string();
    // A callout's text turns with the page inside its box, which stays where it is on the page
    // with its leader line; the box's own corner is the turned frame's origin.
    const int turn = cl != nullptr ? quarter_turn(dict.get(keys::kTextRotate)) : 0;
    if (turn != 0) {
        const Box page_box = box;
        box = turn == 180 ? Box{0, 0, bw, bh} : Box{0, 0, bh, bw};
        const std::array<double, 6> m =
            turn == 90    ? std::array{0., 1., -1., 0., page_box[2], page_box[1]}
            : turn == 180 ? std::array{-1., 0., 0., -1., page_box[2], page_box[3]}
                          : std::array{0., -1., 1., 0., page_box[0], page_box[3]};
        out += fmt::format("q {} {} {} {} {} {} cm\n", n(m[0]), n(m[1]), n(m[2]), n(m[3]), n(m[4]),
                           n(m[5]));
    }
    const double tw_box = box[2] - box[0];
    const double th_box = box[3] - box[1];
    out += fmt::format("{} {} {} {} re W n\nBT\n/Helv {} Tf\n{}", n(box[0]), n(box[1]), n(tw_box),
                       n(th_box), n(s), rg(t));
    const double p = b + 2;
    const double ww = std::fmax(1.0, tw_box - 2 * p);
    const std::int64_t align = alignment(dict);
    double y = box[3] - p - 0.9 * s;
    // Characters WinAnsi lacks are drawn with a face that has them, not as "?".
    covered::Writer writer;
    const auto width = [&](std::string_view piece, double size) {
        return writer.width(piece, size);
    };
    const auto rows = wrapped_rows(text, s, ww, width);
    for (const auto& [line, rtl] : rows) {
        if (y < box[1] - s) break;
        const double lw = writer.width(line, s);
        double x = box[0] + p;
        if (align == 1) x = box[0] + p + (ww - lw) / 2;
        // Left is the box's default (every box is made with /Q 0): a right-to-left paragraph
        // starts at the right margin, as it reads.
        if (align == 2 || (align != 1 && rtl)) x = box[2] - p - lw;
        out += fmt::format("1 0 0 1 {} {} Tm ", n(x), n(y));
        out += writer.show(line, s, rtl);
        out += "\n";
        y -= 1.2 * s;
    }
    out += "ET\n";
    if (turn != 0) out += "Q\n";
    Object fonts = helvetica_resource();
    writer.add_placeholders(*fonts.as_dict_mut());
    resources.set("Font", std::move(fonts));

    Stream stream = form(bbox, out, std::move(resources));
    const Box& r = ctx.rect;
    if (q == 90) stream.dict.set("Matrix", Object(real_list({0, 1, -1, 0, r[2], r[1]})));
    if (q == 180) stream.dict.set("Matrix", Object(real_list({-1, 0, 0, -1, r[2], r[3]})));
    if (q == 270) stream.dict.set("Matrix", Object(real_list({0, -1, 1, 0, r[0], r[3]})));
    return stream;
}

} // namespace quorvant_annot::appearance
