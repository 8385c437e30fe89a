// Every corpus page that holds an inline image, tokenized with the rasteriser's lexer and with
// the tokenizer's own rules alone: on real files the two must end every image at the same byte.

#include "quorvant_content/inline_image.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_render/content_lexer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace content_lexer_corpus_test {

namespace {

using quorvant_content::Op;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

// 256u << 20 is 268,435,456 bytes, the most one content stream may decode to. A stream for which
// decoded_within gives no result is left out of the page's content.
constexpr std::size_t kDecodeLimit = 256u << 20;

// The decoded streams come back in /Contents order, which must hold because the caller joins them
// into one run of content. /Contents may be one stream or an array of them; an absent entry gives
// an empty list, and items that are not streams add nothing.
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

// A cheap filter that spares most of the parsing. It matches the two letters anywhere, so a string
// such as (BIG) passes too; the image count after parsing drops such pages.
bool has_bi(const std::vector<std::uint8_t>& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find("BI") != std::string_view::npos;
}

std::string names(const std::vector<Op>& ops) {
    std::string out;
    for (const auto& op : ops) {
        out += op.name;
        out += ' ';
    }
    return out;
}

TEST(RasteriserContentLexerCorpus, InlineImagesSpliceBackAndAgree) {
    QV_REQUIRE_CORPUS();
    const auto& rasteriser = quorvant_render::rasteriser_content_lexer();
    std::size_t pages = 0, images = 0, answered = 0, differ = 0, null_skipped = 0, skipped = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        const auto raw = quorvant_testkit::read_file(file.path.string());
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end());
        auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
        if (!doc) continue;
        for (const auto& page : quorvant_model::pages(*doc)) {
            SCOPED_TRACE(file.rel + " page " + page.id.to_string());
            const auto parts = content_streams(*doc, page);
            const auto joined = quorvant_content::Pieces::join(parts);
            if (!has_bi(joined.bytes)) continue;
            // The lexer is a process-wide setting that parse_pieces picks up, so it has to be set
            // before each of the two parses. The rasteriser's lexer stays installed after the
            // loop.
            quorvant_content::set_content_lexer(nullptr);
            const auto null_parsed = quorvant_content::parse_pieces(joined.bytes, joined.ends);
            quorvant_content::set_content_lexer(&rasteriser);
            const auto parsed = quorvant_content::parse_pieces(joined.bytes, joined.ends);
            const auto count = std::ranges::count_if(
                parsed.ops, [](const Op& op) { return op.image.has_value(); });
            if (count == 0) continue;
            std::printf("%s page %s: %zu inline images\n", file.rel.c_str(),
                        page.id.to_string().c_str(), static_cast<std::size_t>(count));
            ++pages;
            images += static_cast<std::size_t>(count);
            // Uncertain images are those the fallback rules had to end: a page with 5 images and 1
            // uncertain adds 4 here and 5 to images, which is enough to fail the equality at the
            // end.
            answered += static_cast<std::size_t>(count) - parsed.uncertain_images;
            null_skipped += null_parsed.skipped;
            skipped += parsed.skipped;
            // Well-formed images in real files: both readings must end every image alike.
            bool same = names(null_parsed.ops) == names(parsed.ops);
            // Indexing null_parsed.ops with i is in range only because equal name strings mean
            // equally many operators; when the names differ, same is false and the loop never
            // starts.
            for (std::size_t i = 0; same && i < parsed.ops.size(); ++i) {
                same = parsed.ops[i].image == null_parsed.ops[i].image &&
                       parsed.ops[i].range == null_parsed.ops[i].range;
            }
            if (!same) {
                // This failure is not fatal, so the sweep goes on and one run reports each
                // differing page.
                ++differ;
                ADD_FAILURE() << "the two readings differ";
            }
            // Operator ranges must be in order, free of overlap and inside the joined bytes. Gaps
            // are allowed: 0-5 then 6-20 passes, 0-5 then 4-9 fails. A failed ASSERT here ends the
            // whole test, summary included.
            std::size_t last = 0;
            for (const auto& op : parsed.ops) {
                ASSERT_LE(last, op.range.start) << op.name;
                ASSERT_LE(op.range.start, op.range.end);
                ASSERT_LE(op.range.end, joined.bytes.size());
                last = op.range.end;
            }
        }
    }
    // Every inline image of the corpus is one the rasteriser reads.
    EXPECT_EQ(answered, images);
    // Without this, a corpus that yielded no images would pass the check above as 0 == 0.
    EXPECT_GT(images, 0u);
    std::printf("%zu pages, %zu inline images, %zu ended by the rasteriser, %zu pages differ, "
                "skipped bytes %zu (own rules) vs %zu\n",
                pages, images, answered, differ, null_skipped, skipped);
}

} // namespace

}  // namespace content_lexer_corpus_test
