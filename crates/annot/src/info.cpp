/*
 * Reads text entries and line endings from an annotation's dictionary, giving nullopt for values
 * that are absent or unusable. text_value resolves the entry through the document, decodes a
 * string or a name and trims it twice, so a caller gets non-empty text or nothing. line_endings_of
 * works on the dictionary alone, and the subtype decides how many endings come back.
 */
#include "quorvant_annot/info.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/utf8.hpp"

#include "text.hpp"

namespace quorvant_annot::info {
namespace {

using quorvant_cos::Object;

// The text without the characters `cut` holds at either end.
template <class Pred> std::string trim(const std::string& text, Pred cut) {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seen = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        // Only the ends are cut: end moves past each kept character, so cut characters between two
        // kept ones remain.
        if (cut(c)) continue;
        if (!seen) begin = at;
        seen = true;
        end = pos;
    }
    return seen ? text.substr(begin, end - begin) : std::string();
}

} // namespace

std::optional<std::string> text_value(const quorvant_cos::document::Document& doc,
                                      const quorvant_cos::object::Dict& dict,
                                      std::string_view key) {
    const Object* value = dict.get(key);
    if (value == nullptr) return std::nullopt;
    const auto resolved = doc.resolve(*value);
    std::string text;
    if (const auto* s = resolved->as_string()) {
        text = s->to_text();
    } else if (const auto name = resolved->as_name()) {
        text = quorvant_core::utf8::lossy(*name);
    } else {
        return std::nullopt;
    }
    // NULs go first, so that spaces behind them are at the edge for the second pass.
    text = trim(text, [](char32_t c) { return c == 0; });
    text = trim(text, detail::is_white_space);
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::vector<LineEnding>> line_endings_of(const quorvant_cos::object::Dict& dict) {
    const auto subtype = dict.name("Subtype");
    if (!subtype) return std::nullopt;
    if (*subtype == "Line" || *subtype == "PolyLine") {
        const Object* le = dict.get("LE");
        // A line without the entry has plain ends, which is a valid answer and not a failure.
        if (le == nullptr) return std::vector<LineEnding>{LineEnding::None, LineEnding::None};
        const auto* array = le->as_array();
        if (array == nullptr || array->size() != 2) return std::nullopt;
        std::vector<LineEnding> out;
        for (const Object& item : *array) {
            const auto name = item.as_name();
            const auto ending = name ? LineEnding::parse(*name) : std::nullopt;
            // One unknown name rejects the pair, so callers never get a single ending for a line.
            if (!ending) return std::nullopt;
            out.push_back(*ending);
        }
        return out;
    }
    if (*subtype == "FreeText") {
        // Only a text box with a callout line has an ending.
        if (dict.get("CL") == nullptr) return std::nullopt;
        const auto ending = LineEnding::parse(dict.name("LE").value_or("None"));
        if (!ending) return std::nullopt;
        return std::vector<LineEnding>{*ending};
    }
    return std::nullopt;
}

} // namespace quorvant_annot::info
