// The Inspector's Attachments, Pages and Fields lists on real files: what the rows show agrees
// with qpdf, and the edits they ask for, applied and saved, change the file as qpdf reads it.

#include <algorithm>
#include <map>
#include <set>
#include <variant>

#include "quorvant_core/json.hpp"

#include "panels_fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/panels/pages.hpp"
#include "quorvant_ui/panels/right.hpp"

namespace panels_test {

namespace panes_real_test {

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
        p.app->services().panels.inspector_body = quorvant_ui::panels::side_panels::PanelServices::defaults().inspector_body;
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

// ---- Fields ----

namespace ins = quorvant_render::inspect;

// One form field as qpdf reads it: its type, the page of its first widget, the smallest
// position of its widgets in their page's /Annots, and its value.
struct QpdfField {
    std::string type;
    std::uint32_t flags = 0;
    std::size_t page = 0;
    std::size_t first = SIZE_MAX;
    nlohmann::json value;
};

nlohmann::json qpdf_json(const std::string& path) {
    const auto r = quorvant_testkit::run_tool(
        {"qpdf", "--json", "--json-key=acroform", "--json-key=pages", "--json-key=qpdf", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out);
}

// Each page's /Annots as object references, in order.
std::vector<std::vector<std::string>> qpdf_annots(const nlohmann::json& j) {
    const auto& objects = j["qpdf"][1];
    std::vector<std::vector<std::string>> out;
    for (const auto& page : j["pages"]) {
        out.emplace_back();
        const auto& dict = objects["obj:" + page["object"].get<std::string>()]["value"];
        if (!dict.contains("/Annots")) continue;
        nlohmann::json annots = dict["/Annots"];
        if (annots.is_string()) annots = objects["obj:" + annots.get<std::string>()]["value"];
        for (const auto& a : annots) out.back().push_back(a.get<std::string>());
    }
    return out;
}

// The fields by full name, and the names in the order the pane should list them: by page,
// then by the first widget's place in the page's /Annots.
std::pair<std::map<std::string, QpdfField>, std::vector<std::string>> qpdf_fields(const nlohmann::json& j) {
    const auto annots = qpdf_annots(j);
    std::map<std::string, QpdfField> by_name;
    std::vector<std::string> names;
    for (const auto& f : j["acroform"]["fields"]) {
        const std::string name = f["fullname"];
        const std::size_t page = f["pageposfrom1"].get<std::size_t>() - 1;
        auto [it, fresh] = by_name.try_emplace(name);
        QpdfField& q = it->second;
        if (fresh) {
            names.push_back(name);
            q.type = f["fieldtype"];
            q.flags = f["fieldflags"];
            q.page = page;
            q.value = f["value"];
        }
        const auto& list = annots.at(page);
        const auto at = std::find(list.begin(), list.end(), f["annotation"]["object"].get<std::string>());
        if (at != list.end()) q.first = std::min(q.first, static_cast<std::size_t>(at - list.begin()));
    }
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return std::pair(by_name[a].page, by_name[a].first) < std::pair(by_name[b].page, by_name[b].first);
    });
    return {by_name, names};
}

ins::FieldKind kind_of(const QpdfField& q) {
    if (q.type == "/Tx") return ins::FieldKind::Text;
    if (q.type == "/Sig") return ins::FieldKind::Signature;
    if (q.type == "/Ch") return (q.flags & (1u << 17)) ? ins::FieldKind::Combo : ins::FieldKind::List;
    if (q.type == "/Btn") {
        if (q.flags & (1u << 16)) return ins::FieldKind::PushButton;
        return (q.flags & (1u << 15)) ? ins::FieldKind::Radio : ins::FieldKind::CheckBox;
    }
    return ins::FieldKind::Unknown;
}

// qpdf's value as text: a string without its "u:" mark, a name without its slash.
std::optional<std::string> value_text(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    std::string s = v;
    if (s.starts_with("u:")) return s.substr(2);
    if (s.starts_with("/")) return s.substr(1);
    return s;
}

struct FieldsPane {
    Panels p;
    std::unique_ptr<Frame> f;
    FieldsPane(const std::string& file, bool preparing) {
        p.app->services().panels.inspector_body = quorvant_ui::panels::side_panels::PanelServices::defaults().inspector_body;
        p.open_corpus(file);
        if (preparing) {
            p.app->left_panel = quorvant_ui::state::LeftPanel::of_tool("form");
            p.app->left_panel_open = true;
        }
        sp::open_inspector(*p.app, RightPanel::Fields);
        f = std::make_unique<Frame>(p, qt::Vec2{1400, 1000});
        f->h.run(3);
    }
    // The pane's headings and rows, top to bottom.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& n : f->h.tree().nodes())
            if (n.role == qt::Role::ListItem || (n.role == qt::Role::Label && n.label.starts_with("Page ")))
                out.push_back(n.label);
        return out;
    }
    const quorvant_engine::document::Document& doc() { return *p.app->tab_document(*p.app->active); }
};

TEST(InspectorOnRealFiles, FieldRowsAgreeWithQpdfsFormListing) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    for (const char* file : {"pdfjs/form_two_pages.pdf", "pdfjs/fields_order.pdf", "qpdf/form-document-defaults.pdf"}) {
        SCOPED_TRACE(file);
        FieldsPane pane(file, false);
        auto [by_name, order] = qpdf_fields(qpdf_json((quorvant_testkit::corpus_dir() / file).string()));
        // A row whose name the form library reads no field for has no tab position and ends
        // its page's list: the radio group "r1" of form-document-defaults.pdf, whose kid
        // "choice1" is named and whose other widgets therefore belong to the inspection's
        // record only.
        std::set<std::string> read;
        ASSERT_TRUE(pane.doc().fields);
        for (const auto& f : *pane.doc().fields) read.insert(f.name);
        std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
            const auto key = [&](const std::string& n) { return std::pair(by_name.at(n).page, !read.contains(n)); };
            return key(a) < key(b);
        });
        std::vector<std::string> want;
        std::optional<std::size_t> page;
        for (const auto& name : order) {
            if (page != by_name.at(name).page) {
                page = by_name.at(name).page;
                want.push_back("Page " + std::to_string(*page + 1));
            }
            want.push_back(name);
        }
        EXPECT_EQ(pane.rows(), want);
        // What each row shows of its record: the kind's icon and the value.
        for (const auto& rec : pane.doc().info.fields) {
            SCOPED_TRACE(rec.name);
            ASSERT_TRUE(by_name.contains(rec.name));
            const QpdfField& q = by_name.at(rec.name);
            EXPECT_EQ(rec.kind, kind_of(q));
            EXPECT_EQ(rec.page, std::optional<std::uint64_t>(q.page));
            const auto v = value_text(q.value);
            if (v && !v->empty()) {
                EXPECT_EQ(rec.value, v);
            } else {
                EXPECT_TRUE(!rec.value || rec.value->empty()) << *rec.value;
            }
        }
    }
}

TEST(InspectorOnRealFiles, AFieldRowOfPageTwoShowsThatPageAndMarksTheWidget) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    FieldsPane pane("pdfjs/form_two_pages.pdf", false);
    const auto j = qpdf_json((quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf").string());
    std::vector<double> rect;
    for (const auto& f : j["acroform"]["fields"])
        if (f["fullname"] == "Text3")
            for (const auto& v : j["qpdf"][1]["obj:" + f["annotation"]["object"].get<std::string>()]["value"]["/Rect"])
                rect.push_back(v.get<double>());
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_EQ(pane.p.view().page, 0u);
    pane.f->h.click(pane.f->h.get(qt::Role::ListItem, "Text3").bounds.center());
    pane.f->h.run(2);
    EXPECT_EQ(pane.p.view().page, 1u);
    const auto& flash = pane.p.view().find_flash;
    EXPECT_TRUE(flash.on);
    EXPECT_EQ(flash.page, 1u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(flash.rect[i], rect[i], 0.01) << i;
    EXPECT_FALSE(pane.p.view().prepare.current) << "not preparing: the click only shows the field";
}

// The arrows of the first field of pdfjs/fields_order.pdf: up changes nothing and says
// nothing; down is one "Set tab order" step, and the saved page lists the two widgets swapped.
TEST(InspectorOnRealFiles, TabOrderArrowsMoveTheWidgetInTheSavedAnnots) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const std::string file = "pdfjs/fields_order.pdf";
    FieldsPane pane(file, true);
    const auto before = qpdf_annots(qpdf_json((quorvant_testkit::corpus_dir() / file).string()));
    ASSERT_GE(before.at(0).size(), 2u);
    const auto rows = pane.rows();
    ASSERT_GE(rows.size(), 3u);
    const std::string first = rows[1];
    const std::size_t undo = pane.doc().editor->undo.size();
    pane.f->h.click_node(qt::Role::Button, "Earlier in tab order: " + first);
    pane.f->h.run(3);
    EXPECT_EQ(pane.doc().editor->undo.size(), undo);
    EXPECT_FALSE(pane.p.app->toast) << pane.p.app->toast.value_or("");
    EXPECT_EQ(pane.rows(), rows);

    pane.f->h.click_node(qt::Role::Button, "Later in tab order: " + first);
    pane.f->h.run(3);
    ASSERT_EQ(pane.doc().editor->undo.size(), undo + 1);
    EXPECT_EQ(pane.doc().editor->undo.back().label.text, "Set tab order");
    auto moved = rows;
    std::swap(moved[1], moved[2]);
    EXPECT_EQ(pane.rows(), moved) << "the list follows the new order";
    quorvant_testkit::TempDir dir;
    auto want = before;
    std::swap(want[0][0], want[0][1]);
    EXPECT_EQ(qpdf_annots(qpdf_json(saved(pane.p, dir))), want);
}

}  // namespace

}  // namespace panes_real_test

}  // namespace panels_test
