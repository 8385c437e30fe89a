#include "quorvant_edit/marks.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace quorvant_edit::marks {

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

}  // namespace quorvant_edit::marks
