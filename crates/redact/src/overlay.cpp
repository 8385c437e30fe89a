/*
 * Turns a redaction mark into PDF content operators: the fill over its areas, then the overlay
 * text, clipped to the area it is drawn in. Everything written goes through Output::push, which
 * charges a byte allowance; a refusal ends the drawing with a budget error, and the operators
 * already pushed stay in the output. Coordinates, colours and sizes that are not finite lead to
 * the same error before they are formatted. Text is drawn either in a standard font or by a writer
 * that adds covering faces, a choice made once for the whole mark.
 */
#include "quorvant_redact/overlay.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include <fmt/format.h>

#include "quorvant_annot/appearance/covered.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/undrawn.hpp"

namespace quorvant_redact::overlay {

namespace {

namespace covered = quorvant_annot::appearance::covered;

// This table and kFaces share one index and must keep the same order: the name goes into the
// content while the face measures the text.
constexpr std::string_view kFontNames[] = {"QVHelv", "QVTimes", "QVCour"};
constexpr quorvant_fonts::Std14::Face kFaces[] = {quorvant_fonts::Std14::Face::Helvetica,
                                                  quorvant_fonts::Std14::Face::TimesRoman,
                                                  quorvant_fonts::Std14::Face::Courier};

using Done = quorvant_core::Result<void, RedactError>;

Done budget() { return std::unexpected(RedactError::budget()); }

bool finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

// Three decimals without trailing zeros: 12.500 becomes "12.5" and 100.000 becomes "100". Infinity
// and NaN would come out as words, so callers test values with finite() first.
std::string number(double v) {
    std::string s = fmt::format("{:.3f}", v);
    if (s.find('.') != std::string::npos) {
        while (s.ends_with('0')) s.pop_back();
        if (s.ends_with('.')) s.pop_back();
    }
    return s;
}

Done Output::push(std::string_view text) {
    // The allowance is lowered only after the append has succeeded, so a failed push leaves both
    // the text and the allowance as they were.
    if (text.size() > *allowance_) return budget();
    try {
        bytes_.append(text);
    } catch (const std::bad_alloc&) {
        return budget();
    }
    *allowance_ -= text.size();
    return {};
}

// Returns from the enclosing function on failure, so it fits only where the return type is Done.
#define QV_PUSH(out, text)                                                                     \
    do {                                                                                       \
        if (auto pushed = (out).push(text); !pushed) return pushed;                            \
    } while (false)

Done content(const Mark& mark, Output& out) {
    // Without a fill nothing is drawn, not even the overlay text.
    if (!mark.fill) return {};
    const Rgb& fill = *mark.fill;
    if (!finite({fill[0], fill[1], fill[2]})) return budget();
    for (const auto& a : mark.areas)
        if (!finite({a[0], a[1], a[2], a[3]})) return budget();

    QV_PUSH(out, fmt::format("q {} {} {} rg\n", number(fill[0]), number(fill[1]), number(fill[2])));
    // All areas are filled before any text is drawn, so the fill of one area can't cover text in
    // another that it overlaps.
    for (const auto& a : mark.areas) {
        const double w = a[2] - a[0];
        const double h = a[3] - a[1];
        // Two finite coordinates can differ by more than a double holds, so the differences are
        // tested as well.
        if (!finite({w, h})) return budget();
        QV_PUSH(out, fmt::format("{} {} {} {} re f\n", number(a[0]), number(a[1]), number(w),
                                 number(h)));
    }
    QV_PUSH(out, "Q\n");

    const std::string& text = mark.overlay_text;
    if (text.empty()) return {};
    if (out.remaining() < text.size()) return budget();
    const Rgb& c = mark.text_color;
    if (!finite({mark.font_size, c[0], c[1], c[2]})) return budget();
    const double r = std::clamp(c[0], 0.0, 1.0);
    const double g = std::clamp(c[1], 0.0, 1.0);
    const double b = std::clamp(c[2], 0.0, 1.0);
    // Keeps a larger font number inside the tables.
    const std::size_t font = std::min<std::size_t>(mark.font, 2);
    const quorvant_fonts::Std14 face{kFaces[font]};
    // A text the standard fonts lack is drawn as text boxes draw it: Helvetica where WinAnsi
    // has the character, a covering face elsewhere, shaped and in display order.
    std::optional<covered::Writer> writer;
    if (quorvant_fonts::first_undrawable(text)) writer.emplace("QVHelv", out.next_cover_prefix());
    const auto width_of = [&](const std::string& s, double sz) {
        return writer ? writer->width(s, sz) : face.text_width(s, sz);
    };
    const std::string_view font_name = writer ? "QVHelv" : kFontNames[font];

    for (const auto& a : mark.areas) {
        const double w = a[2] - a[0];
        const double h = a[3] - a[1];
        double size = mark.font_size;
        if (!(size > 0)) {
            // Only a size chosen here is fitted; a size the mark names is its author's choice.
            size = std::min(0.7 * h, 12.0);
            const double width = width_of(text, size);
            // Width grows in proportion to size, so one multiplication fits the text with a margin
            // of 1 on either side: at size 12, a text 196 wide in an area 100 wide shrinks to 12 *
            // 98 / 196 = 6.
            if (width > 0 && width > w - 2) size *= std::max(w - 2, 0.0) / width;
        }
        // Below 2 the area keeps its fill but gets no text. The negated comparison also catches
        // NaN.
        if (!(size >= 2)) continue;

        std::string line = text;
        std::uint64_t lines = 1;
        if (mark.repeat) {
            // With w = 202, h = 50, size 10 and a unit 40 wide there are 5 columns and 4 rows. At
            // least one of each is drawn, however small the area.
            const double unit = width_of(text + " ", size);
            const double columns = std::max(std::floor((w - 2) / std::max(unit, 0.01)), 1.0);
            const double rows = std::max(std::floor(h / (1.2 * size)), 1.0);
            const auto left = static_cast<double>(out.remaining());
            // Compared as doubles first, because casting a double too large for the integer type
            // is undefined.
            if (!finite({columns, rows}) || columns > left || rows > left) return budget();
            const auto n = static_cast<std::uint64_t>(columns);
            // Counted before the line is built, so a huge area can't make a huge string.
            const std::uint64_t length = n * text.size() + (n - 1);
            if (length > out.remaining()) return budget();
            line.clear();
            line.reserve(length);
            for (std::uint64_t k = 0; k < n; ++k) {
                if (k) line += ' ';
                line += text;
            }
            lines = static_cast<std::uint64_t>(rows);
        }
        std::string literal;
        if (writer) {
            // Every row starts in Helvetica, as the first one does after the text's "Tf".
            writer->restart();
            literal = writer->show(line, size, covered::right_to_left(line));
            if (lines > 1) literal += fmt::format(" /QVHelv {} Tf", number(size));
            if (literal.size() > out.remaining()) return budget();
        } else {
            literal = quorvant_fonts::literal(quorvant_fonts::win_ansi(line));
        }
        // The 4 is the length of " Tj ". Refusing here avoids starting a text block whose rows
        // can't fit.
        if ((literal.size() + 4) * lines > out.remaining()) return budget();

        const double width = width_of(line, size);
        const double x = mark.align == 0   ? a[0] + 1
                         : mark.align == 2 ? a[2] - 1 - width
                                           : a[0] + (w - width) / 2;
        // Rows are 1.2 * size apart, and the block is centred with its first baseline 0.95 * size
        // below its top. For a[1] = 0, h = 50, size 10 and 4 rows the baselines are 39.5, 27.5,
        // 15.5 and 3.5.
        double y = a[1] + (h + static_cast<double>(lines) * 1.2 * size) / 2 - 0.95 * size;
        if (!finite({width, x, y})) return budget();

        QV_PUSH(out, fmt::format("q {} {} {} {} re W n BT {} {} {} rg /{} {} Tf ", number(a[0]),
                                 number(a[1]), number(w), number(h), number(r), number(g),
                                 number(b), font_name, number(size)));
        const std::string x_text = number(x);
        for (std::uint64_t k = 0; k < lines; ++k) {
            // Tm sets an absolute position, so a row does not depend on where the previous one
            // ended.
            QV_PUSH(out, fmt::format("1 0 0 1 {} {} Tm ", x_text, number(y)));
            QV_PUSH(out, literal);
            // The writer's text already contains its show operators and needs only a separator.
            QV_PUSH(out, writer ? " " : " Tj ");
            y -= 1.2 * size;
        }
        QV_PUSH(out, "ET Q\n");
    }
    // Done after the last area, when the writer has been given all the text.
    if (writer) writer->add_placeholders(out.fonts());
    return {};
}

#undef QV_PUSH

}  // namespace quorvant_redact::overlay
