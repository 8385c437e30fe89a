#include "quorvant_xfdf/common.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace quorvant_xfdf::common {

namespace {

// The position just past the next `end` at or after `from`, or npos.
std::size_t past(std::string_view text, std::size_t from, std::string_view end) {
    const auto at = text.find(end, from);
    return at == std::string_view::npos ? at : at + end.size();
}

bool starts(std::string_view text, std::size_t at, std::string_view what) {
    return text.substr(at, what.size()) == what;
}

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

quorvant_core::Result<void, DataError> check_form_xml_depth(std::string_view text) {
    std::size_t depth = 0, greatest = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const void* lt = std::memchr(text.data() + i, '<', n - i);
        if (!lt) break;
        i = static_cast<std::size_t>(static_cast<const char*>(lt) - text.data());
        if (starts(text, i, "<!--")) {
            i = past(text, i + 4, "-->");
        } else if (starts(text, i, "<![CDATA[")) {
            i = past(text, i + 9, "]]>");
        } else if (starts(text, i, "<?")) {
            i = past(text, i + 2, "?>");
        } else if (starts(text, i, "<!")) {
            i = past(text, i + 2, ">");
        } else if (starts(text, i, "</")) {
            i = past(text, i + 2, ">");
            if (depth > 0) --depth;
        } else {
            greatest = std::max(greatest, depth + 1);
            // To the tag's closing ">", passing over quoted values; the last character that
            // counts tells an empty-element tag.
            char last = 0;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                const char c = text[j];
                if (c == '"' || c == '\'') {
                    const auto q = text.find(c, j + 1);
                    if (q == std::string_view::npos) {
                        j = n;
                        break;
                    }
                    j = q + 1;
                    continue;
                }
                if (c == '>') {
                    closed = true;
                    break;
                }
                if (!xml_space(c)) last = c;
                ++j;
            }
            if (!closed) break;
            if (last != '/') ++depth;
            i = j + 1;
        }
        if (i == std::string_view::npos) break;
    }
    if (greatest > kMaxXmlDepth) {
        return std::unexpected(DataError::unreadable(fmt::format(
            "the file nests XML elements {} deep, past the {} the reader accepts", greatest,
            kMaxXmlDepth)));
    }
    return {};
}

quorvant_core::Result<void, DataError> walk_xfdf(const quorvant_platform::xml::Tree& tree,
                                                 quorvant_platform::xml::Index element,
                                                 const std::string& prefix, Values& out,
                                                 std::size_t depth) {
    namespace xml = quorvant_platform::xml;
    if (depth > kMaxFieldDepth) {
        return std::unexpected(
            DataError::unreadable(fmt::format("XFDF fields nest more than {} deep", kMaxFieldDepth)));
    }
    for (xml::Index c = tree.first_child(element); c != xml::kNone; c = tree.next_sibling(c)) {
        if (tree.kind(c) != xml::Kind::Element || tree.name(c) != "field") continue;
        const auto name = tree.attribute(c, "name");
        if (!name) continue;
        std::string full = prefix.empty() ? std::string(*name) : prefix + "." + std::string(*name);
        std::vector<std::string> values;
        bool group = false;
        for (xml::Index v = tree.first_child(c); v != xml::kNone; v = tree.next_sibling(v)) {
            if (tree.kind(v) != xml::Kind::Element) continue;
            const auto local = tree.name(v);
            if (local == "value") {
                values.push_back(tree.direct_text(v));
            } else if (local == "field" || local == "value-richtext") {
                group = true;
            }
        }
        if (!group || !values.empty()) out.emplace_back(full, std::move(values));
        QV_TRY(walk_xfdf(tree, c, full, out, depth + 1));
    }
    return {};
}

std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\t': out += "&#9;"; continue;
        case '\n': out += "&#10;"; continue;
        case '\r': out += "&#13;"; continue;
        case '"': out += "&quot;"; continue;
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        default: break;
        }
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20) continue;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (u == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) == 0xBE ||
             static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace quorvant_xfdf::common
