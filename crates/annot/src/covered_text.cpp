#include "covered_text.hpp"

#include "quorvant_annot/modify.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/covering.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <fmt/core.h>

namespace quorvant_annot::appearance::covered {
namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
namespace covering = quorvant_fonts::covering;

constexpr std::string_view kFace = "QVCoverFace";
constexpr std::string_view kChars = "QVCoverChars";

bool helvetica_draws(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\r' || quorvant_fonts::win_ansi_byte(c).has_value();
}

std::string utf8_of(char32_t c) {
    std::string s;
    quorvant_core::utf8::append(s, c);
    return s;
}

std::string resource_of(std::size_t n) {
    return fmt::format("QVCover{}", n);
}

} // namespace

std::optional<char32_t> first_uncovered(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (!helvetica_draws(c) && covering::face_for(c) == nullptr) return c;
    }
    return std::nullopt;
}

double Writer::width(std::string_view text, double size) const {
    return covering::text_width(text, size);
}

std::string Writer::show(std::string_view line, double size) {
    std::string out;
    std::string helvetica; // UTF-8 waiting for a Helvetica run
    std::string codes;     // hexadecimal codes waiting for a covering run
    std::string font;      // the font of the run being gathered
    const auto flush = [&] {
        if (font.empty()) return;
        if (font != current_) {
            out += fmt::format("/{} {} Tf ", font, modify::n(size));
            current_ = font;
        }
        if (font == "Helv") {
            out += quorvant_fonts::literal(quorvant_fonts::win_ansi(helvetica));
        } else {
            out += '<' + codes + '>';
        }
        out += " Tj ";
        helvetica.clear();
        codes.clear();
        font.clear();
    };
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t at = pos;
        const char32_t c = quorvant_fonts::detail::next_char(line, pos);
        const covering::Face* face = helvetica_draws(c) ? nullptr : covering::face_for(c);
        if (face == nullptr) {
            // A character no face draws stays the "?" it always was; posting refuses it first.
            if (font != "Helv") flush();
            font = "Helv";
            helvetica.append(line.substr(at, pos - at));
            continue;
        }
        std::size_t use = 0;
        while (use < uses_.size() && uses_[use].face != face)
            ++use;
        if (use == uses_.size()) uses_.push_back({face, {}});
        std::u32string& chars = uses_[use].chars;
        std::size_t code = chars.find(c);
        if (code == std::u32string::npos) {
            chars.push_back(c);
            code = chars.size() - 1;
        }
        const std::string name = resource_of(use);
        if (font != name) flush();
        font = name;
        codes += fmt::format("{:04X}", code + 1);
    }
    flush();
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void Writer::add_placeholders(Dict& fonts) const {
    for (std::size_t i = 0; i < uses_.size(); ++i) {
        std::string text;
        for (const char32_t c : uses_[i].chars)
            quorvant_core::utf8::append(text, c);
        Dict d;
        d.set("Type", Object::name("Font"));
        d.set(kFace, Object(quorvant_cos::PdfString::text(uses_[i].face->id)));
        d.set(kChars, Object(quorvant_cos::PdfString::text(text)));
        fonts.set(resource_of(i), Object(std::move(d)));
    }
}

quorvant_core::Result<void, AnnotError> embed_placeholders(quorvant_cos::document::Document& doc,
                                                           quorvant_cos::Stream& stream) {
    Object* resources = stream.dict.get_mut("Resources");
    Dict* rd = resources ? resources->as_dict_mut() : nullptr;
    Object* font_object = rd ? rd->get_mut("Font") : nullptr;
    Dict* fonts = font_object ? font_object->as_dict_mut() : nullptr;
    if (fonts == nullptr) return {};
    std::vector<std::string> names;
    for (const auto& [name, value] : *fonts) {
        const Dict* d = value.as_dict();
        if (d != nullptr && d->get(kFace) != nullptr) names.push_back(name);
    }
    for (const std::string& name : names) {
        const Dict placeholder = *fonts->get(name)->as_dict();
        const auto* id = placeholder.get(kFace)->as_string();
        const auto* chars =
            placeholder.get(kChars) ? placeholder.get(kChars)->as_string() : nullptr;
        const covering::Face* face = id ? covering::face_by_id(id->to_text()) : nullptr;
        if (face == nullptr || chars == nullptr)
            return std::unexpected(AnnotError::undrawable("the covering face is not loaded"));
        std::vector<quorvant_fonts::embedding::MappingEntry> mapping;
        const std::string text = chars->to_text();
        for (std::size_t pos = 0; pos < text.size();) {
            const char32_t c = quorvant_fonts::detail::next_char(text, pos);
            const auto g = covering::glyph(*face, c);
            if (!g)
                return std::unexpected(AnnotError::undrawable("the covering face lost a glyph"));
            mapping.push_back({utf8_of(c), g->id});
        }
        auto done = quorvant_fonts::embedding::embed_subset(doc, *fonts, name, face->file,
                                                            face->index, face->family, mapping);
        if (!done)
            return std::unexpected(AnnotError::undrawable(fmt::format(
                "the face {} could not be embedded: {}", face->family, done.error().message())));
    }
    return {};
}

} // namespace quorvant_annot::appearance::covered
