// The content interpreter on real files: chosen words are marked by the boxes pdftotext reads,
// the apply pass rewrites the page as the pipeline stores it, and peer tools read the result:
// the marked words are gone, every other word is read with the same text at the same place,
// the rendering differs only under the marks, and the count-only pass finds nothing left.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_redact::Area;
using redact_test::Doc;
namespace interp = quorvant_redact::interp;
namespace tk = quorvant_testkit;

struct Word {
    std::string text;
    Area box;  // user space
};

bool tools() {
    return tk::corpus_available() && tk::tool_exists("pdftotext") && tk::tool_exists("mutool");
}

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

// pdftotext's word boxes of one page (1-based), turned into user space of a page whose visible
// box is `crop`.
std::vector<Word> words_of(const std::string& path, int page, const quorvant_content::Rect& crop) {
    const auto r = tk::run_tool({"pdftotext", "-q", "-bbox", "-f", std::to_string(page), "-l",
                                 std::to_string(page), path, "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Word> out;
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
        if (close == std::string::npos) break;
        out.push_back({r.out.substr(open, close - open),
                       {crop.x0 + x0, crop.y1 - y1, crop.x0 + x1, crop.y1 - y0}});
    }
    return out;
}

bool meets(const Area& a, const Area& b) {
    return std::min(a[2], b[2]) >= std::max(a[0], b[0]) &&
           std::min(a[3], b[3]) >= std::max(a[1], b[1]);
}

struct Applied {
    std::string bytes;
    std::uint64_t glyphs = 0;
    std::uint64_t findings_before = 0;
    std::uint64_t findings_after = 0;
};

std::uint64_t count_only(Doc& doc, std::size_t index, const std::vector<Area>& marks) {
    const auto pages = quorvant_model::pages(doc);
    quorvant_cos::budget::DecodeBudget budget;
    auto content = quorvant_redact::page_streams_within(doc, pages[index].dict, index, budget);
    EXPECT_TRUE(content);
    if (!content) return 0;
    const Object* res = pages[index].dict.get("Resources");
    const Dict resources = res ? quorvant_redact::dict_copy_of(doc, *res).value_or(Dict{}) : Dict{};
    quorvant_redact::RedactReport stats;
    interp::Scope scope(marks, stats, budget, true);
    const auto out = interp::process(doc, scope, content->bytes, resources);
    EXPECT_FALSE(out.unreadable);
    return out.findings;
}

// The apply pass on one page of a copy, stored the way the pipeline stores it: each changed
// piece a new FlateDecode stream in /Contents, the added XObjects in the page's resources, and
// the file written whole.
Applied apply(const std::string& path, std::size_t index, const std::vector<Area>& marks) {
    Applied a;
    Doc doc = redact_test::open_bytes(redact_test::read(path));
    a.findings_before = count_only(doc, index, marks);
    const auto pages = quorvant_model::pages(doc);
    const auto& page = pages.at(index);
    quorvant_cos::budget::DecodeBudget budget;
    auto content = quorvant_redact::page_streams_within(doc, page.dict, index, budget);
    EXPECT_TRUE(content);
    if (!content) return a;
    const Object* res = page.dict.get("Resources");
    Dict resources = res ? quorvant_redact::dict_copy_of(doc, *res).value_or(Dict{}) : Dict{};
    quorvant_redact::RedactReport stats;
    interp::Scope scope(marks, stats, budget, false);
    const auto out = interp::process(doc, scope, content->bytes, resources);
    EXPECT_FALSE(out.unreadable);
    EXPECT_FALSE(out.vertical_text);
    EXPECT_FALSE(out.error);
    a.glyphs = stats.glyphs_removed;

    quorvant_cos::Array entries;
    for (std::size_t i = 0; i < content->entries.size(); ++i) {
        if (i < out.contents.size() && out.contents[i]) {
            entries.push_back(Object(doc.add(Object(quorvant_cos::Stream::flate(Dict{}, *out.contents[i])))));
        } else {
            entries.push_back(content->entries[i]);
        }
    }
    Dict xobjects = interp::res_dict(doc, resources, "XObject");
    for (const auto& [name, ref] : out.added_xobjects) xobjects.set(name, Object(ref));
    if (!out.added_xobjects.empty()) resources.set("XObject", Object(xobjects));
    Dict stored = *doc.get(page.id.num)->as_dict();
    stored.set("Contents", Object(entries));
    stored.set("Resources", Object(resources));
    doc.set(page.id.num, page.id.generation, Object(stored));
    a.bytes = redact_test::written(doc);
    Doc reread = redact_test::open_bytes(a.bytes);
    a.findings_after = count_only(reread, index, marks);
    return a;
}

// One P6 picture of mutool's.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
};

Picture render(const std::string& path, int page) {
    tk::TempDir dir;
    const auto out = dir.file("page.ppm");
    const auto r = tk::run_tool({"mutool", "draw", "-q", "-r", "144", "-c", "rgb", "-o", out, path,
                                 std::to_string(page)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string data = tk::read_file(out);
    Picture p;
    std::size_t at = 0;
    std::vector<int> header;
    std::string token;
    while (header.size() < 3 && at < data.size()) {
        at = data.find_first_not_of(" \n\r\t", at == 0 ? 2 : at);
        const auto end = data.find_first_of(" \n\r\t", at);
        header.push_back(std::stoi(data.substr(at, end - at)));
        at = end;
    }
    p.width = header.at(0);
    p.height = header.at(1);
    p.rgb = data.substr(at + 1);
    EXPECT_EQ(p.rgb.size(), static_cast<std::size_t>(p.width) * p.height * 3);
    return p;
}

struct Case {
    const char* file;
    int page;                     // 1-based
    std::vector<std::size_t> marked;  // indices into pdftotext's word list
};

TEST(InterpCorpus, MarkedWordsGoEverythingElseStays) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    const std::vector<Case> cases{
        {"pdfjs/tracemonkey.pdf", 1, {}},  // filled below with "Haghighat"
        {"pdfjs/issue11656.pdf", 1, {1, 6}},
        // One word of each of the six lines, spaces carrying Tw included.
        {"pdfjs/Type3WordSpacing.pdf", 1, {1, 4, 6, 9, 10, 15}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = corpus(c.file);
        Doc doc = redact_test::open_bytes(redact_test::read(path));
        const auto pages = quorvant_model::pages(doc);
        const auto crop = pages.at(static_cast<std::size_t>(c.page - 1)).crop(doc);
        const auto before = words_of(path, c.page, crop);
        if (c.marked.empty())
            for (std::size_t i = 0; i < before.size(); ++i)
                if (before[i].text == "Haghighat") c.marked.push_back(i);
        ASSERT_FALSE(c.marked.empty());
        std::vector<Area> marks;
        for (auto i : c.marked) {
            const Area& b = before.at(i).box;
            marks.push_back({b[0] - 1, b[1] - 1, b[2] + 1, b[3] + 1});
        }
        const auto applied = apply(path, static_cast<std::size_t>(c.page - 1), marks);
        ASSERT_FALSE(applied.bytes.empty());
        EXPECT_GT(applied.findings_before, 0u);
        EXPECT_EQ(applied.findings_before, applied.glyphs);
        EXPECT_EQ(applied.findings_after, 0u);

        tk::TempDir dir;
        const auto out = dir.file("out.pdf");
        tk::write_file(out, applied.bytes);
        const auto after = words_of(out, c.page, crop);
        // No marked word is read at its place any more, and what is read across a mark is a
        // word that was there before and not marked (tall Type 3 glyph boxes reach into the
        // lines around them).
        auto same_place = [](const Word& x, const Word& y, double tolerance) {
            if (x.text != y.text) return false;
            for (int k = 0; k < 4; ++k)
                if (std::fabs(x.box[k] - y.box[k]) > tolerance) return false;
            return true;
        };
        for (const auto& w : after) {
            for (auto i : c.marked)
                EXPECT_FALSE(same_place(w, before[i], 1.0)) << "still read: " << w.text;
            const bool over_mark = std::any_of(marks.begin(), marks.end(), [&](const Area& m) {
                return quorvant_redact::interp::overlaps(
                    {w.box[0] + 0.5, w.box[1] + 0.5, w.box[2] - 0.5, w.box[3] - 0.5},
                    {m[0] + 1, m[1] + 1, m[2] - 1, m[3] - 1});
            });
            if (!over_mark) continue;
            bool was_there = false;
            for (std::size_t i = 0; i < before.size(); ++i)
                if (std::find(c.marked.begin(), c.marked.end(), i) == c.marked.end() &&
                    same_place(w, before[i], 0.01))
                    was_there = true;
            EXPECT_TRUE(was_there) << "new text under a mark: " << w.text;
        }
        // Every word away from the marks is read with the same text at the same place.
        std::vector<bool> used(after.size(), false);
        std::size_t kept = 0;
        for (const auto& w : before) {
            if (std::any_of(marks.begin(), marks.end(), [&](const Area& m) { return meets(w.box, m); }))
                continue;
            ++kept;
            bool found = false;
            for (std::size_t j = 0; j < after.size() && !found; ++j) {
                if (used[j] || after[j].text != w.text) continue;
                bool same = true;
                for (int k = 0; k < 4; ++k) same = same && std::fabs(after[j].box[k] - w.box[k]) <= 0.01;
                if (same) used[j] = found = true;
            }
            EXPECT_TRUE(found) << "lost or moved: " << w.text;
        }
        EXPECT_GT(kept, 0u);
        // mutool's reading agrees for a word that occurs once.
        const auto txt = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", out,
                                       std::to_string(c.page)});
        EXPECT_EQ(txt.exit_code, 0);
        if (std::string(c.file) == "pdfjs/tracemonkey.pdf") {
            EXPECT_EQ(txt.out.find("Haghighat"), std::string::npos);
            EXPECT_NE(txt.out.find("Andreas Gal"), std::string::npos) << txt.out.substr(0, 400);
        }

        // The rendering changes only under the marks and where words are no longer read.
        const auto a = render(path, c.page);
        const auto b = render(out, c.page);
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        const double scale = 2.0;  // 144 dpi
        std::vector<Area> allowed = marks;
        for (const auto& w : before) {
            const bool still = std::any_of(after.begin(), after.end(), [&](const Word& x) {
                return x.text == w.text && std::fabs(x.box[0] - w.box[0]) <= 0.01 &&
                       std::fabs(x.box[1] - w.box[1]) <= 0.01;
            });
            if (!still) allowed.push_back(w.box);
        }
        std::size_t outside = 0;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 3;
                int worst = 0;
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(int{static_cast<unsigned char>(a.rgb[at + k])} -
                                                     int{static_cast<unsigned char>(b.rgb[at + k])}));
                if (worst <= 8) continue;
                const double ux = crop.x0 + (x + 0.5) / scale;
                const double uy = crop.y1 - (y + 0.5) / scale;
                const double grow = 2.0 / scale;
                const bool inside = std::any_of(allowed.begin(), allowed.end(), [&](const Area& m) {
                    return ux >= m[0] - grow && ux <= m[2] + grow && uy >= m[1] - grow &&
                           uy <= m[3] + grow;
                });
                outside += !inside;
            }
        }
        EXPECT_EQ(outside, 0u);
    }
}

// Text drawn by a form XObject (here a flattened field appearance) is not followed yet: a mark
// over it makes the page one that can't be taken as redacted, in both passes.
TEST(InterpCorpus, MarkOverFormTextIsUnreadable) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    const auto path = corpus("pdfjs/issue15629.pdf");
    Doc doc = redact_test::open_bytes(redact_test::read(path));
    const auto pages = quorvant_model::pages(doc);
    const auto before = words_of(path, 1, pages.at(0).crop(doc));
    const auto it = std::find_if(before.begin(), before.end(),
                                 [](const Word& w) { return w.text == "Anne"; });
    ASSERT_NE(it, before.end());
    const std::vector<Area> marks{it->box};
    for (const bool counting : {false, true}) {
        quorvant_cos::budget::DecodeBudget budget;
        auto content = quorvant_redact::page_streams_within(doc, pages[0].dict, 0, budget);
        ASSERT_TRUE(content);
        const Dict resources =
            quorvant_redact::dict_copy_of(doc, *pages[0].dict.get("Resources")).value_or(Dict{});
        quorvant_redact::RedactReport stats;
        interp::Scope scope(marks, stats, budget, counting);
        EXPECT_TRUE(interp::process(doc, scope, content->bytes, resources).unreadable);
    }
}

}  // namespace
