// The selection input on real text layers of corpus pages against pdftotext: a drag over the
// whole page copies the page's words in order, a double click on a word that pdftotext places
// selects exactly that word, a triple click its line and a fourth the page.
//
// Words are compared after the same light normalisation on both sides: ligature characters
// expanded (pdftotext expands them, the layer keeps the character the font maps), directional
// marks removed, a hyphen ending a line joined with the next line, split at white space.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_engine/edit.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/selection.hpp"
#include "quorvant_ui/canvas/xform.hpp"

namespace corpus_select_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace sel = quorvant_ui::canvas::selection;
namespace rt = quorvant_render::text;
namespace tk = quorvant_toolkit;

constexpr std::size_t kPages = 40;
constexpr std::size_t kWords = 300;

std::string normalise(std::string_view in) {
    static const std::map<std::string_view, std::string_view> kReplace = {
        {"\uFB00", "ff"}, {"\uFB01", "fi"}, {"\uFB02", "fl"}, {"\uFB03", "ffi"},
        {"\uFB04", "ffl"}, {"\uFB05", "st"}, {"\uFB06", "st"}, {"\u200E", ""},
        {"\u200F", ""},   {"\u202A", ""},   {"\u202B", ""},   {"\u202C", ""},
        {"\u202D", ""},   {"\u202E", ""},   {"\u2066", ""},   {"\u2067", ""},
        {"\u2068", ""},   {"\u2069", ""},   {"\u00A0", " "},
    };
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        bool hit = false;
        for (const auto& [from, to] : kReplace) {
            if (in.substr(i, from.size()) == from) {
                out += to;
                i += from.size();
                hit = true;
                break;
            }
        }
        if (hit) continue;
        // A hyphen ending a line after a letter joins the word with the next line.
        if (in[i] == '-' && i > 0 && !std::isspace(static_cast<unsigned char>(in[i - 1])) &&
            i + 2 < in.size() && in[i + 1] == '\n' && !std::isspace(static_cast<unsigned char>(in[i + 2]))) {
            i += 2;
            continue;
        }
        out += in[i++];
    }
    return out;
}

std::vector<std::string> words(std::string_view text) {
    const std::string n = normalise(text);
    std::vector<std::string> out;
    std::string cur;
    for (char c : n) {
        if (std::isspace(static_cast<unsigned char>(c)) || (c >= 0x1C && c <= 0x1F)) {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

struct Score {
    std::size_t common = 0, lcs = 0, ours = 0, ref = 0;
    double f1() const { return ours + ref == 0 ? 1 : 2.0 * double(common) / double(ours + ref); }
    double order() const { return ours + ref == 0 ? 1 : 2.0 * double(lcs) / double(ours + ref); }
};

Score score(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    Score s{0, 0, a.size(), b.size()};
    std::map<std::string_view, long> bag;
    for (const auto& w : a) ++bag[w];
    for (const auto& w : b)
        if (auto it = bag.find(w); it != bag.end() && it->second > 0) {
            --it->second;
            ++s.common;
        }
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (const auto& wa : a) {
        std::size_t diag = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = wa == b[j - 1] ? diag + 1 : std::max(row[j], row[j - 1]);
            diag = up;
        }
    }
    s.lcs = row[b.size()];
    return s;
}

struct BoxWord {
    float x0, y0, x1, y1;
    std::string text;
};

struct RefPage {
    float width = 0, height = 0;
    std::vector<BoxWord> words;
};

std::string unescape(std::string s) {
    const std::pair<std::string_view, std::string_view> ents[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    for (const auto& [e, r] : ents) {
        for (std::size_t p = s.find(e); p != std::string::npos; p = s.find(e, p + r.size()))
            s.replace(p, e.size(), r);
    }
    return s;
}

float attr(const std::string& line, std::string_view name) {
    const auto p = line.find(std::string(name) + "=\"");
    return p == std::string::npos ? 0 : std::stof(line.substr(p + name.size() + 2));
}

// pdftotext -bbox of one page: its size and its words with their boxes (points, top left).
std::optional<RefPage> bbox_page(const std::string& path, int page) {
    const auto r = quorvant_testkit::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-cropbox", "-bbox", "-f",
                                               std::to_string(page), "-l", std::to_string(page),
                                               path, "-"});
    if (r.exit_code != 0) return std::nullopt;
    RefPage out;
    std::size_t pos = 0;
    while (pos < r.out.size()) {
        std::size_t end = r.out.find('\n', pos);
        if (end == std::string::npos) end = r.out.size();
        const std::string line = r.out.substr(pos, end - pos);
        pos = end + 1;
        if (line.find("<page ") != std::string::npos) {
            out.width = attr(line, "width");
            out.height = attr(line, "height");
        } else if (const auto w = line.find("<word "); w != std::string::npos) {
            const auto gt = line.find('>', w);
            const auto close = line.find("</word>", gt);
            if (gt == std::string::npos || close == std::string::npos) continue;
            out.words.push_back({attr(line, "xMin"), attr(line, "yMin"), attr(line, "xMax"),
                                 attr(line, "yMax"), unescape(line.substr(gt + 1, close - gt - 1))});
        }
    }
    return out;
}

// Code points reversed (pdftotext writes right-to-left words in visual order).
std::string reversed(std::string_view s) {
    std::vector<std::string_view> cps;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
        cps.push_back(s.substr(i, n));
        i += n;
    }
    std::string out;
    for (auto it = cps.rbegin(); it != cps.rend(); ++it) out += *it;
    return out;
}

std::set<std::pair<std::string, int>> reviewed_low_pages() {
    const std::filesystem::path path = QV_REVIEWED_PAGES;
    std::set<std::pair<std::string, int>> out;
    const std::string text = quorvant_testkit::read_file(path.string());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const auto t1 = line.find('\t');
        if (line.empty() || line[0] == '#' || t1 == std::string::npos) continue;
        out.insert({line.substr(0, t1), std::atoi(line.c_str() + t1 + 1)});
    }
    return out;
}

// One page under the selection input, shown 1:1 at the origin, so that screen and page-text
// coordinates agree.
struct Page {
    std::string rel;
    int number = 0;
    cv::DocView view;
    cv::xform::PageXform xf;
    const rt::PageText* text = nullptr;
    std::vector<quorvant_render::inspect::PageInfo> info;  // this page's entry alone
    double now = 10;

    void frame(const sel::PointerFacts& f) { sel::page_input(view, 0, *text, xf, f); }
    void press(tk::Vec2 p) {
        now += 0.1;
        sel::PointerFacts f;
        f.now = now;
        f.pos = p;
        f.pressed = true;
        f.press_origin = p;
        frame(f);
    }
    void release(tk::Vec2 p) {
        sel::PointerFacts f;
        f.now = now + 0.02;
        f.pos = p;
        f.clicked = true;
        frame(f);
    }
    // Quick clicks at one spot, far in time from the last run.
    std::string clicks(tk::Vec2 p, int n) {
        now += 5;
        for (int i = 0; i < n; ++i) {
            press(p);
            release(p);
        }
        return view.selected_text().value_or("");
    }
    std::string drag(tk::Vec2 from, tk::Vec2 to) {
        now += 5;
        press(from);
        sel::PointerFacts f;
        f.now = now + 0.2;
        f.press_origin = from;
        f.pos = to;
        f.drag_started = true;
        f.dragging = true;
        frame(f);
        f.drag_started = false;
        frame(f);
        f.dragging = false;
        f.drag_stopped = true;
        frame(f);
        view.selecting = false;
        return view.selected_text().value_or("");
    }
};

std::size_t g_highlights = 0, g_covered = 0, g_turned = 0;

// "Highlight" on the double-clicked word: one markup edit whose quadrilateral covers the word's
// pdftotext box mapped to user space, within a point.
void check_highlight(Page& p, const BoxWord& w) {
    const auto quads = p.view.selection_quads(p.info);
    if (!quads) return;
    const auto edit = sel::markup_edit(quads->page, quads->quads, 0, "", sel::MarkupStyle{});
    const auto* add = std::get_if<quorvant_engine::edit::AddAnnotation>(&edit->value);
    const auto* markup =
        add ? std::get_if<quorvant_annot::shape::Markup>(&add->annotation.shape) : nullptr;
    if (!markup || markup->quads.size() != 1) return;  // one line, one quadrilateral
    ++g_highlights;
    if (p.info[0].rotation != 0) ++g_turned;
    const auto ref = p.info[0].view_rect_to_quad(w.x0, w.y0, w.x1, w.y1);
    auto box = [](const double* q) {
        std::array<double, 4> b{q[0], q[1], q[0], q[1]};
        for (int i = 2; i < 8; i += 2) {
            b[0] = std::min(b[0], q[i]);
            b[1] = std::min(b[1], q[i + 1]);
            b[2] = std::max(b[2], q[i]);
            b[3] = std::max(b[3], q[i + 1]);
        }
        return b;
    };
    const auto ours = box(markup->quads[0].data());
    const auto theirs = box(ref.data());
    // Along the line the ends agree within a point; across it ours covers the reference box's
    // middle (font boxes differ in height between the two extractions).
    const bool turned = p.info[0].rotation == 90 || p.info[0].rotation == 270;
    const int along = turned ? 1 : 0, across = turned ? 0 : 1;
    const double mid = (theirs[across] + theirs[across + 2]) / 2;
    const bool ok = std::abs(ours[along] - theirs[along]) <= 1 &&
                    std::abs(ours[along + 2] - theirs[along + 2]) <= 1 && ours[across] <= mid &&
                    ours[across + 2] >= mid;
    if (ok) {
        ++g_covered;
    } else {
        std::printf("highlight off %s %d \"%s\": ours %.1f %.1f %.1f %.1f, box %.1f %.1f %.1f %.1f\n",
                    p.rel.c_str(), p.number, w.text.c_str(), ours[0], ours[1], ours[2], ours[3],
                    theirs[0], theirs[1], theirs[2], theirs[3]);
    }
}

tk::Vec2 centre(const rt::Rect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

TEST(CorpusSelection, AgainstPdftotext) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    const auto reviewed = reviewed_low_pages();
    const std::set<std::string> wanted = {"pdfjs/issue6019.pdf", "pdfjs/issue11656.pdf"};

    // The pages: the two named ones first, then first pages of the manifest's files with text.
    std::vector<const quorvant_testkit::CorpusFile*> files;
    for (const auto& f : quorvant_testkit::corpus_files())
        if (wanted.contains(f.rel)) files.push_back(&f);
    for (const auto& f : quorvant_testkit::corpus_files())
        if (!wanted.contains(f.rel) && !f.has_feature("enc"))
            files.push_back(&f);

    std::vector<std::unique_ptr<rt::PageText>> layers;
    std::set<std::string> seen_texts;
    std::vector<std::pair<Page, RefPage>> pages;
    Score total;
    std::size_t whole_equal = 0;
    for (const auto* f : files) {
        if (pages.size() >= kPages) break;
        const bool named = wanted.contains(f->rel);
        for (int number : {1, 2, 3}) {
            const bool low = reviewed.contains({f->rel, number});
            if (pages.size() >= kPages || (low && !named)) continue;
            auto ref = bbox_page(f->path.string(), number);
            if (!ref || ref->words.size() < (named ? 1u : 20u)) continue;
            // The plain reading of the page, the reference for the copied text; a page that
            // reads the same as one already taken (the corpus has copies) adds nothing.
            const auto plain = quorvant_testkit::run_tool(
                {"pdftotext", "-q", "-enc", "UTF-8", "-cropbox", "-f", std::to_string(number), "-l",
                 std::to_string(number), f->path.string(), "-"});
            if (plain.exit_code != 0 || !seen_texts.insert(plain.out).second) continue;
            const std::string bytes = quorvant_testkit::read_file(f->path.string());
            const auto shared =
                std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
            const auto doc_info = quorvant_render::inspect::core::inspect(shared, std::nullopt);
            if (!doc_info || doc_info->pages.size() < static_cast<std::size_t>(number)) break;
            quorvant_render::raster::PageRenderer renderer(shared, quorvant_render::raster::RenderConfig{});
            if (!renderer.parsed() || renderer.page_count() < static_cast<std::uint32_t>(number)) break;
            auto text = renderer.filtered_text(static_cast<std::uint32_t>(number - 1), {});
            if (!text || text->empty()) continue;
            layers.push_back(std::make_unique<rt::PageText>(std::move(*text)));
            Page p;
            p.rel = f->rel;
            p.number = number;
            p.text = layers.back().get();
            p.info = {doc_info->pages[static_cast<std::size_t>(number - 1)]};
            p.view.page_count = 1;
            p.view.render.text_layers[0] =
                std::shared_ptr<const rt::PageText>(std::shared_ptr<void>(), p.text);
            // pdftotext places words in the page as displayed (turned by /Rotate), as the layer.
            const auto size = p.info[0].size;
            p.xf.view_size = {size.first, size.second};
            p.xf.screen = {{0, 0}, {size.first, size.second}};

            // A drag from the first glyph to the last copies the whole page.
            const auto& g = p.text->glyphs();
            const std::string whole = p.drag(centre(g.front().box), centre(g.back().box));
            if (whole == p.text->text_of(0, p.text->size())) ++whole_equal;
            const Score s = score(words(whole), words(plain.out));
            if (!low) {
                total.common += s.common;
                total.lcs += s.lcs;
                total.ours += s.ours;
                total.ref += s.ref;
            }
            std::printf("page %s %d%s: words %zu/%zu f1=%.3f order=%.3f\n", f->rel.c_str(), number,
                        low ? " (reviewed)" : "", s.ours, s.ref, s.f1(), s.order());
            pages.emplace_back(std::move(p), std::move(*ref));
        }
    }
    ASSERT_GE(pages.size(), 30u);
    EXPECT_EQ(whole_equal, pages.size());
    std::printf("whole pages: %zu pages, f1=%.4f order=%.4f\n", pages.size(), total.f1(), total.order());
    // The copied text is the layer's own (checked above); what differs from pdftotext is the
    // extraction's reading order on a few pages (form appearances and side notes placed apart:
    // 160F-2019, overlay-copy-annotations-p2, bug1669099), measured 0.943 on this sample.
    EXPECT_GE(total.f1(), 0.98);
    EXPECT_GE(total.order(), 0.94);

    // Double clicks on words spread over the pages.
    std::size_t tried = 0, exact = 0, lines_ok = 0, pages_ok = 0;
    const std::size_t per_page = kWords / pages.size() + 1;
    for (auto& [p, ref] : pages) {
        const std::size_t step = std::max<std::size_t>(1, ref.words.size() / per_page);
        for (std::size_t i = 0; i < ref.words.size() && tried < kWords; i += step) {
            const BoxWord& w = ref.words[i];
            const tk::Vec2 c{(w.x0 + w.x1) / 2, (w.y0 + w.y1) / 2};
            ++tried;
            const std::string got = p.clicks(c, 2);
            const auto gw = words(got);
            const auto rw = words(w.text);
            if (gw == rw || (gw.size() == 1 && rw.size() == 1 && reversed(gw[0]) == rw[0])) {
                ++exact;
                check_highlight(p, w);
            } else {
                std::printf("miss %s %d: \"%s\" selected \"%s\"\n", p.rel.c_str(), p.number,
                            w.text.c_str(), got.c_str());
            }
            // The third click: the line, without a line feed; the fourth: the page.
            p.press(c);
            const std::string line = p.view.selected_text().value_or("");
            if (!line.empty() && line.find('\n') == std::string::npos &&
                line.find(got) != std::string::npos)
                ++lines_ok;
            p.press(c);
            // Units are picked only over a glyph: a click beside the text selects nothing.
            if (got.empty() || p.view.selected_text() == p.text->text_of(0, p.text->size()))
                ++pages_ok;
        }
    }
    std::printf("double clicks: %zu of %zu exact; lines %zu; pages %zu\n", exact, tried, lines_ok,
                pages_ok);
    std::printf("highlights: %zu of %zu cover the word (%zu on turned pages)\n", g_covered,
                g_highlights, g_turned);
    ASSERT_GE(tried, 250u);
    EXPECT_GE(static_cast<double>(exact), 0.97 * static_cast<double>(tried));
    EXPECT_GE(static_cast<double>(lines_ok), 0.97 * static_cast<double>(tried));
    EXPECT_EQ(pages_ok, tried);
    EXPECT_GT(g_turned, 0u);
    EXPECT_GE(static_cast<double>(g_covered), 0.97 * static_cast<double>(g_highlights));
}

}  // namespace

}  // namespace corpus_select_test
