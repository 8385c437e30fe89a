// Splicing real pages is lossless: a rule that keeps every operator gives each stream's own bytes
// and the old /Contents; a rule that deletes every showing operator leaves pages on which
// pdftotext finds no text and which mutool draws as before wherever no text was.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "text_support.hpp"

namespace splice_corpus_test {

namespace {

using namespace text_test;
namespace lines = quorvant_edit::text::lines;
namespace tk = quorvant_testkit;
using lines::SpliceEdit;

constexpr int kShards = 8;
constexpr std::size_t kPages = 30;
constexpr int kDpi = 50;

std::string password_of(const tk::CorpusFile& f) {
    if (f.password.size() < 2 || f.password[0] != '\'') return {};
    std::string p = f.password.substr(1, f.password.find('\'', 1) - 1);
    // "secret (owner)": the note says whose password it is.
    for (const char* note : {" (owner)", " (user)"}) {
        if (p.ends_with(note)) p.resize(p.size() - std::strlen(note));
    }
    return p;
}

std::optional<Doc> open_file(const std::string& path, const std::string& password) {
    const std::string raw = tk::read_file(path);
    quorvant_cos::document::Credentials c;
    if (!password.empty()) c.password = password;
    auto r = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                          c, Doc::kMaxDecodeLimit);
    if (!r) return std::nullopt;
    return std::move(*r);
}

bool shows_text(const interp::Op& op) {
    return op.name == "Tj" || op.name == "TJ" || op.name == "'" || op.name == "\"";
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

std::optional<Picture> read_pnm(const std::string& path) {
    const std::string s = tk::read_file(path);
    if (!s.starts_with("P6")) return std::nullopt;
    std::size_t pos = 2;
    int values[3] = {};
    for (int& v : values) {
        while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
        const auto r = std::from_chars(s.data() + pos, s.data() + s.size(), v);
        if (r.ec != std::errc{}) return std::nullopt;
        pos = static_cast<std::size_t>(r.ptr - s.data());
    }
    ++pos;
    Picture p{values[0], values[1], {}};
    const std::size_t size = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3;
    if (values[2] != 255 || s.size() < pos + size) return std::nullopt;
    p.rgb.assign(s.begin() + static_cast<std::ptrdiff_t>(pos),
                 s.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return p;
}

std::vector<std::optional<Picture>> render(const tk::TempDir& dir, const std::string& name,
                                           const std::string& path, const std::string& password,
                                           int last) {
    std::vector<std::string> argv{"mutool", "draw", "-q", "-c", "rgb", "-r", std::to_string(kDpi),
                                  "-o", dir.file(name + "-%d.pnm")};
    if (!password.empty()) {
        argv.push_back("-p");
        argv.push_back(password);
    }
    argv.push_back(path);
    argv.push_back(fmt::format("1-{}", last));
    tk::run_tool(argv);
    std::vector<std::optional<Picture>> out;
    for (int i = 1; i <= last; ++i) out.push_back(read_pnm(dir.file(fmt::format("{}-{}.pnm", name, i))));
    return out;
}

// pdftotext -bbox word boxes per page (points, y down from the top of the media box), or nothing
// when pdftotext cannot read the file.
std::optional<std::vector<std::vector<std::array<double, 4>>>> word_boxes(const std::string& path,
                                                            const std::string& password, int last) {
    std::vector<std::string> argv{"pdftotext", "-q", "-bbox", "-f", "1", "-l", std::to_string(last)};
    if (!password.empty()) {
        // The manifest's password may be the owner's; poppler tries it as either.
        for (const char* flag : {"-opw", "-upw"}) {
            argv.push_back(flag);
            argv.push_back(password);
        }
    }
    argv.push_back(path);
    argv.push_back("-");
    const auto r = tk::run_tool(argv);
    if (r.exit_code != 0) return std::nullopt;
    std::vector<std::vector<std::array<double, 4>>> pages;
    std::size_t pos = 0;
    const auto attr = [&](std::size_t from, const char* key) {
        const std::string k = std::string(key) + "=\"";
        const auto at = r.out.find(k, from);
        double v = 0;
        if (at != std::string::npos) {
            const char* b = r.out.data() + at + k.size();
            std::from_chars(b, r.out.data() + r.out.size(), v);
        }
        return v;
    };
    while (true) {
        const auto page = r.out.find("<page ", pos);
        const auto word = r.out.find("<word ", pos);
        if (page == std::string::npos && word == std::string::npos) break;
        if (page != std::string::npos && (word == std::string::npos || page < word)) {
            pages.emplace_back();
            pos = page + 6;
            continue;
        }
        if (!pages.empty()) {
            pages.back().push_back({attr(word, "xMin"), attr(word, "yMin"), attr(word, "xMax"),
                                    attr(word, "yMax")});
        }
        pos = word + 6;
    }
    return pages;
}

// Whether the page draws a form XObject, carries annotations, or adds text to the clipping path.
bool out_of_scope(const Doc& doc, const quorvant_model::Page& page, std::span<const interp::Op> ops) {
    if (const Object* a = page.dict.get("Annots")) {
        const auto arr = doc.resolve(*a);
        if (arr->as_array() && !arr->as_array()->empty()) return true;
    }
    Dict xobjects;
    if (const Object* r = page.dict.get("Resources")) {
        if (auto res = doc.dict(*r)) {
            if (const Object* x = res->get("XObject")) xobjects = doc.dict(*x).value_or(Dict{});
        }
    }
    for (const auto& op : ops) {
        if (op.name == "Do" && !op.operands.empty()) {
            const auto name = op.operands[0].as_name();
            const Object* x = name ? xobjects.get(*name) : nullptr;
            const auto d = x ? doc.dict(*x) : std::nullopt;
            if (!d || d->name("Subtype") != std::optional<std::string_view>("Image")) return true;
        }
        if (op.name == "Tr" && !op.operands.empty()) {
            const auto m = op.operands[0].as_int();
            if (!m || (*m >= 4 && *m <= 7)) return true;
        }
    }
    return false;
}

struct Counts {
    int pages = 0;       // pages whose splice was checked
    int cleared = 0;     // pages whose text was deleted and checked
    int files = 0;
};

void check_file(const tk::CorpusFile& f, Counts& counts) {
    const std::string password = password_of(f);
    auto opened = open_file(f.path.string(), password);
    if (!opened) return;
    Doc doc = std::move(*opened);
    const auto pages = quorvant_model::pages(doc);
    const std::size_t n = std::min(pages.size(), kPages);
    if (n == 0) return;
    ++counts.files;
    std::vector<bool> cleared(n, false);
    bool any_cleared = false;
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(fmt::format("page {}", i + 1));
        const auto& page = pages[i];
        auto streams = lines::content_streams(doc, page);
        if (!streams) continue;  // over the decode allowance
        const auto joined = lines::join(*streams);
        const auto parsed = quorvant_content::parse_pieces(joined.bytes, joined.ends);
        const auto same = lines::splice(joined, parsed.ops, [](std::size_t) { return SpliceEdit{}; });
        ASSERT_EQ(same.size(), streams->size());
        for (std::size_t k = 0; k < same.size(); ++k) {
            ASSERT_TRUE(same[k] == (*streams)[k].bytes) << "stream " << k;
        }
        ++counts.pages;
        const Object* old = page.dict.get("Contents");
        if (old != nullptr && !streams->empty()) {
            const auto kept = lines::rewritten_contents(doc, *streams, same);
            ASSERT_TRUE(kept) << kept.error().message();
            // The old value: the entry itself, or the array it is or refers to (a one-item
            // array gives its item).
            const auto stored = doc.resolve(*old);
            if (const auto* arr = stored->as_array()) {
                EXPECT_EQ(*kept, arr->size() == 1 ? (*arr)[0] : *stored);
            } else {
                EXPECT_EQ(*kept, *old);
            }
        }

        if (out_of_scope(doc, page, parsed.ops) || page.rotation(doc) != 0 ||
            page.user_unit(doc) != 1.0 || old == nullptr) {
            continue;
        }
        const auto media = quorvant_model::rect(doc, page.dict.get("MediaBox"));
        const auto crop = page.crop(doc);
        if (!media || !(crop == *media)) continue;
        bool damaged = false;
        for (const auto& s : *streams) damaged = damaged || s.damaged;
        if (damaged) continue;
        const auto removed = lines::splice(joined, parsed.ops, [&](std::size_t k) {
            return shows_text(parsed.ops[k]) ? SpliceEdit{{}, false} : SpliceEdit{};
        });
        const auto contents = lines::rewritten_contents(doc, *streams, removed);
        ASSERT_TRUE(contents) << contents.error().message();
        ASSERT_TRUE(doc.update_dict(page.id.num, page.id.generation,
                                    [&](Dict& d) { d.set("Contents", *contents); }));
        cleared[i] = true;
        any_cleared = true;
    }
    if (!any_cleared) return;

    const auto written = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(written) << written.error().message();
    tk::TempDir dir;
    const std::string out = dir.file("cleared.pdf");
    tk::write_file(out, std::string(written->begin(), written->end()));
    const int last = static_cast<int>(n);
    const auto before = render(dir, "before", f.path.string(), password, last);
    const auto after = render(dir, "after", out, password, last);
    const auto read = word_boxes(f.path.string(), password, last);
    // Without pdftotext's reading of the original (a password it refuses) nothing is compared.
    if (!read) return;
    const auto& boxes = *read;
    // What pdftotext reads of each page of the result, from one run over every page: a run a
    // page read the whole file again for each. A page break in a page's own text, or a failed
    // run, leaves the pages to be read one at a time as before.
    const auto text_args = [&](int first, int upto) {
        std::vector<std::string> argv{"pdftotext", "-q", "-enc", "UTF-8", "-f",
                                      std::to_string(first), "-l", std::to_string(upto)};
        if (!password.empty()) {
            for (const char* flag : {"-opw", "-upw"}) {
                argv.push_back(flag);
                argv.push_back(password);
            }
        }
        argv.push_back(out);
        argv.push_back("-");
        return argv;
    };
    std::vector<std::string> page_texts;
    if (const auto all = tk::run_tool(text_args(1, last)); all.exit_code == 0) {
        for (std::size_t at = 0; at < all.out.size();) {
            const auto ff = all.out.find('\f', at);
            if (ff == std::string::npos) break;
            page_texts.push_back(all.out.substr(at, ff - at));
            at = ff + 1;
        }
        if (page_texts.size() != n || all.out.back() != '\f') page_texts.clear();
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!cleared[i]) continue;
        SCOPED_TRACE(fmt::format("page {}", i + 1));
        const int p = static_cast<int>(i + 1);
        // pdftotext finds no text on the page.
        const std::string page_text =
            page_texts.empty() ? tk::run_tool(text_args(p, p)).out : page_texts[i];
        std::string text;
        for (char c : page_text) {
            if (!std::isspace(static_cast<unsigned char>(c)) && c != '\f') text.push_back(c);
        }
        EXPECT_EQ(text, "");
        if (!before[i] || !after[i]) continue;
        const Picture& a = *before[i];
        const Picture& b = *after[i];
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        // Outside the original's word boxes grown by 2 points, the pictures agree.
        // One byte a pixel: a bit vector's proxies are slow in an unoptimised test build.
        std::vector<std::uint8_t> masked(static_cast<std::size_t>(a.width) *
                                         static_cast<std::size_t>(a.height));
        const double scale = kDpi / 72.0;
        if (i < boxes.size()) {
            for (const auto& w : boxes[i]) {
                const int x0 = std::max(0, static_cast<int>((w[0] - 2) * scale) - 1);
                const int y0 = std::max(0, static_cast<int>((w[1] - 2) * scale) - 1);
                const int x1 = std::min(a.width - 1, static_cast<int>((w[2] + 2) * scale) + 1);
                const int y1 = std::min(a.height - 1, static_cast<int>((w[3] + 2) * scale) + 1);
                for (int y = y0; y <= y1; ++y) {
                    for (int x = x0; x <= x1; ++x) {
                        masked[static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                               static_cast<std::size_t>(x)] = 1;
                    }
                }
            }
        }
        std::size_t differ = 0, compared = 0;
        for (std::size_t k = 0; k < masked.size(); ++k) {
            if (masked[k]) continue;
            ++compared;
            for (std::size_t c = 0; c < 3; ++c) {
                if (std::abs(int(a.rgb[k * 3 + c]) - int(b.rgb[k * 3 + c])) > 24) {
                    ++differ;
                    break;
                }
            }
        }
        ++counts.cleared;
        // Glyphs reach a little past pdftotext's word boxes here and there (math, accents,
        // unmapped glyphs): a few pixels of them are allowed, a lost drawing is not.
        EXPECT_LE(differ, compared / 200) << f.rel << ": " << differ << " of " << compared
                                           << " pixels differ outside the text";
    }
}

class SpliceCorpus : public ::testing::TestWithParam<int> {};

TEST_P(SpliceCorpus, KeepingIsLosslessAndDeletingTextClearsOnlyText) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("mutool") || !tk::tool_exists("pdftotext")) {
        GTEST_SKIP() << "mutool or pdftotext missing";
    }
    Counts counts;
    for (const tk::CorpusFile& f : tk::corpus_shard(GetParam(), kShards)) {
        SCOPED_TRACE(f.rel);
        check_file(f, counts);
    }
    std::printf("shard %d: %d files, %d pages spliced, %d pages cleared and compared\n", GetParam(),
                counts.files, counts.pages, counts.cleared);
}

INSTANTIATE_TEST_SUITE_P(Shards, SpliceCorpus, ::testing::Range(0, kShards));

}  // namespace

}  // namespace splice_corpus_test
