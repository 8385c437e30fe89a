#include "quorvant_annot/appearance/covered.hpp"

#include "quorvant_annot/modify.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/covering.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/source_shaping.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <fmt/core.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvant_annot::appearance::covered {
namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
namespace covering = quorvant_fonts::covering;

constexpr std::string_view kFace = "QVCoverFace";
constexpr std::string_view kCodes = "QVCoverCodes";

bool helvetica_draws(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\r' || quorvant_fonts::win_ansi_byte(c).has_value();
}

std::string utf8_of(char32_t c) {
    std::string s;
    quorvant_core::utf8::append(s, c);
    return s;
}

// The text as UTF-16 with the byte offset of every code unit, and one more for the end.
std::u16string utf16_of(std::string_view text, std::vector<std::size_t>* byte_at = nullptr) {
    std::u16string u16;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (c >= 0x10000) {
            u16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            if (byte_at) byte_at->insert(byte_at->end(), {start, start});
        } else {
            u16.push_back(static_cast<char16_t>(c));
            if (byte_at) byte_at->push_back(start);
        }
    }
    if (byte_at) byte_at->push_back(text.size());
    return u16;
}

// Marks and the joiners belong with the character before them, whatever face draws that.
bool joins_previous(char32_t c) {
    if (c == 0x200C || c == 0x200D) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
           type == U_COMBINING_SPACING_MARK;
}

// Characters of one face (Helvetica when null) in one direction, in typed order.
struct Stretch {
    const covering::Face* face = nullptr;
    std::string text;
    bool rtl = false;
    std::size_t at = 0; // byte offset of the text in its line
};

// Splits a run of one direction into stretches of one face each and puts them in display order.
void add_run(std::string_view run, std::size_t offset, bool rtl, std::vector<Stretch>& out) {
    // Brackets in a right-to-left run are drawn mirrored by a covering face (the run's own
    // where it has them), whose codes extract as the brackets typed; Helvetica's would not.
    const covering::Face* run_face = nullptr;
    for (std::size_t pos = 0; rtl && run_face == nullptr && pos < run.size();) {
        const char32_t c = quorvant_fonts::detail::next_char(run, pos);
        if (!helvetica_draws(c)) run_face = covering::face_for(c);
    }
    std::vector<Stretch> stretches;
    for (std::size_t pos = 0; pos < run.size();) {
        const std::size_t at = pos;
        const char32_t c = quorvant_fonts::detail::next_char(run, pos);
        const covering::Face* face = helvetica_draws(c) ? nullptr : covering::face_for(c);
        if (face == nullptr && rtl && u_isMirrored(static_cast<UChar32>(c))) {
            face = run_face != nullptr && covering::glyph(*run_face, c).has_value()
                       ? run_face
                       : covering::face_for(c);
        }
        if (!stretches.empty() && (stretches.back().face == face ||
                                   (stretches.back().face != nullptr && joins_previous(c)))) {
            stretches.back().text.append(run.substr(at, pos - at));
            continue;
        }
        stretches.push_back({face, std::string(run.substr(at, pos - at)), rtl, offset + at});
    }
    if (rtl) std::reverse(stretches.begin(), stretches.end());
    for (Stretch& p : stretches)
        out.push_back(std::move(p));
}

struct BidiCloser {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

// The line's stretches left to right as displayed: its runs ordered by the bidirectional
// algorithm within a paragraph of the given base direction (or the line's own, when none).
std::vector<Stretch> display_stretches(std::string_view line, std::optional<bool> rtl_paragraph) {
    std::vector<Stretch> out;
    std::vector<std::size_t> byte_at;
    const std::u16string u16 = utf16_of(line, &byte_at);
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_openSized(0, 0, &err));
    const UBiDiLevel level = rtl_paragraph ? (*rtl_paragraph ? 1 : 0) : UBIDI_DEFAULT_LTR;
    if (U_SUCCESS(err))
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(u16.data()),
                      static_cast<int32_t>(u16.size()), level, nullptr, &err);
    const int32_t count = U_SUCCESS(err) ? ubidi_countRuns(bidi.get(), &err) : -1;
    if (U_FAILURE(err) || count < 0) {
        // Typed order beats no text at all.
        add_run(line, 0, false, out);
        return out;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t start = 0;
        int32_t length = 0;
        const UBiDiDirection dir = ubidi_getVisualRun(bidi.get(), i, &start, &length);
        if (start < 0 || length <= 0 ||
            static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > u16.size())
            continue;
        const std::size_t from = byte_at[static_cast<std::size_t>(start)];
        const std::size_t to = byte_at[static_cast<std::size_t>(start + length)];
        add_run(line.substr(from, to - from), from, dir == UBIDI_RTL, out);
    }
    return out;
}

// A right-to-left stretch drawn one glyph per character: its characters reversed, brackets
// mirrored.
std::string visual_text(const Stretch& p) {
    if (!p.rtl) return p.text;
    std::u32string chars;
    for (std::size_t pos = 0; pos < p.text.size();)
        chars.push_back(quorvant_fonts::detail::next_char(p.text, pos));
    std::string out;
    for (auto it = chars.rbegin(); it != chars.rend(); ++it)
        quorvant_core::utf8::append(out,
                                    static_cast<char32_t>(u_charMirror(static_cast<UChar32>(*it))));
    return out;
}

double stretch_width(const Stretch& p, double size) {
    if (p.face != nullptr) {
        if (const auto glyphs = covering::shape(*p.face, p.text, p.rtl)) {
            double w = 0;
            for (const auto& g : *glyphs)
                w += g.advance;
            return w * size;
        }
    }
    return covering::text_width(visual_text(p), size);
}

} // namespace

bool needs_shaping(std::string_view text) {
    return quorvant_fonts::source_shaping::required(text);
}

bool right_to_left(std::string_view paragraph) {
    const std::u16string u16 = utf16_of(paragraph);
    return ubidi_getBaseDirection(reinterpret_cast<const UChar*>(u16.data()),
                                  static_cast<int32_t>(u16.size())) == UBIDI_RTL;
}

std::optional<char32_t> first_uncovered(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (!helvetica_draws(c) && covering::face_for(c) == nullptr) return c;
    }
    return std::nullopt;
}

double Writer::width(std::string_view text, double size) const {
    if (!needs_shaping(text)) return covering::text_width(text, size);
    double w = 0;
    for (const Stretch& p : display_stretches(text, std::nullopt))
        w += stretch_width(p, size);
    return w;
}

std::pair<std::string, std::size_t> Writer::code_of(const covering::Face* face, std::string text,
                                                    std::uint32_t glyph) {
    std::size_t use = 0;
    while (use < uses_.size() && uses_[use].face != face)
        ++use;
    if (use == uses_.size()) uses_.push_back({face, {}});
    std::vector<Code>& codes = uses_[use].codes;
    std::size_t code = 0;
    while (code < codes.size() && (codes[code].glyph != glyph || codes[code].text != text))
        ++code;
    if (code == codes.size()) codes.push_back({std::move(text), glyph});
    return {prefix_ + std::to_string(use), code + 1};
}

std::string Writer::show_shaped(std::string_view line, double size, bool rtl_paragraph) {
    // Laid out left to right as displayed, in em from the line's start.
    struct Laid {
        const Stretch* stretch;
        std::optional<std::vector<covering::ShapedGlyph>> glyphs;
        double x = 0;
        double w = 0;
    };
    const std::vector<Stretch> stretches = display_stretches(line, rtl_paragraph);
    std::vector<Laid> laid;
    double x = 0;
    for (const Stretch& p : stretches) {
        Laid l{&p, p.face ? covering::shape(*p.face, p.text, p.rtl) : std::nullopt, x, 0};
        if (l.glyphs) {
            for (const auto& g : *l.glyphs)
                l.w += g.advance;
        } else {
            l.w = covering::text_width(visual_text(p), 1);
        }
        x += l.w;
        laid.push_back(std::move(l));
    }
    // The glyphs are shown in typed order, each moved to its place: text extraction reads the
    // content's order, so it gives back what was typed.
    std::stable_sort(laid.begin(), laid.end(),
                     [](const Laid& a, const Laid& b) { return a.stretch->at < b.stretch->at; });
    std::string out;
    double cursor = 0; // em: where the text position stands
    const auto move = [&](double target) {
        const std::string k = modify::n(-(target - cursor) * 1000);
        if (k != "0") out += '[' + k + "] TJ ";
        cursor = target;
    };
    const auto plain = [&](std::string_view text, double at, double w) {
        move(at);
        // Never back through `show`: a stretch that needs shaping but that no face can shape
        // (a character of a shaped script that no face covers) would come back here forever.
        const std::string part = show_unshaped(text, size);
        if (!part.empty()) out += part + ' ';
        cursor = at + w;
    };
    for (const Laid& l : laid) {
        const Stretch& p = *l.stretch;
        if (!l.glyphs) {
            // Helvetica's characters, and a face that cannot shape the stretch: one glyph per
            // character.
            if (!p.rtl) {
                plain(p.text, l.x, l.w);
                continue;
            }
            std::vector<std::string> chars; // typed order, mirrored
            for (std::size_t pos = 0; pos < p.text.size();) {
                const char32_t c = quorvant_fonts::detail::next_char(p.text, pos);
                std::string one;
                quorvant_core::utf8::append(
                    one, static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c))));
                chars.push_back(std::move(one));
            }
            double right = l.x + l.w;
            for (const std::string& one : chars) {
                const double w = covering::text_width(one, 1);
                right -= w;
                plain(one, right, w);
            }
            continue;
        }
        const std::vector<covering::ShapedGlyph>& glyphs = *l.glyphs;
        if (glyphs.empty()) continue;
        std::vector<double> pens; // each glyph's pen, em from the line's start
        double pen = l.x;
        for (const auto& g : glyphs) {
            pens.push_back(pen);
            pen += g.advance;
        }
        // Each glyph goes where the shaping put it: the font's own width moves the text
        // position, a number in the array makes up the difference, and a rise lifts marks.
        std::string array;
        double rise = 0; // points
        bool font_set = false;
        const auto close = [&] {
            if (array.empty()) return;
            out += '[' + array + "] TJ ";
            array.clear();
        };
        // Typed order: by the characters each glyph stands for, glyphs of one character in
        // display order.
        std::vector<std::size_t> order(glyphs.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return glyphs[a].cluster < glyphs[b].cluster;
        });
        for (const std::size_t i : order) {
            const covering::ShapedGlyph& g = glyphs[i];
            const auto [name, code] = code_of(p.face, g.text, g.id);
            if (!font_set) {
                font_set = true;
                if (name != current_) {
                    out += fmt::format("/{} {} Tf ", name, modify::n(size));
                    current_ = name;
                }
            }
            const double lift = g.y_offset * size;
            if (std::fabs(lift - rise) >= 0.0005) {
                close();
                out += modify::n(lift) + " Ts ";
                rise = lift;
            }
            const double target = pens[i] + g.x_offset;
            const std::string adj = modify::n(-(target - cursor) * 1000);
            if (adj != "0") {
                if (!array.empty()) array += ' ';
                array += adj;
            }
            const std::string hex = fmt::format("{:04X}", code);
            if (!array.empty() && array.back() == '>') {
                array.insert(array.size() - 1, hex);
            } else {
                if (!array.empty()) array += ' ';
                array += '<' + hex + '>';
            }
            cursor = target + g.width;
        }
        close();
        if (rise != 0) out += "0 Ts ";
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string Writer::show(std::string_view line, double size, bool rtl_paragraph) {
    if (needs_shaping(line)) return show_shaped(line, size, rtl_paragraph);
    return show_unshaped(line, size);
}

std::string Writer::show_unshaped(std::string_view line, double size) {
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
        if (font == helvetica_) {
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
            if (font != helvetica_) flush();
            font = helvetica_;
            helvetica.append(line.substr(at, pos - at));
            continue;
        }
        const auto g = covering::glyph(*face, c);
        const auto [name, code] = code_of(face, utf8_of(c), g ? g->id : 0);
        if (font != name) flush();
        font = name;
        codes += fmt::format("{:04X}", code);
    }
    flush();
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

Dict placeholder(const covering::Face& face,
                 std::span<const quorvant_fonts::embedding::MappingEntry> mapping) {
    // The text and glyph of every code in turn.
    quorvant_cos::Array codes;
    for (const auto& entry : mapping) {
        codes.push_back(Object(quorvant_cos::PdfString::text(entry.text)));
        codes.push_back(Object::integer(entry.glyph));
    }
    Dict d;
    d.set("Type", Object::name("Font"));
    d.set(kFace, Object(quorvant_cos::PdfString::text(face.id)));
    d.set(kCodes, Object(std::move(codes)));
    return d;
}

const covering::Face* placeholder_face(const Dict& font) {
    const Object* id = font.get(kFace);
    const auto* text = id ? id->as_string() : nullptr;
    return text ? covering::face_by_id(text->to_text()) : nullptr;
}

void Writer::add_placeholders(Dict& fonts) const {
    for (std::size_t i = 0; i < uses_.size(); ++i) {
        std::vector<quorvant_fonts::embedding::MappingEntry> mapping;
        for (const Code& code : uses_[i].codes)
            mapping.push_back({code.text, code.glyph});
        fonts.set(prefix_ + std::to_string(i), Object(placeholder(*uses_[i].face, mapping)));
    }
}

quorvant_core::Result<void, AnnotError> embed_placeholders(quorvant_cos::document::Document& doc,
                                                           quorvant_cos::Stream& stream) {
    Object* resources = stream.dict.get_mut("Resources");
    Dict* rd = resources ? resources->as_dict_mut() : nullptr;
    Object* font_object = rd ? rd->get_mut("Font") : nullptr;
    Dict* fonts = font_object ? font_object->as_dict_mut() : nullptr;
    if (fonts == nullptr) return {};
    return embed_placeholders(doc, *fonts);
}

quorvant_core::Result<void, AnnotError> embed_placeholders(quorvant_cos::document::Document& doc,
                                                           Dict& font_dict) {
    Dict* fonts = &font_dict;
    std::vector<std::string> names;
    for (const auto& [name, value] : *fonts) {
        const Dict* d = value.as_dict();
        if (d != nullptr && d->get(kFace) != nullptr) names.push_back(name);
    }
    for (const std::string& name : names) {
        const Dict placeholder = *fonts->get(name)->as_dict();
        const auto* id = placeholder.get(kFace)->as_string();
        const auto* codes = placeholder.get(kCodes) ? placeholder.get(kCodes)->as_array() : nullptr;
        const covering::Face* face = id ? covering::face_by_id(id->to_text()) : nullptr;
        if (face == nullptr || codes == nullptr || codes->size() % 2 != 0)
            return std::unexpected(AnnotError::undrawable("the covering face is not loaded"));
        std::vector<quorvant_fonts::embedding::MappingEntry> mapping;
        for (std::size_t i = 0; i < codes->size(); i += 2) {
            const auto* text = (*codes)[i].as_string();
            const auto glyph = (*codes)[i + 1].as_int();
            if (text == nullptr || !glyph || *glyph <= 0 || *glyph > 0xFFFF)
                return std::unexpected(AnnotError::undrawable("the covering face lost a glyph"));
            mapping.push_back({text->to_text(), static_cast<std::uint32_t>(*glyph)});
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
