#include "quorvant_redact/codes.hpp"

#include <algorithm>

namespace quorvant_redact::codes {

namespace {

constexpr std::string_view kFoia[] = {
    "(b)(1)(A)", "(b)(1)(B)", "(b)(2)",    "(b)(3)(A)", "(b)(3)(B)", "(b)(4)",
    "(b)(5)",    "(b)(6)",    "(b)(7)(A)", "(b)(7)(B)", "(b)(7)(C)", "(b)(7)(D)",
    "(b)(7)(E)", "(b)(7)(F)", "(b)(8)",    "(b)(9)",
};
constexpr std::string_view kPrivacyAct[] = {
    "(d)(5)", "(j)(1)", "(j)(2)", "(k)(1)", "(k)(2)",
    "(k)(3)", "(k)(4)", "(k)(5)", "(k)(6)", "(k)(7)",
};

}  // namespace

const std::array<CodeSet, 2> CODE_SETS = {
    CodeSet{"foia", "U.S. FOIA", kFoia},
    CodeSet{"privacy-act", "U.S. Privacy Act", kPrivacyAct},
};

quorvant_core::Result<std::string, std::string> CodeSet::overlay(
    std::span<const std::string> chosen) const {
    for (const auto& c : chosen)
        if (std::find(codes.begin(), codes.end(), c) == codes.end()) return std::unexpected(c);
    std::string out;
    for (const auto code : codes) {
        if (std::find(chosen.begin(), chosen.end(), code) == chosen.end()) continue;
        if (!out.empty()) out += ", ";
        out += code;
    }
    return out;
}

}  // namespace quorvant_redact::codes
