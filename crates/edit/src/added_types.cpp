#include "quorvant_edit/added/types.hpp"

#include <algorithm>
#include <utility>

namespace quorvant_edit::added::types {

std::string_view base_font(Family family, bool bold, bool italic) {
    static constexpr std::string_view kNames[3][4] = {
        {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
        {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
        {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
    };
    const auto row = std::min<std::size_t>(std::to_underlying(family), 2);
    return kNames[row][(bold ? 1 : 0) + (italic ? 2 : 0)];
}

Face from_base(std::string_view name) {
    Face face;
    if (name.starts_with("Times"))
        face.family = Family::Times;
    else if (name.starts_with("Courier"))
        face.family = Family::Courier;
    face.bold = name.find("Bold") != std::string_view::npos;
    face.italic = name.find("Italic") != std::string_view::npos ||
                  name.find("Oblique") != std::string_view::npos;
    return face;
}

const Rect& Content::rect() const {
    return std::visit([](const auto& c) -> const Rect& { return c.rect; }, value);
}

Content Content::with_rect(const Rect& rect) const {
    Content out = *this;
    std::visit([&](auto& c) { c.rect = rect; }, out.value);
    return out;
}

std::string_view tag_text(MarkKind kind) {
    switch (kind) {
    case MarkKind::HeaderFooter: return "HeaderFooter";
    case MarkKind::Watermark: return "Watermark";
    case MarkKind::Background: return "Background";
    }
    return "HeaderFooter";
}

bool MarkerScan::has(MarkKind kind) const {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace quorvant_edit::added::types
