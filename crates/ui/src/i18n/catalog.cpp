// The field helpers of the catalog reader, and the building of a language's catalog.

#include "quorvant_ui/i18n/catalog.hpp"

#include <algorithm>

namespace quorvant_ui::i18n::catalog {

std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> names;
    while (true) {
        const auto open = text.find('{');
        if (open == std::string_view::npos) break;
        const auto close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        names.emplace_back(text.substr(open + 1, close - open - 1));
        text.remove_prefix(close + 1);
    }
    std::sort(names.begin(), names.end());
    return names;
}

quorvant_core::Result<std::string, std::string> unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i + 1 == field.size()) {
            return std::unexpected(
                std::string("trailing backslash; use \\\\ for a literal backslash"));
        }
        const char next = field[++i];
        switch (next) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case '\\': out.push_back('\\'); break;
            default: {
                // The escaped character whole, when it starts a multi-byte UTF-8 sequence.
                std::size_t len = 1;
                const auto lead = static_cast<unsigned char>(next);
                if (lead >= 0xF0) len = 4;
                else if (lead >= 0xE0) len = 3;
                else if (lead >= 0xC0) len = 2;
                const std::string_view ch = field.substr(i, len);
                return std::unexpected("unknown escape \\" + std::string(ch) +
                                       "; use \\n, \\t or \\\\");
            }
        }
    }
    return out;
}

// No catalog text is compiled in yet (English only): every language reads an empty catalog and
// so shows English. The catalog reader replaces this once translations exist.
Catalog load(const LangInfo&) { return Catalog{}; }

}  // namespace quorvant_ui::i18n::catalog
