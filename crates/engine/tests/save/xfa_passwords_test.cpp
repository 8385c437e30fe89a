// A password typed into an XFA form's data reaches no file the program writes: a save, a full
// save, an autosave snapshot, an optimized copy; the open document keeps it.
#include <gtest/gtest.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_engine/optimize_job.hpp"
#include "quorvant_engine/save.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/data/passwords.hpp"
#include "quorvant_xfa/data/write.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/testing/fixture.hpp"
#include "save_support.hpp"

namespace xfa_passwords_test_file {

namespace {

using namespace quorvant_engine;
using namespace save_test;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::PdfString;
using quorvant_engine::doc_state::DocId;
using quorvant_testkit::run_tool;
using StoreDoc = quorvant_cos::document::Document;
namespace fx = quorvant_xfa::testing;

// `pin` is the password field, and `name` is the control: its value has to survive when the
// password is cleared.
constexpr const char* kTemplate = R"(<subform name="form1">
  <field name="pin"><ui><passwordEdit/></ui></field>
  <field name="name"/>
</subform>)";

// The form with `pin` holding `pin_data`; a static one also lists AcroForm fields, `pin` with
// the Password flag.
std::string xfa_form(bool static_form, const std::string& pin_data) {
    fx::XfaPdf pdf;
    // `pin_data` is pasted in as raw XML, so a test can pass plain digits, nothing, or a nested
    // element.
    pdf.packets = fx::standard_packets(kTemplate, "<form1><pin>" + pin_data +
                                                      "</pin><name>Ann</name></form1>");
    if (static_form) pdf.fields = {"pin", "name"};
    else pdf.needs_rendering = Object::boolean(true);
    auto doc = fx::open_xfa_pdf(pdf);
    const auto form = quorvant_xfa::script::acroform(doc);
    for (const Object& f : *form->second.get("Fields")->as_array()) {
        const auto r = *f.as_ref();
        // The field's /T gives the last step of its path: "pin" becomes form1[0].pin[0], the same
        // path `type_pin` writes to.
        const std::string name = doc.get(r.num)->as_dict()->get("T")->as_string()->to_text();
        EXPECT_TRUE(doc.update_dict(r.num, r.generation, [&](Dict& d) {
            d.set("QVSom", Object(PdfString::text("form1[0]." + name + "[0]")));
            // 8192 is 1 << 13, bit position 14 of /Ff, which PDF defines as the Password flag of
            // text fields.
            if (name == "pin") d.set("Ff", Object::integer(8192));
        }));
    }
    auto bytes = quorvant_cos::writer::write_full(doc, {});
    EXPECT_TRUE(bytes);
    // A failed write is recorded by the line above and gives an empty string here, so the expected
    // object is not dereferenced without a value.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The datasets stream the written file's XFA array names, as qpdf decodes it.
std::string written_datasets(const std::string& path, const Bytes& bytes) {
    // The library opens the bytes to find the stream's object number, and qpdf then decodes that
    // object from the file at `path`. Both arguments must therefore be the same document.
    auto doc = StoreDoc::open_as(bytes, {}, StoreDoc::kMaxDecodeLimit);
    EXPECT_TRUE(doc);
    // An early return gives empty text, in which the searches for the emptied pin and for Ann fail
    // as well.
    if (!doc) return {};
    const auto ref = quorvant_xfa::data::write::datasets_stream_ref(*doc);
    EXPECT_TRUE(ref);
    // The library's own detector has to agree with the text check made on the returned data.
    EXPECT_FALSE(quorvant_xfa::data::passwords::has_password_values(*doc));
    if (!ref) return {};
    auto r = run_tool({"qpdf", "--show-object=" + std::to_string(ref->num),
                       "--filtered-stream-data", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

std::string working_datasets(Session& session, DocId id) {
    // The first test is for the call succeeding, the second for a packet being there. Either one
    // missing gives an empty string.
    auto text = quorvant_xfa::data::import::datasets_packet(session.find(id).value()->editor->doc);
    return text && *text ? **text : std::string();
}

// An edit of the working document made outside the dispatcher, with the refresh an applied edit
// makes.
void changed(Session& session, DocId id) {
    auto& doc = *session.find(id).value();
    // Has to run after the store was written, so that the refresh works from the new data.
    ASSERT_TRUE(session.refresh_with_indexes(doc, true));
    // `type_pin` writes to the store directly instead of through `apply`, so the modified flag and
    // the change count are set by hand.
    doc.modified = true;
    doc.changes += 1;
}

// Writes 1234 into `pin` as the form glue does after typing.
void type_pin(Session& session, DocId id) {
    auto& store = session.find(id).value()->editor->doc;
    using quorvant_xfa::data::values::FieldData;
    // One text value addressed by its full path.
    const std::vector<quorvant_xfa::data::values::FieldDatum> fields = {
        {"form1[0].pin[0]", FieldData{FieldData::Text{"1234"}}, {}}};
    auto written = quorvant_xfa::data::write::write_datasets_with(store, nullptr, fields, std::nullopt);
    // `changed` must be set too, which rules out a write that succeeded without altering anything.
    // The typed runs start with an empty pin, so 1234 is a real change.
    ASSERT_TRUE(written && written->changed);
}

// Four runs: a dynamic and a static form, each with the value already in the opened file or typed
// after opening.
TEST(XfaPasswords, NoWrittenCopyCarriesTheValue) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    for (const bool static_form : {false, true}) {
        for (const bool typed : {false, true}) {
            SCOPED_TRACE(std::string(static_form ? "static" : "dynamic") + (typed ? ", typed" : ""));
            quorvant_testkit::TempDir dir;
            const std::string file = xfa_form(static_form, typed ? "" : "1234");
            quorvant_testkit::write_file(dir.file("in.pdf"), file);
            // Exit code 0 from the check means neither errors nor warnings, so the input is sound
            // before the session touches it.
            EXPECT_EQ(run_tool({"qpdf", "--check", dir.file("in.pdf")}).exit_code, 0);
            Session session;
            auto id = session.open("form.pdf", {}, bytes_of(file), std::nullopt).value();
            if (typed) {
                type_pin(session, id);
                changed(session, id);
            } else {
                // An unrelated edit: the document changes while the password stays as it came from
                // the file.
                ASSERT_TRUE(session.apply(id, edit::RotatePages{{0}, 90}));
            }
            // The working copy must really hold the value, or the checks on the written copies
            // would prove nothing.
            ASSERT_NE(working_datasets(session, id).find("<pin>1234</pin>"), std::string::npos);

            // Autosave takes two steps: the session hands out a snapshot, and `finish_snapshot`
            // turns it into file bytes. The form is the one open document, hence one snapshot.
            auto snaps = session.autosave_snapshots();
            ASSERT_EQ(snaps.size(), 1u);
            auto snapshot = doc_state::finish_snapshot(session.services(), snaps[0]);
            ASSERT_TRUE(snapshot) << snapshot.error().message();
            auto save = session.save_bytes(id);
            ASSERT_TRUE(save) << save.error().message();
            auto save_as = session.save_full_bytes(id);
            ASSERT_TRUE(save_as) << save_as.error().message();
            auto optimized = optimizing::optimized_bytes(session, id, {}, {});
            ASSERT_TRUE(optimized) << optimized.error().message();
            // The four results are gathered so that the same checks run on each of them.
            const std::vector<std::pair<std::string, Bytes>> written = {
                {"snapshot", *snapshot}, {"save", *save}, {"save-as", *save_as},
                {"optimized", optimized->bytes}};
            for (const auto& [name, bytes] : written) {
                SCOPED_TRACE(name);
                const std::string out = dir.file(name + ".pdf");
                quorvant_testkit::write_file(out, text_of(bytes));
                const std::string data = written_datasets(out, bytes);
                // The element itself stays and just its content goes, so the match is on an empty
                // pair of tags rather than on a missing pin.
                EXPECT_NE(data.find("<pin></pin>"), std::string::npos) << data;
                EXPECT_NE(data.find("<name>Ann</name>"), std::string::npos) << data;
            }
            // A whole file holds the value nowhere; an update appended to a file that held it
            // leaves what was already there.
            EXPECT_EQ(text_of(*save_as).find("1234"), std::string::npos);
            // The open document keeps what was typed.
            EXPECT_NE(working_datasets(session, id).find("<pin>1234</pin>"), std::string::npos);
        }
    }
}

// Here the pin's data node holds a child element instead of plain text. Each of the four routes
// must then fail rather than write the value out.
TEST(XfaPasswords, AValueThatCannotBeClearedStopsTheWrite) {
    Session session;
    const std::string file = xfa_form(true, "<x>1234</x>");
    auto id = session.open("form.pdf", {}, bytes_of(file), std::nullopt).value();
    // As above, an edit that leaves the password alone.
    ASSERT_TRUE(session.apply(id, edit::RotatePages{{0}, 90}));
    auto save = session.save_bytes(id);
    ASSERT_FALSE(save);
    EXPECT_EQ(save.error().kind, EditError::Kind::WriteFailed);
    // The message names the field by its path, so the user can tell which value blocked the save.
    EXPECT_EQ(save.error().text(),
              "XFA data not written for fields whose data node holds structured content: "
              "form1[0].pin[0]");
    EXPECT_FALSE(session.save_full_bytes(id));
    auto snaps = session.autosave_snapshots();
    // The snapshot is still handed out; the refusal comes when it is finished into bytes.
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_FALSE(doc_state::finish_snapshot(session.services(), snaps[0]));
    EXPECT_FALSE(optimizing::optimized_bytes(session, id, {}, {}));
}

} // namespace

} // namespace xfa_passwords_test_file
