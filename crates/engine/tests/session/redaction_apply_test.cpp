// Applying redactions as the user does it, on real files: marks made with the engine's
// annotation edit over the boxes pdftotext reads (grown by one point), one "Apply redactions"
// edit, the engine's save, and the saved file read by peer tools.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorvant_core/json.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/redact_find.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace redaction_apply_test {

namespace {

using namespace quorvant_engine;
using quorvant_redact::Area;
namespace tk = quorvant_testkit;
namespace annot = quorvant_annot;
using Doc = quorvant_cos::document::Document;

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// True when the corpus and every named program are there. Tests skip themselves otherwise, so they
// name the programs that they and their helpers run.
bool tools(std::initializer_list<const char*> names) {
    if (!tk::corpus_available()) return false;
    return std::all_of(names.begin(), names.end(), [](const char* n) { return tk::tool_exists(n); });
}

// An Area is left, bottom, right, top, with y growing upwards. The text is taken as pdftotext
// prints it in its markup, so characters escaped there stay escaped.
struct Word {
    std::string text;
    Area box;  // user space
};

// pdftotext's words of one page (1-based) in the user space of a page whose visible box is
// `crop`.
std::vector<Word> words_of(const std::string& path, int page, const quorvant_content::Rect& crop,
                           const std::vector<std::string>& extra = {}) {
    // The same page number as first and last limits the output to one page; `extra` goes before
    // the file name, where options belong, and "-" sends the result to standard output.
    std::vector<std::string> args{"pdftotext", "-q", "-bbox", "-f", std::to_string(page), "-l",
                                  std::to_string(page)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    args.push_back("-");
    const auto r = tk::run_tool(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Word> out;
    // Reads the number right after `key`, searching from the word's own tag so that it finds this
    // word's attribute. from_chars reads a decimal point whatever the locale.
    auto attr = [](const std::string& t, std::size_t from, const char* key) {
        const auto at = t.find(key, from) + std::strlen(key);
        double v = 0;
        std::from_chars(t.data() + at, t.data() + t.size(), v);
        return v;
    };
    for (std::size_t at = r.out.find("<word "); at != std::string::npos;
         at = r.out.find("<word ", at + 1)) {
        const double x0 = attr(r.out, at, "xMin=\""), y0 = attr(r.out, at, "yMin=\""),
                     x1 = attr(r.out, at, "xMax=\""), y1 = attr(r.out, at, "yMax=\"");
        const auto open = r.out.find('>', at) + 1;
        const auto close = r.out.find("</word>", open);
        // Output that breaks off within a word ends the list instead of yielding a word with a
        // wrong length.
        if (close == std::string::npos) break;
        // pdftotext measures y downwards from the top of the visible box, user space upwards. With
        // a box of 0 0 612 792, a word from yMin 100 to yMax 112 gets its bottom at 792 - 112 =
        // 680 and its top at 792 - 100 = 692.
        out.push_back({r.out.substr(open, close - open),
                       {crop.x0 + x0, crop.y1 - y1, crop.x0 + x1, crop.y1 - y0}});
    }
    return out;
}

// Moves each side outwards: {10, 20, 30, 40} grown by 1 is {9, 19, 31, 41}.
Area grown(const Area& a, double by) { return {a[0] - by, a[1] - by, a[2] + by, a[3] + by}; }

// Areas that share no more than an edge count as meeting, so a word that just touches a mark is
// treated as possibly affected by it.
bool meets(const Area& a, const Area& b) {
    return std::min(a[2], b[2]) >= std::max(a[0], b[0]) && std::min(a[3], b[3]) >= std::max(a[1], b[1]);
}

// Steps on by one character after each find, so overlapping occurrences count too: "aa" is found
// twice in "aaa". The comparison is exact and minds case.
std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// A session holding one corpus file, with the marks and the apply edit the user makes.
struct Redacting {
    Session session{Services::defaults()};
    doc_state::DocId id{};
    // The file that peer tools read as the original. A test that passes its own bytes has to point
    // this at the file they came from, because the constructor always sets a corpus path.
    std::string path;
    // Holds the saved files and rendered pages and is removed with this object, so the paths that
    // saved() returns are good only while it lives.
    tk::TempDir dir;

    explicit Redacting(const std::string& rel, std::optional<std::string> password = {},
                       doc_state::Bytes bytes = {})
        : path(corpus(rel)) {
        // Bytes given by the caller take the place of the corpus file, for inputs that a test
        // builds itself; a null pointer means read the corpus file.
        if (!bytes) bytes = bytes_of(tk::read_file(path));
        auto opened = session.open(rel, {}, std::move(bytes), std::move(password));
        EXPECT_TRUE(opened);
        if (opened) id = *opened;
    }
    // Looks the document up on each call, so what it returns reflects the edits applied so far. It
    // needs a document that has an editor.
    const Doc& doc() { return session.find(id).value()->editor->doc; }
    quorvant_content::Rect crop(std::size_t index) {
        const auto pages = quorvant_model::pages(doc());
        return pages.at(index).crop(doc());
    }
    // One mark per area, filled black.
    void mark(std::uint64_t page, const std::vector<Area>& areas, const std::string& overlay = {}) {
        for (const auto& a : areas) {
            annot::NewAnnotation n;
            n.page = page;
            annot::shape::Redaction r;
            // The corners go in as upper left, upper right, lower left, lower right: the area {10,
            // 20, 30, 40} becomes 10 40, 30 40, 10 20, 30 20.
            r.quads.push_back({a[0], a[3], a[2], a[3], a[0], a[1], a[2], a[1]});
            r.overlay_text = overlay;
            n.shape = r;
            // Black matters to the checks: expect_words_redacted counts every colour value under a
            // mark that is not 0 as unfilled.
            n.fill = annot::Rgb{0, 0, 0};
            auto added = session.apply(id, edit::AddAnnotation{n});
            ASSERT_TRUE(added) << added.error().message();
        }
    }
    // Pages are counted from 0; no list means the marks of all pages. The result is handed back
    // without a check, because some tests expect a refusal and read its message.
    quorvant_core::Result<void, EditError> apply(std::optional<std::vector<std::uint64_t>> pages) {
        return session.apply(id, edit::ApplyRedactions{std::move(pages)});
    }
    // The engine's save, written to a file of the test's own.
    std::string saved(const std::string& name = "saved.pdf") {
        // Returns the path even when the save failed; the failure is then already recorded and no
        // file is written. Calling it again with the same name replaces the earlier file.
        auto bytes = session.save_bytes(id);
        EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
        const auto file = dir.file(name);
        if (bytes) tk::write_file(file, std::string(bytes.value()->begin(), bytes.value()->end()));
        return file;
    }
};

std::string pdftotext(const std::string& path, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"pdftotext", "-q"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    args.push_back("-");
    return tk::run_tool(args).out;
}

// What the count-only pass finds under the areas on a page of the file.
std::uint64_t findings(const std::string& path, std::size_t index, const std::vector<Area>& areas) {
    const auto text = tk::read_file(path);
    auto doc = Doc::open_as(bytes_of(text), {}, Doc::kMaxDecodeLimit);
    EXPECT_TRUE(doc);
    // A file that can't be opened or read counts as one finding. Callers compare the result with
    // 0, so a damaged save fails the check instead of looking empty.
    if (!doc) return 1;
    const auto pages = quorvant_model::pages(*doc);
    quorvant_cos::budget::DecodeBudget budget;
    auto c = quorvant_redact::page_streams_within(*doc, pages.at(index).dict, index, budget);
    EXPECT_TRUE(c);
    if (!c) return 1;
    const quorvant_cos::Object* res = pages[index].dict.get("Resources");
    // A page without resources still gets its content read, with an empty dictionary in their
    // place.
    const auto resources =
        res ? quorvant_redact::dict_copy_of(*doc, *res).value_or(quorvant_cos::Dict{}) : quorvant_cos::Dict{};
    quorvant_redact::RedactReport scratch;
    // The areas go to the same interpreter that redaction uses, over a document opened just for
    // this count. The report is thrown away and nothing is written back; the number of findings is
    // all that is used. Reading the streams and interpreting them draw on one decode budget.
    quorvant_redact::interp::Scope scope(areas, scratch, budget, true);
    return quorvant_redact::interp::process(*doc, scope, c->bytes, resources).findings;
}

// Three bytes for each pixel, row by row from the top of the page, so the pixel at x, y starts at
// (y * width + x) * 3.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
};

Picture render(const std::string& path, int page, const tk::TempDir& dir) {
    // Each call writes the same file name. That works because the picture is read into memory
    // before the function returns, so a second rendering can't disturb the first.
    const auto out = dir.file("page.ppm");
    // 144 dots per inch is two pixels for each point. expect_words_redacted turns pixels back into
    // user space with that factor, so the two have to change together.
    const auto r = tk::run_tool({"mutool", "draw", "-q", "-r", "144", "-c", "rgb", "-o", out, path,
                                 std::to_string(page)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string data = tk::read_file(out);
    Picture p;
    std::size_t at = 0;
    std::vector<int> header;
    while (header.size() < 3 && at < data.size()) {
        // Reads the three numbers of the PPM header. The first search starts at 2 to step over the
        // format mark: "P6\n1224 1584\n255\n" gives 1224, 1584 and 255.
        at = data.find_first_not_of(" \n\r\t", at == 0 ? 2 : at);
        const auto end = data.find_first_of(" \n\r\t", at);
        header.push_back(std::stoi(data.substr(at, end - at)));
        at = end;
    }
    p.width = header.at(0);
    p.height = header.at(1);
    // Exactly one white space character separates the header from the pixels. Skipping more would
    // eat pixel bytes that happen to have the value of a space or newline.
    p.rgb = data.substr(at + 1);
    return p;
}

// Text marked on one page: the words go from every reader, every other word is read as it was,
// the page looks the same outside the marks and is filled inside them, and nothing is found
// under the marks in the saved file.
void expect_words_redacted(Redacting& r, std::size_t index, const std::vector<Area>& marks,
                           const std::string& saved, bool others_on_page = true) {
    const int page = static_cast<int>(index) + 1;
    const auto crop = r.crop(index);
    const auto before = words_of(r.path, page, crop);
    const auto after = words_of(saved, page, crop);
    // Marks the words of the saved file that are already matched, so two equal words in one place
    // need two partners and a lost duplicate is noticed.
    std::vector<bool> used(after.size(), false);
    std::size_t kept = 0;
    for (const auto& w : before) {
        // Words that meet a mark are not looked for. This includes a word that merely touches one,
        // which may go or stay; all the others must be found again.
        if (std::any_of(marks.begin(), marks.end(), [&](const Area& m) { return meets(w.box, m); }))
            continue;
        ++kept;
        bool found = false;
        for (std::size_t j = 0; j < after.size() && !found; ++j) {
            if (used[j] || after[j].text != w.text) continue;
            bool same = true;
            // Every edge may differ by up to 0.01 point, which absorbs the rounding of numbers in
            // rewritten content but not a shift of the text that follows a removed word.
            for (int k = 0; k < 4; ++k) same = same && std::fabs(after[j].box[k] - w.box[k]) <= 0.01;
            if (same) used[j] = found = true;
        }
        EXPECT_TRUE(found) << "lost or moved: " << w.text;
    }
    // Makes sure the loop above had words to check, or, on a page with nothing but the marked
    // words, that there really were none.
    EXPECT_EQ(kept > 0, others_on_page);
    EXPECT_EQ(findings(saved, index, marks), 0u);
    const auto a = render(r.path, page, r.dir);
    const auto b = render(saved, page, r.dir);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    const double scale = 2.0;
    // Places where the picture may differ: the marks themselves and the old boxes of words that
    // are gone. A word is removed by whole glyphs, so a glyph that lies partly under a mark
    // changes the page beyond the mark's edge too.
    std::vector<Area> allowed = marks;
    for (const auto& w : before) {
        const bool still = std::any_of(after.begin(), after.end(), [&](const Word& x) {
            return x.text == w.text && std::fabs(x.box[0] - w.box[0]) <= 0.01 &&
                   std::fabs(x.box[1] - w.box[1]) <= 0.01;
        });
        if (!still) allowed.push_back(w.box);
    }
    std::size_t outside = 0, unfilled = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                                    static_cast<std::size_t>(x)) * 3;
            // The centre of the pixel in user space. With a visible box of 0 0 612 792, pixel x
            // 100, y 200 lies at 100.5 / 2 = 50.25 and 792 - 200.5 / 2 = 691.75.
            const double ux = crop.x0 + (x + 0.5) / scale;
            const double uy = crop.y1 - (y + 0.5) / scale;
            // One pixel, half a point. Pixels this close to a mark's edge may be blended with the
            // page behind, so they are not required to be black.
            const double margin = 1.0 / scale;
            const bool in_mark = std::any_of(marks.begin(), marks.end(), [&](const Area& m) {
                return ux > m[0] + margin && ux < m[2] - margin && uy > m[1] + margin && uy < m[3] - margin;
            });
            if (in_mark) {
                // Adds one for each colour value that isn't 0, so a single pixel can count up to
                // three times; the test needs the total to be zero.
                for (int k = 0; k < 3; ++k) unfilled += b.rgb[at + static_cast<std::size_t>(k)] != 0;
                continue;
            }
            int worst = 0;
            // The largest difference of the three colours. The bytes go through unsigned char
            // because plain char may be signed, and a value above 127 would then be read as
            // negative.
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int{static_cast<unsigned char>(a.rgb[at + static_cast<std::size_t>(k)])} -
                                                 int{static_cast<unsigned char>(b.rgb[at + static_cast<std::size_t>(k)])}));
            if (worst == 0) continue;
            // Two pixels, one point, around each allowed area. It takes in the blended edges,
            // including the rim of a mark that the stricter test above left out.
            const double grow = 2.0 / scale;
            const bool exempt = std::any_of(allowed.begin(), allowed.end(), [&](const Area& m) {
                return ux >= m[0] - grow && ux <= m[2] + grow && uy >= m[1] - grow && uy <= m[3] + grow;
            });
            outside += !exempt;
        }
    }
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(unfilled, 0u);
}

// Matches the whole word exactly as pdftotext splits it, punctuation included, and grows each box
// by one point so that the mark covers the outline of the glyphs and not just the reported box.
std::vector<Area> boxes_of(const std::vector<Word>& words, const std::string& text) {
    std::vector<Area> out;
    for (const auto& w : words)
        if (w.text == text) out.push_back(grown(w.box, 1));
    return out;
}

TEST(RedactionApply, AWordGoesFromEveryReaderOfTheSavedFile) {
    if (!tools({"pdftotext", "mutool", "qpdf"})) GTEST_SKIP() << "corpus or peer tools missing";
    Redacting r("pdfjs/tracemonkey.pdf");
    const auto marks = boxes_of(words_of(r.path, 1, r.crop(0)), "Haghighat");
    // The name occurs once on page 1 as a word of its own, so a single copy is marked; the copy in
    // the bibliography must survive. That is why the counts below fall by one and not to zero.
    ASSERT_EQ(marks.size(), 1u);
    r.mark(0, marks);
    ASSERT_TRUE(r.apply(std::nullopt));
    // Applying uses the marks up: none may remain as an annotation.
    EXPECT_EQ(queries::redaction_marks(*r.session.find(r.id).value()), 0u);
    const auto saved = r.saved();
    // The bibliography keeps its copy.
    EXPECT_EQ(occurrences(pdftotext(r.path), "Haghighat"), 2u);
    EXPECT_EQ(occurrences(pdftotext(saved), "Haghighat"), 1u);
    const auto txt = [](const std::string& p) {
        return tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", p}).out;
    };
    // Compared with the same reader's own count on the original, since two readers need not find a
    // word equally often.
    EXPECT_EQ(occurrences(txt(saved), "Haghighat"), occurrences(txt(r.path), "Haghighat") - 1);
    // Nor is the word left in any stream of the file.
    const auto qdf = [&](const std::string& p, const std::string& name) {
        // qpdf's QDF form writes the streams uncompressed, and without object streams every object
        // is in plain sight, so a search of the raw bytes also reaches text that no page shows.
        const auto out = r.dir.file(name);
        tk::run_tool({"qpdf", "--qdf", "--object-streams=disable", p, out});
        return occurrences(tk::read_file(out), "Haghighat");
    };
    EXPECT_EQ(qdf(r.path, "original.qdf"), 2u);
    EXPECT_EQ(qdf(saved, "saved.qdf"), 1u);
    expect_words_redacted(r, 0, marks, saved);
    // Exit code 0 means that qpdf found neither errors nor warnings.
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", saved}).exit_code, 0);
}

// Correct redactions pass the check: the space a removed word leaves behind, which a reader
// joins to the next word, is nothing left under the mark. The marks are find-and-redact's.
TEST(RedactionApply, FoundWordsGoWithoutTheCheckRefusingWhatTheirSpacesLeave) {
    if (!tools({"pdftotext"})) GTEST_SKIP() << "corpus or peer tools missing";
    struct Case {
        const char* file;
        std::vector<std::string> words;
    } cases[] = {
        {"pdfjs/issue6127.pdf", {"Code"}},
        {"pdfjs/freeculture.pdf", {"licensed", "version", "information"}},
        {"pdfjs/prefilled_f1040.pdf", {"Form", "Tax"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Redacting r(c.file);
        const auto& doc = *r.session.find(r.id).value();
        // The first three pages are enough to meet each case and keep the run short.
        auto pages = doc.info.pages;
        if (pages.size() > 3) pages.resize(3);
        redact_find::Query query;
        query.terms = c.words;
        auto hits = redact_find::find_hits(doc.display_bytes, nullptr, pages, query, nullptr);
        ASSERT_TRUE(hits);
        // With no hits there would be no marks, and every check below would hold for an untouched
        // file.
        ASSERT_FALSE(hits->empty());
        std::set<std::uint64_t> marked;
        for (const auto& hit : *hits) {
            annot::NewAnnotation n;
            n.page = hit.page;
            annot::shape::Redaction red;
            // The corners come as one flat list, eight numbers for each area, so a hit that spans
            // two lines has 16 and gives the mark two quads. The condition q + 8 <= size leaves
            // out an incomplete last group.
            for (std::size_t q = 0; q + 8 <= hit.quads.size(); q += 8)
                red.quads.push_back({hit.quads[q], hit.quads[q + 1], hit.quads[q + 2], hit.quads[q + 3],
                                     hit.quads[q + 4], hit.quads[q + 5], hit.quads[q + 6], hit.quads[q + 7]});
            n.shape = red;
            n.fill = annot::Rgb{0, 0, 0};
            ASSERT_TRUE(r.session.apply(r.id, edit::AddAnnotation{n}));
            marked.insert(hit.page);
        }
        const auto applied = r.apply(std::nullopt);
        ASSERT_TRUE(applied) << applied.error().message();
        const auto saved = r.saved();
        for (const auto p : marked) {
            // Hits count pages from 0, pdftotext from 1.
            const auto page = std::to_string(p + 1);
            const auto text = pdftotext(saved, {"-f", page, "-l", page});
            for (const auto& w : c.words) EXPECT_EQ(occurrences(text, w), 0u) << w << " on page " << page;
        }
    }
}

// A word broken at a line-final hyphen is a hit too, one mark over both parts: readers rejoin
// the parts, so once the marks are applied no reader finds the word anywhere.
TEST(RedactionApply, AWordBrokenAtAHyphenIsFoundAndGoes) {
    if (!tools({"pdftotext"})) GTEST_SKIP() << "corpus or peer tools missing";
    Redacting r("pdfjs/tracemonkey.pdf");
    const auto count = [](const std::string& path) {
        std::string text = pdftotext(path);
        // Lower case on both sides, as the search ignores case. The detour through unsigned char
        // is needed because tolower is undefined for negative values.
        for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return occurrences(text, "interpret");
    };
    const std::size_t before = count(r.path);
    ASSERT_GT(before, 0u);
    const auto& doc = *r.session.find(r.id).value();
    redact_find::Query query;
    query.terms = {"Interpret"};
    auto hits = redact_find::find_hits(doc.display_bytes, nullptr, doc.info.pages, query, nullptr);
    ASSERT_TRUE(hits);
    // The search and pdftotext must agree on the number before anything is marked. The final count
    // is worked out from it.
    EXPECT_EQ(hits->size(), before);
    std::size_t hyphenated = 0;
    for (const auto& hit : *hits) {
        // Whole words stay unmarked on purpose, so the count after saving has to fall by the
        // number of broken words and no further.
        if (!hit.hyphenated) continue;
        ++hyphenated;
        EXPECT_EQ(hit.quads.size(), 16u) << "one area on each line";
        annot::NewAnnotation n;
        n.page = hit.page;
        annot::shape::Redaction red;
        for (std::size_t q = 0; q + 8 <= hit.quads.size(); q += 8)
            red.quads.push_back({hit.quads[q], hit.quads[q + 1], hit.quads[q + 2], hit.quads[q + 3],
                                 hit.quads[q + 4], hit.quads[q + 5], hit.quads[q + 6], hit.quads[q + 7]});
        n.shape = red;
        n.fill = annot::Rgb{0, 0, 0};
        ASSERT_TRUE(r.session.apply(r.id, edit::AddAnnotation{n}));
    }
    EXPECT_GT(hyphenated, 0u);
    // The broken words alone are marked: what readers still find is what the plain search found.
    const auto applied = r.apply(std::nullopt);
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(count(r.saved()), before - hyphenated);
}

// A long document is searched on several threads; what comes back is what reading each page
// in turn finds, in page order, and the marks made of it go in as one edit, each on its page.
TEST(RedactionApply, ALongSearchFindsEachPagesHitsInPageOrderAndMarksThemInOneEdit) {
    if (!tk::corpus_available()) GTEST_SKIP() << "corpus missing";
    Redacting r("pdfjs/freeculture.pdf");
    const auto& doc = *r.session.find(r.id).value();
    ASSERT_GT(doc.info.pages.size(), 64u);
    redact_find::Query query;
    query.terms = {"culture"};
    auto hits = redact_find::find_hits(doc.display_bytes, nullptr, doc.info.pages, query, nullptr);
    ASSERT_TRUE(hits);

    // The reference: the same query run on one page after another with a single renderer. It
    // shares the matching of a page with find_hits but not the way the pages are divided up or the
    // results put together.
    std::vector<std::size_t> expected(doc.info.pages.size(), 0);
    quorvant_render::raster::PageRenderer renderer(doc.display_bytes, {});
    for (std::uint32_t p = 0; p < expected.size(); ++p) {
        const auto text = renderer.filtered_text(p, {});
        ASSERT_TRUE(text) << "page " << p + 1;
        expected[p] = redact_find::page_hits(*text, query).size();
    }
    std::vector<std::size_t> found(expected.size(), 0);
    for (std::size_t i = 0; i < hits->size(); ++i) {
        // Neighbours may be equal, since a page can hold many hits, but a lower page may never
        // follow a higher one. Merging the threads' results in the order they finish would break
        // this.
        if (i > 0) {
            ASSERT_LE((*hits)[i - 1].page, (*hits)[i].page) << "hit " << i;
        }
        ++found[(*hits)[i].page];
    }
    EXPECT_EQ(found, expected);
    ASSERT_GT(hits->size(), 100u);

    // All marks are gathered into one batch, so a single apply call adds them.
    edit::Batch marks{"Mark for redaction", {}};
    for (const auto& hit : *hits) {
        annot::NewAnnotation n;
        n.page = hit.page;
        annot::shape::Redaction red;
        for (std::size_t q = 0; q + 8 <= hit.quads.size(); q += 8)
            red.quads.push_back({hit.quads[q], hit.quads[q + 1], hit.quads[q + 2], hit.quads[q + 3],
                                 hit.quads[q + 4], hit.quads[q + 5], hit.quads[q + 6], hit.quads[q + 7]});
        n.shape = red;
        n.fill = annot::Rgb{0, 0, 0};
        marks.edits.push_back(edit::AddAnnotation{n});
    }
    ASSERT_TRUE(r.session.apply(r.id, edit::Edit{std::move(marks)}));
    const auto pages = quorvant_model::pages(r.doc());
    // Collects the names of all marks in a set. A name given twice would be stored once, and the
    // set would end up smaller than the number of hits.
    std::set<std::string> names;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::size_t redacts = 0;
        for (const auto& entry : quorvant_annot::lookup::annots(r.doc(), pages[p].id)) {
            const auto d = quorvant_annot::lookup::annot_dict(r.doc(), *entry.as_ref());
            if (d.name("Subtype") != std::string_view("Redact")) continue;
            ++redacts;
            if (const auto* nm = d.get("NM"); nm && nm->as_string()) names.insert(nm->as_string()->bytes);
        }
        EXPECT_EQ(redacts, expected[p]) << "page " << p + 1;
    }
    EXPECT_EQ(names.size(), hits->size()) << "every mark has a name of its own";
}

TEST(RedactionApply, AnEncryptedFileStaysEncryptedAndLosesTheMarkedWords) {
    if (!tools({"pdftotext", "qpdf"})) GTEST_SKIP() << "corpus or peer tools missing";
    Redacting r("qpdf/V4.pdf");
    const auto marks = [&] {
        // The label is two words to pdftotext, "Potato" and "7". Finding them side by side and
        // marking the box around both avoids a "7" that stands elsewhere.
        std::vector<Area> out;
        const auto words = words_of(r.path, 8, r.crop(7));
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i].text == "Potato" && words[i + 1].text == "7") {
                const auto& a = words[i].box;
                const auto& b = words[i + 1].box;
                out.push_back(grown({std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]),
                                     std::max(a[3], b[3])},
                                    1));
            }
        return out;
    }();
    ASSERT_EQ(marks.size(), 1u);
    r.mark(7, marks);
    // Names the page to apply, counted from 0, so index 7 is the page that pdftotext calls 8.
    ASSERT_TRUE(r.apply(std::vector<std::uint64_t>{7}));
    const auto saved = r.saved();
    // The saved file must still carry the revision 4 security handler; a rewrite that dropped the
    // encryption would fail here.
    EXPECT_NE(tk::run_tool({"qpdf", "--show-encryption", saved}).out.find("R = 4"), std::string::npos);
    const auto plain = r.dir.file("plain.pdf");
    const auto dec = tk::run_tool({"qpdf", "--decrypt", "--qdf", "--object-streams=disable", saved, plain});
    // qpdf ends with 3 when it succeeded with warnings, which is accepted here since the text can
    // still be read.
    EXPECT_TRUE(dec.exit_code == 0 || dec.exit_code == 3) << dec.err;
    const auto text = pdftotext(plain);
    EXPECT_EQ(text.find("Potato 7"), std::string::npos);
    // The labels of the 29 other pages must survive. The line break belongs to the search: without
    // it "Potato 1" would also be found in "Potato 10" and hide a loss.
    for (int i = 0; i < 30; ++i)
        if (i != 7) {
            EXPECT_NE(text.find("Potato " + std::to_string(i) + "\n"), std::string::npos) << i;
        }
    EXPECT_EQ(findings(plain, 7, marks), 0u);
    // The page shows nothing else.
    expect_words_redacted(r, 7, marks, saved, false);
}

// The width and height of every image pdfimages lists.
std::vector<std::pair<int, int>> image_sizes(const std::string& path,
                                             const std::vector<std::string>& pages = {}) {
    std::vector<std::string> args{"pdfimages", "-list"};
    args.insert(args.end(), pages.begin(), pages.end());
    args.push_back(path);
    std::vector<std::pair<int, int>> out;
    const auto list = tk::run_tool(args).out;
    // Looks for rows whose type column says "image" and reads the two numbers after it, the width
    // and the height. An occurrence that isn't followed by two numbers is passed over.
    for (std::size_t at = list.find("image"); at != std::string::npos; at = list.find("image", at + 1)) {
        int w = 0, h = 0;
        if (std::sscanf(list.c_str() + at, "image %d %d", &w, &h) == 2) out.emplace_back(w, h);
    }
    return out;
}

TEST(RedactionApply, AnImageCoveredByAMarkGoes) {
    if (!tools({"pdfimages", "pdftotext"})) GTEST_SKIP() << "corpus or peer tools missing";
    // The page draws, scaled by 4.17, a 100 x 200, a 200 x 100 and a 200 x 200 image; peers read
    // the first one's name only once the content is written again. The mark covers the third.
    const auto sizes = [](const std::string& p) { return image_sizes(p); };
    const auto original = sizes(corpus("qpdf/name-pound-images.pdf"));
    ASSERT_EQ(std::count(original.begin(), original.end(), std::pair{200, 200}), 1);
    Redacting r("qpdf/name-pound-images.pdf");
    // The image is 200 units scaled by 4.17, so 834 on each side; the mark is 839 by 839 and
    // leaves a small rim around it.
    r.mark(0, {{1040, 206, 1879, 1045}});
    ASSERT_TRUE(r.apply(std::nullopt));
    const auto got = sizes(r.saved());
    EXPECT_EQ(std::count(got.begin(), got.end(), std::pair{200, 200}), 0);
    // The image next to it must survive, so taking out everything the page draws would not pass.
    EXPECT_EQ(std::count(got.begin(), got.end(), std::pair{200, 100}), 1);
}

TEST(RedactionApply, AHighlightUnderAMarkGoesWithItsPopUpOthersStay) {
    if (!tools({"pdftotext", "qpdf"})) GTEST_SKIP() << "corpus or peer tools missing";
    Redacting r("pdfjs/tracemonkey_with_editable_annotations.pdf");
    // Every annotation of the file with its page and rectangle.
    struct Listed {
        std::size_t page;
        quorvant_cos::ObjRef ref;
        std::string subtype;
        Area rect;
    };
    std::vector<Listed> all;
    const auto pages = quorvant_model::pages(r.doc());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        for (const auto& e : quorvant_redact::annots_of(r.doc(), pages[i].dict)) {
            const auto ref = e.as_ref();
            // Annotations are told apart by their reference, before and after the edit, so one
            // written directly into the page's list can't be followed and is left out.
            if (!ref) continue;
            const auto o = r.doc().get(ref->num);
            const auto* d = o ? o->as_dict() : nullptr;
            if (!d) continue;
            const auto rect = quorvant_redact::rect_of(r.doc(), d->get("Rect"));
            if (!rect) continue;
            // Holds copies, not pointers into the document, so the list still describes the old
            // state once the marks are applied.
            all.push_back({i, *ref, std::string(d->name("Subtype").value_or("")), *rect});
        }
    }
    const auto highlight = std::find_if(all.begin(), all.end(), [](const Listed& l) { return l.subtype == "Highlight"; });
    ASSERT_NE(highlight, all.end());
    // The mark is exactly the highlight's own rectangle, and the annotation has to go for lying
    // under it.
    const Area mark = highlight->rect;
    r.mark(highlight->page, {mark});
    ASSERT_TRUE(r.apply(std::nullopt));
    const auto& doc = r.doc();
    const auto now = quorvant_redact::listed_annotations(doc);
    EXPECT_FALSE(now.contains(highlight->ref));
    for (const auto& l : all) {
        // Nothing was marked on the other pages, so every annotation there must still be listed.
        if (l.page != highlight->page) {
            EXPECT_TRUE(now.contains(l.ref)) << l.ref.to_string();
            continue;
        }
        // Strictly greater, unlike meets(): an annotation that shares just an edge with the mark
        // does not overlap it and is expected to stay.
        const bool overlapping = std::min(l.rect[2], mark[2]) > std::max(l.rect[0], mark[0]) &&
                                 std::min(l.rect[3], mark[3]) > std::max(l.rect[1], mark[1]);
        // Pop-ups on the marked page are not judged, because one can go with the highlight it
        // belongs to although its own rectangle lies elsewhere.
        if (!overlapping && l.subtype != "Popup") {
            EXPECT_TRUE(now.contains(l.ref)) << l.ref.to_string();
        }
    }
    const auto saved = r.saved();
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", saved}).exit_code, 0);
}

TEST(RedactionApply, StalePageDataGoesFromTheRedactedPageOnly) {
    if (!tools({"pdftotext", "qpdf"})) GTEST_SKIP() << "corpus or peer tools missing";
    {
        Redacting r("qpdf/lin8.pdf");
        const auto words = words_of(r.path, 1, r.crop(0));
        std::vector<Area> marks;
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i].text == "Potato" && words[i + 1].text == "0")
                marks.push_back(grown({words[i].box[0], std::min(words[i].box[1], words[i + 1].box[1]),
                                       words[i + 1].box[2], std::max(words[i].box[3], words[i + 1].box[3])},
                                      1));
        ASSERT_EQ(marks.size(), 1u);
        r.mark(0, marks);
        ASSERT_TRUE(r.apply(std::nullopt));
        const auto saved = r.saved();
        Doc out = Doc::open_as(bytes_of(tk::read_file(saved)), {}, Doc::kMaxDecodeLimit).value();
        const auto pages = quorvant_model::pages(out);
        ASSERT_EQ(pages.size(), 30u);
        EXPECT_EQ(pages[0].dict.get("Thumb"), nullptr);
        // The thumbnail shows the page as it was, so it has to go from the redacted page, while
        // the pages that didn't change keep theirs.
        for (std::size_t i = 1; i < pages.size(); ++i) EXPECT_NE(pages[i].dict.get("Thumb"), nullptr) << i;
        EXPECT_EQ(pdftotext(saved, {"-f", "1", "-l", "1"}).find("Potato 0"), std::string::npos);
    }
    {
        Redacting r("pdfjs/personwithdog.pdf");
        const auto crop = r.crop(0);
        const auto original = tk::read_file(r.path);
        const auto pages = quorvant_model::pages(r.doc());
        const auto* private_data = pages[0].dict.get("PieceInfo");
        ASSERT_NE(private_data, nullptr);
        const auto resolved = r.doc().resolve(*private_data);
        ASSERT_TRUE(resolved && resolved->as_dict());
        // The first key in the page's private data serves as a marker in the raw file. Searching
        // the saved bytes for it shows that the data itself is gone, not merely the page's link to
        // it.
        const std::string key = resolved->as_dict()->entries().front().first;
        r.mark(0, {{crop.x0 + 10, crop.y0 + 10, crop.x0 + 60, crop.y0 + 60}});
        ASSERT_TRUE(r.apply(std::nullopt));
        const auto saved = tk::read_file(r.saved());
        Doc out = Doc::open_as(bytes_of(saved), {}, Doc::kMaxDecodeLimit).value();
        const auto page = quorvant_model::pages(out).at(0);
        EXPECT_EQ(page.dict.get("PieceInfo"), nullptr);
        EXPECT_EQ(page.dict.get("Thumb"), nullptr);
        // Shows that the key can be read in the original's raw bytes; without this, the search of
        // the saved file would prove nothing.
        EXPECT_NE(original.find("/" + key), std::string::npos);
        EXPECT_EQ(saved.find("/" + key), std::string::npos) << key;
    }
}

// Structure elements by object number.
std::vector<std::pair<std::uint32_t, quorvant_cos::Dict>> elements(const Doc& doc) {
    std::vector<std::pair<std::uint32_t, quorvant_cos::Dict>> out;
    for (const auto num : doc.object_numbers()) {
        const auto o = doc.get(num);
        const auto* d = o ? o->as_dict() : nullptr;
        if (!d || !d->get("S") || !d->get("P")) continue;
        // /Type is optional in a structure element, so a dictionary with /S and /P but no type
        // counts, and one with another type doesn't. The dictionaries are copied, which lets the
        // list from before the edit be compared with the one after it.
        if (const auto type = d->name("Type"); !type || *type == "StructElem") out.emplace_back(num, *d);
    }
    return out;
}

TEST(RedactionApply, TaggedTextLosesTheAlternateTextsOfWhatChanged) {
    if (!tools({"pdftotext", "qpdf"})) GTEST_SKIP() << "corpus or peer tools missing";
    {
        // A paragraph of a tagged page: one mark over the lines of 30 words.
        Redacting r("perf/pdf-spec-1-100.pdf");
        const auto before = elements(r.doc());
        const auto words = words_of(r.path, 10, r.crop(9));
        ASSERT_GT(words.size(), 60u);
        // Starts inside out, with the low sides high and the high sides low, so the first word
        // replaces all four values and each later word can only widen the box.
        Area paragraph{1e9, 1e9, -1e9, -1e9};
        for (std::size_t i = 30; i < 60; ++i)
            paragraph = {std::min(paragraph[0], words[i].box[0]), std::min(paragraph[1], words[i].box[1]),
                         std::max(paragraph[2], words[i].box[2]), std::max(paragraph[3], words[i].box[3])};
        const std::vector<Area> marks{grown(paragraph, 1)};
        r.mark(9, marks);
        ASSERT_TRUE(r.apply(std::nullopt));
        const auto after = elements(r.doc());
        // Thousands of elements on each side: look the old ones up by number.
        std::unordered_map<std::uint32_t, const quorvant_cos::Dict*> before_by_num;
        for (const auto& [num, d] : before) before_by_num.emplace(num, &d);
        std::size_t changed = 0;
        for (const auto& [num, d] : after) {
            const auto was = before_by_num.find(num);
            // Elements that are new or unchanged are passed over. One that did change describes
            // altered content, so it may keep neither /Alt nor /ActualText, which could repeat the
            // removed words.
            if (was == before_by_num.end() || *was->second == d) continue;
            ++changed;
            EXPECT_EQ(d.get("Alt"), nullptr) << num;
            EXPECT_EQ(d.get("ActualText"), nullptr) << num;
        }
        // If no element had changed, the loop would have tested nothing.
        EXPECT_GT(changed, 0u);
        const auto saved = r.saved();
        const auto check = tk::run_tool({"qpdf", "--check", saved});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        EXPECT_EQ(findings(saved, 9, marks), 0u);
        expect_words_redacted(r, 9, marks, saved);
    }
    {
        // The displayed formula of a tagged file: its /Alt must not survive anywhere.
        Redacting r("pdfjs/bug1937438_from_word.pdf");
        const auto words = words_of(r.path, 1, r.crop(0));
        ASSERT_FALSE(words.empty());
        Area formula{1e9, 1e9, -1e9, -1e9};
        for (const auto& w : words) {
            // Skips words whose top is above the bottom of the first word, which leaves out the
            // first line; everything below it is joined into one box.
            if (w.box[3] > words.front().box[1]) continue;
            formula = {std::min(formula[0], w.box[0]), std::min(formula[1], w.box[1]),
                       std::max(formula[2], w.box[2]), std::max(formula[3], w.box[3])};
        }
        // Still inside out (1e9 against -1e9) if no word lay below the first line, so this also
        // shows that something was collected.
        ASSERT_LT(formula[0], formula[2]);
        r.mark(0, {grown(formula, 1)});
        ASSERT_TRUE(r.apply(std::nullopt));
        const auto saved = r.saved();
        const auto qdf = r.dir.file("qdf.pdf");
        ASSERT_EQ(tk::run_tool({"qpdf", "--qdf", "--object-streams=disable", saved, qdf}).exit_code, 0);
        const auto text = tk::read_file(qdf);
        EXPECT_EQ(text.find("sum from n equals"), std::string::npos);
        // The alternate text of another formula stays, so the removal is confined to what the mark
        // touched.
        EXPECT_NE(text.find("/Alt (pi)"), std::string::npos);
        // One end marker means that the file was written anew. An appended revision would keep the
        // old bytes, alternate text included, in front of it.
        EXPECT_EQ(occurrences(tk::read_file(saved), "%%EOF"), 1u);
    }
}

// The Type 3 font of the page's resources, with its glyph procedures.
std::optional<quorvant_cos::Dict> type3_font(const Doc& doc) {
    const auto pages = quorvant_model::pages(doc);
    const auto* res = pages.at(0).dict.get("Resources");
    const auto resources = res ? quorvant_redact::dict_copy_of(doc, *res) : std::nullopt;
    const auto* fonts = resources ? resources->get("Font") : nullptr;
    const auto font_dict = fonts ? quorvant_redact::dict_copy_of(doc, *fonts) : std::nullopt;
    if (!font_dict) return std::nullopt;
    // Takes the first Type 3 font of page 1. Both the font and its dictionaries are copies, and
    // any missing step gives an empty result instead of a failure.
    for (const auto& [name, value] : *font_dict) {
        auto f = quorvant_redact::dict_copy_of(doc, value);
        if (f && f->name("Subtype") == "Type3") return f;
    }
    return std::nullopt;
}

TEST(RedactionApply, Type3GlyphsGoOnlyWhenNothingShowsThemAnyMore) {
    if (!tools({"pdftotext", "qpdf"})) GTEST_SKIP() << "corpus or peer tools missing";
    const char* rel = "pdfjs/Type3WordSpacing.pdf";
    // The number of glyph procedures in that font, or 0 when the font or its procedures are
    // missing.
    const auto procs = [](const Doc& doc) -> std::size_t {
        const auto f = type3_font(doc);
        if (!f || !f->get("CharProcs")) return 0;
        return quorvant_redact::dict_copy_of(doc, *f->get("CharProcs")).value_or(quorvant_cos::Dict{}).size();
    };
    {
        Redacting r(rel);
        const std::size_t before = procs(r.doc());
        ASSERT_GT(before, 0u);
        // The first line: the words pdftotext reads at its height.
        const auto words = words_of(r.path, 1, r.crop(0));
        std::vector<Area> marks;
        // Words belong to the first line when their top edges lie within 0.01 point of the first
        // word's. The boxes are used without growing them.
        for (const auto& w : words)
            if (std::fabs(w.box[3] - words.front().box[3]) < 0.01) marks.push_back(w.box);
        ASSERT_GE(marks.size(), 2u);
        r.mark(0, marks);
        ASSERT_TRUE(r.apply(std::nullopt));
        const auto saved = r.saved();
        Doc out = Doc::open_as(bytes_of(tk::read_file(saved)), {}, Doc::kMaxDecodeLimit).value();
        // The lines below still use the font, so no glyph procedure may be dropped although part
        // of the text that used them is gone.
        EXPECT_EQ(procs(out), before);
        EXPECT_EQ(findings(saved, 0, marks), 0u);
    }
    {
        Redacting r(rel);
        const auto crop = r.crop(0);
        // The whole visible box is marked, so nothing on the page shows the font any more and its
        // glyph procedures, which are drawings of the removed characters, must leave the file.
        r.mark(0, {{crop.x0, crop.y0, crop.x1, crop.y1}});
        ASSERT_TRUE(r.apply(std::nullopt));
        const auto saved = r.saved();
        const auto qdf = r.dir.file("qdf.pdf");
        ASSERT_EQ(tk::run_tool({"qpdf", "--qdf", "--object-streams=disable", saved, qdf}).exit_code, 0);
        EXPECT_EQ(tk::read_file(qdf).find("/CharProcs"), std::string::npos);
        EXPECT_EQ(pdftotext(saved).find("ab"), std::string::npos);
    }
}

TEST(RedactionApply, AFormSharedByTwoPagesChangesOnTheMarkedPageOnly) {
    if (!tools({"pdftotext", "qpdf"})) GTEST_SKIP() << "corpus or peer tools missing";
    tk::TempDir dir;
    const auto source = corpus("pdfjs/tracemonkey.pdf");
    const auto input = dir.file("underlay.pdf");
    // Puts page 3 of the source under pages 1 and 2: the empty --from= selects no page for a first
    // round, and --repeat=3 uses page 3 for every target page. Both pages then draw the same form.
    const auto made = tk::run_tool({"qpdf", source, "--underlay", source, "--to=1-2", "--from=",
                                    "--repeat=3", "--", input});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    Redacting r("underlay.pdf", {}, bytes_of(tk::read_file(input)));
    // The constructor made a corpus path out of the name; later checks need the file that was
    // built here.
    r.path = input;
    const auto crop = r.crop(0);
    // A word of the form (page 3 of the source) clear of page 1's own words.
    const auto own = words_of(source, 1, crop);
    const auto form_words = words_of(source, 3, crop);
    std::optional<Word> target;
    for (const auto& w : form_words) {
        if (w.text.size() < 6) continue;
        // Grown by 2 where the mark is grown by 1, so the mark keeps a distance of a point from
        // the page's own words. The word must also be unique within the form, which makes the
        // expected loss exactly one.
        const Area g = grown(w.box, 2);
        if (std::none_of(own.begin(), own.end(), [&](const Word& o) { return meets(o.box, g); }) &&
            std::count_if(form_words.begin(), form_words.end(), [&](const Word& o) { return o.text == w.text; }) == 1) {
            target = w;
            break;
        }
    }
    ASSERT_TRUE(target);
    const std::vector<Area> marks{grown(target->box, 1)};
    r.mark(0, marks);
    ASSERT_TRUE(r.apply(std::nullopt));
    const auto saved = r.saved();
    // Page 2 draws the same form, so its text has to be identical to before. Changing the shared
    // form in place would take the word from this page too.
    EXPECT_EQ(pdftotext(saved, {"-f", "2", "-l", "2"}), pdftotext(input, {"-f", "2", "-l", "2"}));
    // One fewer and not none, because the page's own text may contain the same word.
    EXPECT_EQ(occurrences(pdftotext(saved, {"-f", "1", "-l", "1"}), target->text),
              occurrences(pdftotext(input, {"-f", "1", "-l", "1"}), target->text) - 1);
    EXPECT_EQ(findings(saved, 0, marks), 0u);
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", saved}).exit_code, 0);
}

// The rectangle of each widget on a page, by its reference.
std::vector<std::pair<quorvant_cos::ObjRef, Area>> widgets_on(const Doc& doc, std::size_t index) {
    std::vector<std::pair<quorvant_cos::ObjRef, Area>> out;
    const auto pages = quorvant_model::pages(doc);
    for (const auto& e : quorvant_redact::annots_of(doc, pages.at(index).dict)) {
        const auto ref = e.as_ref();
        const auto o = ref ? doc.get(ref->num) : nullptr;
        const auto* d = o ? o->as_dict() : nullptr;
        if (!d || d->name("Subtype") != "Widget") continue;
        if (const auto rect = quorvant_redact::rect_of(doc, d->get("Rect"))) out.emplace_back(*ref, *rect);
    }
    return out;
}

// (full name, value) of every field as qpdf reads the form.
std::vector<std::pair<std::string, std::string>> qpdf_fields(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--json", "--json-key=acroform", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::pair<std::string, std::string>> out;
    // Parsing without exceptions: output that isn't JSON gives an empty list, so a comparison with
    // the expected fields fails instead of ending the run.
    const auto json = nlohmann::json::parse(r.out, nullptr, false);
    if (json.is_discarded()) return out;
    // The value is kept as JSON text, so a string keeps its quotes and differs from a number or a
    // name that looks the same. The order is qpdf's, and the comparisons depend on it.
    for (const auto& f : json["acroform"]["fields"])
        out.emplace_back(f["fullname"].get<std::string>(), f["value"].dump());
    return out;
}

TEST(RedactionApply, AFieldUnderAMarkGoesWithAllItsWidgetsOthersKeepTheirValues) {
    if (!tools({"qpdf", "pdfimages"})) GTEST_SKIP() << "corpus or peer tools missing";
    {
        const char* rel = "qpdf/form-document-defaults.pdf";
        Redacting r(rel);
        const auto widgets = widgets_on(r.doc(), 2);
        // "Text Box 2" is the field whose dictionary is its widget, object 10.
        const auto target = std::find_if(widgets.begin(), widgets.end(),
                                         [](const auto& w) { return w.first.num == 10; });
        ASSERT_NE(target, widgets.end());
        r.mark(2, {target->second});
        ASSERT_TRUE(r.apply(std::nullopt));
        const auto saved = r.saved();
        auto want = qpdf_fields(r.path);
        std::erase_if(want, [](const auto& f) { return f.first == "Text Box 2"; });
        // Exactly one entry was taken out of the expected list, so the name existed and belonged
        // to a single field.
        ASSERT_EQ(want.size() + 1, qpdf_fields(r.path).size());
        EXPECT_EQ(qpdf_fields(saved), want);
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", saved}).exit_code, 0);
    }
    {
        // The 983 x 66 picture of page 3 is a push button's appearance: marking half of it takes
        // the whole field, and the picture with it.
        Redacting r("qpdf/form-filled-by-acrobat.pdf");
        const auto widgets = widgets_on(r.doc(), 2);
        // The button is found by its size, 237.7 by 17.8 points with half a point to spare, and
        // not by an object number.
        const auto button = std::find_if(widgets.begin(), widgets.end(), [](const auto& w) {
            return std::fabs((w.second[2] - w.second[0]) - 237.7) < 0.5 &&
                   std::fabs((w.second[3] - w.second[1]) - 17.8) < 0.5;
        });
        ASSERT_NE(button, widgets.end());
        const Area& b = button->second;
        const auto images = [](const std::string& p) { return image_sizes(p, {"-f", "3", "-l", "3"}); };
        ASSERT_EQ(images(r.path), (std::vector<std::pair<int, int>>{{983, 66}}));
        const auto before = qpdf_fields(r.path);
        // Covers the left half alone. Half a button can't be removed, so the whole field is
        // expected to go.
        r.mark(2, {{b[0], b[1], (b[0] + b[2]) / 2, b[3]}});
        ASSERT_TRUE(r.apply(std::nullopt));
        const auto saved = r.saved();
        // The picture was the only image on the page and was drawn by the button's appearance, so
        // the list has to be empty afterwards.
        EXPECT_TRUE(images(saved).empty());
        EXPECT_EQ(qpdf_fields(saved).size() + 1, before.size());
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", saved}).exit_code, 0);
    }
}

// The file with one Redact annotation written on a page as given, for marks the annotation
// edit would not make.
doc_state::Bytes with_mark(const std::string& rel, std::size_t index, quorvant_cos::Dict mark) {
    auto doc = Doc::open_as(bytes_of(tk::read_file(corpus(rel))), {}, Doc::kMaxDecodeLimit).value();
    const auto page = quorvant_model::pages(doc).at(index).id;
    // Type and subtype are set here, so a caller gives just the entries whose effect it tests,
    // even ones that are unusable.
    mark.set("Type", quorvant_cos::Object::name("Annot"));
    mark.set("Subtype", quorvant_cos::Object::name("Redact"));
    const auto ref = doc.add(quorvant_cos::Object(std::move(mark)));
    auto changed = doc.update_dict(page.num, page.generation, [&](quorvant_cos::Dict& d) {
        quorvant_cos::Array list;
        // The existing list is resolved and copied before the mark is added, so the page keeps its
        // other annotations. A page without a list gets a new one.
        if (const auto* a = d.get("Annots")) list = *doc.resolve(*a)->as_array();
        list.push_back(quorvant_cos::Object(ref));
        d.set("Annots", quorvant_cos::Object(std::move(list)));
    });
    EXPECT_TRUE(changed);
    // Written as an incremental update, so the corpus file's own bytes stay as they are and the
    // mark arrives as a later revision.
    auto bytes = quorvant_cos::writer::write_incremental(doc, {}).value();
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

quorvant_cos::Object numbers(std::initializer_list<double> values) {
    quorvant_cos::Array a;
    for (double v : values) a.push_back(quorvant_cos::Object::real(v));
    return quorvant_cos::Object(std::move(a));
}

// Each refusal leaves the document and its undo steps as they were.
void expect_refused(Redacting& r, std::optional<std::vector<std::uint64_t>> pages,
                    const std::string& message) {
    const auto undo = r.session.find(r.id).value()->editor->undo.size();
    // A copy from before the attempt, compared afterwards by its set of modified objects: an edit
    // that began its work and then gave up would show there.
    const auto before = r.doc().clone();
    const auto e = r.apply(std::move(pages));
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(), message);
    EXPECT_EQ(r.session.find(r.id).value()->editor->undo.size(), undo);
    EXPECT_EQ(r.doc().modified_objects(), before.modified_objects());
    // True after any redaction that succeeded on this document, so this helper has to run before
    // the first successful apply.
    EXPECT_FALSE(r.doc().content_removed());
}

TEST(RedactionApply, RefusalsLeaveTheDocumentAndItsHistory) {
    if (!tools({"pdftotext"})) GTEST_SKIP() << "corpus or peer tools missing";
    {
        Redacting r("qpdf/bad-data.pdf");
        const auto crop = r.crop(0);
        r.mark(0, {{crop.x0 + 50, crop.y1 - 100, crop.x0 + 200, crop.y1 - 50}});
        expect_refused(r, std::nullopt,
                       "page 1 has content that can't be read, so it can't be redacted safely");
    }
    {
        // An overlay text with an unassigned character, which no face draws.
        quorvant_cos::Dict mark;
        mark.set("Rect", numbers({100, 100, 200, 200}));
        mark.set("IC", numbers({0, 0, 0}));
        mark.set("OverlayText", quorvant_cos::Object(quorvant_cos::PdfString::text("A\u0378B")));
        Redacting r("pdfjs/tracemonkey.pdf", {}, with_mark("pdfjs/tracemonkey.pdf", 0, mark));
        // The same checks as in expect_refused, written out because the message is matched in
        // parts here and not as a whole.
        const auto undo = r.session.find(r.id).value()->editor->undo.size();
        const auto e = r.apply(std::nullopt);
        ASSERT_FALSE(e);
        EXPECT_THAT(e.error().message(),
                    ::testing::AllOf(::testing::HasSubstr("U+0378"),
                                     ::testing::HasSubstr("the overlay text of a redaction mark on page 1"),
                                     ::testing::HasSubstr("(nothing was redacted)")));
        EXPECT_EQ(r.session.find(r.id).value()->editor->undo.size(), undo);
        EXPECT_FALSE(r.doc().content_removed());
        // Marks exist, but not on the chosen page.
        expect_refused(r, std::vector<std::uint64_t>{3}, "there are no redaction marks to apply");
    }
    {
        // A mark whose area can't be read, on the page being applied.
        quorvant_cos::Dict mark;
        // Three numbers are not a rectangle, and the mark has no QuadPoints either, so nothing
        // says which text it was meant to cover.
        mark.set("Rect", numbers({100, 100, 200}));
        Redacting r("pdfjs/tracemonkey.pdf", {}, with_mark("pdfjs/tracemonkey.pdf", 2, mark));
        // A second mark, which is readable and on another page: it shows below that the unreadable
        // one blocks its own page and not the others.
        r.mark(0, {{100, 100, 200, 200}});
        expect_refused(r, std::vector<std::uint64_t>{2},
                       "1 redaction mark(s) have no readable area (neither usable QuadPoints nor a "
                       "usable Rect), so the text under them can't be known; nothing was redacted. "
                       "Remove those marks or mark the text again, then apply again");
        // Page 1's mark can still be applied; page 3's stays pending.
        ASSERT_TRUE(r.apply(std::vector<std::uint64_t>{0}));
        // The page is counted from 0, so 2 is the third page, the one that messages call page 3.
        EXPECT_EQ(quorvant_redact::marks_checked(r.doc()).no_area, (std::vector<std::uint64_t>{2}));
    }
}

TEST(RedactionApply, AnXfaFormIsRedactedOnlyWithItsXfaTakenOut) {
    if (!tools({"qpdf"})) GTEST_SKIP() << "corpus or peer tools missing";
    Redacting r("pdfjs/xfa_issue14315.pdf");
    const auto crop = r.crop(0);
    r.mark(0, {{crop.x0 + 50, crop.y1 - 100, crop.x0 + 200, crop.y1 - 50}});
    const auto undo = r.session.find(r.id).value()->editor->undo.size();
    const auto applied = r.apply(std::nullopt);
    ASSERT_TRUE(applied) << applied.error().message();
    // The opposite of a refusal: the undo history has grown and the document records that content
    // was removed.
    EXPECT_GT(r.session.find(r.id).value()->editor->undo.size(), undo);
    EXPECT_TRUE(r.doc().content_removed());
    const auto saved = r.saved();
    // Lists the file's objects as JSON, where a name used as a key appears in quotes. The search
    // therefore covers the whole file and not just the form dictionary.
    const auto json = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", saved});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_EQ(json.out.find("\"/XFA\""), std::string::npos);
    EXPECT_EQ(json.out.find("\"/NeedsRendering\""), std::string::npos);
    // The source is damaged (qpdf warns); the rewrite must not add errors.
    EXPECT_NE(tk::run_tool({"qpdf", "--check", saved}).exit_code, 2);
}

TEST(RedactionApply, ARedactedFileWithRevisionsIsSavedWhole) {
    if (!tools({"qpdf"})) GTEST_SKIP() << "corpus or peer tools missing";
    Redacting r("pdfjs/tracemonkey_annotation_on_page_8.pdf");
    const auto original = tk::read_file(r.path);
    // Several end markers show that the source has earlier revisions. Without them the count of
    // one after saving would say nothing about old bytes being dropped.
    EXPECT_GT(occurrences(original, "%%EOF"), 1u);
    r.mark(0, {{100, 600, 300, 700}});
    ASSERT_TRUE(r.apply(std::nullopt));
    const auto saved = r.saved();
    EXPECT_EQ(occurrences(tk::read_file(saved), "%%EOF"), 1u);
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", saved}).exit_code, 0);
}

}  // namespace

}  // namespace redaction_apply_test

namespace redaction_apply_test {

namespace {

// Bookmarks (one in UTF-16, one list looping back), destination names both ways (a name-tree
// kid listed twice), an XMP packet and document information, each holding "secret" or not.
std::string text_left_pdf() {
    // The packet holds "secret" as an attribute and, with an escaped ampersand, as element text,
    // next to two values without it, so both ways of writing a property are read.
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description pdf:Producer=\"secret "
        "maker\" xmp:CreatorTool='nobody'><dc:title>Secret&amp;co</dc:title><dc:rights>"
        "none</dc:rights></rdf:Description></rdf:RDF></x:xmpmeta>";
    // Bookmark 5 leads to 6, which leads back to 5, and 7 is a child of 5. Destination names stand
    // in the old dictionary (object 8) and in the name tree (object 9), whose single kid is listed
    // twice. A walk without a memory of visited objects would never end or would count twice.
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /Dests 8 0 R /Names << /Dests 9 "
        "0 R >> /Metadata 11 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "4 0 obj << /Type /Outlines /First 5 0 R >> endobj\n"
        "5 0 obj << /Title (Secret one) /Next 6 0 R /First 7 0 R >> endobj\n"
        "6 0 obj << /Title (Public) /Next 5 0 R >> endobj\n"
        // "The SECRET plan" in UTF-16BE.
        "7 0 obj << /Title <FEFF005400680065002000530045004300520045005400200070006C0061006E> >> "
        "endobj\n"
        "8 0 obj << /secretA [3 0 R /Fit] /other [3 0 R /Fit] >> endobj\n"
        "9 0 obj << /Kids [10 0 R 10 0 R] >> endobj\n"
        "10 0 obj << /Names [(secret.b) [3 0 R /Fit] (x) [3 0 R /Fit]] >> endobj\n"
        "11 0 obj << /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
        " >>\nstream\n" + xmp + "\nendstream\nendobj\n"
        "12 0 obj << /Title (A secret) /Author (jane@example.com) /Subject (Secrets) >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info 12 0 R >>\nstartxref\n{{startxref}}\n"
        "%%EOF\n");
}

TEST(RedactFind, TextLeftInBookmarksNamesAndMetadataIsCountedOnce) {
    Session session{Services::defaults()};
    const auto id = session.open("left.pdf", {}, bytes_of(text_left_pdf()), std::nullopt);
    ASSERT_TRUE(id);
    const Doc& doc = session.find(*id).value()->editor->doc;
    using L = redact_find::LeftElsewhere;
    // The same term twice, once as a whole word and once anywhere: the difference between their
    // results is made by "secretA" and "Secrets".
    redact_find::Query whole;
    whole.terms = {"secret"};
    whole.whole_words = true;
    redact_find::Query anywhere;
    anywhere.terms = {"secret"};
    redact_find::Query email;
    email.pattern = 1;
    redact_find::Query nothing;
    nothing.terms = {"absent"};
    struct Case {
        const char* name;
        std::vector<redact_find::Query> queries;
        L want;
    };
    // Counts are bookmarks, names, metadata. As a whole word: "Secret one" and "The SECRET plan"
    // make 2, "secret.b" makes 1, and "secret maker", "Secret&co" and "A secret" make 3. Anywhere
    // adds the name "secretA" and the subject "Secrets", giving 2, 2, 4. Both queries together
    // give the same, since an item counts once however many queries it meets.
    const std::vector<Case> cases{
        // "secretA" and "Secrets" are other words; "secret.b" is one name though its kid is
        // listed twice, and the looping list ends where it began.
        {"whole words", {whole}, L{2, 1, 3}},
        {"anywhere", {anywhere}, L{2, 2, 4}},
        {"a pattern", {email}, L{0, 0, 1}},
        {"an item holding two queries counts once", {whole, anywhere}, L{2, 2, 4}},
        {"nothing found", {nothing}, L{}},
        {"no query", {}, L{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const L got = redact_find::left_elsewhere(doc, c.queries);
        EXPECT_EQ(got.bookmarks, c.want.bookmarks);
        EXPECT_EQ(got.names, c.want.names);
        EXPECT_EQ(got.metadata, c.want.metadata);
    }
    // The finder of the pages reads these texts: case folded, white space as one space.
    EXPECT_TRUE(redact_find::holds("Top\tSECRET\nfile", anywhere));
    EXPECT_FALSE(redact_find::holds("secretly", whole));
    // Empty text holds nothing, whatever the query.
    EXPECT_FALSE(redact_find::holds("", anywhere));
}

TEST(RedactFind, TheBookmarksAndNamesOfALongManualThatHoldAWord) {
    if (!tools({"qpdf"})) GTEST_SKIP() << "corpus or peer tools missing";
    const std::string path = corpus("long/pgfmanual.pdf");
    Session session{Services::defaults()};
    const auto id = session.open("pgfmanual.pdf", {}, bytes_of(tk::read_file(path)), std::nullopt);
    ASSERT_TRUE(id);
    redact_find::Query query;
    query.terms = {"arrow"};
    const auto got =
        redact_find::left_elsewhere(session.find(*id).value()->editor->doc, std::vector{query});
    // qpdf's reading of the same outline: every title holding the word in any case.
    const auto out = tk::run_tool({"qpdf", "--json", "--json-key=outlines", path});
    ASSERT_EQ(out.exit_code, 0) << out.err;
    const auto json = nlohmann::json::parse(out.out);
    std::uint64_t titles = 0;
    // Goes down through the nested "kids", so bookmarks of every level are counted. It is a
    // std::function because the lambda has to call itself by name.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& list) {
        for (const auto& item : list) {
            std::string title = item.value("title", "");
            for (auto& ch : title) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (title.find("arrow") != std::string::npos) ++titles;
            if (item.contains("kids")) walk(item["kids"]);
        }
    };
    walk(json["outlines"]);
    EXPECT_EQ(got.bookmarks, titles);
    EXPECT_GT(got.bookmarks, 0u);
    // qpdf's outline listing has no count of destination names to compare with, so this asks just
    // that some were found.
    EXPECT_GT(got.names, 0u);
}

}  // namespace

}  // namespace redaction_apply_test
