#include "quorvant_edit/marks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

#include <fmt/format.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/std14.hpp"

namespace quorvant_edit::marks {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;

constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};

// Unsigned decimal with one optional leading "+"; nothing for an empty field, a lone sign,
// any other character or a value past 64 bits.
std::optional<std::uint64_t> unsigned_field(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Field `k` of a token split at "#"; empty when missing.
std::string_view field(std::string_view token, std::size_t k) {
    for (std::size_t i = 0; i < k; ++i) {
        const auto at = token.find('#');
        if (at == std::string_view::npos) return {};
        token.remove_prefix(at + 1);
    }
    return token.substr(0, token.find('#'));
}

std::string bates(std::string_view token, std::uint64_t value) {
    std::size_t digits = 6;
    if (const auto d = unsigned_field(field(token, 1)))
        digits = static_cast<std::size_t>(std::clamp<std::uint64_t>(*d, 1, 15));
    std::string number = std::to_string(value);
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    return std::string(field(token, 3)) + number + std::string(field(token, 4));
}

std::optional<std::string> replacement(std::string_view token, std::uint32_t p,
                                       std::uint64_t n, std::uint64_t b, const MarkDate& date) {
    const std::int64_t y = date.year;
    const auto yy = fmt::format("{:02}", ((y % 100) + 100) % 100);
    const auto m = date.month;
    const auto d = date.day;
    const auto mm = fmt::format("{:02}", m);
    const auto dd = fmt::format("{:02}", d);
    if (token.starts_with("Bates Number")) return bates(token, b);
    if (token == "1") return fmt::format("{}", p);
    if (token == "n") return fmt::format("{}", n);
    if (token == "1/n") return fmt::format("{}/{}", p, n);
    if (token == "1 of n") return fmt::format("{} of {}", p, n);
    if (token == "Page 1") return fmt::format("Page {}", p);
    if (token == "Page 1 of n") return fmt::format("Page {} of {}", p, n);
    if (token == "m/d") return fmt::format("{}/{}", m, d);
    if (token == "m/d/yy") return fmt::format("{}/{}/{}", m, d, yy);
    if (token == "d/m/yy") return fmt::format("{}/{}/{}", d, m, yy);
    if (token == "d.m.yy") return fmt::format("{}.{}.{}", d, m, yy);
    if (token == "mm/dd/yy") return fmt::format("{}/{}/{}", mm, dd, yy);
    if (token == "dd.mm.yy") return fmt::format("{}.{}.{}", dd, mm, yy);
    if (token == "m/d/yyyy") return fmt::format("{}/{}/{}", m, d, y);
    if (token == "d/m/yyyy") return fmt::format("{}/{}/{}", d, m, y);
    if (token == "d.m.yyyy") return fmt::format("{}.{}.{}", d, m, y);
    if (token == "yyyy/m/d") return fmt::format("{}/{}/{}", y, m, d);
    if (token == "mm/dd/yyyy") return fmt::format("{}/{}/{}", mm, dd, y);
    if (token == "dd/mm/yyyy") return fmt::format("{}/{}/{}", dd, mm, y);
    if (token == "dd.mm.yyyy") return fmt::format("{}.{}.{}", dd, mm, y);
    if (token == "yyyy-mm-dd") return fmt::format("{}-{}-{}", y, mm, dd);
    if (token == "yyyy/mm/dd") return fmt::format("{}/{}/{}", y, mm, dd);
    if (token == "mmmm d, yyyy") {
        const auto month = std::clamp<std::uint32_t>(m, 1, 12);
        return fmt::format("{} {}, {}", kMonths[month - 1], d, y);
    }
    return std::nullopt;
}

// The next character of UTF-8 text; an invalid sequence reads as U+FFFD, one byte at a time.
char32_t next_char(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t len = 0;
    char32_t c = 0;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    const bool overlong = (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return c;
}

std::optional<char32_t> undrawable_in(std::string_view text) {
    for (std::string_view line : lines(text)) {
        std::size_t pos = 0;
        while (pos < line.size()) {
            const char32_t c = next_char(line, pos);
            if (c != U'\t' && !quorvant_fonts::std14::win_ansi_byte(c)) return c;
        }
    }
    return std::nullopt;
}

bool blank(std::string_view text) { return trimmed(text).empty(); }

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string n(double v) {
    if (!std::isfinite(v) || std::fabs(v) < 0.0005) return "0";
    // Fixed notation with a precision is correctly rounded from the exact binary value (ties to
    // even), unlike printing the shortest form and cutting it.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    std::string text(buf, r.ptr);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text == "-0" || text.empty()) return "0";
    return text;
}

std::string matrix_number(double v) {
    if (!std::isfinite(v)) return "0";
    if (v == std::trunc(v) && std::fabs(v) <= 2147483647.0) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        return std::string(buf, r.ptr);
    }
    // PDF readers do not accept exponents (ISO 32000-1 §7.3.3).
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string text(buf, r.ptr);
    if (text.find('.') == std::string::npos) text.push_back('.');
    return text;
}

std::array<std::string, 6> matrix_numbers(const quorvant_content::Matrix& m) {
    return {matrix_number(m.a), matrix_number(m.b), matrix_number(m.c),
            matrix_number(m.d), matrix_number(m.e), matrix_number(m.f)};
}

std::string expand(std::string_view text, std::uint32_t page, std::uint64_t count,
                   std::uint64_t bates_value, const MarkDate& date) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto open = text.find("<<");
        if (open == std::string_view::npos) break;
        out.append(text.substr(0, open));
        text.remove_prefix(open);
        const auto close = text.find(">>", 2);
        if (close == std::string_view::npos) break;
        const std::string_view token = text.substr(2, close - 2);
        if (auto r = replacement(token, page, count, bates_value, date))
            out += *r;
        else
            out.append(text.substr(0, close + 2));
        text.remove_prefix(close + 2);
    }
    out.append(text);
    return out;
}

std::uint64_t bates_start(const std::array<std::string, 6>& texts) {
    for (const std::string& text : texts) {
        const auto at = text.find("<<Bates Number");
        if (at == std::string::npos) continue;
        const auto close = text.find(">>", at + 2);
        if (close == std::string::npos) continue;
        const std::string_view token = std::string_view(text).substr(at + 2, close - at - 2);
        return unsigned_field(field(token, 2)).value_or(1);
    }
    return 1;
}

std::string rgb(const Rgb& color) {
    const auto c = [](double v) { return n(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0)); };
    return c(color[0]) + " " + c(color[1]) + " " + c(color[2]) + " rg";
}

std::string picture(const MarkPicture& pic, double box_width, double box_height, double scale,
                    double rotation, double x, double y) {
    const double w = std::max(pic.size.first, 0.01);
    const double h = std::max(pic.size.second, 0.01);
    const double fx = box_width / w;
    const double fy = box_height / h;
    const double fit = std::isnan(fx) ? fy : std::isnan(fy) ? fx : std::min(fx, fy);
    const double s = (scale > 0 && std::isfinite(scale) ? scale : 1.0) * fit;
    const double r = rotation * std::numbers::pi / 180.0;
    const double c = std::cos(r);
    const double sn = std::sin(r);
    std::string out = fmt::format("{} {} {} {} {} {} cm\n", n(c), n(sn), n(-sn), n(c),
                                  n(x + box_width / 2), n(y + box_height / 2));
    if (pic.is_image)
        out += fmt::format("{} 0 0 {} {} {} cm\n", n(w * s), n(h * s), n(-w * s / 2),
                           n(-h * s / 2));
    else
        out += fmt::format("{} 0 0 {} {} {} cm\n", n(s), n(s), n(-w * s / 2), n(-h * s / 2));
    out += fmt::format("/QVPic{} Do\n", pic.xobject.first);
    return out;
}

Result<void> add_picture_resource(quorvant_cos::document::Document& doc, quorvant_cos::ObjRef page,
                                  const MarkPicture& pic) {
    const auto page_object = doc.get(page.num);
    if (!page_object->as_dict() && !page_object->as_stream())
        return std::unexpected(EditError(quorvant_cos::CosError::not_dictionary(page)));
    const auto copy_of = [&](const Dict& holder, std::string_view key) {
        const Object* v = holder.get(key);
        if (!v) return Dict{};
        const auto resolved = doc.resolve(*v);
        const Dict* d = resolved->as_dict();
        return d ? *d : Dict{};
    };
    const auto stored = doc.update_dict(page.num, page.generation, [&](Dict& d) {
        Dict resources = copy_of(d, "Resources");
        Dict xobjects = copy_of(resources, "XObject");
        xobjects.set(fmt::format("QVPic{}", pic.xobject.first),
                     Object(quorvant_cos::ObjRef{pic.xobject.first, pic.xobject.second}));
        resources.set("XObject", Object(std::move(xobjects)));
        d.set("Resources", Object(std::move(resources)));
    });
    if (!stored) return std::unexpected(EditError(stored.error()));
    return {};
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto at = text.find('\n');
        std::string_view line = text.substr(0, at);
        if (at != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<char32_t> HeaderFooter::first_undrawable() const {
    for (const std::string& text : texts)
        if (const auto c = undrawable_in(text)) return c;
    return std::nullopt;
}

HeaderFooter::Bands HeaderFooter::bands() const {
    const auto band = [&](std::size_t from) -> std::optional<std::size_t> {
        std::optional<std::size_t> most;
        for (std::size_t k = from; k < from + 3; ++k) {
            if (blank(texts[k])) continue;
            most = std::max<std::size_t>(most.value_or(1), std::max<std::size_t>(lines(texts[k]).size(), 1));
        }
        return most;
    };
    return {band(0), band(3)};
}

std::optional<char32_t> Watermark::first_undrawable() const {
    if (picture) return std::nullopt;
    return undrawable_in(trimmed(text));
}

}  // namespace quorvant_edit::marks
