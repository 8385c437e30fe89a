// Which reading of the structure serves an inspection, and hostile files that must cost a step
// of it, never the process.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_render/inspect/outline_read.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "structure_fixtures.hpp"

namespace passes_test {

namespace {

using namespace quorvant_render::inspect;
using namespace quorvant_render::inspect::testing;

// Gives n dictionaries inside one another: two levels are "<< /A << /A >> >> ". The cases below
// use 51, which is deep enough that the object no longer converts.
std::string nested_dicts(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "<< /A ";
    for (int i = 0; i < n; ++i) out += ">> ";
    return out;
}

// Uses objects 1 to 3, so added objects start at 4. The catalog comes first, and the last test
// relies on that when it edits the first dictionary end it finds.
const std::string kPages = R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
)";

TEST(InspectPasses, FirstPassOrFallback) {
    struct Case {
        const char* what;
        std::string bytes;
        core::Pass pass;
    } cases[] = {
        {"a sound file", pdf(kPages + "5 0 obj << /Title (T) >> endobj\n", "/Root 1 0 R /Info 5 0 R"),
         core::Pass::Store},
        {"the store repairs the cross-reference",
         [] {
             std::string s = pdf(kPages + "5 0 obj << /Title (T) >> endobj\n", "/Root 1 0 R /Info 5 0 R");
             // The table is not where startxref says.
             const auto at = s.find("startxref\n") + 10;
             s.replace(at, s.find('\n', at) - at, "3");
             return s;
         }(),
         core::Pass::Fallback},
        {"the trailer does not convert",
         pdf(kPages + "5 0 obj << /Title (T) >> endobj\n", "/Root 1 0 R /Info 5 0 R /Deep " + nested_dicts(51)),
         core::Pass::Fallback},
        {"an object the fill reads does not convert",
         pdf(kPages + "5 0 obj << /Title (T) /Deep " + nested_dicts(51) + " >> endobj\n",
             "/Root 1 0 R /Info 5 0 R"),
         core::Pass::Fallback},
    };
    for (const auto& c : cases) {
        // Starts from a pass that no case expects, so an inspection that left it unset would fail
        // the comparison.
        core::Pass pass = core::Pass::Base;
        auto info = core::inspect(buf(c.bytes), std::nullopt, &pass);
        ASSERT_TRUE(info) << c.what << ": " << info.error().message();
        EXPECT_EQ(pass, c.pass) << c.what;
        EXPECT_EQ(info->pages.size(), 1u) << c.what;
        EXPECT_TRUE(info->notes.empty()) << c.what;
        // The title is compared for the store pass alone. The fallback has to give the page and no
        // notes, and the title is left open there.
        if (c.pass == core::Pass::Store) {
            EXPECT_EQ(info->title, "T") << c.what;
        }
    }
}

// A zlib stream of `n` zero bytes, made without holding them.
std::string zeros_flate(std::size_t n) {
    // The zeroed struct matters: zlib reads the allocator fields in deflateInit, and null there
    // selects its own.
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    // One block of 1 MiB serves as the input of every round, so memory does not grow with n. For
    // 256 MiB and one byte there are 256 full rounds and a last one of a single byte.
    const std::vector<unsigned char> in(std::size_t{1} << 20, 0);
    std::string out;
    std::vector<unsigned char> chunk(std::size_t{1} << 16);
    std::size_t left = n;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t take = std::min(left, in.size());
        left -= take;
        z.next_in = const_cast<unsigned char*>(in.data());
        z.avail_in = static_cast<uInt>(take);
        // Z_FINISH goes with the round that takes the last bytes, and the outer loop ends on it.
        // With n of 0 the first round already finishes, giving a valid empty stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A chunk filled to the end may mean that deflate has more to give, so it is called again
        // with the same flush until it leaves room. Only then is the input used up and may be
        // replaced.
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

TEST(InspectPasses, HostileStreamsCostAStepNotTheProcess) {
    // One byte past the decode limit of both readers.
    const std::string bomb = zeros_flate((std::size_t{256} << 20) + 1);
    // The configuration has a lower limit of its own, 16 MiB, and this stream is also one byte
    // past it.
    const std::string big_config = zeros_flate((std::size_t{16} << 20) + 1);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an object stream inflating past the limit, found by repair",
         "%PDF-1.7\n" + kPages +
             "5 0 obj << /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
             std::to_string(bomb.size()) + " >>\nstream\n" + bomb + "\nendstream\nendobj\n"
             "trailer << /Root 1 0 R /Info 6 0 R >>\n%%EOF\n"},
        {"page content inflating past the limit",
         pdf(R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >> endobj
4 0 obj << /Filter /FlateDecode /Length )" +
             std::to_string(bomb.size()) + " >>\nstream\n" + bomb + "\nendstream\nendobj\n")},
        {"an XFA configuration past 16 MiB",
         pdf(R"(1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /XFA [(config) 4 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /Filter /FlateDecode /Length )" +
             std::to_string(big_config.size()) + " >>\nstream\n" + big_config + "\nendstream\nendobj\n")},
        {"a cross-reference stream claiming more entries than it holds",
         [] {
             std::string s = "%PDF-1.7\n" + kPages;
             // The offset is taken before object 4 is added, so startxref below leads straight to
             // the cross-reference stream.
             const std::size_t at = s.size();
             s += "4 0 obj << /Type /XRef /Size 1000 /W [1 2 1] /Index [0 1000] /Root 1 0 R /Length 8 >>\n"
                  "stream\n\x01\x00\x09\x00\x01\x00\x40\x00\nendstream\nendobj\n";
             s += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        // No pass is asked for here: whichever reading serves, the inspection must succeed and
        // find the one page.
        auto info = core::inspect(buf(c.bytes), std::nullopt);
        ASSERT_TRUE(info) << c.what << ": " << info.error().message();
        EXPECT_EQ(info->pages.size(), 1u) << c.what;
        // A configuration that could not be read does not forbid dynamic rendering.
        if (c.bytes.find("/XFA") != std::string::npos) {
            EXPECT_EQ(info->xfa_dynamic, true) << c.what;
        }
    }
}

// The bookmarks and page labels read alone from the store are the whole inspection's, item for
// item and page for page, with the page count the destinations were read against; a file the
// store repairs gives none, as the store pass then does not serve.
TEST(InspectPasses, TheOutlineReadAloneIsTheInspections) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    for (const char* rel : {"long/pgfmanual.pdf", "perf/pdf-spec-1-100.pdf",
                            "pdfjs/annotation-line.pdf"}) {
        SCOPED_TRACE(rel);
        const auto bytes = buf(quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string()));
        core::Pass pass = core::Pass::Base;
        const auto info = core::inspect(bytes, std::nullopt, &pass);
        ASSERT_TRUE(info);
        // The comparison makes sense only when the store pass served, since the outline and the
        // labels below are read from a store too.
        ASSERT_EQ(pass, core::Pass::Store);
        auto store = quorvant_cos::document::Document::open_as(bytes, {}, std::uint64_t{256} << 20);
        ASSERT_TRUE(store);
        const auto read = core::outline_of(*store);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->pages, info->pages.size());
        EXPECT_EQ(read->truncated, info->outline_truncated);
        EXPECT_TRUE(read->items == info->outline);
        // So are the page labels, one page at a time.
        const auto labels = core::labels_of(*store);
        std::size_t labelled = 0;
        for (std::size_t i = 0; i < info->pages.size(); ++i) {
            // The reader gives no label for a page the file does not label, and the physical
            // number stands in, as in the inspection: index 0 becomes "1".
            const auto label = labels ? labels->label(i, info->pages.size()) : std::nullopt;
            EXPECT_EQ(label.value_or(std::to_string(i + 1)), info->pages[i].label) << i;
            if (label) ++labelled;
        }
        // Of the three files only the one under perf/ has labels of its own. Without this count
        // the loop above could pass on physical numbers alone.
        EXPECT_EQ(labelled > 0, std::string_view(rel).starts_with("perf/"));
    }
    std::string labelled = kPages;
    // A replacement of length 0 is an insertion. The first match is the end of the catalog, so
    // /PageLabels lands inside that dictionary.
    labelled.replace(labelled.find(" >> endobj"), 0, " /PageLabels << /Nums [0 << /S /r >>] >>");
    std::string repaired = pdf(labelled + "4 0 obj << /Type /Outlines >> endobj\n", "/Root 1 0 R");
    const auto at = repaired.find("startxref\n") + 10;
    repaired.replace(at, repaired.find('\n', at) - at, "3");
    // The store still opens the file by repairing it. The catalog does have page labels, so the
    // empty answer for them comes from the repair and not from a lack of labels.
    auto store = quorvant_cos::document::Document::open_as(buf(repaired), {}, std::uint64_t{256} << 20);
    ASSERT_TRUE(store);
    EXPECT_FALSE(core::outline_of(*store));
    EXPECT_FALSE(core::labels_of(*store));
}

}  // namespace

}  // namespace passes_test
