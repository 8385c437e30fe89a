/*
 * Holds a set of SVG icons restyled once at construction and hands them out as image sources that
 * share the stored bytes. Both lookups fall back to the same icon for an unknown name, but differ
 * in the name they put in the URI.
 */
#include "morvo_ui/icons.hpp"

#include "quorvant_core/utf8.hpp"

namespace morvo_ui::icons {

namespace {

// Copies into a new string, so inserted text is not searched again. The search text must not be
// empty, or the position would stop advancing.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(s, at, hit - at);
        out.append(to);
    }
    out.append(s, at, std::string::npos);
    s = std::move(out);
}

}  // namespace

std::string SvgIconSet::restyle(std::string_view svg, const IconStyle& style) {
    std::string text = quorvant_core::utf8::lossy(svg);
    replace_all(text, "currentColor", style.color);
    if (style.stroke_width) {
        // Matches this exact spelling only; strokes of another width keep theirs.
        replace_all(text, "stroke-width=\"2\"", "stroke-width=\"" + *style.stroke_width + "\"");
    }
    return text;
}

SvgIconSet::SvgIconSet(std::span<const IconEntry> table, const IconStyle& style,
                       std::string uri_prefix, std::string fallback)
    : uri_prefix_(std::move(uri_prefix)), fallback_(std::move(fallback)),
      empty_(std::make_shared<const std::vector<std::uint8_t>>()) {
    icons_.reserve(table.size());
    for (const IconEntry& e : table) {
        std::string text = restyle(e.svg, style);
        // When the table repeats a name, the later entry wins.
        icons_.insert_or_assign(std::string(e.name),
                                std::make_shared<const std::vector<std::uint8_t>>(text.begin(),
                                                                                  text.end()));
    }
}

bool SvgIconSet::contains(std::string_view name) const { return icons_.find(name) != icons_.end(); }

quorvant_toolkit::ImageSource SvgIconSet::source(std::string_view name) const {
    auto it = icons_.find(name);
    // The URI keeps the requested name even when the bytes are the fallback's.
    if (it == icons_.end()) it = icons_.find(std::string_view(fallback_));
    return make_source(name, it);
}

quorvant_toolkit::ImageSource SvgIconSet::source_or_fallback(std::string_view name) const {
    auto it = icons_.find(name);
    if (it != icons_.end()) return make_source(name, it);
    // Here the URI names the fallback, so all unknown names share one URI.
    return make_source(fallback_, icons_.find(std::string_view(fallback_)));
}

quorvant_toolkit::ImageSource SvgIconSet::make_source(std::string_view name,
                                                      Map::const_iterator it) const {
    quorvant_toolkit::ImageSource s;
    s.uri.reserve(uri_prefix_.size() + name.size() + 4);
    s.uri.append(uri_prefix_).append(name).append(".svg");
    // If the fallback is missing too, the source gets the shared empty buffer rather than a null
    // pointer.
    s.bytes = it == icons_.end() ? empty_ : it->second;
    return s;
}

}  // namespace morvo_ui::icons
