/*
 * Lays out the text of a box: splits it into paragraphs, wraps them into lines and measures the
 * result. wrapped() picks a route for each paragraph: word_lines with shaped widths for
 * right-to-left text, cluster_lines for Thai, and word_lines with plain width sums for the rest.
 * Shaped widths come from shaped_layout, which cuts a text into pieces in drawing order and adds
 * up piece_width over them. The glyphs come from the Faces object the caller passes in, and
 * compiled_faces() supplies the built-in one.
 */
#include "quorvant_edit/added/layout.hpp"
#include "quorvant_annot/appearance/covered.hpp"
#include "quorvant_fonts/covering.hpp"
#include "quorvant_fonts/source_shaping.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/std14_metrics.hpp"
#include "quorvant_fonts/utf8.hpp"

#include "text_order.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvant_edit::added::layout {

namespace {

using text_order::Char;

class CompiledFaces final : public Faces {
  public:
    bool has(ShapedScript script, char32_t c) const override {
        switch (script) {
        case ShapedScript::Arabic:
            return quorvant_fonts::shaping::arabic_has(c);
        case ShapedScript::Hebrew:
            return quorvant_fonts::shaping::hebrew_has(c);
        case ShapedScript::Thai:
            return quorvant_fonts::shaping::thai_has(c);
        }
        // Reached only for a value outside the three enumerators.
        return false;
    }
    quorvant_core::Result<std::vector<ShapedCluster>, GlyphError>
    shape(std::string_view text, bool rtl, ShapedScript script) const override {
        return quorvant_fonts::shaping::shape_script(text, rtl, script);
    }
};

// The letters shaped with the Arabic face (U+061C, a directional mark, is not one).
bool arabic_letter(char32_t c) {
    // Whole blocks count, so Arabic digits and punctuation such as U+060C are "letters" here too.
    // The last range stops at U+FEFC, which keeps the byte order mark U+FEFF out.
    return ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
            (c >= 0x0870 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
            (c >= 0xFE70 && c <= 0xFEFC)) &&
           c != 0x061C;
}

bool hebrew_letter(char32_t c) {
    return (c >= 0x0591 && c <= 0x05F4) || (c >= 0xFB1D && c <= 0xFB4F);
}

bool thai_letter(char32_t c) {
    return c >= 0x0E00 && c <= 0x0E7F;
}

// These marks steer the order of text and have no glyph of their own. shaped_layout computes its
// runs with them still in place and drops them afterwards.
bool directional_control(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// A character that makes a paragraph wrap by words with shaped widths.
bool rtl_script(char32_t c) {
    // U+061C is tested by itself because arabic_letter refuses it; a paragraph whose only such
    // character is that mark still takes the shaped route.
    return c == 0x061C || arabic_letter(c) || hebrew_letter(c);
}

std::string_view script_name(ShapedScript s) {
    switch (s) {
    case ShapedScript::Arabic:
        return "Arabic";
    case ShapedScript::Hebrew:
        return "Hebrew";
    case ShapedScript::Thai:
        return "Thai";
    }
    return "";
}

// The messages a shaping failure reaches the user with.
EditError shaping_error(ShapedScript script, GlyphError::Kind kind, std::string_view text) {
    // Thai leaves here with its own wording, so the two-way choices below only have to tell Arabic
    // from Hebrew.
    if (script == ShapedScript::Thai) return thai_error(kind, text);
    switch (kind) {
    case GlyphError::Kind::NoFace:
        return EditError::message_of(fmt::format(
            "{0} text needs Quorvant's {0} font, which this build doesn't include (to build it "
            "in, set MORVO_FONTS_DIR to a morvo-fonts checkout that has {1} face)",
            script_name(script), script == ShapedScript::Arabic ? "an Arab" : "a Hebr"));
    case GlyphError::Kind::NoGlyph:
        return EditError::message_of(
            fmt::format("the {} font can't show \"{}\"", script_name(script), text));
    case GlyphError::Kind::TooComplex:
        return EditError::message_of(fmt::format("the {} font's glyphs for \"{}\" are too complex",
                                                 script_name(script), text));
    }
    return EditError::message_of(std::string(text));
}

// Each family takes four consecutive faces: plain, bold, italic, bold italic. Family 1 in bold
// italic gives 1 * 4 + 2 + 1 = 7. The clamp to 2 keeps the index within 0 to 11 whatever value the
// family holds.
std::size_t face_index(const TextBox& box) {
    const auto family = static_cast<std::size_t>(box.family);
    return std::min<std::size_t>(family, 2) * 4 + (box.italic ? 2 : 0) + (box.bold ? 1 : 0);
}

// The standard width as the sum of widths in thousandths and the count of characters, so that
// a line's width can grow word by word and still equal the width of the whole line.
struct Measure {
    // Integers keep the sum exact, whatever the order in which words are added.
    std::uint64_t units = 0;
    std::uint64_t chars = 0;

    Measure& operator+=(const Measure& o) {
        units += o.units;
        chars += o.chars;
        return *this;
    }
    // Spacing follows each character, the last one included: 1500 units and 3 characters at size
    // 12 with spacing 0.5 give 18 + 1.5 = 19.5.
    double width(const TextBox& box) const {
        return box.size * static_cast<double>(units) / 1000.0 +
               box.char_spacing * static_cast<double>(chars);
    }
};

// A character the standard fonts lack, drawn from the face that covers it: its advance in
// thousandths of the size.
std::optional<std::uint64_t> covered_units(char32_t c) {
    const quorvant_fonts::covering::Face* face = quorvant_fonts::covering::face_for(c);
    if (!face) return std::nullopt;
    const auto g = quorvant_fonts::covering::glyph(*face, c);
    if (!g) return std::nullopt;
    // A negative advance becomes 0 before the cast, since the units are unsigned. An advance of
    // 0.5567 gives 557.
    return static_cast<std::uint64_t>(std::llround(std::max(g->advance, 0.0) * 1000.0));
}

Measure measure(const TextBox& box, std::string_view text) {
    const auto& widths = quorvant_fonts::std14_metrics::WIDTHS[face_index(box)];
    Measure m;
    bool plain = true;
    for (const unsigned char b : text) plain &= b >= 0x20 && b < 0x7F;
    // In printable ASCII a byte is both the character and its index in the width table, so
    // decoding can be skipped and the byte count is the character count. Empty text also passes
    // here and measures zero.
    if (plain) {
        for (const char b : text) m.units += widths[static_cast<std::uint8_t>(b)];
        m.chars = text.size();
        return m;
    }
    // One WinAnsi byte per character; a character WinAnsi lacks is as wide as its covering
    // face draws it.
    for (const Char& ch : text_order::decode(text)) {
        // A tab is as wide as one space, with no tab stops. The order matters: the standard width
        // wins over a covering face, and a character neither of them has is counted as a question
        // mark.
        if (ch.c == U'\t') m.units += widths[static_cast<std::uint8_t>(' ')];
        else if (const auto b = quorvant_fonts::win_ansi_byte(ch.c)) m.units += widths[*b];
        else if (const auto u = covered_units(ch.c)) m.units += *u;
        else m.units += widths[static_cast<std::uint8_t>('?')];
        ++m.chars;
    }
    return m;
}


// The paragraphs of a text: split at every line feed, a trailing one giving a last empty one.
std::vector<std::string_view> paragraphs(std::string_view text) {
    // The parts are views into the given text, which must outlive them. Empty text gives one empty
    // paragraph, not none.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

double wrap_width(const TextBox& box) {
    const double w = box.rect[2] - box.rect[0];
    // The two checks pick whichever value is a number. With a NaN limit each comparison against it
    // is false, so word_lines would break before every further word and cluster_lines would not
    // break at all.
    if (std::isnan(box.size)) return w;
    if (std::isnan(w)) return box.size;
    // A box narrower than one font size wraps as if it were that wide: 5 wide at size 12 wraps at
    // 12.
    return std::max(w, box.size);
}

// Words split at every single space: runs of spaces give empty words.
std::vector<std::string_view> words(std::string_view para) {
    // Keeping the empty words lets word_lines restore a run of spaces inside a line: "a  b" gives
    // "a", "" and "b", which join again with two spaces.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t sp = para.find(' ', start);
        if (sp == std::string_view::npos) {
            out.push_back(para.substr(start));
            return out;
        }
        out.push_back(para.substr(start, sp - start));
        start = sp + 1;
    }
}

// Fills each line greedily and appends to out, keeping the lines already there. Shaped widths are
// sums of words shaped one by one; the joined line isn't shaped again. An empty paragraph still
// gives one empty line.
void word_lines(const TextBox& box, std::string_view para, bool shaped, bool rtl, double limit,
                const Faces& faces, std::vector<WrappedLine>& out) {
    std::string line;
    double width = 0;
    if (shaped) {
        const double space = shaped_width(box, " ", rtl, faces);
        for (const std::string_view word : words(para)) {
            const double own = shaped_width(box, word, rtl, faces);
            const double candidate = line.empty() ? own : width + space + own;
            // An empty line takes its word whatever the width, so a word wider than the limit
            // stays whole. With a limit of 50, a space of 5 and three words of 20, the line grows
            // to 20, then 45; the third word would make 70 and starts a new line at 20.
            if (line.empty() || candidate <= limit) {
                if (!line.empty()) line += ' ';
                line.append(word);
                width = candidate;
            } else {
                out.push_back(WrappedLine{std::move(line), rtl});
                // The move above leaves the line in an unspecified state, so it must be assigned
                // anew before it is read.
                line = std::string(word);
                width = own;
            }
        }
    } else {
        const Measure space = measure(box, " ");
        Measure current;
        for (const std::string_view word : words(para)) {
            const Measure own = measure(box, word);
            Measure candidate = own;
            if (!line.empty()) {
                candidate = current;
                candidate += space;
                candidate += own;
            }
            if (line.empty() || candidate.width(box) <= limit) {
                // An empty word at the start leaves the line empty, so the next word is appended
                // without a space before it.
                if (!line.empty()) line += ' ';
                line.append(word);
                current = candidate;
            } else {
                out.push_back(WrappedLine{std::move(line), rtl});
                line = std::string(word);
                current = own;
            }
        }
    }
    out.push_back(WrappedLine{std::move(line), rtl});
}

// Thai: greedy fill by characters of text pieces and clusters of shaped pieces. False when the
// paragraph cannot be shaped.
bool cluster_lines(const TextBox& box, std::string_view para, double limit, const Faces& faces,
                   std::vector<WrappedLine>& out) {
    const auto laid = shaped_layout(box, para, false, faces);
    // Nothing has been added to out at this point, so the caller can lay the same paragraph out
    // another way without doubling lines.
    if (!laid) return false;
    std::string line;
    double width = 0;
    const auto add = [&](std::string_view text, double w) {
        // The first text on a line is accepted at any width, so an overlong cluster gets a line to
        // itself. Spaces are treated like other characters and can begin a line.
        if (!line.empty() && width + w > limit) {
            out.push_back(WrappedLine{std::move(line), false});
            line.clear();
            width = 0;
        }
        line.append(text);
        width += w;
    };
    for (const Piece& p : laid->pieces) {
        if (const Piece::Text* t = p.text()) {
            for (const Char& ch : text_order::decode(t->text)) {
                const std::string_view c =
                    std::string_view(t->text).substr(ch.begin, ch.end - ch.begin);
                // Both kinds of piece count the spacing: here once per character, through
                // standard_width, and below once per cluster.
                add(c, standard_width(box, c));
            }
        } else {
            for (const ShapedCluster& c : p.shaped()->clusters)
                add(c.text, c.advance * box.size + box.char_spacing);
        }
    }
    out.push_back(WrappedLine{std::move(line), false});
    return true;
}

// Returns a character that cannot be drawn, or nothing when all can. Scripts are checked in turn,
// Thai first, then Arabic and Hebrew, then the rest, so the result need not be the earliest one in
// the text. With coverable false the covering faces don't count.
std::optional<char32_t> undrawable(std::string_view text, const Faces& faces, bool coverable = true) {
    const std::vector<Char> chars = text_order::decode(text);
    if (std::any_of(chars.begin(), chars.end(), [](const Char& ch) { return thai_letter(ch.c); })) {
        std::string rest;
        for (const Char& ch : chars) {
            if (!thai_letter(ch.c)) {
                rest.append(text.substr(ch.begin, ch.end - ch.begin));
            } else if (!faces.has(ShapedScript::Thai, ch.c)) {
                return ch.c;
            }
        }
        // The rest holds no Thai letter, so this recursion goes one level deep.
        return undrawable(rest, faces, coverable);
    }
    for (const Char& ch : chars) {
        if (arabic_letter(ch.c) && !faces.has(ShapedScript::Arabic, ch.c)) return ch.c;
        if (hebrew_letter(ch.c) && !faces.has(ShapedScript::Hebrew, ch.c)) return ch.c;
    }
    // Beside the standard fonts and the shaping faces, a covering face draws what they lack,
    // shaped where the characters need it.
    for (const Char& ch : chars) {
        // Line feeds and tabs need no glyph: one splits paragraphs and the other is measured as a
        // space. Arabic and Hebrew letters have passed the loop above.
        if (ch.c == U'\n' || ch.c == U'\t' || arabic_letter(ch.c) || hebrew_letter(ch.c)) continue;
        if (quorvant_fonts::win_ansi_byte(ch.c)) continue;
        if (!coverable || !covered_units(ch.c)) return ch.c;
    }
    return std::nullopt;
}

} // namespace

const Faces& compiled_faces() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The class has no fields, so sharing it is no concern.
    static const CompiledFaces faces;
    return faces;
}

double standard_width(const TextBox& box, std::string_view text) {
    return measure(box, text).width(box);
}

// Spacing is added per character in a text piece but per cluster in a shaped one, so a base letter
// and its marks in one cluster get it once. Advances are fractions of the size: 0.5 and 0.3 at
// size 10 with spacing 1 give 6 + 4 = 10.
double piece_width(const TextBox& box, const Piece& p) {
    if (const Piece::Text* t = p.text()) {
        // Text that needs shaping of its own (Devanagari beside Arabic, say) is as wide as its
        // covering face shapes it.
        if (!quorvant_fonts::source_shaping::required(t->text)) return standard_width(box, t->text);
        const quorvant_annot::appearance::covered::Writer cover;
        return cover.width(t->text, box.size) +
               box.char_spacing * static_cast<double>(text_order::decode(t->text).size());
    }
    double w = 0;
    for (const ShapedCluster& c : p.shaped()->clusters)
        w += c.advance * box.size + box.char_spacing;
    return w;
}

// Goes through the rounded thousandths, so the result agrees with what measure() adds for the same
// character: 557 units give 0.557.
std::optional<double> covered_width(char32_t c) {
    const auto units = covered_units(c);
    if (!units) return std::nullopt;
    return static_cast<double>(*units) / 1000.0;
}

// Cuts the text into directional runs, each run into segments of one script, and each segment into
// a piece, appended in the order they are drawn. One segment that cannot be shaped fails the whole
// text.
Result<LaidLine> shaped_layout(const TextBox& box, std::string_view text, bool rtl,
                               const Faces& faces) {
    LaidLine out;
    out.text = std::string(text);
    out.rtl = rtl;
    if (text.empty()) return out;

    struct Segment {
        // No value means text that isn't sent to a shaping face.
        std::optional<ShapedScript> script;
        std::string text;
    };
    std::vector<Segment> segments;
    for (const text_order::Run& run : text_order::visual_runs(text, rtl ? 1 : 0)) {
        segments.clear();
        const std::string_view run_text = text.substr(run.begin, run.end - run.begin);
        const std::vector<Char> chars = text_order::decode(run_text);
        for (const Char& ch : chars) {
            const char32_t c = ch.c;
            // Skipping the mark before the segment test means that one between two letters of a
            // script doesn't split their segment.
            if (directional_control(c)) continue;
            std::optional<ShapedScript> script;
            // The order of these tests decides who gets a character that several faces have. In a
            // right-to-left run, spaces and punctuation stay with a Hebrew segment they follow,
            // then go to the Arabic face if it has them, and otherwise become plain text.
            if (thai_letter(c)) {
                script = ShapedScript::Thai;
            } else if (hebrew_letter(c)) {
                script = ShapedScript::Hebrew;
            } else if (run.rtl && !text_order::alphanumeric(c) && !segments.empty() &&
                       segments.back().script == ShapedScript::Hebrew &&
                       faces.has(ShapedScript::Hebrew, c)) {
                // Two Hebrew words with a space between them thus form one segment and are shaped
                // together, provided the Hebrew face has the space.
                script = ShapedScript::Hebrew;
            } else if (arabic_letter(c)) {
                script = ShapedScript::Arabic;
            } else if (run.rtl && !text_order::alphanumeric(c) &&
                       faces.has(ShapedScript::Arabic, c)) {
                script = ShapedScript::Arabic;
            }
            const std::string_view bytes = run_text.substr(ch.begin, ch.end - ch.begin);
            // Two absent scripts compare equal, so neighbouring plain characters share a segment
            // as well.
            if (segments.empty() || segments.back().script != script)
                segments.push_back(Segment{script, {}});
            segments.back().text.append(bytes);
        }
        // Segments were collected in reading order, but pieces are laid from left to right, so in
        // a right-to-left run the last segment read comes first.
        if (run.rtl) std::reverse(segments.begin(), segments.end());
        for (Segment& seg : segments) {
            if (seg.script) {
                // Thai reads from left to right even inside a right-to-left run.
                const bool dir = *seg.script == ShapedScript::Thai ? false : run.rtl;
                auto shaped = faces.shape(seg.text, dir, *seg.script);
                if (!shaped)
                    return std::unexpected(
                        shaping_error(*seg.script, shaped.error().kind, seg.text));
                out.pieces.push_back(Piece{Piece::Shaped{std::move(*shaped)}});
            } else if (!run.rtl) {
                out.pieces.push_back(Piece{Piece::Text{std::move(seg.text)}});
            } else {
                // Plain pieces have no shaper to turn them round, so it is done here, by decoded
                // character to keep multi-byte sequences whole. Brackets are swapped for their
                // partners to keep facing the right way: "(-" becomes "-)".
                const std::vector<Char> cs = text_order::decode(seg.text);
                std::string reversed;
                reversed.reserve(seg.text.size());
                for (auto it = cs.rbegin(); it != cs.rend(); ++it) {
                    if (const auto partner = text_order::bracket_partner(it->c))
                        quorvant_fonts::detail::append_utf8(reversed, *partner);
                    else
                        reversed.append(
                            std::string_view(seg.text).substr(it->begin, it->end - it->begin));
                }
                out.pieces.push_back(Piece{Piece::Text{std::move(reversed)}});
            }
        }
    }
    for (const Piece& p : out.pieces)
        out.width += piece_width(box, p);
    return out;
}

double shaped_width(const TextBox& box, std::string_view text, bool rtl, const Faces& faces) {
    // Left-to-right text below the Hebrew block is one run of one plain piece.
    if (!rtl && std::all_of(text.begin(), text.end(),
                            [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
        return standard_width(box, text);
    const auto laid = shaped_layout(box, text, rtl, faces);
    // A text that cannot be shaped still gets its standard width, so measuring and wrapping go on;
    // only shaped_layout itself reports the error.
    return laid ? laid->width : standard_width(box, text);
}

// The width the box needs without wrapping: that of its widest paragraph, each measured in the
// direction of its first strong character. Empty text gives 0.
double text_width(const TextBox& box, const Faces& faces) {
    double widest = 0;
    for (const std::string_view para : paragraphs(box.text)) {
        const double w = shaped_width(box, para, text_order::first_strong_rtl(para), faces);
        if (w > widest) widest = w;
    }
    return widest;
}

std::vector<WrappedLine> wrapped(const TextBox& box, const Faces& faces) {
    const double limit = wrap_width(box);
    std::vector<WrappedLine> out;
    for (const std::string_view para : paragraphs(box.text)) {
        bool rtl_text = false;
        bool thai = false;
        for (const Char& ch : text_order::decode(para)) {
            rtl_text = rtl_text || rtl_script(ch.c);
            thai = thai || thai_letter(ch.c);
        }
        // Right-to-left text is tested before Thai, so a paragraph with both wraps by words.
        if (rtl_text) {
            word_lines(box, para, true, text_order::first_strong_rtl(para), limit, faces, out);
        } else if (thai) {
            // When Thai cannot be shaped, the paragraph wraps at spaces instead, and words that
            // fail to shape count with their standard widths.
            if (!cluster_lines(box, para, limit, faces, out))
                word_lines(box, para, true, false, limit, faces, out);
        } else {
            word_lines(box, para, false, false, limit, faces, out);
        }
    }
    return out;
}

// Gives the same lines as wrapped(), in the same order, without their direction.
std::vector<std::string> lines(const TextBox& box, const Faces& faces) {
    std::vector<std::string> out;
    for (WrappedLine& l : wrapped(box, faces))
        out.push_back(std::move(l.text));
    return out;
}

std::optional<char32_t> first_undrawable(const TextBox& box, const Faces& faces) {
    return undrawable(box.text, faces);
}

// Only the missing glyph message quotes the text. A kind outside the enumerators gives the text
// itself as the message.
EditError thai_error(GlyphError::Kind kind, std::string_view text) {
    switch (kind) {
    case GlyphError::Kind::NoFace:
        return EditError::message_of("Thai text needs a Thai font in this build; rebuild with "
                                     "MORVO_FONTS_DIR pointing to morvo-fonts with a Thai face");
    case GlyphError::Kind::NoGlyph:
        return EditError::message_of(fmt::format("the Thai font can't show \"{}\"", text));
    case GlyphError::Kind::TooComplex:
        return EditError::message_of("the Thai glyphs are too complex; use a shorter text box");
    }
    return EditError::message_of(std::string(text));
}

EditError script_error(ShapedScript script, GlyphError::Kind kind, std::string_view text) {
    return shaping_error(script, kind, text);
}

std::vector<double> nums(const quorvant_cos::document::Document& doc,
                         const quorvant_cos::Object* value) {
    // A null, unresolvable or non-array value gives an empty list, so callers should check the
    // size before indexing.
    if (value == nullptr) return {};
    const auto resolved = doc.resolve(*value);
    if (!resolved || !resolved->as_array()) return {};
    return quorvant_cos::object::f64s_of(*resolved->as_array());
}

} // namespace quorvant_edit::added::layout
