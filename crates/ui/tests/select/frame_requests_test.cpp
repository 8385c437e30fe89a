// The frame's requests: the order they run in, each once, the tab slots emptied, the field
// table's name, the refusals and the links into other PDF files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quorvant_engine/edit.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/frame_requests.hpp"

namespace frame_requests_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace ins = quorvant_render::inspect;
namespace fu = quorvant_ui::tools::forms_ui;

// Records every call in order.
struct Host : cv::FrameHost {
    // The one view handed out for every index; tests fill its request slots before a run and read
    // them back afterwards.
    cv::DocView v;
    std::vector<std::string> calls;
    std::optional<std::string> path;
    // Set to false, this stands for a tab whose document is gone; the view itself is still handed
    // out, so its slots can still be emptied.
    bool found = true;
    bool prompt = false;
    // The tests use {2, 2} for the highlight comment; {8, 0} and the default {0, 0} both end in a
    // redaction mark.
    std::pair<std::uint8_t, std::uint8_t> tool{0, 0};
    // Empty means that the comment holds no file, and then an attachment request must run nothing.
    std::optional<std::uint64_t> attachment;
    // Kept whole because the recorded call carries only the base name; page, columns and area are
    // checked from here.
    std::optional<quorvant_ui::tools::field_table_ui::FieldTableDraft> table;

    cv::DocView* view(std::size_t) override { return &v; }
    bool document_found(std::size_t) override { return found; }
    std::optional<std::string> document_path(std::size_t) override { return path; }
    // A number that shows up in the call text: "duplicate dup 12" proves that the count came from
    // here.
    std::uint64_t page_count(std::size_t) override { return 12; }
    std::optional<std::uint64_t> attachment_of_comment(std::size_t, std::uint64_t,
                                                       std::uint64_t) override {
        return attachment;
    }
    void attach_file_comment(std::size_t, std::uint64_t p, std::array<double, 2>) override {
        calls.push_back("attach " + std::to_string(p));
    }
    void open_comment_props(std::size_t, std::uint64_t p, std::uint64_t c) override {
        calls.push_back("comment props " + std::to_string(p) + "/" + std::to_string(c));
    }
    void make_comment_default(std::size_t, std::uint64_t, std::uint64_t) override {
        calls.push_back("make default");
    }
    void attachment_action(std::size_t, std::uint64_t i, std::uint8_t code) override {
        calls.push_back("attachment " + std::to_string(i) + " " + std::to_string(code));
    }
    void open_field_props(const std::string& n, std::uint64_t) override {
        calls.push_back("field props " + n);
    }
    void open_duplicate_field(const std::string& n, std::uint64_t pages) override {
        calls.push_back("duplicate " + n + " " + std::to_string(pages));
    }
    // A rectangle means a new link and hides any index; without one the index of an existing link
    // is written, and 99 would reveal that neither was given.
    void open_link_props(std::size_t, std::uint64_t, std::optional<std::array<double, 4>> r,
                         std::optional<std::uint64_t> l) override {
        calls.push_back(r ? "new link" : "edit link " + std::to_string(l.value_or(99)));
    }
    std::pair<std::uint8_t, std::uint8_t> active_tool() override { return tool; }
    // Expected in two places: as the prefill of the initials dialog and as the author of a
    // highlight.
    std::string author() override { return "Ann"; }
    // The edit must not be null, since the first test expects the returned mark to end up in the
    // view's pending_edit.
    std::shared_ptr<const quorvant_engine::edit::Edit> redaction_mark(
        std::uint64_t page, const std::vector<std::array<double, 8>>&, const std::string&) override {
        calls.push_back("redaction mark");
        auto e = std::make_shared<quorvant_engine::edit::Edit>();
        e->value = quorvant_engine::edit::DeletePages{{page}};  // any edit tells it apart
        return e;
    }
    void image_action(std::size_t, const cv::ImageRequest& r) override {
        calls.push_back("image " + std::to_string(static_cast<int>(r.action)));
    }
    void set_notice(std::string t) override { calls.push_back("notice " + t); }
    void open_signature_dialog(bool initials, const std::string& prefill) override {
        calls.push_back(std::string(initials ? "initials " : "signature ") + prefill);
    }
    void open_page_boxes() override { calls.push_back("page boxes"); }
    void open_print() override { calls.push_back("print"); }
    void open_field_table(quorvant_ui::tools::field_table_ui::FieldTableDraft d) override {
        // The name is read before the draft is moved into table; the other way round it could be
        // recorded empty.
        calls.push_back("field table " + d.base_name);
        table = std::move(d);
    }
    bool execute(std::string_view id) override {
        calls.push_back("execute " + std::string(id));
        return true;
    }
    // With true, a remote link is dropped without any call, so a waiting prompt is not replaced.
    bool link_prompt_pending() override { return prompt; }
    void set_pending_remote_link(std::string p, ins::RemoteDestination, cv::DocId) override {
        calls.push_back("confirm " + p);
    }
    void open_resolved_remote_link(std::string p, ins::RemoteDestination) override {
        calls.push_back("open " + p);
    }
};

// Requests come from two places, the slots of the view and the frame's own record, and the
// expected order interleaves them. Comparing the whole vector catches a swapped, missing, repeated
// or extra call at once.
TEST(FrameRequests, EveryRequestOnceInOrder) {
    Host h;
    h.v.attach_request = cv::AttachRequest{3, {1, 2}};
    h.v.make_default_request = cv::CommentRef{1, 2};
    h.v.attachment_request = cv::AttachmentRequest{4, 0, 1};
    // Differs from the numbers in the request, so "attachment 6 1" shows that the looked-up index
    // is passed on together with the request's code 1.
    h.attachment = 6;
    h.v.link_props_request = cv::LinkPropsRequest{0, {1, 2, 3, 4}};
    h.v.link_edit_request = cv::LinkEditRequest{0, 5};
    // No tool was chosen, so this quadrilateral takes the redaction path.
    h.v.quad_mark_request = cv::QuadMarkRequest{2, {{0, 10, 10, 10, 0, 0, 10, 0}}};
    cv::FrameRequests r;
    r.open_comment_request = std::pair<std::uint64_t, std::uint64_t>{2, 7};
    r.field_props_request = std::pair<std::string, std::uint64_t>{"name", 0};
    r.duplicate_field_request = "dup";
    r.image_request = cv::ImageRequest{cv::ImageAction::Save, 0, 1};
    r.notice = "hello";
    r.initials_missing = true;
    r.page_boxes_request = true;
    r.field_table_request = cv::FieldTableRequest{1, {1, 2, 3, 4}};
    // Both this and the plain notice reach set_notice, at different places in the order, so
    // neither may replace the other.
    r.field_notice = fu::FieldNotice{fu::FieldNotice::Kind::ReadOnly, "Name"};
    // Lives in the view's form state, not in the record; the named action "Print" has to arrive as
    // open_print, after the field notice.
    h.v.forms.pending_button = {"Print it", quorvant_forms::af::ButtonAction::Named{"Print"}};
    r.copy_request = true;
    r.remote_link = cv::RemoteLinkRequest{"/abs/other.pdf", {}, {}};
    cv::apply_frame_requests(h, 0, nullptr, r);
    const std::vector<std::string> want = {
        "attach 3",          "comment props 2/7", "make default",      "attachment 6 1",
        "field props name",  "duplicate dup 12",  "new link",          "edit link 5",
        "redaction mark",    "image 1",           "notice hello",      "initials Ann",
        "page boxes",        "field table Table1", "notice Name is read-only",
        "print",             "execute edit.copy", "confirm /abs/other.pdf",
    };
    EXPECT_EQ(h.calls, want);
    EXPECT_FALSE(h.v.forms.pending_button) << "the button is released";
    EXPECT_TRUE(h.v.pending_edit);
    EXPECT_FALSE(h.v.attach_request || h.v.make_default_request || h.v.link_props_request ||
                 h.v.link_edit_request || h.v.quad_mark_request);
    // This slot is not an optional: code 2 is what it holds once spent, so emptying it means
    // setting the code.
    EXPECT_EQ(h.v.attachment_request.code, 2);
    ASSERT_TRUE(h.table);
    EXPECT_EQ(h.table->page, 1u);
    ASSERT_EQ(h.table->table.columns.size(), 1u);
    // The single starting column takes the table's base name plus "_N".
    EXPECT_EQ(h.table->table.columns[0].name, "Table1_N");
    EXPECT_EQ(h.table->table.area, (std::array<double, 4>{1, 2, 3, 4}));

    // The record and the slots are spent: a repainted frame runs nothing.
    h.calls.clear();
    // The same record is passed again on purpose: had the first run left any request in it or in
    // the view, that call would appear a second time.
    cv::apply_frame_requests(h, 0, nullptr, r);
    EXPECT_TRUE(h.calls.empty());
}

TEST(FrameRequests, QuadMarksFollowTheActiveTool) {
    Host h;
    h.tool = {2, 2};  // the highlight comment tool
    h.v.quad_mark_request = cv::QuadMarkRequest{3, {{0, 10, 10, 10, 0, 0, 10, 0}}};
    cv::FrameRequests r;
    cv::apply_frame_requests(h, 0, nullptr, r);
    ASSERT_TRUE(h.v.pending_edit);
    const auto* add = std::get_if<quorvant_engine::edit::AddAnnotation>(&h.v.pending_edit->value);
    ASSERT_TRUE(add);
    // std::get throws if the annotation has another shape, which also fails the test.
    const auto& markup = std::get<quorvant_annot::shape::Markup>(add->annotation.shape);
    EXPECT_EQ(markup.kind, quorvant_annot::MarkupKind::Highlight);
    EXPECT_EQ(add->annotation.page, 3u);
    EXPECT_EQ(add->annotation.author, "Ann");
    EXPECT_EQ(markup.quads.size(), 1u);
    EXPECT_EQ(add->annotation.color, (std::array<double, 3>{1, 0.82, 0}));
    EXPECT_FALSE(add->annotation.fill);
    // The highlight is built without redaction_mark, so the edit appears in pending_edit and the
    // host records nothing.
    EXPECT_TRUE(h.calls.empty());
    // Redaction otherwise.
    h.tool = {8, 0};
    h.v.quad_mark_request = cv::QuadMarkRequest{3, {{0, 10, 10, 10, 0, 0, 10, 0}}};
    // pending_edit still holds an edit from the first run, so only the recorded call tells the two
    // paths apart here.
    cv::apply_frame_requests(h, 0, nullptr, r);
    EXPECT_EQ(h.calls, (std::vector<std::string>{"redaction mark"}));
}

TEST(FrameRequests, DroppedRequestsAreNotKept) {
    Host h;
    h.found = false;
    h.v.attachment_request = cv::AttachmentRequest{4, 0, 0};
    h.attachment = 1;
    cv::FrameRequests r;
    r.duplicate_field_request = "x";
    r.remote_link = cv::RemoteLinkRequest{"other.pdf", {}, {}};
    cv::apply_frame_requests(h, 0, nullptr, r);
    // Without a document the duplicate dialog still opens, with a page count of 1 instead of the
    // host's 12, while the attachment and the link are dropped without a notice.
    EXPECT_EQ(h.calls, (std::vector<std::string>{"duplicate x 1"}));
    EXPECT_EQ(h.v.attachment_request.code, 2);
    // An attachment request whose comment no longer holds a file does nothing.
    h.found = true;
    h.attachment.reset();
    h.calls.clear();
    h.v.attachment_request = cv::AttachmentRequest{4, 0, 1};
    // The record is reused although the document is found again: the link and the duplicate
    // request from the first run must not come back to life.
    cv::apply_frame_requests(h, 0, nullptr, r);
    EXPECT_TRUE(h.calls.empty());
}

TEST(FrameRequests, RefusalTexts) {
    struct Case {
        fu::FieldNotice refusal;
        std::string notice;
    };
    const Case cases[] = {
        {{fu::FieldNotice::Kind::FillingNotAllowed, ""},
         "notice The document's security settings don't allow filling in form fields"},
        {{fu::FieldNotice::Kind::ReadOnly, "a.b"}, "notice a.b is read-only"},
        {{fu::FieldNotice::Kind::NoAction, "Go {now}"}, "notice Go {now} has no action"},
    };
    // Each case gets a fresh host and record, so exactly one notice is expected. The name "Go
    // {now}" must come through with its braces, not be treated as a format pattern.
    for (const Case& c : cases) {
        Host h;
        cv::FrameRequests r;
        r.field_notice = c.refusal;
        cv::apply_frame_requests(h, 0, nullptr, r);
        EXPECT_EQ(h.calls, (std::vector<std::string>{c.notice}));
    }
}

TEST(FrameRequests, FieldTableNames) {
    const auto named = [](std::vector<std::string> names) {
        std::vector<quorvant_forms::Field> fields;
        for (auto& n : names) {
            quorvant_forms::Field f;
            f.name = std::move(n);
            fields.push_back(std::move(f));
        }
        return cv::next_field_table_name(fields);
    };
    EXPECT_EQ(named({}), "Table1");
    // The lowest free number wins, not the highest plus one: 1 and 3 are taken, "Tablet" has no
    // number, so 2 is next.
    EXPECT_EQ(named({"Table1", "Table3", "Tablet"}), "Table2");
    // "Table2b" uses up 2 despite the letter after it; with 1 and 3 also taken the answer is 4,
    // and "Table007" does not get in the way.
    EXPECT_EQ(named({"Table1", "Table007", "Table2b", "Table3"}), "Table4");
    // A number too long for an integer must neither fail nor push the result up; only 1 counts as
    // taken.
    EXPECT_EQ(named({"Table1", "Table99999999999999999999999"}), "Table2");
    // The bare "Table" blocks nothing, yet 1 counts as taken although no field is called exactly
    // "Table1".
    EXPECT_EQ(named({"Table", "table1", "Table1.x"}), "Table2");
}

TEST(FrameRequests, RemoteLinks) {
    quorvant_testkit::TempDir dir;
    const std::string saved = dir.path() + "/main.pdf";
    quorvant_testkit::write_file(saved, "%PDF-1.4\n");
    // Only this target exists; neither the folder "sub" nor any "x.pdf" is created, so those cases
    // rest on the path text alone.
    quorvant_testkit::write_file(dir.path() + "/other.pdf", "%PDF-1.4\n");
    struct Case {
        const char* name;
        std::string file;
        // The path of the document holding the link; nullopt stands for one never saved, which
        // gives a relative link no folder to start from.
        std::optional<std::string> source;
        bool prompt;
        // The start of the one expected call; empty means that no call may be made.
        std::string call_prefix;
    };
    const Case cases[] = {
        {"absolute: confirmed first", dir.path() + "/other.pdf", saved, false, "confirm "},
        {"relative beside a saved document", "other.pdf", saved, false, "open "},
        {"relative into a subfolder and back", "sub/../other.pdf", saved, false, "open "},
        {"relative out of the document's folder", "../x.pdf", saved, false, "confirm "},
        {"relative through a subfolder and out", "sub/../../x.pdf", saved, false, "confirm "},
        {"relative in an unsaved document", "other.pdf", std::nullopt, false,
         "notice Couldn't follow linked PDF: "},
        {"a prompt already waits", "other.pdf", saved, true, ""},
    };
    for (const Case& c : cases) {
        Host h;
        h.path = c.source;
        h.prompt = c.prompt;
        cv::FrameRequests r;
        r.remote_link = cv::RemoteLinkRequest{c.file, {}, {}};
        cv::apply_frame_requests(h, 0, nullptr, r);
        // Needs its own branch: there is no calls[0] to look at, and an empty prefix would match
        // any text.
        if (c.call_prefix.empty()) {
            EXPECT_TRUE(h.calls.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(h.calls.size(), 1u) << c.name;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(h.calls[0].rfind(c.call_prefix, 0), 0u) << c.name << ": " << h.calls[0];
        if (c.call_prefix == "open ") {
            // Five characters are skipped for "open ". Path equality compares components without
            // touching the disk, so "sub/../other.pdf" passes only if it was already reduced to
            // "other.pdf" beside the document.
            EXPECT_EQ(std::filesystem::path(h.calls[0].substr(5)),
                      std::filesystem::path(dir.path()) / "other.pdf");
        }
        if (c.call_prefix.starts_with("notice")) {
            EXPECT_GT(h.calls[0].size(), c.call_prefix.size()) << "the resolver's reason follows";
        }
    }
}

}  // namespace

}  // namespace frame_requests_test
