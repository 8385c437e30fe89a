// The resolved index lists, for every number, the entry the document's own lookup through the
// chain gives, on every corpus file it accepts; and it refuses indexes that did not come from a
// clean read of the chain.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/resolved_index.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace resolved_index_test {

namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
using quorvant_cos::document::XrefEntry;

quorvant_cos::bytes::SharedBuf buffer_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

TEST(ResolvedIndex, ListsWhatTheChainResolvesOnTheCorpus) {
    QV_REQUIRE_CORPUS();
    std::size_t resolved = 0, chains = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (f.has_feature("enc:")) continue;
        SCOPED_TRACE(f.rel);
        auto doc = Document::open_as(buffer_of(quorvant_testkit::read_file(f.path.string())),
                                     Credentials{}, Document::kMaxDecodeLimit);
        if (!doc) continue;
        const auto index = quorvant_cos::document::resolved_index(*doc);
        // A repair note means the chain was not read as it stands in the file, so no index may be
        // given. The reverse is not asserted: a file without notes can still be refused, and the
        // next check then skips it.
        if (!doc->repair_notes().empty()) {
            EXPECT_FALSE(index.has_value());
        }
        if (!index) continue;
        // Files that do not open or give no index are passed over silently, so these two counts
        // feed the lower bounds at the end; without them the test would pass with nothing
        // compared.
        ++resolved;
        chains += index->sections > 1 ? 1 : 0;
        EXPECT_GE(index->chain_entries, index->listed);
        EXPECT_TRUE(index->entries[0].is_free());
        const auto file = doc->file_bytes();
        // The index is addressed by object number, and slot 0 was checked above. A number the
        // chain has no entry for must appear as a default free entry, so gaps are compared too.
        for (std::uint32_t n = 1; n < index->entries.size(); ++n) {
            const auto e = doc->xref().lookup(n, file);
            const XrefEntry want = e ? *e : XrefEntry(XrefEntry::Free{});
            if (!(index->entries[n] == want)) {
                ADD_FAILURE() << "object " << n << " differs";
                // One report per file is enough; the failure is not fatal, so the following files
                // are still compared.
                break;
            }
        }
    }
    EXPECT_GT(resolved, 150u);
    EXPECT_GT(chains, 20u);
}

TEST(ResolvedIndex, RefusesIndexesNotReadCleanly) {
    const std::string body =
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    struct Row {
        const char* what;
        std::string pdf;
        bool resolved;
    };
    // Refusal goes further than repair notes: offsets count from the start of the file, so the
    // junk row needs no repair, yet it gives no index. The last row defines only objects 1 and 2.
    const Row rows[] = {
        {"a clean table",
         body + "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n",
         true},
        {"junk before the header",
         "junk\n" + body +
             "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n",
         false},
        {"no cross-reference data (rebuilt)", body + "trailer\n<< /Root 1 0 R >>\n%%EOF\n", false},
        {"a /Size far past the numbers listed",
         body + "{{xref}}trailer\n<< /Size 900000 /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto doc = Document::open_as(buffer_of(quorvant_testkit::build_pdf(row.pdf)),
                                     Credentials{}, Document::kMaxDecodeLimit);
        // Each row has to open, the rebuilt one included, so a refusal below comes from
        // resolved_index and not from a failed open.
        ASSERT_TRUE(doc);
        EXPECT_EQ(quorvant_cos::document::resolved_index(*doc).has_value(), row.resolved);
    }
}

}  // namespace

}  // namespace resolved_index_test
