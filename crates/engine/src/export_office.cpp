#include "quorvant_engine/export_office.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <limits>
#include <numeric>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "quorvant_edit/service.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_export/as_docx.hpp"
#include "quorvant_export/as_html.hpp"
#include "quorvant_export/as_rtf.hpp"
#include "quorvant_export/pptx.hpp"
#include "quorvant_export/service.hpp"
#include "quorvant_export/white_space.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"

#include <unicode/uchar.h>


namespace quorvant_engine::document {
namespace {

namespace layout = quorvant_export::layout;
using quorvant_render::inspect::PageInfo;

std::vector<std::uint8_t> write_html(std::span<const layout::Page> pages, std::string_view title) {
    return quorvant_export::as_html::html(pages, title);
}
std::vector<std::uint8_t> write_docx(std::span<const layout::Page> pages, std::string_view title) {
    return quorvant_export::as_docx::docx(pages, title);
}
std::vector<std::uint8_t> write_pptx(std::span<const layout::Page> pages, std::string_view title) {
    return quorvant_export::pptx::pptx(pages, title);
}
// RTF carries no title.
std::vector<std::uint8_t> write_rtf(std::span<const layout::Page> pages, std::string_view) {
    return quorvant_export::as_rtf::rtf(pages);
}

using quorvant_export::white_space::blank;
using quorvant_export::white_space::ends_with;
using quorvant_export::white_space::starts_with;

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool has_any(const std::string& s, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return s.find(w) != std::string::npos; });
}

// min and max that ignore a NaN operand.
double least(double a, double b) { return std::fmin(a, b); }
double most(double a, double b) { return std::fmax(a, b); }

// User space to the displayed page: fractions of the page box, turned by the rotation.
class PageMap {
public:
    explicit PageMap(const PageInfo& p)
        : box_(p.visible_box), rotation_(p.rotation),
          width_(static_cast<double>(p.size.first)), height_(static_cast<double>(p.size.second)) {
        const double shown = p.rotation % 180 == 0 ? width_ : height_;
        const double across = static_cast<double>(box_.x1) - static_cast<double>(box_.x0);
        scale_ = std::isfinite(shown) && std::isfinite(across) && across > 0 ? shown / across : 1.0;
    }

    double scale() const { return scale_; }
    double width() const { return width_; }
    double height() const { return height_; }
    std::uint16_t rotation() const { return rotation_; }

    // left, bottom, right, top in displayed points, y upward.
    layout::Rect rect(double x0, double y0, double x1, double y1) const {
        const auto [ax, ay] = fraction(x0, y0);
        const auto [bx, by] = fraction(x1, y1);
        const auto d = [](float v) { return static_cast<double>(v); };
        return {least(d(ax), d(bx)) * width_, height_ - most(d(ay), d(by)) * height_,
                most(d(ax), d(bx)) * width_, height_ - least(d(ay), d(by)) * height_};
    }

private:
    // (fx, fy) with fy measured from the top of the displayed page.
    std::pair<float, float> fraction(double x, double y) const {
        const float fx = (static_cast<float>(x) - box_.x0) / std::max(box_.x1 - box_.x0, 0.001f);
        const float fy = (box_.y1 - static_cast<float>(y)) / std::max(box_.y1 - box_.y0, 0.001f);
        switch (rotation_) {
        case 90: return {1.0f - fy, fx};
        case 180: return {1.0f - fx, 1.0f - fy};
        case 270: return {fy, 1.0f - fx};
        default: return {fx, fy};
        }
    }

    quorvant_render::inspect::Rect box_;
    std::uint16_t rotation_ = 0;
    double width_ = 0.0;
    double height_ = 0.0;
    double scale_ = 1.0;
};

// The font name without a subset tag ("ABCDEF+").
std::string_view untagged(std::string_view name) {
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        name.remove_prefix(7);
    return name;
}

// Whether a font's name marks a slanted face: "italic", "oblique" or "slanted" anywhere; in the
// style part after the family ("-" or ","), the shortenings "Ital", "Obli" and a closing "It"
// ("NimbusRomNo9L-ReguItal", "MinionPro-BoldIt"); TeX's italic, slanted and math italic faces
// ("CMTI10", "CMBXSL10", "CMMI10", "CMSSI8", "CMITT10").
bool slanted_name(std::string_view name) {
    name = untagged(name);
    const std::string lower = ascii_lower(name);
    if (has_any(lower, {"italic", "oblique", "slanted"})) return true;
    if (const auto cut = lower.find_first_of("-,"); cut != std::string::npos) {
        const std::string style = lower.substr(cut + 1);
        if (has_any(style, {"ital", "obli"}) || style.ends_with("it")) return true;
    }
    if (!(name.starts_with("CM") || name.starts_with("SF"))) return false;
    std::string_view code = name.substr(2);
    while (!code.empty() && std::isdigit(static_cast<unsigned char>(code.back())) != 0) code.remove_suffix(1);
    if (code.empty() || code.size() + 2 == name.size() ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return false;
    return code.find("TI") != std::string_view::npos || code.find("SL") != std::string_view::npos ||
           code.starts_with("MI") || code.starts_with("IT") || code.ends_with("I");
}

// The family an office program sets a page font's text in: a stand-in of its kind that every
// office program has, as the page's own font is seldom installed where the file is opened and a
// missing one falls back to a font of other widths.
std::string office_family(std::string_view name) {
    name = untagged(name);
    if (name.empty()) return {};
    const auto family = quorvant_edit::text::fallback::source_family(name);
    // Serif families whose names carry no "serif" or "roman": the editor's reading takes them
    // for sans serif.
    const std::string lower = ascii_lower(name);
    if (family == quorvant_edit::added::types::Family::Helvetica &&
        has_any(lower, {"minion", "caslon", "baskerville", "bookman", "century", "schoolbook", "utopia",
                        "charter", "libertine", "antiqua", "bodoni", "didot", "plantin", "sabon", "janson",
                        "gentium", "stix", "termes", "pagella", "bonum", "schola", "lucidabright"}))
        return "Times New Roman";
    switch (family) {
    case quorvant_edit::added::types::Family::Times: return "Times New Roman";
    case quorvant_edit::added::types::Family::Courier: return "Courier New";
    case quorvant_edit::added::types::Family::Helvetica: return "Arial";
    }
    return {};
}

layout::Block block_of(const quorvant_edit::text::blocks::TextBlock& t, const PageMap& map) {
    layout::Block b;
    b.text = t.text;
    b.rect = map.rect(t.bounds[0], t.bounds[1], t.bounds[2], t.bounds[3]);
    b.size = t.size * map.scale();
    b.color = t.color;
    b.angle = t.angle - static_cast<double>(map.rotation());
    b.space_before = starts_with(t.line_text);
    b.space_after = ends_with(t.line_text);
    // The style comes from the reader's flags and from the font's name, which marks faces whose
    // descriptors say nothing.
    const std::string font = ascii_lower(t.font_name);
    b.bold = t.bold || has_any(font, {"bold", "black", "heavy"}) ||
             quorvant_edit::text::fallback::source_bold(false, t.font_name);
    b.italic = t.italic || slanted_name(t.font_name);
    b.font = office_family(t.font_name);
    return b;
}

// The Latin ligatures U+FB00 to U+FB06 (UTF-8 EF AC 80 to 86) as the letters they stand for,
// as the text export writes them: an office program's font may have no ligature glyph, and a
// reader searching the file types the letters.
std::string ligatures_as_letters(std::string_view s) {
    static constexpr std::array<std::string_view, 7> kLetters{"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i + 2 < s.size() && s[i] == '\xEF' && s[i + 1] == '\xAC') {
            const auto last = static_cast<unsigned char>(s[i + 2]);
            if (last >= 0x80 && last <= 0x86) {
                out += kLetters[last - 0x80];
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Runs of three or more lines, each a block of one upright line right above the one before it
// in the reading (a chart's axis labels, which its program drew from the foot up), read top
// down, as the text export reads them: a reader takes a stack of lines downward.
void stacks_top_down(std::vector<layout::Block>& blocks) {
    const auto one_line = [](const layout::Block& b) {
        return b.size > 0 && b.rect[3] - b.rect[1] <= 2.0 * b.size && std::fabs(b.angle) <= 0.1;
    };
    const auto right_above = [](const layout::Block& below, const layout::Block& b) {
        const double gap = b.rect[1] - below.rect[3];
        const double size = std::max(below.size, b.size);
        return gap >= -0.5 * size && gap <= 2.0 * size && b.rect[0] < below.rect[2] && below.rect[0] < b.rect[2];
    };
    for (std::size_t i = 0; i < blocks.size();) {
        std::size_t end = i + 1;
        if (one_line(blocks[i]))
            while (end < blocks.size() && one_line(blocks[end]) && right_above(blocks[end - 1], blocks[end])) ++end;
        if (end - i >= 3) std::reverse(blocks.begin() + static_cast<std::ptrdiff_t>(i), blocks.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
}

// A word the page breaks with a hyphen at the end of one paragraph's last line and goes on with
// at the start of the next one in the reading (a paragraph that runs on into the next column, a
// line that the reading cut from its paragraph) is one word again, as within a paragraph: its
// head loses the hyphen and takes its tail, so that the office program, flowing the text anew,
// doesn't show "intermedi-" and "ate" apart. Only a letter's hyphen before a small letter counts
// (a dash or a range stays), the two paragraphs turned alike, neither of them code; the tail's
// paragraph keeps the rest of its text, and one that was nothing but the tail goes.
void join_broken_words(std::vector<layout::Block>& blocks) {
    const auto letter = [](unsigned char c) { return std::isalpha(c) != 0; };
    std::vector<bool> gone(blocks.size(), false);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // The last piece of the paragraph that starts at i and the next paragraph's first.
        std::size_t end = i;
        while (end + 1 < blocks.size() && blocks[end + 1].joins_previous) ++end;
        const std::size_t next = end + 1;
        if (next >= blocks.size()) break;
        layout::Block& head = blocks[end];
        layout::Block& tail = blocks[next];
        i = end;
        if (head.code_line || tail.code_line || !(std::fabs(head.angle - tail.angle) <= 0.1)) continue;
        std::string& h = head.text;
        while (!h.empty() && (h.back() == ' ' || h.back() == '\n')) h.pop_back();
        if (h.size() < 3 || h.back() != '-' || !letter(static_cast<unsigned char>(h[h.size() - 2])) ||
            !letter(static_cast<unsigned char>(h[h.size() - 3])))
            continue;
        std::string& t = tail.text;
        const std::size_t start = t.find_first_not_of(" \n");
        if (start == std::string::npos || std::islower(static_cast<unsigned char>(t[start])) == 0) continue;
        std::size_t stop = std::min(t.find_first_of(" \n", start), t.size());
        const std::string word = t.substr(start, stop - start);
        while (stop < t.size() && (t[stop] == ' ' || t[stop] == '\n')) ++stop;
        h.pop_back();
        h += word;
        t.erase(0, stop);
        // A paragraph that was only the tail goes; a piece that was leaves its place to the
        // pieces after it.
        if (t.empty() && !(next + 1 < blocks.size() && blocks[next + 1].joins_previous)) gone[next] = true;
    }
    std::size_t k = 0;
    std::erase_if(blocks, [&](const layout::Block&) { return gone[k++]; });
}

constexpr std::size_t kNoHost = std::numeric_limits<std::size_t>::max();
// Pairs of blocks looked at for the paragraphs that hold others; past it the blocks stay apart.
constexpr std::uint64_t kHostBudget = 4'000'000;

// For each block, the paragraph it is a piece of, if any: a word or a few set in another face amid
// a paragraph's lines (italics, a monospaced name, a footnote mark), which the page's reading cut
// out as a block of its own. Such a block is one line high, lies inside the bounds of a larger
// block turned alike whose type is not far from its size (a smaller mark may stand out of them
// by half its size, raised or lowered), and the text layer reads its characters
// (`owner` gives each glyph's block) in one stretch next to that paragraph's own on their line.
// A block that holds others is never a piece itself.
std::vector<std::size_t> hosts_of(const std::vector<layout::Block>& blocks, const std::vector<std::size_t>& owner,
                                  const quorvant_render::text::PageText& layer) {
    constexpr double kSlack = 1.0;
    std::vector<std::size_t> host(blocks.size(), kNoHost);
    std::uint64_t pairs = 0;
    for (std::size_t s = 0; s < blocks.size() && pairs < kHostBudget; ++s) {
        const layout::Block& small = blocks[s];
        const auto [sl, sb, sr, st] = small.rect;
        if (!(st - sb <= 2.0 * small.size) || !(small.size > 0)) continue;
        const double small_area = (sr - sl) * (st - sb);
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t b = 0; b < blocks.size() && pairs < kHostBudget; ++b, ++pairs) {
            const layout::Block& big = blocks[b];
            const auto [bl, bb, br, bt] = big.rect;
            if (b == s || !(std::fabs(big.angle - small.angle) <= 0.1)) continue;
            if (!(small.size >= 0.4 * big.size && small.size <= 1.6 * big.size)) continue;
            // A mark set smaller (a footnote's number after the first line's word) may stand
            // raised above the paragraph's top, or lowered under its foot, by half its size.
            const double raised = small.size <= 0.85 * big.size ? std::max(kSlack, 0.5 * small.size) : kSlack;
            const bool inside = sl >= bl - kSlack && sr <= br + kSlack && sb >= bb - raised && st <= bt + raised;
            const double area = (br - bl) * (bt - bb);
            if (inside && area > small_area && area < best) {
                best = area;
                host[s] = b;
            }
        }
    }
    for (std::size_t s = 0; s < blocks.size(); ++s)
        if (host[s] != kNoHost && host[host[s]] != kNoHost) host[s] = kNoHost;

    // The first and last glyph of each block and how many it has; owned glyphs before each glyph.
    const auto& glyphs = layer.glyphs();
    const auto& line_of = layer.line_numbers();
    std::vector<std::size_t> first(blocks.size(), kNoHost), final(blocks.size(), kNoHost), count(blocks.size(), 0);
    std::vector<std::size_t> owned_before(glyphs.size() + 1, 0);
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        const std::size_t o = owner[g];
        owned_before[g + 1] = owned_before[g] + (o == kNoHost ? 0 : 1);
        if (o == kNoHost) continue;
        if (first[o] == kNoHost) first[o] = g;
        final[o] = g;
        ++count[o];
    }
    // Whether the owned glyph read just before (or after) g is the host's or a piece's already
    // taken for it, on g's line, no further from it than a word space or two.
    const std::vector<std::size_t> candidate = host;
    std::vector<bool> taken(blocks.size(), false);
    const auto beside = [&](std::size_t g, bool forward, std::size_t h) {
        const auto& a = glyphs[g].box;
        const double reach = 1.5 * std::max(static_cast<double>(a.y1 - a.y0), 1.0);
        for (std::size_t k = g; forward ? k + 1 < glyphs.size() : k > 0;) {
            k = forward ? k + 1 : k - 1;
            if (line_of[k] != line_of[g]) return false;
            if (owner[k] == kNoHost) continue;
            const auto& n = glyphs[k].box;
            const double gap = forward ? static_cast<double>(n.x0 - a.x1) : static_cast<double>(a.x0 - n.x1);
            return (owner[k] == h || (taken[owner[k]] && candidate[owner[k]] == h)) && gap <= reach;
        }
        return false;
    };
    // Pieces side by side (an italic word, then a monospaced one) are taken from the host's own
    // glyphs outward, a step each round: a run of pieces that touches none of the host's glyphs
    // on its line is no part of it (the tail of a line above a paragraph whose bounds reach
    // round it, as a key's "=⟨options⟩" ahead of a note set flush right on the key's line).
    std::vector<std::size_t> open;
    for (std::size_t s = 0; s < blocks.size(); ++s) {
        if (host[s] == kNoHost) continue;
        const bool some = first[s] != kNoHost;
        if (some && owned_before[final[s] + 1] - owned_before[first[s]] == count[s]) open.push_back(s);
    }
    // A chain of more pieces than this side by side on one line is no paragraph's words: past it
    // the pieces left stay apart, and a hostile page costs a bounded number of rounds.
    constexpr int kMostRounds = 64;
    for (int round = 0; round < kMostRounds; ++round) {
        const std::size_t before = open.size();
        std::erase_if(open, [&](std::size_t s) {
            if (!(beside(first[s], false, host[s]) || beside(final[s], true, host[s]))) return false;
            taken[s] = true;
            return true;
        });
        if (open.size() == before) break;
    }
    for (std::size_t s = 0; s < blocks.size(); ++s)
        if (!taken[s]) host[s] = kNoHost;
    return host;
}

// Glyphs that no paragraph's bounds hold but that the text layer reads on a paragraph's line,
// touching a glyph of it (no further than a third of its height: a degree sign after a
// number, an exponent, a closing mark drawn apart from its text) belong to that paragraph's
// word, as the text export reads them, and not to a paragraph of their own. Runs of them are
// taken on from either end of the owned glyphs, forward and then backward.
void adopt_touching(std::vector<std::size_t>& owner, const quorvant_render::text::PageText& layer) {
    const auto& glyphs = layer.glyphs();
    const auto& lines = layer.line_numbers();
    const auto& spaces = layer.space_before();
    // `mark` is the glyph no paragraph holds, `base` the held one beside it.
    const auto touching = [&](std::size_t left, std::size_t right, std::size_t mark) {
        if (lines[left] != lines[right] || spaces[right]) return false;
        const auto& a = glyphs[left].box;
        const auto& b = glyphs[right].box;
        const auto& m = glyphs[mark].box;
        const auto& base = glyphs[mark == left ? right : left].box;
        const double base_height = static_cast<double>(base.y1 - base.y0);
        const double mark_height = static_cast<double>(m.y1 - m.y0);
        // Set smaller and off the base's middle: raised or lowered.
        const double shift = std::fabs(static_cast<double>(m.y0 + m.y1) - static_cast<double>(base.y0 + base.y1)) * 0.5;
        if (!(mark_height <= 0.85 * base_height) || !(shift >= 0.15 * base_height)) return false;
        if (!(std::fabs(glyphs[left].direction.y) < 0.01f && glyphs[left].direction.x > 0.0f)) return false;
        if (!(std::fabs(glyphs[right].direction.y) < 0.01f && glyphs[right].direction.x > 0.0f)) return false;
        const double height = std::max(static_cast<double>(std::max(a.y1 - a.y0, b.y1 - b.y0)), 0.0);
        // Apart along the line, whichever of the two the layer reads first.
        const double gap = std::max(static_cast<double>(b.x0) - static_cast<double>(a.x1),
                                    static_cast<double>(a.x0) - static_cast<double>(b.x1));
        // Vertically they overlap: a mark raised or lowered still shares some of the line.
        const bool overlap = b.y0 < a.y1 && b.y1 > a.y0;
        return overlap && gap >= -0.3 * height && gap <= 0.3 * height;
    };
    for (std::size_t g = 1; g < glyphs.size() && g < owner.size(); ++g)
        if (owner[g] == kNoHost && owner[g - 1] != kNoHost && !blank(glyphs[g].text) && touching(g - 1, g, g))
            owner[g] = owner[g - 1];
    for (std::size_t g = std::min(glyphs.size(), owner.size()); g-- > 1;)
        if (owner[g - 1] == kNoHost && owner[g] != kNoHost && !blank(glyphs[g - 1].text) && touching(g - 1, g, g - 1))
            owner[g - 1] = owner[g];
}

// What the character before a hyphen that ends a paragraph's line is: a letter (Latin, Greek or
// any other script's) whose word the line broke, or a digit of a range, a date or an address,
// whose hyphen is its own and which goes on with no space.
enum class BeforeHyphen { Other, Letter, Digit };

BeforeHyphen before_line_end_hyphen(std::string_view t) {
    if (t.size() < 2 || t.back() != '-') return BeforeHyphen::Other;
    // The last character before the hyphen, decoded from its UTF-8 bytes.
    std::size_t at = t.size() - 2;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    while (at > 0 && (byte(at) & 0xC0) == 0x80 && t.size() - 2 - at < 3) --at;
    const unsigned char lead = byte(at);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length != t.size() - 1) return BeforeHyphen::Other;
    UChar32 c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = at + 1; i < at + length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return BeforeHyphen::Other;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < 0x80 && std::isdigit(static_cast<unsigned char>(c)) != 0) return BeforeHyphen::Digit;
    return u_isalpha(c) ? BeforeHyphen::Letter : BeforeHyphen::Other;
}

// Pairs of a paragraph and a text-layer glyph looked at while sharing a page's glyphs out; past
// it the page keeps the paragraphs' own texts.
constexpr std::uint64_t kShareBudget = 40'000'000;

// Gives each paragraph the characters the page's text layer has inside its bounds, the layer
// that the text export and search read: its mapping of codes to characters and its word spaces
// are the ones a reader checks the export against. A glyph goes to the smallest paragraph whose
// bounds hold its centre; in the layer's reading order, with one space at a word space and at a
// line change (none after a hyphen that ends a line after a letter, which goes, or after a
// digit, which stays, as the paragraphs join rows). A paragraph that gets no glyph keeps its own text. A block that is a piece of a larger
// paragraph (`hosts_of`) gives its characters to that paragraph at their place in the reading,
// which is then cut into blocks, one a face, the first in the paragraph's place and the others
// joining it.
void take_layer_text(std::vector<layout::Block>& blocks, const quorvant_render::text::PageText& layer,
                     double page_height) {
    const auto& glyphs = layer.glyphs();
    if (glyphs.empty() || blocks.empty()) return;
    std::vector<float> cx(glyphs.size());
    std::vector<float> cy(glyphs.size());
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        cx[g] = (glyphs[g].box.x0 + glyphs[g].box.x1) * 0.5f;
        cy[g] = (glyphs[g].box.y0 + glyphs[g].box.y1) * 0.5f;
    }
    std::vector<std::size_t> by_y(glyphs.size());
    std::iota(by_y.begin(), by_y.end(), std::size_t{0});
    std::stable_sort(by_y.begin(), by_y.end(), [&](std::size_t a, std::size_t b) { return cy[a] < cy[b]; });

    constexpr std::size_t kNone = kNoHost;
    constexpr double kSlack = 1.0;  // points around a paragraph's bounds
    constexpr double kOutsideRank = 1e30;
    std::vector<std::size_t> owner(glyphs.size(), kNone);
    std::vector<double> owner_area(glyphs.size(), std::numeric_limits<double>::infinity());
    std::uint64_t looked = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const auto [left, low, right, high] = blocks[b].rect;  // y upward
        if (!(std::isfinite(left) && std::isfinite(low) && std::isfinite(right) && std::isfinite(high)))
            continue;
        // The layer's y grows downward from the top of the page.
        const double top = page_height - high - kSlack;
        const double bottom = page_height - low + kSlack;
        const double area = std::fabs((right - left) * (high - low));
        auto it = std::lower_bound(by_y.begin(), by_y.end(), top,
                                   [&](std::size_t g, double y) { return static_cast<double>(cy[g]) < y; });
        for (; it != by_y.end() && static_cast<double>(cy[*it]) <= bottom; ++it) {
            if (++looked > kShareBudget) return;  // nothing changed yet: the page keeps its texts
            const double x = static_cast<double>(cx[*it]);
            const double y = page_height - static_cast<double>(cy[*it]);
            if (x < left - kSlack || x > right + kSlack) continue;
            // Bounds that hold the centre without the slack come first: a neighbour's slack must
            // not take a glyph from the paragraph it stands in.
            const bool inside = x >= left && x <= right && y >= low && y <= high;
            const double rank = inside ? area : area + kOutsideRank;
            if (rank < owner_area[*it]) {
                owner[*it] = b;
                owner_area[*it] = rank;
            }
        }
    }

    adopt_touching(owner, layer);
    const std::vector<std::size_t> host = hosts_of(blocks, owner, layer);

    // Each paragraph's text, and where a hosted block's characters start in it (block, byte).
    std::vector<std::string> texts(blocks.size());
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> cuts(blocks.size());
    std::vector<std::size_t> last(blocks.size(), kNone);
    const auto& lines = layer.line_numbers();
    const auto& spaces = layer.space_before();
    // For each paragraph in fixed pitch, where each line it is read on starts in its text, the
    // line's bounds (y upward) and its number in the layer.
    const auto fixed_pitch = [&](std::size_t b) { return blocks[b].font == "Courier New"; };
    std::vector<std::vector<std::size_t>> line_starts(blocks.size());
    std::vector<std::vector<layout::Rect>> line_boxes(blocks.size());
    std::vector<std::vector<std::uint32_t>> line_numbers(blocks.size());
    std::vector<std::vector<std::size_t>> broken_at(blocks.size());  // a line-end hyphen kept
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        const std::size_t from = owner[g];
        if (from == kNone) continue;
        const std::size_t b = host[from] == kNone ? from : host[from];
        std::string& t = texts[b];
        const std::string piece = ligatures_as_letters(glyphs[g].text);
        if (last[b] != kNone && !t.empty() && t.back() != ' ') {
            if (lines[last[b]] != lines[g]) {
                const BeforeHyphen before = before_line_end_hyphen(t);
                // In fixed pitch the hyphen goes only once the paragraph is known not to be code.
                if (before == BeforeHyphen::Letter && fixed_pitch(b)) broken_at[b].push_back(t.size() - 1);
                else if (before == BeforeHyphen::Letter) t.pop_back();
                else if (before == BeforeHyphen::Other) t += ' ';
            } else if (spaces[g]) {
                t += ' ';
            }
        }
        if (blank(piece)) {
            if (!t.empty() && t.back() != ' ') t += ' ';
        } else {
            if (cuts[b].empty() ? from != b : cuts[b].back().first != from) {
                if (cuts[b].empty()) cuts[b].emplace_back(b, 0);
                cuts[b].emplace_back(from, t.size());
            }
            if (fixed_pitch(b)) {
                const auto& box = glyphs[g].box;
                const auto d = [](float v) { return static_cast<double>(v); };
                const layout::Rect r{d(box.x0), page_height - d(box.y1), d(box.x1), page_height - d(box.y0)};
                if (line_numbers[b].empty() || line_numbers[b].back() != lines[g]) {
                    line_starts[b].push_back(line_starts[b].empty() ? 0 : t.size());
                    line_boxes[b].push_back(r);
                    line_numbers[b].push_back(lines[g]);
                } else {
                    layout::Rect& u = line_boxes[b].back();
                    u = {std::fmin(u[0], r[0]), std::fmin(u[1], r[1]), std::fmax(u[2], r[2]), std::fmax(u[3], r[3])};
                }
            }
            t += piece;
        }
        last[b] = g;
    }

    // Each paragraph's leading: the middle of the steps between the lines its glyphs are read
    // on, from the foot of one line's first glyph to the next one's, that are about a line.
    {
        std::vector<std::vector<double>> steps(blocks.size());
        std::vector<double> foot(blocks.size(), std::numeric_limits<double>::quiet_NaN());
        std::vector<std::size_t> line(blocks.size(), kNone);
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            if (owner[g] == kNone || blank(glyphs[g].text)) continue;
            const std::size_t b = host[owner[g]] == kNone ? owner[g] : host[owner[g]];
            if (line[b] == lines[g]) continue;
            const double y = static_cast<double>(glyphs[g].box.y1);
            const double step = y - foot[b];
            const double size = blocks[b].size;
            if (line[b] != kNone && step >= 0.8 * size && step <= 2.5 * size && steps[b].size() < 4096)
                steps[b].push_back(step);
            line[b] = lines[g];
            foot[b] = y;
        }
        // The lower middle: a paragraph the reading ran on into the next keeps the gap between
        // them among its steps, and with two steps the upper middle would be that gap.
        const auto lower_middle = [](std::vector<double>& v) {
            const auto at = v.begin() + static_cast<std::ptrdiff_t>((v.size() - 1) / 2);
            std::nth_element(v.begin(), at, v.end());
            return *at;
        };
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (!steps[b].empty()) blocks[b].leading = lower_middle(steps[b]);
        }
        // A paragraph of one line (or cut to one at a change of face) has no leading of its own:
        // it takes the middle of the steps of the page's paragraphs of its size, every step
        // counted, so that it is set at the page's pitch and not at the office program's single
        // spacing, a tenth taller; a paragraph of few steps does not stand for the page's pitch.
        std::vector<std::pair<double, double>> known;  // size, step
        for (std::size_t b = 0; b < blocks.size(); ++b)
            for (const double step : steps[b])
                if (std::isfinite(step) && known.size() < 16384) known.emplace_back(blocks[b].size, step);
        std::map<double, double> by_size;  // a block's size, its leading
        for (layout::Block& b : blocks) {
            if (b.leading > 0.0 || known.empty() || !std::isfinite(b.size)) continue;
            if (const auto it = by_size.find(b.size); it != by_size.end()) {
                b.leading = it->second;
                continue;
            }
            std::vector<double> same;
            if (by_size.size() < 256)
                for (const auto& [size, step] : known)
                    if (std::fabs(size - b.size) <= 0.05 * b.size) same.push_back(step);
            const double leading = same.empty() ? 0.0 : lower_middle(same);
            by_size.emplace(b.size, leading);
            b.leading = leading;
        }
    }

    // Each paragraph's tracking: how much closer than the office font's own advances its full
    // lines are set, spread over their characters and word spaces: the tightest of its lines, so that
    // the office program, breaking each line where it fills, fits as much on it as the page does.
    // The page's glyph advances stand for the office font's: the stand-ins are chosen by kind
    // and the common faces have office fonts of their widths; the word spaces are the ones that
    // differ, as a justifying typesetter shrinks them. Only level lines count, and only lines
    // that fill the paragraph's width: a paragraph's last line is short by choice.
    {
        struct Line {
            std::uint32_t number = 0;
            double left = 0.0, right = 0.0, advances = 0.0;
            std::size_t chars = 0, gaps = 0;
            bool level = true;
        };
        std::vector<std::optional<Line>> open(blocks.size());
        std::vector<std::vector<double>> shares(blocks.size());
        const auto close = [&](std::size_t b) {
            const std::optional<Line>& l = open[b];
            if (!l || !l->level || l->chars < 10) return;
            const layout::Block& block = blocks[b];
            const double width = block.rect[2] - block.rect[0];
            const double extent = l->right - l->left;
            if (!(extent >= 0.95 * width) || !(block.size > 0.0) || shares[b].size() >= 4096) return;
            const double space = block.font == "Courier New" ? 0.6 : block.font == "Arial" ? 0.278 : 0.25;
            const double natural = l->advances + static_cast<double>(l->gaps) * space * block.size;
            shares[b].push_back((extent - natural) / static_cast<double>(l->chars + l->gaps));
        };
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            if (owner[g] == kNone) continue;
            const std::size_t b = host[owner[g]] == kNone ? owner[g] : host[owner[g]];
            if (std::fabs(blocks[b].angle) > 0.1) continue;
            const auto& q = glyphs[g].quad;
            const bool level = std::fabs(glyphs[g].direction.y) < 1e-3f && glyphs[g].direction.x > 0.0f;
            if (!open[b] || open[b]->number != lines[g]) {
                close(b);
                open[b] = Line{lines[g], static_cast<double>(q[0].x), static_cast<double>(q[0].x), 0.0, 0, 0, true};
            } else if (spaces[g]) {
                ++open[b]->gaps;
            }
            Line& l = *open[b];
            l.level = l.level && level;
            if (blank(glyphs[g].text)) {
                ++l.gaps;
                continue;
            }
            l.advances += static_cast<double>(q[1].x - q[0].x);
            l.chars += 1;
            l.right = std::fmax(l.right, static_cast<double>(q[1].x));
        }
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            close(b);
            auto& v = shares[b];
            if (v.empty()) continue;
            const double t = *std::min_element(v.begin(), v.end());
            // Closer by less than a two-hundredth of an em is the measure's own noise.
            blocks[b].tracking = std::isfinite(t) && t < -0.005 * blocks[b].size ? t : 0.0;
        }
    }

    // Runs of glyphs that no paragraph holds (labels of a figure the reading did not take for
    // text), one a line, read straight: paragraphs of their own after the paragraph holding the
    // glyph read before them, so that every character the text export gives is exported.
    // Turned ones stay out: a page with turned text is laid out as positioned shapes.
    struct Orphan {
        std::size_t after = kNone;  // the block it follows; none for the page's start
        std::size_t last = 0;       // its last glyph
        layout::Block block;
    };
    std::vector<Orphan> orphans;
    {
        std::size_t previous = kNone;
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            if (owner[g] != kNone) {
                previous = host[owner[g]] == kNone ? owner[g] : host[owner[g]];
                continue;
            }
            const auto& glyph = glyphs[g];
            if (!(std::fabs(glyph.direction.y) < 0.01f && glyph.direction.x > 0.0f)) continue;
            const auto& box = glyph.box;
            const auto d = [](float v) { return static_cast<double>(v); };
            const layout::Rect r{d(box.x0), page_height - d(box.y1), d(box.x1), page_height - d(box.y0)};
            const std::string piece = ligatures_as_letters(glyph.text);
            const bool joins = !orphans.empty() && orphans.back().last + 1 == g && lines[orphans.back().last] == lines[g];
            if (!joins) {
                if (blank(piece)) continue;
                Orphan o;
                o.after = previous;
                if (previous != kNone) {
                    o.block.font = blocks[previous].font;
                    o.block.color = blocks[previous].color;
                }
                // The glyph cell is about a sixth taller than the type.
                o.block.size = std::max(static_cast<double>(box.y1 - box.y0) / 1.15, 1.0);
                o.block.rect = r;
                orphans.push_back(std::move(o));
            } else {
                layout::Rect& u = orphans.back().block.rect;
                u = {std::fmin(u[0], r[0]), std::fmin(u[1], r[1]), std::fmax(u[2], r[2]), std::fmax(u[3], r[3])};
            }
            std::string& t = orphans.back().block.text;
            if (blank(piece)) {
                if (!t.empty() && t.back() != ' ') t += ' ';
            } else {
                if (joins && spaces[g] && !t.empty() && t.back() != ' ') t += ' ';
                t += piece;
            }
            orphans.back().last = g;
        }
    }

    // A paragraph in fixed pitch that shares one of its lines with another one is a piece of a
    // block of code whose lines a face of their own made one paragraph ("\\qquad" over
    // "\\tikz", a comment set on two lines): each of its lines is read where the code's lines are.
    std::vector<bool> in_code(blocks.size(), false);
    {
        std::map<std::uint32_t, std::size_t> first_on;  // a layer line, the first such block on it
        for (std::size_t b = 0; b < blocks.size(); ++b)
            for (const std::uint32_t n : line_numbers[b]) {
                const auto [it, fresh] = first_on.emplace(n, b);
                if (!fresh && it->second != b) in_code[b] = in_code[it->second] = true;
            }
    }

    std::vector<layout::Block> out;
    out.reserve(blocks.size() + orphans.size());
    // Such a paragraph, one paragraph a line at the line's place, its pieces in other faces
    // joining the line they are on.
    const auto emit_lines = [&](std::size_t b) {
        const std::string& t = texts[b];
        const std::vector<std::size_t>& starts = line_starts[b];
        std::vector<std::pair<std::size_t, std::size_t>> faces = cuts[b];  // block, first byte
        if (faces.empty()) faces.emplace_back(b, 0);
        std::vector<std::size_t> bounds(starts.begin(), starts.end());
        for (const auto& f : faces) bounds.push_back(std::min(f.second, t.size()));
        bounds.push_back(t.size());
        std::sort(bounds.begin(), bounds.end());
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
        const std::size_t first = out.size();
        std::size_t face = 0;
        std::size_t line = 0;
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            const std::size_t begin = bounds[k];
            const std::size_t end = bounds[k + 1];
            while (face + 1 < faces.size() && faces[face + 1].second <= begin) ++face;
            while (line + 1 < starts.size() && starts[line + 1] <= begin) ++line;
            const bool opens = begin == starts[line];
            std::string text = t.substr(begin, end - begin);
            if (end == t.size() || std::binary_search(starts.begin(), starts.end(), end))
                while (!text.empty() && text.back() == ' ') text.pop_back();
            if (text.empty()) continue;
            if (!opens && blank(text)) {
                if (out.size() > first) out.back().text += text;
                continue;
            }
            layout::Block piece = blocks[faces[face].first];
            piece.text = std::move(text);
            const layout::Rect& r = line_boxes[b][line];
            piece.rect = opens ? r : layout::Rect{r[0], r[3], r[2], r[3]};
            piece.joins_previous = !opens;
            piece.space_before = opens && line == 0 && blocks[b].space_before;
            piece.space_after = blocks[b].space_after;
            piece.leading = blocks[b].leading;
            piece.tracking = blocks[b].tracking;
            out.push_back(std::move(piece));
        }
    };
    const auto emit_paragraph = [&](std::size_t b) {
        std::string& t = texts[b];
        while (!t.empty() && t.back() == ' ') t.pop_back();
        if (in_code[b] && line_starts[b].size() >= 2 && !t.empty()) {
            emit_lines(b);
            return;
        }
        for (auto at = broken_at[b].rbegin(); at != broken_at[b].rend(); ++at) {
            if (*at >= t.size()) continue;
            t.erase(*at, 1);
            for (auto& cut : cuts[b])
                if (cut.second > *at) --cut.second;
        }
        if (t.empty()) {
            out.push_back(std::move(blocks[b]));
            return;
        }
        if (cuts[b].empty()) {
            blocks[b].text = std::move(t);
            out.push_back(std::move(blocks[b]));
            return;
        }
        // The paragraph in pieces, each in the face of the block its characters came from: the
        // first at the paragraph's place, the others joining it. White space alone joins the
        // piece before it.
        const layout::Rect whole = blocks[b].rect;
        const std::size_t first = out.size();
        for (std::size_t k = 0; k < cuts[b].size(); ++k) {
            const std::size_t begin = std::min(cuts[b][k].second, t.size());
            const std::size_t end = k + 1 < cuts[b].size() ? std::min(cuts[b][k + 1].second, t.size()) : t.size();
            if (begin >= end) continue;
            std::string text = t.substr(begin, end - begin);
            if (out.size() > first && blank(text)) {
                out.back().text += text;
                continue;
            }
            layout::Block piece = blocks[cuts[b][k].first];
            piece.text = std::move(text);
            if (out.size() == first) {
                piece.rect = whole;
                piece.space_before = blocks[b].space_before;
                piece.joins_previous = false;
            } else {
                piece.rect = {whole[0], whole[3], whole[2], whole[3]};
                piece.space_before = false;
                piece.joins_previous = true;
            }
            piece.space_after = blocks[b].space_after;
            piece.leading = blocks[b].leading;
            piece.tracking = blocks[b].tracking;
            out.push_back(std::move(piece));
        }
    };
    // Each block's orphans in reading order; those of the page's start last in the list.
    std::vector<std::vector<std::size_t>> following(blocks.size() + 1);
    for (std::size_t k = 0; k < orphans.size(); ++k)
        following[orphans[k].after == kNone ? blocks.size() : orphans[k].after].push_back(k);
    const auto orphans_after = [&](std::size_t b) {
        for (const std::size_t k : following[b == kNone ? blocks.size() : b]) out.push_back(std::move(orphans[k].block));
    };
    orphans_after(kNone);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (host[b] != kNone) continue;  // its characters are in its host's text
        emit_paragraph(b);
        orphans_after(b);
    }
    blocks = std::move(out);
}

// The page's drawn paths, y upward; a path with no extent (a lone point) is none.
std::vector<layout::Rect> drawings_of(const quorvant_render::text::PageText& layer, double page_height) {
    std::vector<layout::Rect> out;
    out.reserve(layer.drawings().size());
    const auto d = [](float v) { return static_cast<double>(v); };
    for (const auto& r : layer.drawings())
        if (r.x1 > r.x0 || r.y1 > r.y0) out.push_back({d(r.x0), page_height - d(r.y1), d(r.x1), page_height - d(r.y0)});
    return out;
}

// An image file made once per export and shared by every page that shows it, or why not.
struct Prepared {
    std::string_view ext;
    layout::FileBytes data;
    bool over_budget = false;  // a failure for lack of budget (data is null)
};

// The images of one export: each object's file made once, under one budget of file bytes.
class ImageCache {
public:
    ImageCache(const quorvant_cos::document::Document& pdf, quorvant_export::Service& service,
               std::uint64_t budget)
        : pdf_(pdf), service_(service), budget_(budget) {}

    const Prepared& get(quorvant_cos::ObjRef ref) {
        auto it = cache_.find(ref);
        if (it != cache_.end()) return it->second;
        Prepared p;
        auto file = service_.image_file(pdf_, ref.num, ref.generation);
        if (file) {
            const std::uint64_t n = file->bytes.size();
            if (n > budget_) {
                // Too large for what is left: the budget stays for smaller images.
                p.over_budget = true;
            } else {
                budget_ -= n;
                p.ext = file->kind == "jpg" ? "jpg" : "png";
                p.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(file->bytes));
            }
        }
        return cache_.emplace(ref, std::move(p)).first->second;
    }

private:
    const quorvant_cos::document::Document& pdf_;
    quorvant_export::Service& service_;
    std::uint64_t budget_;
    std::map<quorvant_cos::ObjRef, Prepared> cache_;
};

}  // namespace

std::optional<OfficeFormat> office_format(std::uint8_t kind) {
    if (kind > 3) return std::nullopt;
    return static_cast<OfficeFormat>(kind);
}

std::string_view office_extension(OfficeFormat format) {
    switch (format) {
    case OfficeFormat::Docx: return "docx";
    case OfficeFormat::Pptx: return "pptx";
    case OfficeFormat::Html: return "html";
    case OfficeFormat::Rtf: return "rtf";
    }
    return "html";
}

OfficeWriter office_writer(OfficeFormat format) {
    switch (format) {
    case OfficeFormat::Html: return &write_html;
    case OfficeFormat::Docx: return &write_docx;
    case OfficeFormat::Pptx: return &write_pptx;
    case OfficeFormat::Rtf: return &write_rtf;
    }
    return nullptr;
}

std::string export_title(const Document& doc) {
    if (doc.info.title) return *doc.info.title;
    std::string name = doc.name;
    constexpr std::string_view kPdf = ".pdf";
    while (name.size() >= kPdf.size() && name.ends_with(kPdf)) name.resize(name.size() - kPdf.size());
    return name;
}

std::optional<ExportPages> export_pages_checked(const Document& doc, const Services& services,
                                                bool images, const GatherControl& control) {
    ExportPages out;
    if (!doc.editor) return out;
    const auto& pdf = doc.editor->doc;
    auto& edit = *services.edit;
    ImageCache cache(pdf, *services.exporting, control.image_budget);
    const auto& infos = doc.info.pages;
    out.pages.reserve(infos.size());
    // The page's text layer, from the bytes the pages show (the edits' result).
    std::unique_ptr<quorvant_render::raster::PageRenderer> layer;
    if (doc.display_bytes) {
        quorvant_render::raster::RenderConfig config;
        config.password = doc.render_config.password;
        layer = std::make_unique<quorvant_render::raster::PageRenderer>(doc.display_bytes, std::move(config));
        if (!layer->parsed()) layer.reset();
    }
    for (std::uint64_t i = 0; i < infos.size(); ++i) {
        const PageMap map(infos[i]);
        layout::Page page;
        bool flagged = false;

        // With images, the text is a quarter of a page's reading, listing its images another,
        // and making their files the second half.
        bool stopped = false;
        const double text_share = images ? 0.25 : 1.0;
        const auto going = [&](double from, double share) -> quorvant_edit::ReadGoing {
            if (!control.reading) return {};
            return [&control, &stopped, i, from, share](double read) {
                if (!control.reading(static_cast<double>(i) + from + share * std::clamp(read, 0.0, 1.0))) {
                    stopped = true;
                }
                return !stopped;
            };
        };
        if (auto read = edit.reading_blocks_within(pdf, i, going(0.0, text_share))) {
            flagged = read->truncated;
            // A paragraph whose codes the reading could not turn into characters stays until
            // the text layer has had its say.
            for (const auto& t : read->blocks) page.blocks.push_back(block_of(t, map));
            stacks_top_down(page.blocks);
        }
        if (stopped) return std::nullopt;
        if (!page.blocks.empty() && layer && i <= std::numeric_limits<std::uint32_t>::max()) {
            quorvant_render::text::TextFilter with_drawings;
            with_drawings.drawings = true;
            if (auto text = layer->filtered_text(static_cast<std::uint32_t>(i), with_drawings)) {
                take_layer_text(page.blocks, *text, map.height());
                page.drawings = drawings_of(*text, map.height());
            }
        }
        std::erase_if(page.blocks, [](const layout::Block& b) { return blank(b.text); });
        for (auto& b : page.blocks) b.text = ligatures_as_letters(b.text);
        join_broken_words(page.blocks);

        if (images) {
            auto listed = edit.reading_images_within(pdf, i, going(text_share, 0.25));
            if (stopped) return std::nullopt;
            if (listed) {
                bool over_budget = false;
                const auto files = going(0.5, 0.5);
                const double count = static_cast<double>(listed->size());
                for (std::size_t k = 0; k < listed->size(); ++k) {
                    if (files && k % 16 == 0 && !files(static_cast<double>(k) / count)) return std::nullopt;
                    const auto& placed = (*listed)[k];
                    if (!placed.xobject) continue;  // an inline image
                    const Prepared& p = cache.get(*placed.xobject);
                    over_budget = over_budget || p.over_budget;
                    if (!p.data) continue;
                    layout::Image im;
                    im.ext = p.ext;
                    im.data = p.data;
                    im.rect = map.rect(placed.bounds.x0, placed.bounds.y0, placed.bounds.x1, placed.bounds.y1);
                    const auto& m = placed.matrix;
                    im.width = std::hypot(m.a, m.b) * map.scale();
                    im.height = std::hypot(m.c, m.d) * map.scale();
                    im.angle = std::atan2(m.b, m.a) * 57.29577951308232 - static_cast<double>(map.rotation());
                    page.images.push_back(std::move(im));
                }
                flagged = flagged || over_budget;
            }
        }
        if (flagged) out.flagged.push_back(i);

        if (auto fill = edit.page_background(pdf, i); fill && *fill) page.background = **fill;
        page.width = map.width();
        page.height = map.height();
        out.pages.push_back(std::move(page));
        if (control.page && !control.page(i + 1)) return std::nullopt;
    }
    return out;
}

std::optional<OfficeExport> export_office_checked(const Document& doc, const Services& services,
                                                  OfficeFormat format,
                                                  const GatherControl& control) {
    const OfficeWriter writer = office_writer(format);
    if (!writer) return OfficeExport{};
    auto gathered = export_pages_checked(doc, services, format != OfficeFormat::Rtf, control);
    if (!gathered) return std::nullopt;
    OfficeExport out;
    out.bytes = writer(gathered->pages, export_title(doc));
    out.flagged = std::move(gathered->flagged);
    return out;
}

OfficeExport export_office_checked(const Document& doc, const Services& services,
                                   OfficeFormat format) {
    return *export_office_checked(doc, services, format, GatherControl{});
}

}  // namespace quorvant_engine::document
