// The Inspector's header counts on real files, opened by the application as the open worker
// would. The expected figures were read from each file's objects with `qpdf --json`: comments
// (not pop-ups, links or widgets) without /IRT or /State, and signature fields with a value.

#include "quorvant_sign/types.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "side_panels/panels_fixture.hpp"

namespace inspector_test {

namespace corpus_test_file {

namespace {

namespace right = quorvant_ui::panels::right;
using panels_test::Panels;
using quorvant_ui::state::RightPanel;

TEST(InspectorCorpus, HeaderCountsMatchTheFilesObjects) {
    struct Row {
        std::string_view file;
        RightPanel kind;
        std::uint64_t count, replies;
    };
    const Row rows[] = {
        {"pdfjs/comments.pdf", RightPanel::Comments, 18, 0},
        {"pdfjs/signed_verified.pdf", RightPanel::Signatures, 1, 0},
        {"pdfjs/form_two_pages.pdf", RightPanel::Signatures, 0, 0},
        {"pdfjs/form_two_pages.pdf", RightPanel::Comments, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        Panels p;
        p.open_corpus(std::string(row.file));
        const auto* doc = p.app->tab_document(*p.app->active);
        ASSERT_NE(doc, nullptr);
        const right::Heading h =
            right::heading(row.kind, doc->info, doc->signatures.get(), std::nullopt, p.view().doc);
        EXPECT_EQ(h.count, row.count);
        EXPECT_EQ(h.replies, row.replies);
    }
}

}  // namespace

}  // namespace corpus_test_file

}  // namespace inspector_test
