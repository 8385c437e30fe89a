// The size a field's text is shown at: the default appearance's own size, or the automatic size
// that fits the text into the widget's box, as the page will draw it.

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace quorvant_ui::tools::forms_ui {

namespace tk = quorvant_toolkit;

namespace {

// Cuts a size given in the default appearance, so 400 becomes 300. The automatic sizes lie between
// 4 and 12 and don't reach it.
constexpr double kMaxSize = 300;

std::vector<std::string> tokens(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    for (const char c : s) {
        // These are the six PDF white-space characters, NUL among them. A run of them gives no
        // empty token, so the token before `Tf` is its real operand.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0') {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// The size before the first Tf, when it is a positive finite number.
std::optional<double> da_size(std::string_view da) {
    const std::vector<std::string> t = tokens(da);
    const auto tf = std::find(t.begin(), t.end(), "Tf");
    // `Tf` as the first token has no operand, and `tf - 1` would point before the vector.
    if (tf == t.end() || tf == t.begin()) return std::nullopt;
    const std::string& n = *(tf - 1);
    double v = 0;
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
    // The whole token has to be a number, so "12pt" is refused. "/Helv 0 Tf" is refused too, as 0
    // isn't positive, and the caller then works out an automatic size.
    if (ec != std::errc() || end != n.data() + n.size() || !std::isfinite(v) || !(v > 0))
        return std::nullopt;
    return std::min(v, kMaxSize);
}

// The height of `text` wrapped at `width` (words at spaces, lines at line breaks).
double wrapped_height(std::string_view text, float size, double width, const LineMeasure& measure) {
    // "Ag" has both a tall letter and one below the baseline, so every line counts the same height
    // whatever its letters. The minimum of 1 keeps a measure of zero from making any text fit.
    const double line = std::max(1.0, static_cast<double>(measure("Ag", size).y));
    std::size_t lines = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Greedy wrap of one paragraph.
        std::string cur;
        // An empty paragraph still takes a line: "a\n\nb" counts 3, and empty text counts 1.
        std::size_t para_lines = 1;
        std::size_t at = 0;
        while (at <= para.size()) {
            const std::size_t sp = para.find(' ', at);
            const std::string_view word =
                para.substr(at, sp == std::string_view::npos ? std::string_view::npos : sp - at);
            std::string tried = cur.empty() ? std::string(word) : cur + " " + std::string(word);
            // A word that starts a line is taken without this check, so a word wider than the box
            // is not split and fills one line. With width 60, words 30 wide and spaces 5 wide, two
            // words need 65, so each word gets its own line.
            if (!cur.empty() && static_cast<double>(measure(tried, size).x) > width) {
                ++para_lines;
                cur = std::string(word);
            } else {
                cur = std::move(tried);
            }
            if (sp == std::string_view::npos) break;
            at = sp + 1;
        }
        lines += para_lines;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return static_cast<double>(lines) * line;
}

}  // namespace

// The returned function holds `ctx` by reference and must not outlive it.
LineMeasure context_measure(tk::Context& ctx) {
    return [&ctx](std::string_view text, float size) {
        return ctx.labels().measure(text, tk::LabelFont{size, {}, false},
                                    std::numeric_limits<float>::infinity());
    };
}

double field_text_size(const Field& field, std::uint64_t widget, std::string_view text,
                       const LineMeasure& measure) {
    if (const auto s = da_size(field.da)) return *s;
    std::array<double, 4> r{};
    // An index past the widgets leaves the rectangle at zero, which gives width 1 and height -6,
    // and so the smallest size, 4, in both branches below.
    if (widget < field.widgets.size()) r = field.widgets[widget].rect;
    const double w = std::max(1.0, std::abs(r[2] - r[0]) - 6);
    double h = std::abs(r[3] - r[1]) - 6;
    // The minimum above already turns a NaN width into 1, but a NaN height would pass through the
    // clamp below and come out as the size.
    if (!std::isfinite(h)) h = 0;
    const bool comb = (field.flags & flag::kComb) && field.max_len && *field.max_len > 0;
    // A comb field is measured as empty text, so its size follows from the box height and not from
    // the length of the text.
    const std::string_view measured = comb ? std::string_view() : text;

    if (field.flags & flag::kMultiline) {
        // Tries 12, 11.5 and so on down to 4, wrapping the text anew each time, because a smaller
        // size also changes the line breaks. At 4 the loop stops even if the text is still too
        // high.
        double size = 12;
        while (size > 4 && wrapped_height(measured, static_cast<float>(size), w, measure) > h)
            size -= 0.5;
        return std::min(size, kMaxSize);
    }
    // The height sets the first size: a box 17.5 high leaves 11.5, and 11.5 / 1.15 gives 10. If
    // the text is then 125 wide where 100 is free, one proportional step gives 8. Very long text
    // stops at 4 and may stay wider than the box.
    double size = std::clamp(h / 1.15, 4.0, 12.0);
    const double width = static_cast<double>(measure(measured, static_cast<float>(size)).x);
    if (width > w && width > 0) size = std::max(w * size / width, 4.0);
    return std::min(size, kMaxSize);
}

}  // namespace quorvant_ui::tools::forms_ui
