// Replacing one line of real pages, saved incrementally and read back by peer tools: qpdf checks
// the file, pdftotext and mutool read the new line's text (the Type 3 fallback fonts carry a
// ToUnicode map) and the rest of the page's words unchanged, and mutool's render is unchanged
// outside the old and new lines' boxes.

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "text_support.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace replace_corpus_test {

namespace {

using namespace text_test;
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;
namespace fallback = quorvant_edit::text::fallback;
namespace tk = quorvant_testkit;
using quorvant_edit::text::TextLine;

std::string nfkc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    const auto in = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString out = U_SUCCESS(status) ? n->normalize(in, status) : in;
    std::string s;
    out.toUTF8String(s);
    return s;
}

std::vector<std::string> words(std::string_view text) {
    const std::string norm = nfkc(text);
    std::vector<std::string> out;
    std::string cur;
    const auto u = icu::UnicodeString::fromUTF8(norm);
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const UChar32 c = u.char32At(i);
        if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069)) {
            continue;
        }
        if (u_isUWhiteSpace(c)) {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            icu::UnicodeString(c).toUTF8String(cur);
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// The words of `a` that `b` lacks (a bag difference).
std::vector<std::string> minus(const std::vector<std::string>& a,
                               const std::vector<std::string>& b) {
    std::map<std::string, int> bag;
    for (const auto& w : b)
        ++bag[w];
    std::vector<std::string> out;
    for (const auto& w : a) {
        if (auto it = bag.find(w); it != bag.end() && it->second > 0) {
            --it->second;
        } else {
            out.push_back(w);
        }
    }
    return out;
}

bool within(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    return minus(part, whole).empty();
}

std::string joined(const std::vector<std::string>& w) {
    return fmt::format("{}", fmt::join(w, " "));
}

std::optional<Doc> open_file(const std::string& path) {
    const std::string raw = tk::read_file(path);
    auto r = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                          {}, Doc::kMaxDecodeLimit);
    if (!r) return std::nullopt;
    return std::move(*r);
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    int at(int x, int y, int k) const {
        return rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)) *
                       3 +
                   static_cast<std::size_t>(k)];
    }
};

std::optional<Picture> read_pnm(const std::string& path) {
    const std::string s = tk::read_file(path);
    if (!s.starts_with("P6") && !s.starts_with("P5")) return std::nullopt;
    const std::size_t channels = s[1] == '6' ? 3 : 1;
    std::size_t pos = 2;
    int values[3] = {};
    for (int& v : values) {
        while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
            ++pos;
        const auto r = std::from_chars(s.data() + pos, s.data() + s.size(), v);
        if (r.ec != std::errc{}) return std::nullopt;
        pos = static_cast<std::size_t>(r.ptr - s.data());
    }
    ++pos;
    Picture p{values[0], values[1], {}};
    const std::size_t size =
        static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * channels;
    if (s.size() < pos + size) return std::nullopt;
    p.rgb.assign(s.begin() + static_cast<std::ptrdiff_t>(pos),
                 s.begin() + static_cast<std::ptrdiff_t>(pos + size));
    if (channels == 1) {
        std::vector<std::uint8_t> rgb;
        rgb.reserve(size * 3);
        for (std::uint8_t v : p.rgb)
            rgb.insert(rgb.end(), {v, v, v});
        p.rgb = std::move(rgb);
    }
    return p;
}

constexpr int kDpi = 288;

// The part of the picture inside a page-space box, at kDpi.
Picture cut(const Picture& p, const std::array<double, 4>& box, double left, double top) {
    const double k = kDpi / 72.0;
    const int x0 = std::clamp(static_cast<int>((box[0] - left) * k), 0, p.width);
    const int x1 = std::clamp(static_cast<int>((box[2] - left) * k) + 1, 0, p.width);
    const int y0 = std::clamp(static_cast<int>((top - box[3]) * k), 0, p.height);
    const int y1 = std::clamp(static_cast<int>((top - box[1]) * k) + 1, 0, p.height);
    Picture out{std::max(0, x1 - x0), std::max(0, y1 - y0), {}};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb.push_back(static_cast<std::uint8_t>(p.at(x, y, c)));
    return out;
}

// The picture cut to the box of its ink (pixels darker than half).
Picture ink(const Picture& p) {
    int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y, 0) < 128) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    Picture out;
    if (x1 < 0) return out;
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb.push_back(static_cast<std::uint8_t>(p.at(x, y, c)));
    return out;
}

// Mean difference (0 to 1) of the ink of `word` drawn on the page and drawn by hb-view with the
// face at the same size; both rasterised by mutool at kDpi. Past 1 when the inks' sizes differ
// by more than 2 % (another face or size).
double against_hb_view(const tk::TempDir& dir, const Picture& page_ink, std::string_view word,
                       const quorvant_fonts::morvo::MorvoFont& face, double size) {
    const std::string font = dir.file("face.ttf");
    tk::write_file(
        font, std::string_view(reinterpret_cast<const char*>(face.data.data()), face.data.size()));
    const std::string pdf = dir.file("hb.pdf");
    tk::run_tool({"hb-view", "--font-file=" + font, fmt::format("--font-size={}", size),
                  "--margin=8", "-O", "pdf", "-o", pdf, "--text=" + std::string(word)});
    tk::run_tool({"mutool", "draw", "-q", "-c", "gray", "-r", std::to_string(kDpi), "-o",
                  dir.file("hb.pgm"), pdf, "1"});
    const auto hb = read_pnm(dir.file("hb.pgm"));
    if (!hb) return 2.0;
    const Picture theirs = ink(*hb);
    const auto off = [](int a, int b) { return std::abs(a - b) > std::max(2, b / 50); };
    if (theirs.width == 0 || off(page_ink.width, theirs.width) ||
        off(page_ink.height, theirs.height)) {
        std::printf("ink %dx%d against hb-view's %dx%d\n", page_ink.width, page_ink.height,
                    theirs.width, theirs.height);
        return 2.0;
    }
    const int w = std::min(page_ink.width, theirs.width);
    const int h = std::min(page_ink.height, theirs.height);
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum += std::abs(page_ink.at(x, y, 0) - theirs.at(x, y, 0));
    return sum / (255.0 * w * h);
}

std::optional<Picture> render(const tk::TempDir& dir, const std::string& name,
                              const std::string& path, int page) {
    const std::string out = dir.file(name + ".pnm");
    tk::run_tool(
        {"mutool", "draw", "-q", "-c", "rgb", "-r", "72", "-o", out, path, std::to_string(page)});
    return read_pnm(out);
}

std::string page_text(const std::string& tool, const std::string& path, int page) {
    if (tool == "pdftotext") {
        const std::string p = std::to_string(page);
        return tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-f", p, "-l", p, path, "-"}).out;
    }
    return tk::run_tool(
               {"mutool", "draw", "-q", "-F", "txt", "-o", "-", path, std::to_string(page)})
        .out;
}

// The font resource names of page `index`.
std::vector<std::string> font_names(const Doc& doc, std::uint64_t index) {
    std::vector<std::string> out;
    const auto page = lines::page_dict(doc, index);
    if (!page) return out;
    const Object* r = page->dict.get("Resources");
    const auto res = r ? doc.dict(*r) : std::nullopt;
    const Object* f = res ? res->get("Font") : nullptr;
    const auto fonts = f ? doc.dict(*f) : std::nullopt;
    if (!fonts) return out;
    for (const auto& [k, v] : *fonts)
        out.push_back(k);
    return out;
}

enum class Kind { Own, Standard, Type3 };

struct Case {
    const char* file;
    int page; // 1-based
    Kind kind;
};

// The index of the first line fit for the kind, and the text to write into it.
std::optional<std::pair<std::size_t, std::string>>
pick(const Doc& doc, std::uint64_t page, const std::vector<TextLine>& page_lines, Kind kind) {
    const auto record = lines::page_dict(doc, page);
    const Object* r = record->dict.get("Resources");
    const auto res = r ? doc.dict(*r) : std::nullopt;
    const Object* f = res ? res->get("Font") : nullptr;
    const auto fonts = f ? doc.dict(*f) : std::nullopt;
    for (std::size_t i = 0; i < page_lines.size(); ++i) {
        const TextLine& l = page_lines[i];
        if (l.text.size() < 12 || l.rtl || l.clipping || l.font_problem || !fonts) continue;
        const Object* entry = fonts->get(l.font_key);
        const auto fd = entry ? doc.dict(*entry) : std::nullopt;
        if (!fd) continue;
        const auto m = quorvant_fonts::pdf::Metrics::from_dict(doc, *fd);
        if (!fallback::source_encodes(m, l.text) || fallback::needs_type3(l.text)) continue;
        const auto w = words(l.text);
        if (w.size() < 2) continue;
        switch (kind) {
        case Kind::Own: {
            // The same characters, the words in the opposite order.
            std::vector<std::string> rev(w.rbegin(), w.rend());
            return std::pair{i, joined(rev)};
        }
        case Kind::Standard:
            for (char c = 'A'; c <= 'z'; ++c) {
                if (!std::isalpha(static_cast<unsigned char>(c))) continue;
                if (!m.encode(std::string(1, c)))
                    return std::pair{i, l.text + " " + std::string(3, c)};
            }
            break;
        case Kind::Type3:
            return std::pair{i, std::string("Привет мир αβγ ") + w[0]};
        }
    }
    return std::nullopt;
}

using Box = std::array<double, 4>;

// Mean absolute difference of the renders outside the boxes (page space, grown by 2 points), in
// the fraction of pixels that differ by more than 16 in some channel.
double changed_outside(const Picture& a, const Picture& b, const std::vector<Box>& boxes,
                       double left, double top) {
    std::size_t off = 0;
    std::size_t n = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const double px = left + x + 0.5;
            const double py = top - (y + 0.5);
            bool inside = false;
            for (const Box& bx : boxes) {
                if (px >= bx[0] - 2 && px <= bx[2] + 2 && py >= bx[1] - 2 && py <= bx[3] + 2)
                    inside = true;
            }
            if (inside) continue;
            ++n;
            for (int k = 0; k < 3; ++k) {
                if (std::abs(a.at(x, y, k) - b.at(x, y, k)) > 16) {
                    ++off;
                    break;
                }
            }
        }
    }
    return n == 0 ? 0.0 : static_cast<double>(off) / static_cast<double>(n);
}

// The largest mean difference of a word's ink from hb-view's drawing of it. Anti-aliasing of a
// polygon with 8 segments per curve against the face's curves, and a sub-pixel start, stay well
// below it; another face or size does not.
constexpr double kInkTolerance = 0.12;

// The face a "{family} Type3" label names (Inter: the weight drawn is not in the label, so
// Regular).
const quorvant_fonts::morvo::MorvoFont* face_of(std::string_view label) {
    const std::string family(label.substr(0, label.rfind(" Type3")));
    for (const auto* f : quorvant_fonts::morvo::document_faces()) {
        if (f->family == family) return f;
    }
    return family == "Inter" ? &quorvant_fonts::morvo::INTER_REGULAR_FACE : nullptr;
}

class ReplaceLineCorpus : public ::testing::TestWithParam<Case> {};

TEST_P(ReplaceLineCorpus, PeersReadTheNewLine) {
    QV_REQUIRE_CORPUS();
    for (const char* t : {"qpdf", "pdftotext", "mutool", "pdffonts", "hb-view"}) {
        if (!tk::tool_exists(t)) GTEST_SKIP() << t << " missing";
    }
    const Case c = GetParam();
    const std::string path = (tk::corpus_dir() / c.file).string();
    auto opened = open_file(path);
    ASSERT_TRUE(opened) << path;
    Doc doc = std::move(*opened);
    const Doc original = doc;
    const auto index = static_cast<std::uint64_t>(c.page - 1);
    const auto page_lines = lines::text_lines(doc, index);
    ASSERT_TRUE(page_lines) << page_lines.error().message();
    const auto chosen = pick(doc, index, *page_lines, c.kind);
    ASSERT_TRUE(chosen) << "no line fits";
    const auto [line, text] = *chosen;
    const TextLine old = (*page_lines)[line];
    SCOPED_TRACE(fmt::format("line {} \"{}\" -> \"{}\"", line, old.text, text));
    const auto fonts_before = font_names(doc, index);

    const auto label = rewrite::replace_line(doc, index, line, text);
    ASSERT_TRUE(label) << label.error().message();
    const auto fonts_after = font_names(doc, index);
    switch (c.kind) {
    case Kind::Own:
        EXPECT_FALSE(label->has_value());
        EXPECT_EQ(fonts_after, fonts_before);
        break;
    case Kind::Standard: {
        ASSERT_TRUE(label->has_value());
        const std::string base(quorvant_edit::added::types::base_font(
            fallback::source_family(old.base_font), old.bold, old.italic));
        EXPECT_EQ(**label, base);
        std::string key = "QVEd" + base;
        std::erase(key, '-');
        EXPECT_NE(std::find(fonts_after.begin(), fonts_after.end(), key), fonts_after.end());
        break;
    }
    case Kind::Type3:
        ASSERT_TRUE(label->has_value());
        EXPECT_TRUE(label->value().ends_with(" Type3")) << **label;
        EXPECT_GT(fonts_after.size(), fonts_before.size());
        break;
    }

    const auto written = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(written) << written.error().message();
    tk::TempDir dir;
    const std::string out = dir.file("edited.pdf");
    tk::write_file(out, std::string(written->begin(), written->end()));
    // Of a longer file, qpdf checks the edited page cut out of the result: the bytes before the
    // update are the original's, and the cut reads the update's cross-reference chain and every
    // object the edit wrote, where the whole file's check read the untouched pages again. qpdf
    // takes pages from a file it had to repair with a warning only: none may come.
    std::string checked = out;
    if (quorvant_model::pages(doc).size() > 1) {
        checked = dir.file("edited-page.pdf");
        const auto made = tk::run_tool(
            {"qpdf", "--empty", "--pages", out, std::to_string(c.page), "--", checked});
        EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
        EXPECT_EQ(made.err, "") << "qpdf repaired the edited file";
    }
    const auto check = tk::run_tool({"qpdf", "--check", checked});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

    // pdffonts lists the substitute: a Type 1 standard face (not embedded) or Type 3 fonts.
    const std::string listing =
        tk::run_tool({"pdffonts", "-f", std::to_string(c.page), "-l", std::to_string(c.page), out})
            .out;
    if (c.kind == Kind::Standard) {
        EXPECT_NE(listing.find(**label), std::string::npos) << listing;
    } else if (c.kind == Kind::Type3) {
        EXPECT_NE(listing.find("Type 3"), std::string::npos) << listing;
    }

    const auto new_words = words(text);
    const auto old_words = words(old.text);
    for (const std::string tool : {"pdftotext", "mutool"}) {
        SCOPED_TRACE(tool);
        const auto before = words(page_text(tool, path, c.page));
        const auto after = words(page_text(tool, out, c.page));
        // What went is the old line's, what came is the new line's: the rest is unchanged.
        EXPECT_TRUE(within(minus(before, after), old_words)) << joined(minus(before, after));
        EXPECT_TRUE(within(minus(after, before), new_words)) << joined(minus(after, before));
        EXPECT_TRUE(within(new_words, after)) << "new line missing";
        // The new words are in their order.
        const std::string flat = " " + joined(after) + " ";
        EXPECT_NE(flat.find(" " + joined(new_words) + " "), std::string::npos);
    }

    // The render changes only where the old and the new line stand.
    const auto new_lines = lines::text_lines(doc, index);
    ASSERT_TRUE(new_lines);
    std::vector<Box> boxes{old.bounds};
    for (const TextLine& l : *new_lines) {
        if (words(l.text) == new_words || l.text.find(new_words.front()) != std::string::npos)
            boxes.push_back(l.bounds);
    }
    ASSERT_GE(boxes.size(), 2u) << "the new line is not read back";
    const auto a = render(dir, "before", path, c.page);
    const auto b = render(dir, "after", out, c.page);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    const auto page = lines::page_dict(doc, index);
    const auto crop = page->crop(doc);
    EXPECT_LE(changed_outside(*a, *b, boxes, crop.x0, crop.y1), 0.0005);
    if (const char* keep = std::getenv("QV_KEEP_RENDERS")) {
        tk::run_tool({"pdftoppm", "-r", "110", "-png", "-f", std::to_string(c.page), "-l",
                      std::to_string(c.page), out,
                      fmt::format("{}/{}-{}", keep,
                                  std::string(c.file).substr(std::string(c.file).rfind('/') + 1),
                                  static_cast<int>(c.kind))});
    }

    if (c.kind == Kind::Type3) {
        // The last word (Latin, not re-spaced) draws as the face's own outlines.
        const auto face = face_of(label->value());
        ASSERT_NE(face, nullptr) << **label;
        const TextLine* edited = nullptr;
        for (const TextLine& l : *new_lines) {
            if (words(l.text) == new_words) edited = &l;
        }
        ASSERT_NE(edited, nullptr);
        const auto last =
            *std::max_element(edited->word_boxes.begin(), edited->word_boxes.end(),
                              [](const auto& x, const auto& y) { return x[0] < y[0]; });
        tk::run_tool({"mutool", "draw", "-q", "-c", "gray", "-r", std::to_string(kDpi), "-o",
                      dir.file("page.pgm"), out, std::to_string(c.page)});
        const auto page_picture = read_pnm(dir.file("page.pgm"));
        ASSERT_TRUE(page_picture);
        const Picture mine = ink(cut(*page_picture, last, crop.x0, crop.y1));
        const double diff = against_hb_view(dir, mine, new_words.back(), *face, edited->size);
        EXPECT_LT(diff, kInkTolerance) << "against hb-view";
        std::printf("ink difference against hb-view: %.4f\n", diff);
        // The check tells faces apart: the same word in Inter is far off.
        if (face != &quorvant_fonts::morvo::INTER_REGULAR_FACE) {
            EXPECT_GT(against_hb_view(dir, mine, new_words.back(),
                                      quorvant_fonts::morvo::INTER_REGULAR_FACE, edited->size),
                      kInkTolerance);
        }
    }

    // The unedited copy gives the page back (what undo restores).
    EXPECT_EQ(words(lines::text_lines(original, index)->front().text),
              words((*page_lines)[0].text));
}

// A Hebrew page: a line retyped with letters its subset has keeps its font; one needing a letter
// the subset lacks is drawn with the Hebrew face's glyphs (its digit and stop from another face);
// both read back in logical order. Without a Hebrew face the edit is refused and nothing changes.
TEST(ReplaceLineHebrew, OwnFontOrHebrewFallback) {
    QV_REQUIRE_CORPUS();
    for (const char* t : {"qpdf", "pdftotext", "mutool", "hb-view"}) {
        if (!tk::tool_exists(t)) GTEST_SKIP() << t << " missing";
    }
    const auto faces = quorvant_fonts::morvo::document_faces();
    const auto hebrew = std::find_if(faces.begin(), faces.end(), [](const auto* f) {
        return std::find(f->scripts.begin(), f->scripts.end(), "Hebr") != f->scripts.end();
    });
    if (hebrew == faces.end()) GTEST_SKIP() << "no Hebrew face in this build";
    const std::string path = (tk::corpus_dir() / "pdfjs/issue11656.pdf").string();
    auto opened = open_file(path);
    ASSERT_TRUE(opened);
    const Doc original = std::move(*opened);
    const auto page_lines = lines::text_lines(original, 0);
    ASSERT_TRUE(page_lines);
    ASSERT_FALSE(page_lines->empty());
    const TextLine& first = page_lines->front();
    const auto record = lines::page_dict(original, 0);
    const auto res = original.dict(*record->dict.get("Resources"));
    const auto fonts = original.dict(*res->get("Font"));
    const auto font_dict = original.dict(*fonts->get(first.font_key));
    const auto metrics = quorvant_fonts::pdf::Metrics::from_dict(original, *font_dict);

    // A Hebrew letter the subset lacks.
    std::string missing;
    for (char32_t c = 0x05D0; c <= 0x05EA && missing.empty(); ++c) {
        std::string s;
        quorvant_core::utf8::append(s, c);
        if (!metrics.encode(s)) missing = s;
    }
    ASSERT_FALSE(missing.empty());

    const auto w = words(first.text);
    ASSERT_GE(w.size(), 3u);
    const std::vector<std::string> rev(w.rbegin(), w.rend());
    struct Edit {
        const char* name;
        std::string text;
        bool own;
    };
    const Edit edits[] = {
        {"letters the subset has", joined(rev), true},
        {"a letter the subset lacks", w[0] + missing + w[0] + " 5 " + w[1] + ".", false},
    };
    tk::TempDir dir;
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        Doc doc = original;
        const auto label = rewrite::replace_line(doc, 0, 0, e.text);
        ASSERT_TRUE(label) << label.error().message();
        EXPECT_EQ(!label->has_value(), e.own);
        const auto keys = font_names(doc, 0);
        if (!e.own) {
            EXPECT_EQ(**label, std::string((*hebrew)->family) + " Type3");
            ASSERT_NE(std::find(keys.begin(), keys.end(), "QVHeb"), keys.end());
            // The digit and the stop come from a font of another face.
            EXPECT_GE(keys.size(), font_names(original, 0).size() + 2);
        } else {
            EXPECT_EQ(keys, font_names(original, 0));
        }
        const auto written = quorvant_cos::writer::write_incremental(doc, {});
        ASSERT_TRUE(written);
        const std::string out = dir.file(e.own ? "own.pdf" : "fallback.pdf");
        tk::write_file(out, std::string(written->begin(), written->end()));
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);
        // pdftotext reads the line back in logical order.
        const auto after = words(page_text("pdftotext", out, 1));
        std::string flat = " " + joined(after) + " ";
        std::string want = " " + joined(words(e.text)) + " ";
        if (!e.own) {
            // pdftotext drops the space between a digit and the right-to-left word after it
            // (it does so on the original page too): the order is what is compared.
            std::erase(flat, ' ');
            std::erase(want, ' ');
        }
        EXPECT_NE(flat.find(want), std::string::npos) << flat;
        if (e.own) continue;
        const auto fonts_listing = tk::run_tool({"pdffonts", out}).out;
        EXPECT_NE(fonts_listing.find("Type 3"), std::string::npos) << fonts_listing;
        // The word of Hebrew letters draws as the Hebrew face draws it.
        const auto read_back = lines::text_lines(doc, 0);
        ASSERT_TRUE(read_back);
        const std::string word = w[0] + missing + w[0];
        const TextLine* found = nullptr;
        for (const TextLine& l : *read_back) {
            if (words(l.text).front() == word) found = &l;
        }
        ASSERT_NE(found, nullptr);
        const TextLine& l = *found;
        const auto word_box =
            *std::max_element(l.word_boxes.begin(), l.word_boxes.end(),
                              [](const auto& x, const auto& y) { return x[0] < y[0]; });
        tk::run_tool({"mutool", "draw", "-q", "-c", "gray", "-r", std::to_string(kDpi), "-o",
                      dir.file("page.pgm"), out, "1"});
        const auto picture = read_pnm(dir.file("page.pgm"));
        ASSERT_TRUE(picture);
        const auto crop = record->crop(doc);
        const Picture mine = ink(cut(*picture, word_box, crop.x0, crop.y1));
        const double diff = against_hb_view(dir, mine, word, **hebrew, l.size);
        std::printf("Hebrew ink difference against hb-view: %.4f\n", diff);
        EXPECT_LT(diff, kInkTolerance);
        if (const char* keep = std::getenv("QV_KEEP_RENDERS")) {
            tk::run_tool({"pdftoppm", "-r", "110", "-png", out, fmt::format("{}/hebrew", keep)});
        }
    }

    // With no Hebrew face the same edit is refused, the page as it was.
    const fallback::ScopedFaces none({});
    Doc doc = original;
    const auto before = *doc.get(record->id.num);
    const auto refused = rewrite::replace_line(doc, 0, 0, edits[1].text);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message().starts_with(
        "this text needs Quorvant's Hebrew fallback font (Noto Sans Hebrew)"));
    EXPECT_EQ(*doc.get(record->id.num), before);
}

std::string case_name(const ::testing::TestParamInfo<Case>& param) {
    static constexpr const char* kKinds[] = {"own", "standard", "type3"};
    std::string f = param.param.file;
    f = f.substr(f.rfind('/') + 1);
    f = f.substr(0, f.find('.'));
    std::erase_if(f, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
    return f + "_" + kKinds[static_cast<int>(param.param.kind)];
}

INSTANTIATE_TEST_SUITE_P(Pages, ReplaceLineCorpus,
                         ::testing::Values(Case{"pdfjs/tracemonkey.pdf", 1, Kind::Own},
                                           Case{"pdfjs/tracemonkey.pdf", 1, Kind::Standard},
                                           Case{"pdfjs/tracemonkey.pdf", 1, Kind::Type3},
                                           Case{"perf/pdf-spec-1-100.pdf", 10, Kind::Own},
                                           Case{"perf/pdf-spec-1-100.pdf", 10, Kind::Standard},
                                           Case{"perf/pdf-spec-1-100.pdf", 10, Kind::Type3}),
                         case_name);

} // namespace

}  // namespace replace_corpus_test
