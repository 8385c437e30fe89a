// Frames, text-field streams, push-button captions and the merge of /AP entries.

#include "quorvant_forms/appearance_streams.hpp"
#include "appearance_parts.hpp"

#include "quorvant_annot/appearance/covered.hpp"
#include "quorvant_content/ops.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/std14_metrics.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_forms/af/format.hpp"
#include "quorvant_forms/appearance.hpp"
#include "quorvant_forms/appearance_text.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_forms::appearance {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;

namespace {

using parts::kMultiline;
using parts::kPassword;
using parts::kComb;
using parts::dict_of;
using parts::value_of;
using parts::pieces_of;

// Builds the PDF content streams that draw form widgets: bordered frames, text, combo and list
// values, check and radio marks, and button captions. The stream builders first call frame, whose
// inset tells them how far the border reaches inward, and then add text or a mark on top of it.
// Text is drawn with the /DR font named by the default appearance only if that font can show all
// of it, and otherwise with a fallback chosen as a whole. Streams that use covering faces leave
// field_appearance_fit with placeholder fonts, so embed_covering_faces has to run on them
// afterwards. The /AP dictionaries are returned as new values and the widget's own dictionary is
// not written here; merged_appearance combines new entries with the ones the widget already has.
std::u32string chars(std::string_view text) { return quorvant_fonts::detail::chars_of(text); }

std::string utf8(char32_t c) {
    std::string out;
    quorvant_fonts::detail::append_utf8(out, c);
    return out;
}

// The widget's own /DA when it is a string, else the field's.
std::string da_text_of(const quorvant_cos::document::Document& doc, const Dict& widget,
                       std::string_view field_da) {
    if (const auto own = value_of(doc, &widget, "DA"))
        if (const auto* s = own->as_string()) return s->to_text();
    return std::string(field_da);
}

} // namespace

// Returns the background and border operators together with the inset, the distance from the box
// edge that the border covers. An inset is set only when a border is drawn, so a background alone
// leaves the default. Callers place text and marks by this inset.
Frame frame(const quorvant_cos::document::Document& doc, const Dict& widget, double w, double h) {
    const auto mk = value_of(doc, &widget, "MK");
    const Dict* mk_dict = mk ? mk->as_dict() : nullptr;
    const auto bg = color_array(doc, mk_dict, "BG");
    const auto bc = color_array(doc, mk_dict, "BC");
    const double lw = line_width(doc, widget);
    // Solid is the default, and a /BS style outside the five names tested below leaves it in
    // place.
    std::string style = "S";
    if (const auto bs = value_of(doc, &widget, "BS")) {
        const auto s = value_of(doc, dict_of(*bs), "S");
        const auto name = s ? s->as_name() : std::nullopt;
        if (name && (*name == "S" || *name == "D" || *name == "B" || *name == "I" || *name == "U"))
            style = std::string(*name);
    }
    Frame out;
    std::string& c = out.content;
    // The flag is read without resolving, so only a direct boolean true selects the round frame;
    // an indirect reference does not count.
    const bool round = [&] {
        const Object* v = widget.get("QVXfaRound");
        return v != nullptr && v->as_bool() == std::optional<bool>(true);
    }();
    const std::string dash = style == "D" ? "[3] 0 d\n" : "";
    // The line runs at half its width above the bottom edge, so its lower side lies on the edge:
    // with a width of 2 it is centred on y = 1 and covers 0 to 2. It dereferences the border
    // colour, so it may run only after the check that one is present.
    const auto underline = [&] {
        c += stroke_op(*bc) + "\n" + n(lw) + " w\n0 " + n(lw / 2) + " m " + n(w) + " " + n(lw / 2) +
             " l S\n";
        out.inset = lw;
    };
    if (round) {
        // A NaN height would make the comparison meaningless, so the width alone then sets the
        // circle. The clamp below keeps a negative side from giving a negative radius.
        const double d = std::isnan(h) ? w : std::min(w, h);
        const double r = std::max(d, 0.0) / 2;
        if (bg) c += *bg + "\n" + circle_path(w / 2, h / 2, r) + "f\n";
        // Written as a negated comparison so that a NaN line width also counts as no border.
        if (!bc || !(lw > 0)) return out;
        if (style == "U") {
            // A border at least as wide as the circle would leave no hole and would need a path
            // radius of zero or less, so the whole disc is filled with the border colour instead.
            underline();
        } else if (lw >= 2 * r) {
            c += *bc + "\n" + circle_path(w / 2, h / 2, r) + "f\n";
            out.inset = 2 * r;
        } else {
            // The path lies half a line width inside the circle, because a stroke spreads to both
            // sides of its path. With a radius of 10 and a width of 2 the path radius is 9 and the
            // stroke covers 8 to 10. The dash is reset afterwards so that later strokes in the
            // same stream are solid.
            c += stroke_op(*bc) + "\n" + n(lw) + " w\n" + dash + circle_path(w / 2, h / 2, r - lw / 2) +
                 "S\n[] 0 d\n";
            out.inset = lw;
        }
        return out;
    }
    if (bg) c += *bg + "\n0 0 " + n(w) + " " + n(h) + " re f\n";
    if (!bc || !(lw > 0)) return out;
    if (style == "U") {
        underline();
        return out;
    }
    // The rectangle is moved in by half the line width on each side for the same reason: in a 100
    // by 20 box with width 2 it starts at 1, 1 and measures 98 by 18, so the outer edge of the
    // stroke meets the box edge.
    c += stroke_op(*bc) + "\n" + n(lw) + " w\n" + dash + n(lw / 2) + " " + n(lw / 2) + " " + n(w - lw) + " " +
         n(h - lw) + " re S\n[] 0 d\n";
    out.inset = lw;
    if (style == "B" || style == "I") {
        const std::string light = style == "B" ? "1 g" : "0.5 g";
        const std::string dark = style == "B" ? "0.5 g" : "0.75 g";
        const double W = lw;
        // Both polygons fill the band between one and two line widths from the edge. With a width
        // of 1 in a 100 by 20 box this one runs 1,1 to 1,19 to 99,19 and back through 98,18 and
        // 2,18 to 2,2. The slanted ends meet the other polygon at the corners.
        c += light + "\n" + n(W) + " " + n(W) + " m " + n(W) + " " + n(h - W) + " l " + n(w - W) + " " +
             n(h - W) + " l " + n(w - 2 * W) + " " + n(h - 2 * W) + " l " + n(2 * W) + " " + n(h - 2 * W) +
             " l " + n(2 * W) + " " + n(2 * W) + " l f\n";
        c += dark + "\n" + n(w - W) + " " + n(h - W) + " m " + n(w - W) + " " + n(W) + " l " + n(W) + " " +
             n(W) + " l " + n(2 * W) + " " + n(2 * W) + " l " + n(w - 2 * W) + " " + n(2 * W) + " l " +
             n(w - 2 * W) + " " + n(h - 2 * W) + " l f\n";
        // The bevel takes a second line width inside the border, so content has to start after
        // both.
        out.inset = 2 * W;
    }
    return out;
}

// Builds the normal appearance of a text, combo or list field, and returns with it the first
// character that the chosen font cannot show, if any. The order matters: the text decides the
// font, the frame decides the margin, and both are needed before a size can be fitted and lines
// placed.
std::pair<quorvant_cos::Stream, std::optional<char32_t>>
field_appearance_fit(const quorvant_cos::document::Document& doc, const Field& field,
                     const Widget& widget, const std::vector<std::string>& values, bool format) {
    // The text to show.
    std::string text;
    const bool formattable = field.kind == FieldKind::Text || field.kind == FieldKind::Combo;
    // The format is applied only to a single value of a text or combo field; with several values,
    // or with no format, the plain text below is shown.
    if (format && formattable && values.size() == 1 &&
        !std::holds_alternative<af::Format::None>(field.actions.format.base())) {
        text = af::format::format_value(field.actions.format, values[0]);
    } else if (field.kind == FieldKind::Combo) {
        // A combo value is an export value, so its display text is looked up among the options. A
        // value without an option, such as one typed by the user, is shown as it stands. Several
        // are joined with a comma and a space.
        std::vector<std::string> shown;
        for (const auto& v : values) {
            const auto it = std::find_if(field.options.begin(), field.options.end(),
                                         [&](const auto& o) { return o.first == v; });
            shown.push_back(it != field.options.end() ? it->second : v);
        }
        for (std::size_t i = 0; i < shown.size(); ++i) text += (i ? ", " : "") + shown[i];
    } else if (!values.empty()) {
        text = values[0];
    }
    const bool password = (field.flags & kPassword) != 0;
    // One asterisk per character, not per byte, so a two-byte UTF-8 letter gives one. From here on
    // the real value takes no part in the font choice, the fitting or the drawing of the text.
    if (password) text.assign(chars(text).size(), '*');

    // Box, default appearance and font.
    const auto object = doc.get(widget.reference.num);
    // Stands in for a missing widget dictionary, so that the lookups below find nothing and take
    // their defaults. It is a local of the function because wd points at it until the end.
    const Dict empty;
    const Dict* wd = object ? dict_of(*object) : nullptr;
    if (wd == nullptr) wd = &empty;
    const FormBox box = FormBox::of(widget.rect, mk_rotation(doc, *wd));
    const double w = box.width;
    const double h = box.height;
    const Da da = parse_da(da_text_of(doc, *wd, field.da));
    const bool multiline = field.kind == FieldKind::Text && (field.flags & kMultiline) != 0;
    std::string resource = "Helv";
    Object font_object = Object(helvetica());
    // A list draws its options rather than its value, so the fallback has to be chosen for all the
    // option texts together.
    std::string all_text = text;
    if (field.kind == FieldKind::List)
        for (const auto& o : field.options) all_text += o.second;
    FontText font = fallback_font(all_text);
    if (auto chosen = dr_font(doc, da.font)) {
        bool shows = true;
        // Line breaks are not drawn in a multiline field and a font may have no code for them, so
        // the pieces between them are tested. A single unshown piece or option rejects the /DR
        // font for the whole field.
        if (multiline) {
            for (const auto piece : pieces_of(text)) shows = shows && chosen->second.can_encode(piece);
        } else if (field.kind == FieldKind::List) {
            for (const auto& o : field.options) shows = shows && chosen->second.can_encode(o.second);
        } else {
            shows = chosen->second.can_encode(text);
        }
        if (shows) {
            // Resource name, font object and metrics have to change together; otherwise the stream
            // would select one font while the text was measured and encoded for another. The pair
            // is a copy handed out by dr_font, so moving from it leaves any remembered entry
            // intact.
            resource = da.font;
            font_object = std::move(chosen->first);
            font = std::move(chosen->second);
        }
    }

    // Frame and margin.
    Frame fr = frame(doc, *wd, w, h);
    const double b = fr.inset;
    const double pad = b + 2;
    // At least 1, so that wrapping and shrinking do not work with a zero or negative width when
    // the border fills the box.
    double inner = std::max(w - 2 * pad, 1.0);
    if (std::isinf(inner)) inner = 1;
    // May be negative in a low box. A value that is not finite becomes 0, which makes the
    // automatic sizes below end at their minimum.
    double avail = h - 2 * pad;
    if (!std::isfinite(avail)) avail = 0;
    std::int64_t q = field.quadding;
    // The widget's own /Q wins over the field's. An integer is taken as it is and a real only if
    // it is whole, so 1.0 centres while 1.5 is ignored. The clamp comes before the cast because
    // converting a double outside the integer range is undefined behaviour.
    if (const auto own = value_of(doc, wd, "Q")) {
        if (const auto i = own->as_int(); i && own->kind() == Object::Kind::Integer) {
            q = *i;
        } else if (const auto d = own->as_f64(); d && std::isfinite(*d) && std::floor(*d) == *d) {
            q = static_cast<std::int64_t>(std::clamp(*d, -1e9, 1e9));
        }
    }
    const auto x_for = [&](double lw) {
        if (q == 1) return pad + (inner - lw) / 2;
        if (q == 2) return w - pad - lw;
        return pad;
    };

    // A size of 0 asks for automatic sizing; multiline and single-line text each resolve it below,
    // and a list takes its size from its row layout.
    double s = da.size;
    std::string lines;
    std::optional<char32_t> undrawable;
    // Text Helvetica cannot show goes to covering faces, named by placeholders that
    // `embed_covering_faces` turns into embedded subsets; the /DR font is never changed.
    namespace covered = quorvant_annot::appearance::covered;
    const bool covering = std::holds_alternative<FontText::Covered>(font.font);
    covered::Writer writer(resource);
    const auto draw = [&](std::string_view line, double x, double y) {
        std::string t(line);
        // A line break left in the text is drawn as a space, which agrees with FontText::width,
        // where it is measured as one.
        for (char& c : t)
            if (c == '\r' || c == '\n' || (covering && c == '\t')) c = ' ';
        if (!undrawable) undrawable = font.first_unencodable(t);
        // Tm sets the whole text matrix, so each position is absolute and does not depend on what
        // was drawn before.
        lines += "1 0 0 1 " + n(x) + " " + n(y) + " Tm ";
        if (covering) {
            lines += writer.show(t, s, covered::right_to_left(t)) + "\n";
        } else {
            lines += quorvant_fonts::literal(font.encode(t)) + " Tj\n";
        }
    };

    if (field.kind == FieldKind::List) {
        const auto object_field = doc.get(field.reference.num);
        const ListRows rows = list_rows_of(doc, field.da, object_field ? dict_of(*object_field) : nullptr, *wd);
        s = rows.font_size;
        // Rows are laid out downward from the top, starting with the first visible option. Each
        // step moves y to the bottom of a row, and the loop ends at the first row that would reach
        // below the box.
        double y = h - rows.inset;
        for (std::uint64_t i = rows.top_index; i < field.options.size(); ++i) {
            y -= rows.row_height;
            if (y < 0) break;
            const auto& option = field.options[i];
            // Selection is matched on the export value, while the display text is what gets drawn.
            // The highlight goes into the frame content, which is written before the text, so it
            // lies behind the option.
            if (std::find(values.begin(), values.end(), option.first) != values.end())
                fr.content += "0.6 0.75 0.86 rg\n" + n(b) + " " + n(y) + " " + n(w - 2 * b) + " " +
                              n(rows.row_height) + " re f\n";
            draw(option.second, pad, y + 0.25 * s);
        }
    } else if (multiline) {
        // Tries 12 and goes down by 0.5 until the wrapped lines fit the height, wrapping again
        // each time since a smaller size may need fewer lines. With 40 available, three lines need
        // 41.4 at 12 and 39.675 at 11.5, so 11.5 is taken. The search stops at 4 even if the text
        // is still too tall, so it makes at most 16 steps.
        if (s == 0) {
            s = 12;
            while (true) {
                const auto n_lines = static_cast<double>(wrap_lines(text, font, s, inner).size());
                if (n_lines * s * 1.15 <= avail) break;
                s -= 0.5;
                if (!(s > 4)) break;
            }
        }
        double y = h - pad - 0.85 * s;
        for (const auto& line : wrap_lines(text, font, s, inner)) {
            // A line partly below the box is still written and cut by the clip; only once the
            // baseline is more than a full size below the bottom does drawing stop.
            if (y < -s) break;
            draw(line, x_for(font.width(line, s)), y);
            y -= 1.15 * s;
        }
    } else {
        // The comb layout needs a non-zero maximum length, because the width is divided by it
        // below.
        const bool comb = (field.flags & kComb) != 0 && (field.flags & kMultiline) == 0 && !password &&
                          field.max_len && *field.max_len != 0;
        if (s == 0) {
            // The height gives a first size between 4 and 12. Width grows in proportion to size,
            // so overlong text is scaled once: 188 wide at size 12 in an inner width of 94 gives
            // size 6. The floor of 4 can leave text wider than the box, and the clip then cuts it.
            const double s0 = std::clamp(avail / 1.15, 4.0, 12.0);
            s = s0;
            if (!comb) {
                const double tw = font.width(text, s0);
                if (std::isfinite(tw) && tw > inner) s = std::max(4.0, inner * s0 / tw);
            }
        }
        // Centres a band 0.925 of the size high and puts the baseline 0.207 of the size above its
        // bottom. For a height of 20 and size 12 this gives 4.45 + 2.484 = 6.934.
        const double y = (h - 0.925 * s) / 2 + 0.207 * s;
        if (!comb) {
            draw(text, x_for(font.width(text, s)), y);
        } else {
            const std::size_t max_len = *field.max_len;
            // Cells divide the full box width, not the inner width, and each character is centred
            // in its own cell without regard to /Q. With a width of 100 and five cells, a second
            // character 6 wide starts at 20 + 7 = 27. Characters past the maximum length are not
            // drawn.
            const double cell = w / static_cast<double>(max_len);
            const auto cs = chars(text);
            for (std::size_t i = 0; i < std::min(max_len, cs.size()); ++i) {
                const std::string one = utf8(cs[i]);
                draw(one, static_cast<double>(i) * cell + (cell - font.width(one, s)) / 2, y);
            }
            const auto mk = value_of(doc, wd, "MK");
            const auto bc = color_array(doc, mk ? mk->as_dict() : nullptr, "BC");
            const double bw = border_width(doc, *wd);
            const double lw = line_width(doc, *wd);
            // Dividers stand between cells, so five cells get four and a single cell gets none.
            // The upper limit of 500 bounds how much a large maximum length can add to the stream.
            if (bc && max_len >= 2 && max_len <= 500 && bw > 0 && lw > 0) {
                fr.content += stroke_op(*bc) + "\n" + n(lw) + " w\n";
                for (std::size_t i = 1; i < max_len; ++i) {
                    const double x = static_cast<double>(i) * cell;
                    fr.content += n(x) + " " + n(bw) + " m " + n(x) + " " + n(h - bw) + " l\n";
                }
                fr.content += "S\n";
            }
        }
    }

    // The frame is painted before the clip is set, since the clip rectangle starts inside the
    // border and would cut it off. The q and Q pair keeps the clip, colour and font from reaching
    // past this stream's marked content.
    const std::string content = "/Tx BMC\nq\n" + fr.content + n(b) + " " + n(b) + " " + n(w - 2 * b) + " " +
                                n(h - 2 * b) + " re W n\nBT\n/" + resource + " " + n(s) + " Tf\n" + da.colour +
                                "\n" + lines + "ET\nQ\nEMC\n";
    Dict dict;
    dict.set("Type", Object::name("XObject"));
    dict.set("Subtype", Object::name("Form"));
    set_form_box(dict, box);
    Dict fonts;
    fonts.set(resource, std::move(font_object));
    // Adds the font names that the writer used in its output, so this must come after the last
    // draw call and before the dictionary is moved into the resources.
    writer.add_placeholders(fonts);
    Dict resources;
    resources.set("Font", Object(std::move(fonts)));
    dict.set("Resources", Object(std::move(resources)));
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()),
                                              content.size());
    return {quorvant_cos::Stream::flate(std::move(dict), bytes), undrawable};
}

// Returns the error message on failure and nothing on success, so an empty result is the good
// case.
std::optional<std::string> embed_covering_faces(quorvant_cos::document::Document& doc,
                                                quorvant_cos::Stream& stream) {
    auto done = quorvant_annot::appearance::covered::embed_placeholders(doc, stream);
    if (!done) return done.error().message();
    return std::nullopt;
}

namespace {

// A filled closed polygon.
std::string check_mark(const std::string& colour, const std::vector<std::pair<double, double>>& points) {
    std::string out = colour + "\n";
    for (std::size_t i = 0; i < points.size(); ++i)
        out += n(points[i].first) + " " + n(points[i].second) + (i == 0 ? " m " : " l ");
    return out + "h f\n";
}

} // namespace

// Returns an /AP dictionary whose /N holds the on state and Off, both added to the document as new
// objects. The marks are paths rather than glyphs, so no font is needed. Attaching the result to
// the widget is left to the caller.
Dict check_box_states(quorvant_cos::document::Document& doc, const Widget& widget, FieldKind kind,
                      std::string_view on, std::string_view field_da) {
    const auto object = doc.get(widget.reference.num);
    const Dict empty;
    const Dict* wd = object ? dict_of(*object) : nullptr;
    if (wd == nullptr) wd = &empty;
    const FormBox box = FormBox::of(widget.rect, mk_rotation(doc, *wd));
    const double w = box.width;
    const double h = box.height;
    const Frame fr = frame(doc, *wd, w, h);
    const auto style = author::look::CheckStyle::of_widget(doc, *wd, kind);
    const std::string colour = parse_da(da_text_of(doc, *wd, field_da)).colour;
    // Marks scale with the shorter side and are centred, so they keep their proportions in a box
    // that is not square.
    const double s = std::min(w, h);
    const double cx = w / 2;
    const double cy = h / 2;
    const double lw = std::max(0.1 * s, 1.0);
    std::string mark;
    using Style = author::look::CheckStyle;
    switch (style.value) {
    case Style::Check:
        mark = stroke_op(colour) + "\n" + n(lw) + " w 1 J 1 j\n" + n(cx - 0.28 * s) + " " + n(cy) + " m " +
               n(cx - 0.08 * s) + " " + n(cy - 0.22 * s) + " l " + n(cx + 0.3 * s) + " " + n(cy + 0.25 * s) +
               " l S\n";
        break;
    case Style::Circle: mark = colour + "\n" + circle_path(cx, cy, 0.25 * s) + "f\n"; break;
    case Style::Cross: {
        const double k = 0.25 * s;
        mark = stroke_op(colour) + "\n" + n(lw) + " w 1 J\n" + n(cx - k) + " " + n(cy - k) + " m " + n(cx + k) +
               " " + n(cy + k) + " l S\n" + n(cx - k) + " " + n(cy + k) + " m " + n(cx + k) + " " + n(cy - k) +
               " l S\n";
        break;
    }
    case Style::Diamond: {
        const double k = 0.3 * s;
        mark = check_mark(colour, {{cx, cy + k}, {cx + k, cy}, {cx, cy - k}, {cx - k, cy}});
        break;
    }
    case Style::Square: {
        const double k = 0.22 * s;
        mark = colour + "\n" + n(cx - k) + " " + n(cy - k) + " " + n(2 * k) + " " + n(2 * k) + " re f\n";
        break;
    }
    case Style::Star: {
        const double big = 0.32 * s;
        const double small = 0.382 * big;
        std::vector<std::pair<double, double>> points;
        // Ten points, 36 degrees apart and starting straight up, alternate between the outer and
        // inner radius to give five tips. For a side of 20 the radii are 6.4 and about 2.44.
        for (int i = 0; i < 10; ++i) {
            const double theta = (90.0 + 36.0 * i) * std::numbers::pi / 180.0;
            const double r = i % 2 == 0 ? big : small;
            points.emplace_back(cx + r * std::cos(theta), cy + r * std::sin(theta));
        }
        mark = check_mark(colour, points);
        break;
    }
    }
    // Check-box forms carry no resources at all.
    const auto stripped = [&](const std::string& content) {
        auto stream = author::look::form_stream(box, content, Dict());
        stream.dict.remove("Resources");
        return doc.add(Object(std::move(stream)));
    };
    const auto on_ref = stripped(fr.content + mark);
    // The off state is the same frame without a mark, so toggling changes nothing but the mark.
    const auto off_ref = stripped(fr.content);
    Dict states;
    states.set(name_bytes(on), Object(on_ref));
    states.set("Off", Object(off_ref));
    Dict out;
    out.set("N", Object(std::move(states)));
    return out;
}

// Draws the frame and one ZapfDingbats character centred in it. Only the size and colour of the
// default appearance are used; the font it names is ignored.
Stream dingbat_mark(const quorvant_cos::document::Document& doc, const Dict& widget_dict,
                    const Widget& widget, FieldKind kind, std::string_view da_text) {
    const FormBox box = FormBox::of(widget.rect, mk_rotation(doc, widget_dict));
    const Frame fr = frame(doc, widget_dict, box.width, box.height);
    const auto& dingbats = quorvant_fonts::std14_metrics::WIDTHS[quorvant_fonts::Std14{
        quorvant_fonts::Std14::Face::ZapfDingbats}.index()];
    char glyph = kind == FieldKind::Radio ? 'l' : '4';
    const auto mk = value_of(doc, &widget_dict, "MK");
    if (const auto ca = value_of(doc, mk ? dict_of(*mk) : nullptr, "CA"))
        if (const auto* text = ca->as_string()) {
            const auto cs = chars(text->to_text());
            // The /CA character replaces the default only if it fits in one byte and has a width
            // in the ZapfDingbats table; a zero width is treated as no glyph.
            if (!cs.empty() && cs.front() < 256 && dingbats[cs.front()] != 0)
                glyph = static_cast<char>(static_cast<unsigned char>(cs.front()));
        }
    const Da da = parse_da(da_text);
    // Table widths are in thousandths of the font size. The cast to unsigned keeps codes above 127
    // from becoming negative indexes where char is signed.
    const double d = dingbats[static_cast<unsigned char>(glyph)] / 1000.0;
    const double b = fr.inset;
    double s = da.size;
    if (!(s > 0)) {
        // The automatic size lets the glyph fill 80 percent of the room left inside the border. In
        // a 20 by 20 box with an inset of 1 the room is 16, so a glyph 0.8 wide gives about 17.07
        // by height and 16 by width, and 16 is taken. fmin passes over a single NaN, and two give
        // a size of 1.
        const double by_height = std::max(box.height - 2 * b - 2, 1.0) * 0.8 / 0.75;
        const double by_width = std::max(box.width - 2 * b - 2, 1.0) * 0.8 / std::max(d, 0.1);
        s = std::fmin(by_height, by_width);
        s = std::isnan(s) ? 1.0 : std::clamp(s, 1.0, 300.0);
    }
    const double x = (box.width - d * s) * 0.5;
    const double y = (box.height - 0.75 * s) * 0.5 + 0.05 * s;
    std::string content = fr.content;
    content += fmt::format("q\nBT\n/ZaDb {} Tf\n{}\n{} {} Td\n", n(s), da.colour, n(x), n(y));
    content += quorvant_fonts::literal(std::string(1, glyph));
    content += " Tj\nET\nQ\n";
    Dict zadb;
    zadb.set("Type", Object::name("Font"));
    zadb.set("Subtype", Object::name("Type1"));
    // No /Encoding is set, so the character code selects a glyph through the font's built-in
    // encoding.
    zadb.set("BaseFont", Object::name("ZapfDingbats"));
    Dict fonts;
    fonts.set("ZaDb", Object(std::move(zadb)));
    Dict resources;
    resources.set("Font", Object(std::move(fonts)));
    return author::look::form_stream(box, content, std::move(resources));
}

namespace {

// An appearance's content is a few hundred bytes; one past this is not looked into.
constexpr std::size_t kMostMarkBytes = 1 << 20;

// Whether the /Font dictionary of `resources` (resolved) has an entry `name`.
bool holds_font(const quorvant_cos::document::Document& doc, const Dict* resources,
                std::string_view name) {
    const auto fonts = value_of(doc, resources, "Font");
    const Dict* fonts_dict = fonts ? dict_of(*fonts) : nullptr;
    return fonts_dict != nullptr && fonts_dict->get(name) != nullptr;
}

} // namespace

// Scans the stream for a Tf whose font name is neither in its own resources nor in the form's /DR,
// and stops at the first. Content that cannot be decoded within the limit counts as having none,
// so such a stream is left as it is.
bool selects_missing_font(const quorvant_cos::document::Document& doc, const Stream& stream) {
    const auto bytes = stream.decoded_within(kMostMarkBytes);
    if (!bytes) return false;
    const auto own = value_of(doc, &stream.dict, "Resources");
    const Dict* own_dict = own ? dict_of(*own) : nullptr;
    const auto dr = read::acroform_value(doc, "DR");
    const Dict* dr_dict = dr ? dict_of(*dr) : nullptr;
    quorvant_content::Ops ops(*bytes);
    while (const auto op = ops.next()) {
        if (op->name != "Tf" || op->operands.size() != 2) continue;
        const auto name = op->operands[0].as_name();
        if (!name) continue;
        if (!holds_font(doc, own_dict, *name) && !holds_font(doc, dr_dict, *name)) return true;
    }
    return false;
}

// Returns a copy of the widget's /AP in which the on state is redrawn with dingbat_mark, or
// nothing when the state is absent, is not a stream, or finds its fonts. Other states and the
// other /AP entries are carried over unchanged.
std::optional<Dict> mended_on_state(quorvant_cos::document::Document& doc, const Widget& widget,
                                    FieldKind kind, std::string_view on,
                                    std::string_view field_da) {
    const auto object = doc.get(widget.reference.num);
    const Dict* wd = object ? dict_of(*object) : nullptr;
    const auto ap = value_of(doc, wd, "AP");
    const Dict* ap_dict = ap ? ap->as_dict() : nullptr;
    const auto normal = value_of(doc, ap_dict, "N");
    const Dict* states = normal ? normal->as_dict() : nullptr;
    const auto drawn = value_of(doc, states, on);
    const Stream* stream = drawn ? drawn->as_stream() : nullptr;
    // The lookups above pass null along, so a stream here means that the widget, /AP and /N
    // dictionaries were all found. That is what allows them to be dereferenced below.
    if (stream == nullptr || !selects_missing_font(doc, *stream)) return std::nullopt;
    const std::string da = da_text_of(doc, *wd, field_da);
    const ObjRef at = doc.add(Object(dingbat_mark(doc, *wd, widget, kind, da)));
    Dict new_states = *states;
    new_states.set(on, Object(at));
    Dict out = *ap_dict;
    out.set("N", Object(std::move(new_states)));
    return out;
}

// Produces one centred line of caption text without a frame. Its fallback is plain WinAnsi
// Helvetica and not the covering faces, so a character it cannot show is reported in undrawable.
Caption button_caption(const quorvant_cos::document::Document& doc, std::string_view da_text,
                       std::string_view caption, double w, double h, double suggested_size) {
    const Da da = parse_da(da_text);
    Caption out{"", "Helv", Object(helvetica()), std::nullopt};
    FontText font{FontText::WinAnsi{}};
    if (auto chosen = dr_font(doc, da.font); chosen && chosen->second.can_encode(caption)) {
        out.font_name = da.font;
        out.font = std::move(chosen->first);
        font = std::move(chosen->second);
    }
    out.undrawable = font.first_unencodable(caption);
    const double s = da.size > 0 ? da.size : suggested_size;
    const double tw = font.width(caption, s);
    // A caption 30 wide at size 10 in an 80 by 20 button starts at x = 25, y = 6.5. A caption
    // wider than the button gets a negative x and runs over both sides equally.
    const double x = (w - tw) / 2;
    const double y = (h - 0.7 * s) / 2;
    out.content = fmt::format("BT /{} {:.2f} Tf {} 1 0 0 1 {:.3f} {:.3f} Tm ", out.font_name, s, da.colour, x, y) +
                  quorvant_fonts::literal(font.encode(caption)) + " Tj ET\n";
    return out;
}

} // namespace quorvant_forms::appearance

namespace quorvant_forms::values {

using quorvant_cos::Dict;
using quorvant_cos::Object;

// Returns the widget's current /AP with the new entries laid over it. Old rollover and down
// appearances would still show the former look, so those not replaced are removed or cut down to
// the states that the new /N has.
Dict merged_appearance(const quorvant_cos::document::Document& doc, quorvant_cos::ObjRef widget,
                       const Dict& entries) {
    Dict base;
    const auto object = doc.get(widget.num);
    const Dict* wd = nullptr;
    if (object) {
        if (const Dict* d = object->as_dict()) wd = d;
        else if (const auto* st = object->as_stream()) wd = &st->dict;
    }
    if (wd != nullptr)
        if (const Object* ap = wd->get("AP"))
            if (const auto resolved = doc.resolve(*ap))
                if (const Dict* d = resolved->as_dict()) base = *d;

    // Filled only when the new /N is a dictionary of states. It stays unset when /N is a stream or
    // absent, and the old entries treated below are then removed whole.
    std::optional<std::vector<std::string>> states;
    if (const Object* nn = entries.get("N"))
        if (const auto resolved = doc.resolve(*nn))
            if (const Dict* d = resolved->as_dict()) {
                states.emplace();
                for (const auto& [k, v] : *d) states->emplace_back(k);
            }

    // The old /R is treated when no new one is given, and the old /D only when neither is given.
    // With a new /R the old /D is kept as it was.
    std::vector<std::string_view> treated;
    if (entries.get("R") == nullptr) {
        treated.push_back("R");
        if (entries.get("D") == nullptr) treated.insert(treated.begin(), "D");
    }
    for (const auto key : treated) {
        const Object* old = base.get(key);
        if (old == nullptr) continue;
        if (!states) {
            base.remove(key);
            continue;
        }
        const auto resolved = doc.resolve(*old);
        const Dict* d = resolved ? resolved->as_dict() : nullptr;
        if (d == nullptr) {
            base.remove(key);
            continue;
        }
        // With a new /N of Yes and Off, an old /D of Yes and Old keeps only Yes. If no state is
        // left the key is removed, so that no empty dictionary remains.
        Dict kept;
        for (const auto& [k, v] : *d)
            if (std::find(states->begin(), states->end(), k) != states->end()) kept.set(k, v);
        if (kept.begin() == kept.end()) {
            base.remove(key);
        } else {
            base.set(key, Object(std::move(kept)));
        }
    }
    for (const auto& [k, v] : entries) base.set(k, v);
    return base;
}

} // namespace quorvant_forms::values
