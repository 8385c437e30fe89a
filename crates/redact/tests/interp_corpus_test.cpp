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
#include "quorvant_content/pieces.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace interp_corpus_test {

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

// A mark over part of a shaded body: the shadings are clipped away from the mark and nothing
// else on the page changes.
TEST(InterpCorpus, ShadingClippedAwayFromTheMark) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    const auto path = corpus("pdfjs/personwithdog.pdf");
    const Area mark{340, 400, 370, 440};
    const auto applied = apply(path, 0, {mark});
    ASSERT_FALSE(applied.bytes.empty());
    tk::TempDir dir;
    const auto out = dir.file("out.pdf");
    tk::write_file(out, applied.bytes);
    const auto a = render(path, 1);
    const auto b = render(out, 1);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    std::size_t changed_outside = 0, painted_inside = 0, inside = 0, was_painted = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 3;
            int worst = 0, darkest = 255, darkest_before = 255;
            for (int k = 0; k < 3; ++k) {
                const int p = static_cast<unsigned char>(a.rgb[at + k]);
                const int q = static_cast<unsigned char>(b.rgb[at + k]);
                worst = std::max(worst, std::abs(p - q));
                darkest = std::min(darkest, q);
                darkest_before = std::min(darkest_before, p);
            }
            const double ux = (x + 0.5) / 2.0;
            const double uy = 792.0 - (y + 0.5) / 2.0;
            const bool in = ux > mark[0] + 1 && ux < mark[2] - 1 && uy > mark[1] + 1 && uy < mark[3] - 1;
            const bool near = ux > mark[0] - 1 && ux < mark[2] + 1 && uy > mark[1] - 1 && uy < mark[3] + 1;
            if (in) {
                ++inside;
                was_painted += darkest_before < 250;
                painted_inside += darkest < 250;
            } else if (!near) {
                changed_outside += worst > 8;
            }
        }
    }
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(was_painted, inside);  // the mark lies on the shaded body
    EXPECT_EQ(painted_inside, 0u);
    EXPECT_EQ(changed_outside, 0u);
}

// An image drawn under a clipping path that also fills (re W f) and crosses a mark: the path's
// fill goes, but the clip stays, so the image stays cropped as the document had it.
TEST(InterpCorpus, ClipThatAlsoFillsKeepsClipping) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    std::string pixels;
    for (int i = 0; i < 16; ++i) pixels += "\x20\x40\x80";
    const std::string content = "q 1 0 0 rg 100 100 100 100 re W f 300 0 0 300 0 0 cm /Im Do Q";
    const std::string pdf = redact_test::pdf_of(
        {"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj",
         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
         "/Resources << /XObject << /Im 5 0 R >> >> >> endobj",
         "4 0 obj << /Length {{len}} >>\nstream\n" + content + "\nendstream\nendobj",
         "5 0 obj << /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB "
         "/BitsPerComponent 8 /Length {{len}} >>\nstream\n" + pixels + "\nendstream\nendobj"});
    tk::TempDir dir;
    const auto in = dir.file("in.pdf");
    tk::write_file(in, pdf);
    // The mark crosses the clip's right edge and reaches the image outside the clip.
    const Area mark{180, 140, 260, 160};
    const auto applied = apply(in, 0, {mark});
    const auto out = dir.file("out.pdf");
    tk::write_file(out, applied.bytes);
    const auto a = render(in, 1);
    const auto b = render(out, 1);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    std::size_t changed_outside = 0, painted_outside_clip = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 3;
            const double ux = (x + 0.5) / 2.0;
            const double uy = 300.0 - (y + 0.5) / 2.0;
            const bool in_clip = ux > 100 && ux < 200 && uy > 100 && uy < 200;
            int worst = 0, darkest = 255;
            for (int k = 0; k < 3; ++k) {
                const int p = static_cast<unsigned char>(a.rgb[at + k]);
                const int q = static_cast<unsigned char>(b.rgb[at + k]);
                worst = std::max(worst, std::abs(p - q));
                darkest = std::min(darkest, q);
            }
            const bool edge = std::fabs(ux - 100) < 1 || std::fabs(ux - 200) < 1 ||
                              std::fabs(uy - 100) < 1 || std::fabs(uy - 200) < 1;
            if (!in_clip && !edge) painted_outside_clip += darkest < 250;
            // Inside the clip the image's pixels under the mark were cleared (whole 75-point
            // pixels); outside it nothing may change.
            if (!in_clip && !edge) changed_outside += worst > 8;
        }
    }
    EXPECT_EQ(painted_outside_clip, 0u);  // nothing of the image shows outside its clip
    EXPECT_EQ(changed_outside, 0u);
}

// ---- images ----

struct Placement {
    std::string name;
    quorvant_cos::ObjRef ref;
    quorvant_content::Matrix ctm;
};

// Where the page's content draws each XObject: q, Q and cm followed, nothing else.
std::vector<Placement> placements(const Doc& doc, std::size_t index) {
    const auto pages = quorvant_model::pages(doc);
    const auto content = quorvant_redact::page_streams(doc, pages.at(index).dict, index);
    EXPECT_TRUE(content);
    if (!content) return {};
    const auto joined = quorvant_content::Pieces::join(content->bytes);
    const auto parsed = quorvant_content::parse_pieces(joined.bytes, joined.ends);
    const Dict resources =
        quorvant_redact::dict_copy_of(doc, *pages[index].dict.get("Resources")).value_or(Dict{});
    const Dict xobjects = interp::res_dict(doc, resources, "XObject");
    std::vector<quorvant_content::Matrix> stack;
    quorvant_content::Matrix ctm;
    std::vector<Placement> out;
    for (const auto& op : parsed.ops) {
        if (op.name == "q") stack.push_back(ctm);
        if (op.name == "Q" && !stack.empty()) {
            ctm = stack.back();
            stack.pop_back();
        }
        if (op.name == "cm")
            if (const auto m = quorvant_content::Matrix::from_operands(op.operands))
                ctm = m->then(ctm);
        if (op.name == "Do" && !op.operands.empty() && op.operands.back().as_name()) {
            const std::string name(*op.operands.back().as_name());
            const Object* ref = xobjects.get(name);
            if (ref && ref->as_ref()) out.push_back({name, *ref->as_ref(), ctm});
        }
    }
    return out;
}

Placement placement_of(const Doc& doc, std::size_t index, std::uint32_t object) {
    for (const auto& p : placements(doc, index))
        if (p.ref.num == object) return p;
    ADD_FAILURE() << "object " << object << " is not drawn";
    return {};
}

// pdfimages' own files (PGM or PPM, 8 bits) of one page, in drawing order.
struct Extracted {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::string samples;
};

std::vector<Extracted> extracted(const std::string& path, int page) {
    tk::TempDir dir;
    const auto r = tk::run_tool({"pdfimages", "-q", "-f", std::to_string(page), "-l",
                                 std::to_string(page), path, dir.file("img")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::vector<Extracted> out;
    for (const auto& f : files) {
        const std::string data = tk::read_file(f);
        Extracted x;
        x.channels = data.compare(0, 2, "P6") == 0 ? 3 : data.compare(0, 2, "P5") == 0 ? 1 : 0;
        if (x.channels == 0) continue;
        std::size_t at = 2;
        int fields[3]{};
        for (int& field : fields) {
            at = data.find_first_not_of(" \n\r\t", at);
            const auto end = data.find_first_of(" \n\r\t", at);
            field = std::stoi(data.substr(at, end - at));
            at = end;
        }
        x.width = fields[0];
        x.height = fields[1];
        x.samples = data.substr(at + 1);
        out.push_back(std::move(x));
    }
    return out;
}

// The width and height of every image pdfimages lists as drawn on the page (soft masks left
// out), sorted. Object numbers change when the file is written whole, sizes do not.
std::vector<std::pair<int, int>> listed(const std::string& path, int page) {
    const auto r = tk::run_tool({"pdfimages", "-q", "-list", "-f", std::to_string(page), "-l",
                                 std::to_string(page), path});
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::pair<int, int>> out;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < 2; ++i) line_start = r.out.find('\n', line_start) + 1;
    while (line_start > 0 && line_start < r.out.size()) {
        const auto end = r.out.find('\n', line_start);
        std::vector<std::string> fields;
        std::string field;
        for (char ch : r.out.substr(line_start, end - line_start) + " ") {
            if (ch != ' ') {
                field += ch;
            } else if (!field.empty()) {
                fields.push_back(field);
                field.clear();
            }
        }
        if (fields.size() > 4 && fields[2] == "image")
            out.emplace_back(std::stoi(fields[3]), std::stoi(fields[4]));
        if (end == std::string::npos) break;
        line_start = end + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every entry of `want` is in `got` (both sorted). The rewritten content also writes names that
// a peer tool could not read in the original (name-pound-images.pdf's "/Im#"), so `got` may
// list more.
bool includes(const std::vector<std::pair<int, int>>& got, const std::vector<std::pair<int, int>>& want) {
    return std::includes(got.begin(), got.end(), want.begin(), want.end());
}

std::pair<int, int> size_of(const Doc& doc, std::uint32_t object) {
    const auto o = doc.get(object);
    const auto* s = o ? o->as_stream() : nullptr;
    if (!s) return {};
    return {static_cast<int>(s->dict.integer("Width").value_or(0)),
            static_cast<int>(s->dict.integer("Height").value_or(0))};
}

// The file written whole with no change: peer tools read some damaged originals differently
// from any rewrite of them, so a rewrite is what the result is compared with.
std::string baseline(const std::string& path, const tk::TempDir& dir) {
    const auto out = dir.file("baseline.pdf");
    tk::write_file(out, redact_test::written(redact_test::open_bytes(redact_test::read(path))));
    return out;
}

Area page_box(const quorvant_content::Matrix& ctm) {
    const auto b = ctm.bbox({0, 0, 1, 1});
    return {b.x0, b.y0, b.x1, b.y1};
}

TEST(InterpCorpus, ImagePixelsClearedUnderTheMarkOnly) {
    if (!tools() || !tk::tool_exists("pdfimages")) GTEST_SKIP() << "corpus or peer tools missing";
    struct ImageCase {
        const char* file;
        int page;
        std::uint32_t object;
        int width;
        int height;
        double fx;  // the mark: this share of the image's width from the left
        double fy;  // and this share of its height from the top
    };
    const std::vector<ImageCase> cases{
        {"qpdf/name-pound-images.pdf", 1, 11, 200, 200, 0.5, 0.5},
        {"qpdf/name-pound-images.pdf", 1, 11, 200, 200, 0.37, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = corpus(c.file);
        const Doc doc = redact_test::open_bytes(redact_test::read(path));
        const auto at = placement_of(doc, static_cast<std::size_t>(c.page - 1), c.object);
        const Area box = page_box(at.ctm);
        const Area mark{box[0], box[3] - (box[3] - box[1]) * c.fy,
                        box[0] + (box[2] - box[0]) * c.fx, box[3]};
        const auto applied = apply(path, static_cast<std::size_t>(c.page - 1), {mark});
        tk::TempDir dir;
        const auto out = dir.file("out.pdf");
        tk::write_file(out, applied.bytes);
        const auto base = baseline(path, dir);
        EXPECT_TRUE(tk::run_tool({"qpdf", "--check", out}).exit_code == 0 ||
                    tk::run_tool({"qpdf", "--check", out}).exit_code == 3);

        auto pick = [&](const std::vector<Extracted>& all) -> const Extracted* {
            for (const auto& x : all)
                if (x.width == c.width && x.height == c.height) return &x;
            return nullptr;
        };
        const auto before_all = extracted(base, c.page);
        const auto after_all = extracted(out, c.page);
        const Extracted* before = pick(before_all);
        const Extracted* after = pick(after_all);
        ASSERT_TRUE(before && after);
        ASSERT_EQ(before->samples.size(), after->samples.size());
        std::size_t cleared = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const auto b = at.ctm.bbox({double(x) / c.width, 1.0 - double(y + 1) / c.height,
                                            double(x + 1) / c.width, 1.0 - double(y) / c.height});
                const bool under = interp::overlaps({b.x0, b.y0, b.x1, b.y1}, mark);
                for (int k = 0; k < before->channels; ++k) {
                    const std::size_t i =
                        (static_cast<std::size_t>(y) * c.width + x) * before->channels + k;
                    if (under) {
                        ASSERT_EQ(after->samples[i], '\0') << x << "," << y;
                    } else {
                        ASSERT_EQ(after->samples[i], before->samples[i]) << x << "," << y;
                    }
                }
                cleared += under;
            }
        }
        EXPECT_GT(cleared, 0u);
        EXPECT_LT(cleared, static_cast<std::size_t>(c.width) * c.height);
        // The cleared copy is drawn in place of the image.
        EXPECT_TRUE(includes(listed(out, c.page), listed(base, c.page)));
    }
}

TEST(InterpCorpus, ImagesThatCannotBeClearedAreRemovedWhole) {
    if (!tools() || !tk::tool_exists("pdfimages")) GTEST_SKIP() << "corpus or peer tools missing";
    struct RemoveCase {
        const char* name;
        const char* file;
        int page;
        std::uint32_t object;
        double share;  // of the image's width, from the left
    };
    const std::vector<RemoveCase> cases{
        {"JPEG partly under a mark", "pdfjs/issue12706.pdf", 1, 51, 0.3},
        {"JBIG2 partly under a mark", "pdfjs/bitmap-p32-eof.pdf", 1, 6, 0.5},
        {"wholly under a mark", "qpdf/name-pound-images.pdf", 1, 9, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = corpus(c.file);
        const Doc doc = redact_test::open_bytes(redact_test::read(path));
        const auto at = placement_of(doc, static_cast<std::size_t>(c.page - 1), c.object);
        const Area box = page_box(at.ctm);
        const Area mark{box[0] - 0.001, box[1] - 0.001,
                        box[0] + (box[2] - box[0]) * c.share + 0.001, box[3] + 0.001};
        const auto applied = apply(path, static_cast<std::size_t>(c.page - 1), {mark});
        tk::TempDir dir;
        const auto out = dir.file("out.pdf");
        tk::write_file(out, applied.bytes);
        // That image is no longer drawn; every other image still is.
        const auto size = size_of(doc, c.object);
        auto want = listed(baseline(path, dir), c.page);
        const auto got = listed(out, c.page);
        ASSERT_NE(std::find(want.begin(), want.end(), size), want.end());
        EXPECT_EQ(std::count(got.begin(), got.end(), size),
                  std::count(want.begin(), want.end(), size) - 1);
        want.erase(std::remove(want.begin(), want.end(), size), want.end());
        EXPECT_TRUE(includes(got, want));
    }
}

// Text drawn by a form XObject (here a flattened field appearance) is followed into the form:
// the page draws a rewritten copy without the word, and nothing is found under the mark after.
TEST(InterpCorpus, MarkOverFormTextGoesFromACopy) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    const auto path = corpus("pdfjs/issue15629.pdf");
    Doc doc = redact_test::open_bytes(redact_test::read(path));
    const auto pages = quorvant_model::pages(doc);
    const auto before = words_of(path, 1, pages.at(0).crop(doc));
    const auto it = std::find_if(before.begin(), before.end(),
                                 [](const Word& w) { return w.text == "Anne"; });
    ASSERT_NE(it, before.end());
    const std::vector<Area> marks{it->box};
    const auto applied = apply(path, 0, marks);
    EXPECT_GT(applied.findings_before, 0u);
    EXPECT_EQ(applied.findings_before, applied.glyphs);
    EXPECT_EQ(applied.findings_after, 0u);
    tk::TempDir dir;
    const auto out = dir.file("out.pdf");
    tk::write_file(out, applied.bytes);
    const auto after = words_of(out, 1, pages.at(0).crop(doc));
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const Word& w) { return w.text == "Anne"; }));
    EXPECT_EQ(after.size() + 1, before.size());
}

}  // namespace

}  // namespace interp_corpus_test
