// Every content stream of every page of the corpus: it tokenizes with ranges inside its bytes,
// a splice without replacements gives every stream back byte for byte, and written operators
// read back the same.

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace corpus_test {

namespace {

using quorvant_content::Op;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

constexpr std::size_t kDecodeLimit = 256u << 20;

// The decoded content streams of a page in /Contents order; streams that cannot be decoded are
// left out (they are the document store's concern, not the tokenizer's).
std::vector<std::vector<std::uint8_t>> content_streams(const Document& doc,
                                                       const quorvant_model::Page& page) {
    std::vector<std::vector<std::uint8_t>> out;
    const Object* contents = page.dict.get("Contents");
    if (contents == nullptr) return out;
    const auto resolved = doc.resolve(*contents);
    auto add = [&](const Object& value) {
        if (const auto* s = value.as_stream()) {
            if (auto d = s->decoded_within(kDecodeLimit)) out.push_back(std::move(*d));
        }
    };
    if (const auto* array = resolved->as_array()) {
        for (const auto& item : *array)
            add(*doc.resolve(item));
    } else {
        add(*resolved);
    }
    return out;
}

// Equal as content reads them back: the writer turns an integral Real into an Integer and a
// non-finite one into 0, and picks the hexadecimal form of a string by its bytes.
bool same_value(const Object& a, const Object& b) {
    const auto na = a.as_f64(), nb = b.as_f64();
    if (na && nb) {
        const auto* ia = std::get_if<std::int64_t>(&a.value);
        const auto* ib = std::get_if<std::int64_t>(&b.value);
        if (ia && ib) return *ia == *ib;
        return (std::isfinite(*na) ? *na : 0.0) == (std::isfinite(*nb) ? *nb : 0.0);
    }
    if (a.kind() != b.kind()) return false;
    if (const auto* s = a.as_string()) return s->bytes == b.as_string()->bytes;
    if (const auto* x = a.as_array()) {
        const auto* y = b.as_array();
        return std::equal(x->begin(), x->end(), y->begin(), y->end(), same_value);
    }
    if (const auto* x = a.as_dict()) {
        const auto* y = b.as_dict();
        return std::equal(x->begin(), x->end(), y->begin(), y->end(),
                          [](const auto& p, const auto& q) {
                              return p.first == q.first && same_value(p.second, q.second);
                          });
    }
    return a == b;
}

TEST(ContentCorpus, EveryPageTokenizesAndSplicesBack) {
    QV_REQUIRE_CORPUS();
    std::size_t files = 0, pages = 0, streams = 0, ops = 0, rewritten = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        const auto raw = quorvant_testkit::read_file(file.path.string());
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end());
        auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
        if (!doc) continue; // needs a password, or not a PDF at all
        ++files;
        for (const auto& page : quorvant_model::pages(*doc)) {
            SCOPED_TRACE(file.rel + " page " + page.id.to_string());
            ++pages;
            const auto parts = content_streams(*doc, page);
            streams += parts.size();
            const auto joined = quorvant_content::Pieces::join(parts);
            const auto parsed = quorvant_content::parse_pieces(joined.bytes, joined.ends);
            ops += parsed.ops.size();
            ASSERT_EQ(parsed.comment_flags.size(), parts.size());
            std::size_t last = 0;
            for (const auto& op : parsed.ops) {
                ASSERT_LE(last, op.range.start) << op.name;
                ASSERT_LE(op.range.start, op.range.end);
                ASSERT_LE(op.range.end, joined.bytes.size());
                last = op.range.end;
            }
            const auto back = joined.splice({});
            ASSERT_EQ(back.size(), parts.size());
            for (std::size_t i = 0; i < parts.size(); ++i) {
                ASSERT_TRUE(back[i] == parts[i]) << "stream " << i << " changed";
            }

            // Inline images and an "R" operator after two integers do not write back operator
            // for operator (see the fuzz entry point); everything else must.
            const bool writes_back = std::ranges::none_of(
                parsed.ops, [](const Op& op) { return op.image || op.name == "R"; });
            if (!writes_back) continue;
            ++rewritten;
            const auto written = quorvant_content::serialize_ops(parsed.ops);
            const auto again = quorvant_content::parse_pieces(written, {});
            ASSERT_EQ(again.ops.size(), parsed.ops.size());
            for (std::size_t i = 0; i < again.ops.size(); ++i) {
                ASSERT_EQ(again.ops[i].name, parsed.ops[i].name);
                ASSERT_TRUE(std::equal(again.ops[i].operands.begin(), again.ops[i].operands.end(),
                                       parsed.ops[i].operands.begin(), parsed.ops[i].operands.end(),
                                       same_value))
                    << "operator " << i << " " << parsed.ops[i].name;
            }
        }
    }
    RecordProperty("files", static_cast<int>(files));
    RecordProperty("pages", static_cast<int>(pages));
    std::fprintf(stderr, "files=%zu pages=%zu streams=%zu ops=%zu rewritten_pages=%zu\n", files,
                 pages, streams, ops, rewritten);
    EXPECT_GT(files, 200u);
    EXPECT_GT(ops, 100000u);
}

struct PageOps {
    std::vector<Op> ops;
    std::size_t skipped = 0;
};

std::optional<std::vector<PageOps>> read_pages(const std::string& path) {
    const auto raw = quorvant_testkit::read_file(path);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    std::vector<PageOps> out;
    for (const auto& page : quorvant_model::pages(*doc)) {
        const auto joined = quorvant_content::Pieces::join(content_streams(*doc, page));
        auto parsed = quorvant_content::parse_pieces(joined.bytes, joined.ends);
        out.push_back({std::move(parsed.ops), parsed.skipped});
    }
    return out;
}

// qpdf rewrites every content stream with its own tokenizer, one operator per line and the
// streams of a page merged into one. Read both ways, the operators and their operands must be
// the same: a range or spacing mistake on either side shows as a difference.
TEST(ContentCorpus, SameOperatorsAsQpdfNormalizedContent) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_testkit::TempDir dir;
    std::size_t files = 0, pages = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        if (file.qpdf_check != 0 || file.has_feature("enc:") || file.has_feature("damaged:")) {
            continue;
        }
        const auto ours = read_pages(file.path.string());
        if (!ours) continue;
        const auto out = dir.file("normalized.pdf");
        const auto r = quorvant_testkit::run_tool(
            {"qpdf", "--qdf", "--normalize-content=y", "--coalesce-contents",
             "--object-streams=disable", file.path.string(), out});
        if (r.exit_code != 0) continue;
        const auto theirs = read_pages(out);
        SCOPED_TRACE(file.rel);
        ASSERT_TRUE(theirs.has_value());
        ASSERT_EQ(theirs->size(), ours->size());
        ++files;
        for (std::size_t p = 0; p < ours->size(); ++p) {
            const auto& a = (*ours)[p];
            const auto& b = (*theirs)[p];
            if (a.skipped != 0) continue; // junk: the two tokenizers may pass over it apart
            SCOPED_TRACE(p);
            ++pages;
            ASSERT_EQ(b.ops.size(), a.ops.size());
            for (std::size_t i = 0; i < a.ops.size(); ++i) {
                ASSERT_EQ(b.ops[i].name, a.ops[i].name) << "operator " << i;
                ASSERT_TRUE(std::equal(a.ops[i].operands.begin(), a.ops[i].operands.end(),
                                       b.ops[i].operands.begin(), b.ops[i].operands.end(),
                                       same_value))
                    << "operator " << i << " " << a.ops[i].name;
                ASSERT_EQ(a.ops[i].image.has_value(), b.ops[i].image.has_value());
                if (a.ops[i].image) {
                    EXPECT_EQ(a.ops[i].image->data, b.ops[i].image->data) << "image " << i;
                }
            }
        }
    }
    std::fprintf(stderr, "compared files=%zu pages=%zu\n", files, pages);
    EXPECT_GT(files, 100u);
}

} // namespace

}  // namespace corpus_test
