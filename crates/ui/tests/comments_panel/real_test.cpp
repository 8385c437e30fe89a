// The Comments pane over real files and the real engine: the cards list exactly the comments
// that `qpdf --json` shows, and replies, statuses and checkmarks made through a card are saved
// as annotations that answer the comment and come back as one thread.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "built_surfaces.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/panels/comments_panel.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"

namespace real_test {

namespace {

namespace qt = quorvant_toolkit;
namespace sp = quorvant_ui::panels::side_panels;
namespace right = quorvant_ui::panels::right;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::state::RightPanel;
using Texts = std::vector<std::string>;

quorvant_ui::app::Bytes bytes_of(const std::string& s) {
    // The bytes are copied into a shared, constant buffer, so the string may go out of scope after
    // the call.
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// The application's active tab with the Comments pane drawn as the pane host draws it, the
// pane's requests carried out after every pass.
struct RealPane {
    // Declared before the harness on purpose: members are built in this order and destroyed in
    // reverse, so the app exists whenever the harness can call draw(). The harness callback keeps
    // this, so a RealPane has to stay where it was built.
    std::unique_ptr<QuorvantApp> app;
    qt::Harness h;

    RealPane()
        : app([] {
              quorvant_ui::app::FrameServices s;
              ui_test::with_built_surfaces(s);
              return std::make_unique<QuorvantApp>(std::move(s));
          }()),
          h([this](qt::Ui& ui) { draw(ui); }, {420, 6000}) {}

    void open(const std::string& name, const std::string& bytes) {
        auto r = app->open_bytes_with_focus(name, bytes_of(bytes), true);
        ASSERT_TRUE(r) << r.error();
        h.run(3);
    }
    void draw(qt::Ui& ui) {
        // Before open() there is no tab and the pass draws nothing.
        if (!app->active) return;
        sp::InspectorInput in;
        in.tab = *app->active;
        in.doc = app->docs[in.tab].doc;
        in.kind = RightPanel::Comments;
        in.can_edit = true;
        in.can_annotate = true;
        // The pane only notes here what it wants done. The requests are carried out once it has
        // finished drawing, so the application does not change while the pane is reading it, and
        // the next pass shows the result.
        sp::InspectorRequests out;
        ui.put(qt::Rect{{0, 0}, {400, 6000}}, [&](qt::Ui& u) { right::inspector_body(u, app->workbench(), in, out); });
        sp::carry_out(*app, in, out);
    }
    // "page|author|text" of every card, the page read from the group header above it.
    Texts cards() {
        Texts out;
        // Kept from one node to the next: the tree lists a page's header before its cards, so each
        // card takes the last header seen. "Page 3" gives "3". This works only in page order,
        // where such headers exist.
        std::string page;
        for (const qt::AccessNode& n : h.tree().nodes()) {
            if (n.role == qt::Role::Button && n.label.rfind("Page ", 0) == 0) page = n.label.substr(5);
            if (n.role == qt::Role::ListItem) out.push_back(page + "|" + n.description + "|" + n.value_text);
        }
        return out;
    }
    void click(qt::Role role, std::string_view label) {
        // ASSERT_NE can be used only in a function that returns void, so the clicking helpers
        // report a missing node themselves and return nothing.
        const qt::AccessNode* n = h.tree().find(role, label);
        ASSERT_NE(n, nullptr) << label;
        h.click(n->bounds.center());
        h.run(3);
    }
    void click_card(std::size_t i) {
        auto all = h.tree().find_all(qt::Role::ListItem);
        ASSERT_LT(i, all.size());
        // A fixed spot near the top left corner is clicked, so it does not move when a card grows
        // taller.
        h.click({all[i]->bounds.min.x + 60, all[i]->bounds.min.y + 22});
        h.run(3);
    }
    std::string saved(const quorvant_testkit::TempDir& dir) {
        const auto b = app->session.save_bytes(app->docs[*app->active].doc);
        // A function that returns a string cannot use ASSERT_TRUE, so a failed save is recorded
        // here and an empty string is returned.
        EXPECT_TRUE(b);
        if (!b) return {};
        std::string bytes((*b)->begin(), (*b)->end());
        // The saved document is needed in two forms: as a file for qpdf to read, and as bytes that
        // a second application can open.
        quorvant_testkit::write_file(dir.file("saved.pdf"), bytes);
        return bytes;
    }
};

// A qpdf JSON string ("u:…" or "b:…" hex) as text.
std::string text_of(const nlohmann::json& v) {
    if (!v.is_string()) return {};
    const std::string s = v.get<std::string>();
    if (s.rfind("u:", 0) == 0) return s.substr(2);
    if (s.rfind("b:", 0) == 0) {
        std::string out;
        // Two hex digits make one byte, so "b:4869" becomes "Hi". A single digit left at the end
        // is ignored by the loop's condition.
        for (std::size_t i = 2; i + 1 < s.size(); i += 2) out += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
        return out;
    }
    // Strings with neither prefix, such as names and object references, come back unchanged.
    return s;
}

std::string trim(std::string s) {
    std::string out;
    // Line ends are made alike first, so that "a\r\nb\r" becomes "a\nb\n" and, once trimmed,
    // "a\nb". The file may hold any of these forms, and the comparison must not depend on which.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            // Skips the second half of a CR LF pair, which would otherwise count as two line
            // breaks.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    const auto b = out.find_first_not_of(" \t\n\f\v");
    // A text of nothing but blanks has no first character to cut from, so it ends here as empty.
    if (b == std::string::npos) return {};
    return out.substr(b, out.find_last_not_of(" \t\n\f\v") - b + 1);
}

nlohmann::json qpdf_json(const std::string& path) {
    const auto r = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=pages", "--json-key=qpdf", path});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;  // 3: warnings
    // With exceptions switched off, output that is not JSON gives a discarded value, which the
    // callers test for before they read it.
    return nlohmann::json::parse(r.out, nullptr, false);
}

const nlohmann::json* object(const nlohmann::json& j, const std::string& ref) {
    // The second element of the "qpdf" array maps keys such as "obj:4 0 R" to the objects. The
    // pointer returned leads into j, so j has to outlive it.
    const auto& objs = j["qpdf"][1];
    const std::string key = "obj:" + ref;
    // Looked up with contains first, because operator[] on a constant json must not be given a
    // missing key. Objects without a "value", such as streams, give null too.
    if (!objs.contains(key) || !objs[key].contains("value")) return nullptr;
    return &objs[key]["value"];
}

// "page|author|text" of every annotation qpdf lists that the pane should show: not a reply,
// not a state record, not a pop-up, link or widget.
Texts expected_cards(const std::string& path) {
    const nlohmann::json j = qpdf_json(path);
    Texts out;
    // An empty list is not taken for a match: the test asserts that something was expected.
    if (j.is_discarded()) return out;
    std::size_t page = 0;
    for (const auto& p : j["pages"]) {
        // Counted before any page is skipped, so pages without annotations still use up their
        // number.
        ++page;
        const nlohmann::json* dict = object(j, p["object"].get<std::string>());
        if (!dict || !dict->contains("/Annots")) continue;
        nlohmann::json annots = (*dict)["/Annots"];
        // /Annots may be written in the page or be a reference to an array elsewhere. qpdf shows a
        // reference as a string, which is followed here.
        if (annots.is_string()) {
            const nlohmann::json* a = object(j, annots.get<std::string>());
            annots = a ? *a : nlohmann::json::array();
        }
        for (const auto& ref : annots) {
            // The entries can likewise be references or whole dictionaries, and both are read
            // through one pointer.
            const nlohmann::json* a = ref.is_string() ? object(j, ref.get<std::string>()) : &ref;
            if (!a || !a->is_object()) continue;
            const std::string sub = a->value("/Subtype", "");
            if (sub == "/Popup" || sub == "/Link" || sub == "/Widget") continue;
            if (a->contains("/IRT") || a->contains("/State")) continue;
            const std::string author = a->contains("/T") ? trim(text_of((*a)["/T"])) : "";
            const std::string contents = a->contains("/Contents") ? trim(text_of((*a)["/Contents"])) : "";
            // A card's text is cut at 200 bytes at most, so the expected text is cut to match.
            out.push_back(std::to_string(page) + "|" + author + "|" + contents.substr(0, 200));
        }
    }
    return out;
}

TEST(CommentsPaneReal, CardsAreTheCommentsQpdfShows) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    for (const char* rel : {"pdfjs/tracemonkey_with_annotations.pdf", "pdfjs/comments.pdf",
                            "qpdf/annotations-rotated-180.pdf"}) {
        SCOPED_TRACE(rel);
        const auto path = (quorvant_testkit::corpus_dir() / rel).string();
        RealPane p;
        p.open(rel, quorvant_testkit::read_file(path));
        Texts got = p.cards(), want = expected_cards(path);
        // Without this, a failed qpdf run and an empty pane would agree with each other and pass.
        ASSERT_FALSE(want.empty());
        // The pane lists a page's cards by their top edge; qpdf in /Annots order.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

std::string one_note_pdf() {
    // The smallest file with one note: object 4 is Ana's comment and the only entry in the page's
    // /Annots. The doubled braces are left for build_pdf to fill in.
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >> endobj\n"
        "4 0 obj << /Type /Annot /Subtype /Text /Rect [100 700 120 720] /Contents (Check this) "
        "/T (Ana) /C [1 0.82 0] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

TEST(CommentsPaneReal, ReplyStatusAndMarkAreSavedAsOneThread) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    RealPane p;
    p.open("note.pdf", one_note_pdf());
    p.app->comment_prefs.author = "Reviewer";
    ASSERT_EQ(p.cards(), (Texts{"1|Ana|Check this"}));
    p.click_card(0);
    const qt::AccessNode* reply = p.h.tree().find(qt::Role::TextField, "Add a reply");
    ASSERT_NE(reply, nullptr);
    p.h.click(reply->bounds.center());
    // A frame is drawn between the click and the typing, so that the field has the keyboard when
    // the text arrives.
    p.h.step();
    p.h.type("Done, see page 2");
    p.h.step();
    p.h.key(qt::Key::Enter);
    p.h.run(3);
    // Two statuses in a row show that the second is added as a record of its own and does not
    // overwrite the first.
    for (const char* status : {"Accepted", "Rejected"}) {
        p.click(qt::Role::Button, "More");
        p.click(qt::Role::MenuItem, "Set status");
        p.click(qt::Role::MenuItem, status);
    }
    p.click(qt::Role::Button, "Mark with checkmark");
    const auto* doc = p.app->tab_document(*p.app->active);
    ASSERT_TRUE(doc && doc->editor);
    Texts undo;
    for (const auto& step : doc->editor->undo) undo.push_back(step.label.text);
    // Four actions make four undo steps in the order they were done, so each can be taken back
    // alone.
    EXPECT_EQ(undo, (Texts{"Reply", "Set status Accepted", "Set status Rejected", "Mark with checkmark"}));

    quorvant_testkit::TempDir dir;
    const std::string bytes = p.saved(dir);
    const nlohmann::json j = qpdf_json(dir.file("saved.pdf"));
    ASSERT_FALSE(j.is_discarded());
    const nlohmann::json* page = object(j, j["pages"][0]["object"].get<std::string>());
    ASSERT_NE(page, nullptr);
    // The note was the only annotation, and it is expected to stay first, with the new ones after
    // it.
    const std::string top_ref = (*page)["/Annots"][0].get<std::string>();
    int replies = 0, review = 0, marked = 0;
    for (const auto& ref : (*page)["/Annots"]) {
        const nlohmann::json* a = object(j, ref.get<std::string>());
        ASSERT_NE(a, nullptr);
        if (!a->contains("/IRT")) continue;
        SCOPED_TRACE(a->dump());
        // The state records also answer the note itself and not the reply or record before them,
        // so the thread stays flat.
        EXPECT_EQ((*a)["/IRT"].get<std::string>(), top_ref);
        ++replies;
        // /State and /StateModel are text strings (ISO 32000-1 §12.5.6.3).
        const std::string model = a->contains("/StateModel") ? text_of((*a)["/StateModel"]) : "";
        if (model == "Review") ++review;
        if (model == "Marked") {
            ++marked;
            EXPECT_EQ(text_of((*a)["/State"]), "Marked");
        }
    }
    // One reply, two statuses and one checkmark make four.
    EXPECT_EQ(replies, 4);  // the plain reply and three state records
    EXPECT_EQ(review, 2);
    EXPECT_EQ(marked, 1);

    // A second application starts from the saved bytes alone, so nothing remembered by the first
    // one can help it show the thread.
    RealPane again;
    again.open("saved.pdf", bytes);
    EXPECT_EQ(again.cards(), (Texts{"1|Ana|Check this"}));
    EXPECT_NE(again.h.tree().find(qt::Role::Label, "Done, see page 2"), nullptr);
    // Both statuses are in the file, but only the later one counts as the comment's status, so
    // "Accepted" is not shown at all.
    EXPECT_NE(again.h.tree().find(qt::Role::Label, "Rejected"), nullptr);
    EXPECT_EQ(again.h.tree().find(qt::Role::Label, "Accepted"), nullptr);
    EXPECT_NE(again.h.tree().find(qt::Role::Image, "Marked"), nullptr);
}

TEST(CommentsPaneReal, PropertiesOpensTheCommentsDialogAfterThePane) {
    RealPane p;
    p.open("note.pdf", one_note_pdf());
    p.click_card(0);
    p.click(qt::Role::Button, "More");
    p.click(qt::Role::MenuItem, "Properties\u2026");
    ASSERT_TRUE(p.app->dialog);
    EXPECT_EQ(p.app->dialog->kind, quorvant_ui::state::DialogKind::CommentProps);
    // The pane's request must be cleared once the dialog is open, or it would still be pending in
    // later passes.
    EXPECT_FALSE(p.app->docs[*p.app->active].comments.props_request);
}

TEST(CommentsPaneReal, TypedNoteLandsAtTheTopRightOfARotatedPage) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    RealPane p;
    p.open("turned.pdf",
           quorvant_testkit::build_pdf(
               "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
               "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
               "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
               "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >> endobj\n"
               "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    // Page indices start at 0, so this puts the turned second page in view, and the typed note
    // goes to that page.
    p.app->docs[*p.app->active].page = 1;
    const qt::AccessNode* field = p.h.tree().find(qt::Role::TextField, "Add a comment");
    ASSERT_NE(field, nullptr);
    p.h.click(field->bounds.center());
    p.h.step();
    p.h.type("Check figure 3");
    p.h.step();
    p.h.key(qt::Key::Enter);
    p.h.run(3);
    const auto* doc = p.app->tab_document(*p.app->active);
    ASSERT_TRUE(doc && doc->editor);
    ASSERT_EQ(doc->editor->undo.size(), 1u);
    EXPECT_EQ(doc->editor->undo.back().label.text, "Add sticky note");
    EXPECT_EQ(p.cards(), (Texts{"2|" + p.app->comment_prefs.author + "|Check figure 3"}));

    quorvant_testkit::TempDir dir;
    p.saved(dir);
    const nlohmann::json j = qpdf_json(dir.file("saved.pdf"));
    ASSERT_FALSE(j.is_discarded());
    const nlohmann::json* page = object(j, j["pages"][1]["object"].get<std::string>());
    ASSERT_TRUE(page && page->contains("/Annots"));
    const nlohmann::json* note = nullptr;
    for (const auto& ref : (*page)["/Annots"]) {
        const nlohmann::json* a = object(j, ref.get<std::string>());
        // Picks the note by its subtype, so the check does not rely on its place in /Annots.
        if (a && a->value("/Subtype", "") == "/Text") note = a;
    }
    ASSERT_NE(note, nullptr);
    const auto& r = (*note)["/Rect"];
    // The page as shown is 792 × 612; the spot 44 left of its right edge and 24 below its top.
    const auto [fx, fy] = doc->info.pages[1].view_to_user(792 - 44, 24);
    const double ux = fx, uy = fy;
    double best = 1e9;
    // These indices pair each x of /Rect with each y, which gives its four corners, and the
    // nearest one counts. On a turned page the corner seen at the top left is not the upper left
    // one of the stored rectangle.
    for (int xi : {0, 2})
        for (int yi : {1, 3})
            best = std::min(best, std::hypot(r[xi].get<double>() - ux, r[yi].get<double>() - uy));
    EXPECT_LT(best, 1.0) << r.dump() << " vs " << ux << ", " << uy;
}

}  // namespace

}  // namespace real_test
