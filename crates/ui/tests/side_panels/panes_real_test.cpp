// The Inspector's Attachments and Pages lists on real files: what the rows show agrees with
// qpdf, and the edits they ask for, applied and saved, change the file as qpdf reads it.

#include <algorithm>
#include <variant>

#include "panels_fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/panels/pages.hpp"
#include "quorvant_ui/panels/right.hpp"

namespace panels_test {
namespace {

namespace pages = quorvant_ui::panels::pages;
using quorvant_ui::state::RightPanel;

// The saved bytes of the active document, written to a file of `dir`.
std::string saved(Panels& p, quorvant_testkit::TempDir& dir) {
    auto bytes = p.app->session.save_bytes(p.view().doc);
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    const std::string path = dir.file("saved.pdf");
    if (bytes) quorvant_testkit::write_file(path, std::string((*bytes)->begin(), (*bytes)->end()));
    return path;
}

std::size_t qpdf_attachments(const std::string& path) {
    const auto r = quorvant_testkit::run_tool({"qpdf", "--list-attachments", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::size_t n = 0;
    for (std::size_t at = 0; (at = r.out.find(" -> ", at)) != std::string::npos; at += 4) ++n;
    return n;
}

// The page objects in page order, as "N G R".
std::vector<std::string> qpdf_pages(const std::string& path) {
    const auto r = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=pages", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> out;
    const std::string key = "\"object\": \"";
    for (std::size_t at = 0; (at = r.out.find(key, at)) != std::string::npos;) {
        at += key.size();
        const std::size_t end = r.out.find('"', at);
        if (end == std::string::npos) break;
        out.push_back(r.out.substr(at, end - at));
    }
    return out;
}

struct RealPane {
    Panels p;
    RealPane(const std::string& file, RightPanel kind) {
        p.app->services().panels.inspector_body = quorvant_ui::panels::right::inspector_body;
        p.open_corpus(file);
        sp::open_inspector(*p.app, kind);
    }
};

TEST(InspectorOnRealFiles, AttachmentRowsAgreeWithQpdfAndDeleteOneEntry) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    RealPane r("qpdf/copy-attachments-2.pdf", RightPanel::Attachments);
    Frame f(r.p, {1400, 900});
    f.h.run(3);
    const std::string original = (quorvant_testkit::corpus_dir() / "qpdf/copy-attachments-2.pdf").string();
    const std::size_t before = qpdf_attachments(original);
    ASSERT_GT(before, 1u);
    const auto& list = r.p.app->tab_document(*r.p.app->active)->info.attachments;
    EXPECT_EQ(list.size(), before);
    for (const auto& a : list) EXPECT_NE(f.h.tree().find(qt::Role::ListItem, a.name), nullptr) << a.name;

    f.h.click_node(qt::Role::Button, "Delete attachment");
    f.h.step();
    f.h.step();
    quorvant_testkit::TempDir dir;
    EXPECT_EQ(qpdf_attachments(saved(r.p, dir)), before - 1);
}

TEST(InspectorOnRealFiles, PagesMovedInTheListAreMovedInTheSavedFile) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const std::string file = "qpdf/examples_qtest_bookmarks_5.pdf";
    RealPane r(file, RightPanel::Pages);
    Frame f(r.p, {1400, 900});
    f.h.run(3);
    const auto order = qpdf_pages((quorvant_testkit::corpus_dir() / file).string());
    ASSERT_GE(order.size(), 8u);
    // Pages 5 and 6 (indices 4 and 5) dropped before page 1.
    auto& view = r.p.view();
    pages::PaneFields& fields = pages::pane_fields(f.h.ctx(), view.doc);
    fields.pane_dragging_pages = std::vector<std::uint64_t>{4, 5};
    pages::drop_pages(view, fields, 0);
    ASSERT_TRUE(view.pending_edit);
    ASSERT_TRUE(r.p.app->apply_edit(*view.pending_edit));
    quorvant_testkit::TempDir dir;
    auto expected = order;
    std::rotate(expected.begin(), expected.begin() + 4, expected.begin() + 6);
    EXPECT_EQ(qpdf_pages(saved(r.p, dir)), expected);
}

}  // namespace
}  // namespace panels_test
