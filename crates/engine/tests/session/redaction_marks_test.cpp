// Clearing redaction marks as the user does it: one edit on a real file with comments, saved,
// read back by qpdf, and undone.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace redaction_marks_test {

namespace {

using namespace quorvant_engine;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
namespace tk = quorvant_testkit;

// Serves both as the source of the marked copy and as the baseline that the cleared file is
// compared with, so the two must stay the same file.
const char* kFile = "pdfjs/tracemonkey_with_editable_annotations.pdf";

// Builds a 50 by 50 square whose left edge is x, with no /P entry. For example, x = 72 gives /Rect
// [72 100 122 150], the same box that the first mark's /QuadPoints spell out below.
Dict annot(const char* subtype, double x) {
    Dict d;
    d.set("Type", Object::name("Annot"));
    d.set("Subtype", Object::name(subtype));
    d.set("Rect", Object(quorvant_cos::Array{Object::real(x), Object(100), Object::real(x + 50),
                                             Object(150)}));
    return d;
}

// Returns void because the gtest ASSERT macros can be used only in functions that return nothing.
// A failure here ends this helper, not its caller.
void append_annots(quorvant_cos::document::Document& doc, ObjRef page,
                   const std::vector<Object>& more) {
    auto changed = doc.update_dict(page.num, page.generation, [&](Dict& d) {
        quorvant_cos::Array list;
        // The present list is resolved first, since /Annots may be a reference to an array
        // elsewhere. New entries go behind a copy of it, so the file's own annotations keep their
        // positions and the final comparison can test their order.
        if (const Object* a = d.get("Annots")) list = *doc.resolve(*a)->as_array();
        list.insert(list.end(), more.begin(), more.end());
        d.set("Annots", Object(std::move(list)));
    });
    ASSERT_TRUE(changed);
}

// The file with two marks: one on page 14 with a pop-up, a reply with a pop-up of its own and a
// reply to that reply written in place with its pop-up; one plain mark on page 13.
doc_state::Bytes marked_copy() {
    const auto text = tk::read_file((tk::corpus_dir() / kFile).string());
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = quorvant_cos::document::Document::open_as(
                   buf, {}, quorvant_cos::document::Document::kMaxDecodeLimit)
                   .value();
    const auto pages = quorvant_model::pages(doc);
    Dict mark = annot("Redact", 72);
    mark.set("QuadPoints", Object(quorvant_cos::Array{Object(72), Object(150), Object(122),
                                                      Object(150), Object(72), Object(100),
                                                      Object(122), Object(100)}));
    // Mark and pop-up refer to each other, so one has to exist first. The mark is added to get its
    // number, the pop-up names that number as /Parent, and the mark is then stored again under the
    // same number with /Popup filled in.
    const ObjRef a = doc.add(Object(mark));
    Dict popup = annot("Popup", 200);
    popup.set("Parent", Object(a));
    const ObjRef pa = doc.add(Object(popup));
    mark.set("Popup", Object(pa));
    doc.set(a.num, a.generation, Object(mark));
    Dict reply = annot("Text", 300);
    reply.set("IRT", Object(a));
    const ObjRef r1 = doc.add(Object(reply));
    Dict reply_popup = annot("Popup", 320);
    reply_popup.set("Parent", Object(r1));
    const ObjRef p1 = doc.add(Object(reply_popup));
    reply.set("Popup", Object(p1));
    doc.set(r1.num, r1.generation, Object(reply));
    // This pop-up gets no /Parent: the reply it belongs to is a direct dictionary in the page's
    // list and has no object number to point at. The link runs one way, from the reply's /Popup.
    const ObjRef p2 = doc.add(Object(annot("Popup", 340)));
    Dict direct = annot("Text", 360);
    direct.set("IRT", Object(r1));
    direct.set("Popup", Object(p2));
    // Page indexes count from zero, so 13 is page 14. Six entries are appended, five references
    // and one direct dictionary, which covers removal of both forms.
    append_annots(doc, pages.at(13).id,
                  {Object(a), Object(pa), Object(r1), Object(p1), Object(direct), Object(p2)});
    append_annots(doc, pages.at(12).id, {Object(doc.add(Object(annot("Redact", 400))))});
    auto bytes = quorvant_cos::writer::write_incremental(doc, {}).value();
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Each page's annotation list and the objects it names, as qpdf reads the file.
std::vector<nlohmann::json> annotation_lists(const std::string& path) {
    // Reading the result with qpdf keeps the comparison independent of the engine's own parser.
    const auto r = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    // In version 2 of qpdf's JSON, element 0 of this array is a header and element 1 maps keys
    // such as "obj:12 0 R" to objects.
    const auto& objects = json["qpdf"][1];
    std::vector<nlohmann::json> out;
    for (const auto& page : json["pages"]) {
        const auto& value = objects["obj:" + page["object"].get<std::string>()]["value"];
        // A page without /Annots yields an empty list, so page positions still line up, and a
        // missing key compares equal to an empty array.
        nlohmann::json list = nlohmann::json::array();
        if (value.contains("/Annots")) {
            for (const auto& entry : value["/Annots"]) {
                // A direct dictionary has no number to look up and is kept as it stands, so a
                // reply left behind in place would show as a difference.
                if (!entry.is_string()) {
                    list.push_back(entry);
                    continue;
                }
                // Each annotation with its dictionary, so that a changed one shows.
                auto object = objects["obj:" + entry.get<std::string>()]["value"];
                // The link back to the page is left out of the comparison; the other keys of the
                // dictionary count.
                object.erase("/P");
                list.push_back({entry, object});
            }
        }
        out.push_back(list);
    }
    return out;
}

TEST(RedactionMarks, RemovedWithRepliesAndPopUpsAndUndone) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    Session session(Services::defaults());
    const auto id = session.open("marked.pdf", {}, marked_copy(), {}).value();
    auto& doc = *session.find(id).value();
    // Seven annotations were added, but the query counts the two marks and not their replies or
    // pop-ups.
    ASSERT_EQ(queries::redaction_marks(doc), 2u);

    // Both marks, on different pages, go in one edit, which is why the single undo further down
    // must bring back two.
    ASSERT_TRUE(session.apply(id, edit::RemoveRedactionMarks{}));
    // What the apply command's guard reads: no mark is left to apply.
    EXPECT_EQ(queries::redaction_marks(*session.find(id).value()), 0u);
    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    tk::TempDir dir;
    // qpdf takes a path, so the saved bytes go to a temporary file first.
    tk::write_file(dir.file("cleared.pdf"), std::string(saved.value()->begin(), saved.value()->end()));
    const auto check = tk::run_tool({"qpdf", "--check", dir.file("cleared.pdf")});
    EXPECT_EQ(check.exit_code, 0) << check.out;
    // Every other annotation is as it was, in its order.
    EXPECT_EQ(annotation_lists(dir.file("cleared.pdf")),
              annotation_lists((tk::corpus_dir() / kFile).string()));

    ASSERT_TRUE(session.undo(id));
    EXPECT_EQ(queries::redaction_marks(*session.find(id).value()), 2u);
    // Counts the marks in the working document through the redaction library as well, so the undo
    // is checked there and not just through the engine's query.
    EXPECT_EQ(quorvant_redact::marks_checked(session.find(id).value()->editor->doc).marks.size(),
              2u);
}

}  // namespace

}  // namespace redaction_marks_test
