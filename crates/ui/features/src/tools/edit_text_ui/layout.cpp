// The editor's text in the page's own look: the starting format from a PDF font name, the
// page's embedded faces in the toolkit's font set, and the layout with each row on the baseline
// of the page row it replaces.

#include "quorvant_ui/tools/edit_text_ui/layout.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/text_labels.hpp"

namespace quorvant_ui::tools::edit_text_ui::layout {

namespace tk = quorvant_toolkit;
namespace tx = quorvant_toolkit::text;
using quorvant_edit::added::Family;

namespace {

bool has(std::string_view hay, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (hay.find(w) != std::string_view::npos) return true;
    return false;
}

double round1(double v) {
    return std::round(v * 10.0) / 10.0;  // half away from zero
}

tx::Color32 opaque(const std::array<double, 3>& c) {
    auto ch = [](double v) {
        const double x = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255.0;
        return static_cast<std::uint8_t>(std::lround(x));
    };
    return {ch(c[0]), ch(c[1]), ch(c[2]), 255};
}

tx::Fonts* fonts_of(tk::Context& ctx) {
    tk::TextPainting* painting = tk::text_painting(ctx);
    return painting ? &painting->fonts() : nullptr;
}

const tk::Id kBaseFontsId = tk::Id::root().with("edit-text-base-fonts");

// The faces drawn for the standard families: the URW programs whose widths are those of the
// standard fonts the rewrite writes with, so that the editor's rows break where the saved ones
// will. Read once; a face whose file is missing is left out and its family falls back.
constexpr std::string_view kStandardFolder = "/usr/share/fonts/opentype/urw-base35/";
struct StandardFace {
    Family family;
    bool bold, italic;
    std::string_view file;
};
constexpr StandardFace kStandardFaces[] = {
    {Family::Times, false, false, "NimbusRoman-Regular.otf"},
    {Family::Times, true, false, "NimbusRoman-Bold.otf"},
    {Family::Times, false, true, "NimbusRoman-Italic.otf"},
    {Family::Times, true, true, "NimbusRoman-BoldItalic.otf"},
    {Family::Helvetica, false, false, "NimbusSans-Regular.otf"},
    {Family::Helvetica, true, false, "NimbusSans-Bold.otf"},
    {Family::Helvetica, false, true, "NimbusSans-Italic.otf"},
    {Family::Helvetica, true, true, "NimbusSans-BoldItalic.otf"},
    {Family::Courier, false, false, "NimbusMonoPS-Regular.otf"},
    {Family::Courier, true, false, "NimbusMonoPS-Bold.otf"},
    {Family::Courier, false, true, "NimbusMonoPS-Italic.otf"},
    {Family::Courier, true, true, "NimbusMonoPS-BoldItalic.otf"},
};

// Each standard face's file, read on first use (null when missing).
const std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>& standard_programs() {
    static const auto programs = [] {
        std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> out;
        for (const StandardFace& f : kStandardFaces) {
            std::ifstream in(std::string(kStandardFolder) + std::string(f.file), std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            out.push_back(in || in.eof() ? std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)) : nullptr);
            if (out.back() && out.back()->empty()) out.back().reset();
        }
        return out;
    }();
    return programs;
}

// Adds the standard faces as families of their own, each backed by the proportional chain for
// what it lacks.
void add_standard_faces(tx::FontDefinitions& defs) {
    std::vector<std::string> proportional;
    if (auto p = defs.families.find(tx::kProportional); p != defs.families.end()) proportional = p->second;
    const auto& programs = standard_programs();
    for (std::size_t i = 0; i < std::size(kStandardFaces); ++i) {
        if (!programs[i]) continue;
        const StandardFace& f = kStandardFaces[i];
        const std::string name = standard_family(f.family, f.bold, f.italic);
        tx::FaceData data;
        data.owned = programs[i];
        data.bytes = *programs[i];
        defs.faces.insert_or_assign(name, std::move(data));
        std::vector<std::string> chain{name};
        chain.insert(chain.end(), proportional.begin(), proportional.end());
        defs.families.insert_or_assign(name, std::move(chain));
    }
}

// The family drawing a standard face in `set`, when installed.
std::optional<std::string> installed_standard(tx::Fonts* set, Family family, bool bold, bool italic) {
    if (!set) return std::nullopt;
    std::string name = standard_family(family, bold, italic);
    if (set->primary_face(name) == tx::kNoFace) return std::nullopt;
    return name;
}

using SharedDefs = std::shared_ptr<const tx::FontDefinitions>;

// Fits a row to `right` by widening (or narrowing) its inner spaces, as a justified rewrite sets it. The
// editor's text keeps the page's rows on lines of their own: a line that fills the measure but
// for a little is a row the rewrite runs on from and stretches, one ending further short is a
// break it keeps. A wrapped row stretching by more than a third of its width is left too.
void justify_row(tx::Row& row, std::string_view text, float right) {
    if (row.glyphs.empty()) return;
    const float extra = right - row.rect.x1;
    const float width = row.rect.x1 - row.rect.x0;
    if (row.ends_paragraph && !(row.end < text.size() && text[row.end] == '\n' && extra <= 0.12f * width)) return;
    // A row a little over the measure is drawn with its spaces shrunk, as the page set it.
    if (!(std::fabs(extra) > 0.5f) || extra > width / 3 || extra < -0.05f * width) return;
    const auto is_space = [&](std::uint32_t at) { return at < text.size() && text[at] == ' '; };
    // The spaces between words: not those the row ends or starts with.
    std::size_t last_ink = row.glyphs.size();
    for (std::size_t i = row.glyphs.size(); i-- > 0;)
        if (!is_space(row.glyphs[i].cluster)) {
            last_ink = i;
            break;
        }
    std::vector<float> gaps;
    bool ink = false;
    for (std::size_t i = 0; i < row.glyphs.size() && i < last_ink; ++i) {
        if (!is_space(row.glyphs[i].cluster)) ink = true;
        else if (ink) gaps.push_back(row.glyphs[i].x);
    }
    if (gaps.empty()) return;
    const float each = extra / static_cast<float>(gaps.size());
    const auto shift = [&](float x) {
        std::size_t n = 0;
        for (float g : gaps) n += g < x - 0.01f;
        return each * static_cast<float>(n);
    };
    for (auto& gl : row.glyphs) gl.x += shift(gl.x);
    for (auto& st : row.stops) {
        st.x1 += shift(st.x1 - 0.02f);
        st.x0 += shift(st.x0);
    }
    row.rect.x1 = right;
}


using quorvant_edit::text::session::WrittenRow;

// The engine's rows that hold for `text`: all of them for the text they were laid out with,
// else those wholly before the first byte that differs from it (the row holding the change may
// wrap otherwise now). None for an unchanged editor, which shows the page's own rows.
std::span<const WrittenRow> known_rows(const LineEditor& ed, std::string_view text) {
    if (!ed.written || ed.written->rows.empty() || ed.unchanged()) return {};
    const auto& w = *ed.written;
    const std::span<const WrittenRow> rows(w.rows);
    if (w.text == text) return rows.back().end <= text.size() ? rows : std::span<const WrittenRow>{};
    std::size_t d = 0;
    while (d < text.size() && d < w.text.size() && text[d] == w.text[d]) ++d;
    std::size_t n = 0;
    while (n < rows.size() && rows[n].end < d) ++n;
    return rows.first(n);
}

bool white_byte(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// Whether the line feed at `at` follows a hyphen that broke a word: inside a written row the
// rewrite joined that word again, hyphen and line feed gone.
bool joined_at(std::string_view text, std::size_t at) {
    return at >= 2 && at + 1 < text.size() && text[at] == '\n' && text[at - 1] == '-' &&
           !white_byte(text[at - 2]) && !white_byte(text[at + 1]);
}

// Takes the hyphen and line feed of each joined word out of a row laid out on its own: they
// keep their caret places, drawn as nothing, and what follows closes up.
void close_joined_words(tx::Row& row, std::string_view text) {
    float shift = 0;
    std::vector<bool> hidden(row.end > row.begin ? row.end - row.begin : 0, false);
    for (std::uint32_t i = row.begin + 1; i + 1 < row.end && i < text.size(); ++i)
        if (joined_at(text, i)) hidden[i - 1 - row.begin] = hidden[i - row.begin] = true;
    if (std::find(hidden.begin(), hidden.end(), true) == hidden.end()) return;
    const auto is_hidden = [&](std::uint32_t at) { return at >= row.begin && at < row.end && hidden[at - row.begin]; };
    std::vector<float> shift_at(row.stops.size(), 0);
    for (std::size_t k = 0; k < row.stops.size(); ++k) {
        auto& c = row.stops[k];
        c.x0 -= shift;
        c.x1 -= shift;
        if (is_hidden(c.begin)) {
            shift += c.x1 - c.x0;
            c.x1 = c.x0;
        }
        shift_at[k] = shift;
    }
    std::erase_if(row.glyphs, [&](const tx::PositionedGlyph& g) { return is_hidden(g.cluster); });
    for (auto& g : row.glyphs) {
        // The shift of the stop that holds the glyph's cluster.
        float by = 0;
        for (std::size_t k = 0; k < row.stops.size(); ++k)
            if (row.stops[k].begin <= g.cluster && g.cluster < std::max(row.stops[k].end, row.stops[k].begin + 1)) {
                by = shift_at[k];
                break;
            }
        g.x -= by;
    }
    row.rect.x1 -= shift;
}

// A piece of the editor's job: bytes [b, e) of its text laid out on their own, wrapped at the
// job's width or (`one_row`) on one row with the line feeds inside read as spaces, the rows'
// offsets and sections those of the whole job. A row the engine wrote is laid out with the
// faces' own widths and `spacing` between letters: the spacing that fits the page's old rows
// would move its words off where they are written.
std::vector<tx::Row> piece_rows(tx::Fonts& set, const tx::LayoutJob& job, std::size_t b, std::size_t e,
                                bool one_row, float spacing = 0) {
    tx::LayoutJob sub;
    sub.text = job.text.substr(b, e - b);
    if (one_row) std::replace(sub.text.begin(), sub.text.end(), '\n', ' ');
    sub.wrap = job.wrap;
    if (one_row) sub.wrap.max_width = std::numeric_limits<float>::infinity();
    sub.align = job.align;
    sub.direction = job.direction;
    sub.language = job.language;
    std::vector<std::uint32_t> index;
    for (std::size_t k = 0; k < job.sections.size(); ++k) {
        const auto& s = job.sections[k];
        const std::size_t lo = std::max<std::size_t>(s.begin, b), hi = std::min<std::size_t>(s.end, e);
        if (lo >= hi) continue;
        sub.sections.push_back({static_cast<std::uint32_t>(lo - b), static_cast<std::uint32_t>(hi - b), s.format,
                                lo == s.begin ? s.leading_space : 0});
        if (one_row) sub.sections.back().format.letter_spacing = spacing;
        index.push_back(static_cast<std::uint32_t>(k));
    }
    // An empty piece takes the look of the text before it, for the caret's height.
    if (sub.sections.empty() && !job.sections.empty()) {
        std::size_t k = 0;
        while (k + 1 < job.sections.size() && job.sections[k + 1].begin < std::max<std::size_t>(b, 1)) ++k;
        sub.sections.push_back({0, static_cast<std::uint32_t>(sub.text.size()), job.sections[k].format, 0});
        index.push_back(static_cast<std::uint32_t>(k));
    }
    const auto laid = set.layout(sub);
    std::vector<tx::Row> rows = laid ? laid->rows : std::vector<tx::Row>{};
    const auto at = static_cast<std::uint32_t>(b);
    for (auto& row : rows) {
        row.begin += at;
        row.end += at;
        for (auto& g : row.glyphs) {
            g.cluster += at;
            g.section = g.section < index.size() ? index[g.section] : 0;
        }
        for (auto& st : row.stops) {
            st.begin += at;
            st.end += at;
        }
    }
    return rows;
}

// Moves each word of a row to where the engine writes it (`left0` and `sc` take page x to the
// row's): the spaces between words widen or narrow to meet the next word. A row whose words the
// engine did not tell apart is fitted from its written start to its written end.
void place_words(tx::Row& row, std::string_view text, const WrittenRow& w, double left0, double sc) {
    if (row.stops.empty()) return;
    std::vector<std::uint32_t> starts;
    for (std::uint32_t i = row.begin; i < row.end && i < text.size(); ++i)
        if (!white_byte(text[i]) && (i == row.begin || (white_byte(text[i - 1]) && !joined_at(text, i - 1))))
            starts.push_back(i);
    if (starts.empty()) return;
    std::vector<float> now;
    for (std::uint32_t s : starts) {
        const auto it = std::find_if(row.stops.begin(), row.stops.end(), [&](const tx::CaretStop& c) { return c.begin == s; });
        if (it == row.stops.end()) return;
        now.push_back(it->x0);
    }
    const auto to_row = [&](double x) { return static_cast<float>((x - left0) * sc); };
    const std::size_t n = starts.size();
    // The word a byte belongs to: the last that starts at or before it (the first for what leads).
    const auto word_of = [&](std::uint32_t at) {
        const auto it = std::upper_bound(starts.begin(), starts.end(), at);
        return it == starts.begin() ? std::size_t{0} : static_cast<std::size_t>(it - starts.begin() - 1);
    };
    std::vector<float> delta(n, to_row(w.x0) - now.front());
    if (w.words.size() == n)
        for (std::size_t j = 0; j < n; ++j) delta[j] = to_row(w.words[j]) - now[j];
    // The editor's faces measure a word a little otherwise than the page's program: what the
    // row's ink then ends short of or past its written end is shared out among its gaps, so that
    // a justified row meets the column's edge as it will be written.
    float ink_end = -std::numeric_limits<float>::infinity();
    for (const auto& c : row.stops)
        if (c.begin < text.size() && !white_byte(text[c.begin])) ink_end = std::max(ink_end, c.x1 + delta[word_of(c.begin)]);
    if (n > 1 && std::isfinite(ink_end)) {
        const float extra = to_row(w.x1) - ink_end;
        for (std::size_t j = 0; j < n; ++j) delta[j] += extra * static_cast<float>(j) / static_cast<float>(n - 1);
    }
    for (auto& g : row.glyphs) g.x += delta[word_of(g.cluster)];
    for (auto& c : row.stops) {
        const std::size_t j = word_of(c.begin);
        const bool gap = c.begin < text.size() && white_byte(text[c.begin]) && !joined_at(text, c.begin) &&
                         c.begin >= starts.front() && j + 1 < n;
        c.x0 += delta[j];
        c.x1 += gap ? delta[j + 1] : delta[j];
        c.x1 = std::max(c.x1, c.x0);
    }
    // The row's box ends at its last ink: a space it ends with runs on to the next row.
    row.rect.x0 = row.stops.front().x0;
    row.rect.x1 = row.stops.back().x1;
    for (auto c = row.stops.rbegin(); c != row.stops.rend(); ++c)
        if (c->begin < text.size() && !white_byte(text[c->begin])) {
            row.rect.x1 = c->x1;
            break;
        }
}

}  // namespace

FormatValues source_look(std::string_view font_name, const std::array<double, 3>& color,
                         bool bold, bool italic, double size) {
    std::string name;
    name.reserve(font_name.size());
    for (char c : font_name)
        name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    FormatValues f;
    f.text.clear();
    f.rect = {0, 0, 0, 0};
    f.size = round1(size);
    f.colour = color;
    f.char_spacing = 0;
    // The family and weight the rewrite gives the font's characters.
    f.family = quorvant_edit::text::fallback::source_family(font_name);
    f.bold = quorvant_edit::text::fallback::source_bold(bold, font_name) ||
             has(name, {"bold", "black", "heavy", "semibold", "demi"});
    // URW's faces end in "Ital" ("NimbusRomNo9L-ReguItal").
    f.italic = italic || has(name, {"italic", "oblique", "slanted"}) || name.ends_with("ital");
    f.align = 0;
    return f;
}

std::string standard_family(Family family, bool bold, bool italic) {
    std::string name(kStandardPrefix);
    name += family == Family::Times ? "times" : family == Family::Courier ? "courier" : "helvetica";
    if (bold) name += "-bold";
    if (italic) name += "-italic";
    return name;
}

std::string generic_family(Family family, bool bold) {
    if (family == Family::Courier) return std::string(tx::kMonospace);
    if (bold) return std::string(kSemibold);
    return std::string(tx::kProportional);
}

SourceFonts with_source_fonts(tx::FontDefinitions base,
                              const std::vector<quorvant_edit::text::editor::TextEditorFont>& fonts) {
    SourceFonts out;
    add_standard_faces(base);
    for (auto it = base.faces.begin(); it != base.faces.end();) {
        if (it->first.starts_with(kSourcePrefix)) it = base.faces.erase(it);
        else ++it;
    }
    for (auto it = base.families.begin(); it != base.families.end();) {
        if (it->first.starts_with(kSourcePrefix)) it = base.families.erase(it);
        else ++it;
    }
    std::vector<std::string> keys;
    keys.reserve(fonts.size());
    for (std::size_t n = 0; n < fonts.size(); ++n) {
        std::string key = std::string(kSourcePrefix) + std::to_string(n);
        base.faces.insert_or_assign(key, tx::FaceData::from_owned(fonts[n].program));
        out.families.insert_or_assign(fonts[n].resource, key);
        keys.push_back(std::move(key));
    }
    std::vector<std::string> proportional;
    if (auto p = base.families.find(tx::kProportional); p != base.families.end())
        proportional = p->second;
    std::vector<std::string> face_keys;
    face_keys.reserve(fonts.size());
    for (const auto& f : fonts) face_keys.push_back(quorvant_fonts::embedding::face_key(f.base_name));
    for (std::size_t p = 0; p < fonts.size(); ++p) {
        const std::string& family = out.families.at(fonts[p].resource);
        std::vector<std::string> chain{family};
        // The subsets of one face stand in for each other's missing characters.
        for (std::size_t s = 0; s < fonts.size(); ++s) {
            if (s == p || fonts[s].resource == fonts[p].resource) continue;
            if (face_keys[s] == face_keys[p]) chain.push_back(out.families.at(fonts[s].resource));
        }
        // Then the standard face of the same look, which the rewrite draws such characters with.
        const FormatValues look = source_look(fonts[p].base_name, {0, 0, 0}, false, false, 1);
        const std::string standard = standard_family(look.family, look.bold, look.italic);
        if (base.faces.contains(standard)) chain.push_back(standard);
        chain.insert(chain.end(), proportional.begin(), proportional.end());
        base.families.insert_or_assign(family, std::move(chain));
    }
    out.definitions = std::move(base);
    return out;
}

void remember_base_fonts(tk::Context& ctx, const tx::FontDefinitions& defs) {
    ctx.memory().insert_temp<SharedDefs>(kBaseFontsId, std::make_shared<const tx::FontDefinitions>(defs));
}

std::map<std::string, std::string> install_listed_fonts(
    tk::Context& ctx, const std::vector<quorvant_edit::text::editor::TextEditorFont>& fonts) {
    tx::Fonts* set = fonts_of(ctx);
    if (!set) return {};
    // A page without fonts of its own still draws in the standard faces.
    if (fonts.empty() && (installed_standard(set, Family::Times, false, false) ||
                          standard_programs().front() == nullptr))
        return {};
    const SharedDefs* remembered = ctx.memory().get_temp<SharedDefs>(kBaseFontsId);
    tx::FontDefinitions base =
        remembered && *remembered ? **remembered : tx::FontDefinitions::defaults();
    SourceFonts made = with_source_fonts(std::move(base), fonts);
    // The set with the page's fonts is the base of the next installation, which replaces them.
    remember_base_fonts(ctx, made.definitions);
    set->set_definitions(std::move(made.definitions));
    return std::move(made.families);
}

std::map<std::string, std::string> install_source_fonts(
    tk::Context& ctx, const quorvant_engine::document::Document* doc,
    const quorvant_engine::Services* services, std::uint64_t page) {
    std::vector<quorvant_edit::text::editor::TextEditorFont> fonts;
    if (doc && doc->editor && services && services->edit) {
        if (auto listed = services->edit->text_editor_fonts(doc->editor->doc, page))
            fonts = std::move(*listed);
    }
    return install_listed_fonts(ctx, fonts);
}

bool fonts_ready(tk::Context& ctx, const std::map<std::string, std::string>& families) {
    if (families.empty()) return true;
    tk::TextPainting* painting = tk::text_painting(ctx);
    if (!painting) return false;
    // Fonts handed over take effect when the text engine starts its pass.
    painting->sync();
    tx::Fonts* set = &painting->fonts();
    for (const auto& [resource, family] : families)
        if (set->primary_face(family) == tx::kNoFace) return false;
    return true;
}

bool rows_centred(const TextBlock& block, const std::vector<TextLine>& lines) {
    if (block.rows.size() < 2) return false;
    const double size = block.size;
    double min_left = std::numeric_limits<double>::infinity(), max_left = -min_left;
    for (const auto& row : block.rows) {
        if (row.empty() || row.front() >= lines.size()) return false;
        const double x = lines[row.front()].bounds[0];
        min_left = std::min(min_left, x);
        max_left = std::max(max_left, x);
    }
    if (!(max_left - min_left > size / 2)) return false;
    const double centre = (block.bounds[0] + block.bounds[2]) / 2;
    for (const auto& row : block.rows) {
        double l = std::numeric_limits<double>::infinity(), r = -l;
        bool any = false;
        for (std::size_t i : row) {
            if (i >= lines.size()) continue;
            l = std::min(l, lines[i].bounds[0]);
            r = std::max(r, lines[i].bounds[2]);
            any = true;
        }
        if (!any || !(std::fabs((l + r) / 2 - centre) < size)) return false;
    }
    return true;
}

tx::LayoutJob editor_job(tk::Context& ctx, const LineEditor& ed, const std::string& text,
                         float scale, float wrap) {
    tx::LayoutJob job;
    job.text = text;
    // Each row is fitted to the width of the page row it stands for, which is the paragraph's
    // width for most rows: half a character of room keeps rounding from breaking them again.
    job.wrap.max_width = ed.unchanged() ? std::numeric_limits<float>::infinity()
                                        : std::max(wrap, 1.0f) + 0.5f * std::max(ed.font_px, 1.0f);
    job.wrap.overflow_character.clear();
    job.align = tx::Align::Left;
    job.direction = tx::BaseDirection::LeftToRight;
    const FormatValues& f = ed.format;
    const FormatValues& b = ed.base_format;
    if (!ed.block) {
        tx::TextFormat t;
        t.font = {generic_family(f.family, f.bold), std::clamp(ed.font_px, 1.0f, 300.0f)};
        t.color = opaque(f.colour);
        if (f.italic) t.italic_slant = 0.2f;
        job.sections.push_back({0, static_cast<std::uint32_t>(text.size()), t, 0});
        return job;
    }
    const TextBlock& block = ed.block->first;
    const std::vector<TextLine>& lines = ed.block->second;
    const bool face_override = f.family != b.family || ed.family_chosen || f.bold != b.bold ||
                               f.italic != b.italic;
    bool colour_changed = false;
    for (std::size_t i = 0; i < 3; ++i) colour_changed |= f.colour[i] != b.colour[i];
    tx::Fonts* set = fonts_of(ctx);
    for (const auto& span : block.edited_spans(text)) {
        if (span.line >= lines.size() || span.start >= span.end || span.end > text.size()) continue;
        const TextLine& line = lines[span.line];
        const FormatValues look = source_look(line.base_font, line.fill, line.bold, line.italic, line.size);
        const Family family = (f.family != b.family || ed.family_chosen) ? f.family : look.family;
        const bool bold = f.bold != b.bold ? f.bold : look.bold;
        const bool italic = f.italic != b.italic ? f.italic : look.italic;
        const std::array<double, 3> colour = colour_changed ? f.colour : look.colour;
        const double size = f.size != b.size ? f.size : look.size;
        const float px = std::clamp(static_cast<float>(size) * scale, 1.0f, 300.0f);
        // The paragraph's own face when the page embeds it, else the standard face of its look.
        std::string fam = generic_family(family, bold);
        bool looked_up = false;
        if (auto standard = installed_standard(set, family, bold, italic)) {
            fam = std::move(*standard);
            looked_up = true;
        }
        if (!face_override && !ed.source_fonts.empty()) {
            if (auto it = ed.source_fonts.find(line.font_key); it != ed.source_fonts.end()) {
                fam = it->second;
                looked_up = true;
            }
        }
        tx::TextFormat t;
        t.font = {fam, px};
        t.color = opaque(colour);
        t.letter_spacing = static_cast<float>(ed.paragraph.char_spacing) * scale;
        if (!face_override && set && !line.text.empty()) {
            const auto own = set->layout(tx::LayoutJob::simple(line.text, t.font, t.color));
            const float w = own->rect.width();
            std::size_t chars = 0;
            for (unsigned char c : line.text) chars += (c & 0xC0) != 0x80;
            const double width = (size / std::max(line.size, 0.01)) *
                                 (line.bounds[2] - line.bounds[0]) * static_cast<double>(scale);
            t.letter_spacing += static_cast<float>((width - static_cast<double>(w)) / static_cast<double>(
                                                                    std::max<std::size_t>(chars, 2) - 1));
        }
        if (italic && !looked_up) t.italic_slant = 0.2f;
        job.sections.push_back({static_cast<std::uint32_t>(span.start),
                                static_cast<std::uint32_t>(span.end), t, 0});
    }
    return job;
}

std::shared_ptr<const tx::Galley> editor_galley(tk::Context& ctx, const LineEditor& ed,
                                                const std::string& text, float scale, float wrap) {
    tx::Fonts* set = fonts_of(ctx);
    if (!set) return std::make_shared<tx::Galley>();
    const tx::LayoutJob job = editor_job(ctx, ed, text, scale, wrap);
    if (!ed.block) return set->layout(job);
    // The rows the engine wrote, each laid out on its own; the rest as the toolkit wraps it.
    const std::span<const WrittenRow> known = known_rows(ed, text);
    std::vector<tx::Row> engine_rows;
    std::size_t tail = 0;
    for (const WrittenRow& w : known) {
        auto one = piece_rows(*set, job, w.begin, w.end, true, static_cast<float>(ed.paragraph.char_spacing) * scale);
        if (one.size() != 1) {
            engine_rows.clear();
            break;
        }
        close_joined_words(one.front(), text);
        one.front().ends_paragraph = w.end >= text.size() || text[w.end] == '\n';
        engine_rows.push_back(std::move(one.front()));
        tail = w.end < text.size() && text[w.end] == '\n' ? w.end + 1 : w.end;
    }
    const std::size_t from_engine = engine_rows.size();
    std::shared_ptr<const tx::Galley> laid;
    if (from_engine == 0) {
        laid = set->layout(job);
        if (!laid) return laid;
    } else {
        auto made = std::make_shared<tx::Galley>();
        made->job = std::make_shared<const tx::LayoutJob>(job);
        made->pixels_per_point = set->pixels_per_point();
        made->rows = std::move(engine_rows);
        if (tail < text.size() || text[tail - 1] == '\n')
            for (auto& row : piece_rows(*set, job, tail, text.size(), false)) made->rows.push_back(std::move(row));
        for (const auto& row : made->rows) made->elided = made->elided || row.elided;
        laid = std::move(made);
    }
    const TextBlock& block = ed.block->first;
    const std::vector<TextLine>& lines = ed.block->second;

    struct Source {
        double baseline;
        std::array<double, 4> box;
    };
    std::vector<Source> rows;
    for (const auto& row : block.rows) {
        if (row.empty() || row.front() >= lines.size()) continue;
        Source s{lines[row.front()].start[1], lines[row.front()].bounds};
        for (std::size_t i : row) {
            if (i >= lines.size()) continue;
            const auto& bb = lines[i].bounds;
            s.box = {std::min(s.box[0], bb[0]), std::min(s.box[1], bb[1]), std::max(s.box[2], bb[2]),
                     std::max(s.box[3], bb[3])};
        }
        rows.push_back(s);
    }
    if (rows.empty()) return laid;

    double pitch;
    const double base_size = ed.base_format.size;
    if (ed.paragraph.line_spacing > 0) {
        pitch = ed.paragraph.line_spacing * ed.format.size;
    } else {
        if (block.lines.size() == 1 && text.find('\n') == std::string::npos) {
            if (block.lines.front() < lines.size()) {
                const TextLine& l = lines[block.lines.front()];
                const double lead = l.origin.state.leading;
                pitch = lead > 0 ? lead * l.y_scale : 1.2 * l.size;
            } else {
                pitch = 1.2 * block.size;
            }
        } else {
            pitch = 1.5 * block.size;
        }
        for (std::size_t i = rows.size(); i-- > 1;) {
            if (rows[i].baseline != rows[i - 1].baseline) {
                pitch = std::fabs(rows[i].baseline - rows[i - 1].baseline);
                break;
            }
        }
    }
    const double r = ed.format.size == base_size ? 1.0 : ed.format.size / std::max(base_size, 0.01);
    const bool centred = rows_centred(block, lines);
    // Justified as the rewrite will set it: the alignment picked, else the source's own.
    const bool justified = ed.format.align != ed.base_format.align
                               ? ed.format.align == 3
                               : !centred && quorvant_edit::text::rewrite::rows_justified(block, lines, block.size);
    const double top = block.bounds[3], left0 = block.bounds[0];
    const double sc = scale;

    auto g = std::make_shared<tx::Galley>(*laid);
    tx::Box all{0, 0, 0, 0};
    bool first = true;
    for (std::size_t k = 0; k < g->rows.size(); ++k) {
        tx::Row& row = g->rows[k];
        const Source& src = rows[std::min(k, rows.size() - 1)];
        double baseline = src.baseline;
        // A leading of the user's own sets every row from the first; otherwise the rows stay on
        // the page rows they replace and only the rows past them step on.
        if (ed.paragraph.line_spacing > 0) baseline = rows.front().baseline - static_cast<double>(k) * pitch;
        else if (k >= rows.size()) baseline -= static_cast<double>(k + 1 - rows.size()) * pitch;
        if (k < from_engine) baseline = known[k].baseline;
        const float ascent = static_cast<float>((src.box[3] - src.baseline) * sc * r);
        const float descent = static_cast<float>((src.baseline - src.box[1]) * sc * r);
        const float row_top = static_cast<float>((top - baseline) * sc) - ascent;
        const float width = row.rect.width();
        const float row_left = centred ? (wrap - width) / 2
                                       : static_cast<float>((src.box[0] - left0) * sc);
        float dx = row_left - row.rect.x0;
        if (k < from_engine) {
            place_words(row, text, known[k], left0, sc);
            dx = 0;
        }
        const float new_baseline = row_top + ascent;
        const float dy = new_baseline - row.baseline;
        for (auto& gl : row.glyphs) {
            gl.x += dx;
            gl.y += dy;
        }
        for (auto& st : row.stops) {
            st.x0 += dx;
            st.x1 += dx;
        }
        row.baseline = new_baseline;
        row.rect = {row.rect.x0 + dx, row_top, row.rect.x1 + dx,
                    row_top + std::max(ascent + descent, 1.0f)};
        if (first) all = row.rect;
        else all = {std::min(all.x0, row.rect.x0), std::min(all.y0, row.rect.y0),
                    std::max(all.x1, row.rect.x1), std::max(all.y1, row.rect.y1)};
        first = false;
    }
    if (justified) {
        const float right = static_cast<float>((block.bounds[2] - left0) * sc);
        for (std::size_t k = from_engine; k + 1 < g->rows.size(); ++k) justify_row(g->rows[k], text, right);
    }
    g->rect = {std::max(all.x0, 0.0f), std::max(all.y0, 0.0f), std::max(all.x1, 0.0f),
               std::max(all.y1, 0.0f)};
    return g;
}

}  // namespace quorvant_ui::tools::edit_text_ui::layout
