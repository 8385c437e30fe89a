// Signed files of the corpus whose later updates were written by other programs: every
// signature's changes, and every earlier revision's, classify (never fail or hang), and the
// classes found are printed for the record.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/changes.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pdf/validate.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace changes_corpus_test {

namespace {

using quorvant_cos::document::Document;
namespace changes = quorvant_sign::pdf::changes;
using Kind = quorvant_sign::pdf::types::Modification::Kind;

// Turns a result into one line for the printed record: the verdict first, then the classes found.
std::string said(const quorvant_sign::pdf::types::Modification& m) {
    std::string out = m.kind == Kind::Permitted ? "permitted" : "not permitted";
    for (const auto c : m.classes) out += std::string(out.back() == 'd' ? ": " : ", ") + std::string(c);
    return out;
}

TEST(ChangesCorpus, LaterUpdatesOfSignedFiles) {
    QV_REQUIRE_CORPUS();
    // The second file has one revision and a signature whose byte range ends past the file's
    // end: nothing follows a signed revision there.
    const struct {
        // has_later_updates tells whether at least one revision of the file is expected to be
        // judged at the end.
        const char* rel;
        bool has_later_updates;
    } files[] = {
        {"pdfjs/xfa_filled_imm1344e.pdf", true},
        {"verapdf/PDF_A-2b_6.1_File_structure_6.1.12_Permissions_veraPDF_test_suite_6-1-12-t01-pass-a.pdf", false},
        {"verapdf/PDF_A-2b_6.1_File_structure_6.1.12_Permissions_veraPDF_test_suite_6-1-12-t02-fail-b.pdf", true},
    };
    for (const auto& [rel, has_later_updates] : files) {
        SCOPED_TRACE(rel);
        const auto text = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
        // Held by shared pointer because the document is opened from these bytes while the loops
        // below still read them.
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
        auto opened = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
        ASSERT_TRUE(opened) << opened.error().message();
        const Document& doc = *opened;
        // One cache serves all signatures and revisions of the same file; the next file starts
        // with a new one.
        quorvant_sign::DigestCache cache;
        int judged = 0;
        for (const auto& field : quorvant_sign::pdf::listing::sig_fields(doc)) {
            const auto sig = field.signature(doc);
            if (!sig) continue;
            const auto range = quorvant_sign::pdf::listing::nums(doc, *sig, "ByteRange");
            // A signature without the usual two pairs of offset and length cannot be tied to a
            // revision, so it is not judged.
            if (!range || range->size() != 4) continue;
            // The second pair gives the end of the signed revision: a byte range of 0, 100, 300,
            // 50 ends at 350, and whatever comes after that was added later.
            const auto end = static_cast<std::uint64_t>((*range)[2] + (*range)[3]);
            if (end > bytes->size()) {
                std::printf("%s: %s: the byte range ends past the file\n", rel, field.name.c_str());
                continue;
            }
            // Both uses below need this revision. docmdp must read it first, because
            // classify_changes takes it by move.
            auto revision = cache.revision(doc, *bytes, end);
            const auto level = revision ? quorvant_sign::pdf::validate::docmdp(*revision, *sig)
                                        : std::nullopt;
            // The flag tells whether the signature certifies the document. When it does not, 2 is
            // passed as the level.
            const auto m = changes::classify_changes(doc, std::move(revision), level.has_value(),
                                                     level.value_or(2));
            // Each revision judged here is expected to have something after it, so a result of
            // Unchanged means the later update was missed.
            EXPECT_NE(m.kind, Kind::Unchanged);
            std::printf("%s: %s (certified: %s): %s\n", rel, field.name.c_str(),
                        level ? std::to_string(*level).c_str() : "no", said(m).c_str());
            ++judged;
        }
        const auto ends = doc.revision_ends();
        // The last revision is left out because nothing follows it. Writing the test as i + 1 also
        // keeps it correct for an empty list, where size() - 1 would wrap around.
        for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
            // These revisions are judged whether signed or not, so they are passed as uncertified
            // with level 2.
            const auto m = changes::classify_changes(doc, cache.revision(doc, *bytes, ends[i]), false, 2);
            EXPECT_NE(m.kind, Kind::Unchanged);
            std::printf("%s: after revision %zu: %s\n", rel, i + 1, said(m).c_str());
            ++judged;
        }
        // Catches both directions: a file with updates where nothing was judged, and the
        // single-revision file where something was.
        EXPECT_EQ(judged > 0, has_later_updates);
    }
}

} // namespace

}  // namespace changes_corpus_test
