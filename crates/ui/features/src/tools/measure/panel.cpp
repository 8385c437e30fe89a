// The measurement panel's pure parts: the 1:N text, the seeded calibration fields, the scale
// edit and the saved list's texts.

#include "quorvant_ui/tools/measure/panel.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "quorvant_engine/edit.hpp"
#include "quorvant_measure/measurement.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::tools::measure_ui {
namespace {

// Bounds for N in 1:N, both included. They apply to typed ratios and to those worked out from the
// calibration fields.
constexpr double kMinRatio = 0.001;
constexpr double kMaxRatio = 1e9;

// Returns a view into the caller's text, so it is valid only as long as that text. Text made up of
// blanks alone becomes empty.
std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// A whole decimal number in standard floating-point syntax, nothing around it.
std::optional<double> parsed_number(std::string_view s) {
    s = trim(s);
    if (s.empty()) return std::nullopt;
    // from_chars accepts a leading minus but no plus, so a plus is removed first.
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end has to be the end of the text, which turns away "12abc". The test for finite values
    // is needed because from_chars also reads "inf" and "nan".
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool in_range(double n) { return std::isfinite(n) && n >= kMinRatio && n <= kMaxRatio; }

std::string shortest(double v) {
    char buf[64];
    // Without a precision to_chars writes the shortest text that reads back as the same double, so
    // 0.1 stays "0.1" and parse_ratio recovers the exact value.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

// Reads "1:50", "1/50" or a bare "50", each giving 50, while "2:1" gives 0.5 for a drawing larger
// than life.
std::optional<double> parse_ratio(std::string_view text) {
    std::string s(trim(text));
    // A comma is taken as the decimal sign, so "2,5" reads as 2.5. Replacing it up front lets both
    // sides of the ratio share one number format.
    std::ranges::replace(s, ',', '.');
    // Only the first separator splits the text. In "1:2:3" the second part is "2:3", which is no
    // number, so the whole is refused.
    const auto split = s.find_first_of(":/");
    std::optional<double> n;
    if (split != std::string::npos) {
        const auto before = parsed_number(std::string_view(s).substr(0, split));
        const auto after = parsed_number(std::string_view(s).substr(split + 1));
        if (!before || !after) return std::nullopt;
        // A zero on the left gives infinity or not-a-number, which in_range refuses below.
        n = *after / *before;
    } else {
        n = parsed_number(s);
    }
    if (!n || !in_range(*n)) return std::nullopt;
    return n;
}

std::string ratio_label(double n) { return "1:" + shortest(n); }

namespace {

// A plain decimal number ("0.0138…", "-2.5"), rounded for showing; none for any other word.
std::optional<std::string> shown_ratio_number(std::string_view word) {
    // Only words with a decimal point are rounded. Whole numbers and unit names keep their exact
    // text, and one like "1.2.3" passes this test but fails to parse.
    if (word.find('.') == std::string_view::npos ||
        word.find_first_not_of("-0123456789.") != std::string_view::npos)
        return std::nullopt;
    const auto v = parsed_number(word);
    if (!v) return std::nullopt;
    int decimals = 4;
    // Enough decimals for three significant digits of a small number.
    if (const double a = std::abs(*v); a > 0 && a < 0.01) {
        // For 0.00123456 the logarithm is about -2.9, its floor -3, and 2 + 3 = 5 decimals show
        // 0.00123. From 0.01 upwards the four decimals stand, so 0.013888 shows as 0.0139.
        decimals = std::min(15, 2 - static_cast<int>(std::floor(std::log10(a))));
    }
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(*v * scale) / scale;  // halves away from zero
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
    // At least four decimals are written, so there is always a point to stop at: "100.0000"
    // shrinks to "100." and then to "100", keeping its own zeros.
    std::string out(buf, r.ptr);
    while (out.ends_with('0')) out.pop_back();
    if (out.ends_with('.')) out.pop_back();
    // A negative zero such as "-0.0" would otherwise keep its sign.
    if (out == "-0") out = "0";
    return out;
}

}  // namespace

// Goes word by word and copies the spaces as they are, so "1 in = 0.013888 ft" becomes "1 in =
// 0.0139 ft".
std::string shown_ratio(std::string_view ratio) {
    std::string out;
    out.reserve(ratio.size());
    while (!ratio.empty()) {
        const auto space = ratio.find(' ');
        const std::string_view word = ratio.substr(0, space);
        if (auto n = shown_ratio_number(word)) out += *n;
        else out += word;
        if (space == std::string_view::npos) break;
        out += ' ';
        ratio.remove_prefix(space + 1);
    }
    return out;
}

// Derives the 1:N text from the calibration fields and discards what was typed there. It works
// only for real units of mm or m; any other leaves the text empty.
void sync_ratio_text(MeasureView& view, persist::units::Unit unit) {
    view.ratio_edited = false;
    const std::string_view real_unit = trim(view.real_unit);
    double real_mm = 0;
    if (real_unit == "mm") real_mm = view.real_distance;
    else if (real_unit == "m") real_mm = view.real_distance * 1000;
    else {
        view.ratio_text.clear();
        return;
    }
    const double paper_points = view.effective_page_unit(unit).points();
    // Converts the paper length to millimetres by way of points, to match the real length: 1 mm on
    // paper for 0.05 m gives 50 / 1 and the text "1:50".
    const double paper_mm = view.page_distance * paper_points * 25.4 / 72.0;
    const double n = real_mm / paper_mm;
    // Rounding to six decimals removes floating-point noise. The text appears only if that moved n
    // by no more than a billionth of itself: 100 / 3 becomes 33.333333, which is too far off, so
    // the field is cleared rather than show an inexact ratio. A paper length of zero gives no
    // finite n and clears it too.
    const double r = std::round(n * 1e6) / 1e6;  // halves away from zero
    if (in_range(r) && std::isfinite(n) && std::abs(r - n) <= n * 1e-9) view.ratio_text = ratio_label(r);
    else view.ratio_text.clear();
}

// Stores 1:N as 1 mm on paper for N / 1000 m in reality, so 1:50 becomes 0.05 m. sync_ratio_text
// works back to the same ratio from these fields. Expects n to be in range, as parse_ratio returns
// it.
void accept_ratio(MeasureView& view, double n) {
    view.real_unit = "m";
    view.page_unit = quorvant_measure::PageUnit::Mm;
    view.page_distance = 1;
    view.real_distance = n / 1000;
    view.ratio_text = ratio_label(n);
    view.ratio_edited = false;
    view.message.reset();
}

void seed_fields(MeasureView& view, const PageSource& source, std::uint64_t page,
                 persist::units::Unit unit) {
    // Set before anything can fail, so the page counts as seeded even when no scale could be read
    // from it.
    view.seeded_page = page;
    // The lambda lets each failing step leave early while the ratio text is still brought up to
    // date afterwards. The fields are written together at its end, so a failure leaves all of them
    // as they were.
    [&] {
        const auto p0 = source.to_user(page, {0, 0});
        if (!p0) return;
        const auto scale = source.scale_or(page, *p0, std::string(unit_label(unit)), default_factor(unit));
        if (!scale) return;
        // If the scale's real unit is also a paper unit, that one is used for the paper side;
        // otherwise the panel's unit serves.
        const auto paper = quorvant_measure::PageUnit::from_label(scale->unit);
        const double u = paper ? paper->points() : paper_unit(unit).points();
        // Measures one paper unit along the displayed page's x axis with the page's own scale. The
        // reading is then the real distance for a page distance of 1.
        const auto p1 = source.to_user(page, {u, 0});
        if (!p1) return;
        const std::array<Point, 2> pts{*p0, *p1};
        const auto r = quorvant_measure::reading(quorvant_measure::MeasureKind::Distance, pts, *scale);
        if (!r) return;
        view.page_distance = 1;
        view.real_distance = r->value;
        view.real_unit = scale->unit;
        view.page_unit.reset();
        view.decimals = scale->precision;
    }();
    sync_ratio_text(view, unit);
}

// Turns the calibration fields into an edit for the caller to pick up. Any failure puts its reason
// in the view's message and leaves pending_edit alone.
void apply_scale(MeasureView& view, std::shared_ptr<const quorvant_engine::edit::Edit>& pending_edit,
                 const PageSource& source, const ScalePage& page, persist::units::Unit unit) {
    const auto p0 = source.to_user(page.index, {0, 0});
    if (!p0) {
        view.message = p0.error();
        return;
    }
    // Two points one unit apart on the displayed page show from_ratio how long that unit is in
    // user space.
    const auto p1 = source.to_user(page.index, {1, 0});
    if (!p1) {
        view.message = p1.error();
        return;
    }
    const quorvant_measure::PageUnit paper = view.effective_page_unit(unit);
    auto scale = quorvant_measure::Scale::from_ratio(*p0, *p1, paper, view.real_unit, view.page_distance,
                                                     view.real_distance, view.decimals);
    if (!scale) {
        view.message = scale.error().message();
        return;
    }
    // The area is given by two opposite corners on the displayed page. The viewport rectangle
    // holds x, y, width and height, so {10, 20, 100, 50} runs from (10, 20) to (110, 70).
    float x0 = 0, y0 = 0, x1 = page.size.first, y1 = page.size.second;
    if (!view.entire_page) {
        const auto& r = view.viewport_rect;
        x0 = static_cast<float>(r[0]);
        y0 = static_cast<float>(r[1]);
        x1 = static_cast<float>(r[0] + r[2]);
        y1 = static_cast<float>(r[1] + r[3]);
    }
    // Mapping to user space can flip or turn the area, so the first corner need not stay the lower
    // one. With y values of 700 and 100, low picks 100 and high picks 700.
    const auto a = page.view_to_user(x0, y0);
    const auto b = page.view_to_user(x1, y1);
    // Where one corner's coordinate is not a number, the other's stands for both.
    const auto low = [](float p, float q) {
        // Comparisons with not-a-number are false, so std::min would return whichever argument
        // came first. Both cases are therefore handled before it is called.
        if (std::isnan(p)) return double(q);
        if (std::isnan(q)) return double(p);
        return double(std::min(p, q));
    };
    const auto high = [](float p, float q) {
        if (std::isnan(p)) return double(q);
        if (std::isnan(q)) return double(p);
        return double(std::max(p, q));
    };
    quorvant_engine::edit::SetMeasurementScale set;
    set.name = view.viewport_name;
    set.scale = std::move(*scale);
    set.page = page.index;
    set.viewport = {low(a.first, b.first), low(a.second, b.second), high(a.first, b.first),
                    high(a.second, b.second)};
    pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(
        quorvant_engine::edit::Edit{std::move(set)});
}

// Pages are counted from 0 internally and shown from 1, so page 0 reads as "Page 1".
std::string row_label(const quorvant_measure::Measurement& m) {
    return std::string(i18n::t("Page")) + " " + std::to_string(m.page + 1) + ": " + m.reading.text + " " +
           m.label;
}

std::string unsupported_lines(const quorvant_measure::Listing& listing) {
    std::string out;
    for (const auto& u : listing.unsupported) {
        // The line break goes before each entry but the first, so there is none at the end and an
        // empty list gives an empty text.
        if (!out.empty()) out += '\n';
        out += std::string(i18n::t("Page")) + " " + std::to_string(u.page + 1) + ": " + u.message;
    }
    return out;
}

}  // namespace quorvant_ui::tools::measure_ui
