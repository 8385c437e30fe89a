// A value typed into a large laid-out XFA form: the commit reads again only the field it changed
// (counted through the document's read trace, not timed), and what a save then holds is what a
// write of every field's value would have stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/read_trace.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/kept_read.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_xfa/data/write.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

namespace xfa_commit_test {

namespace {

using namespace quorvant_engine;
using quorvant_forms::FieldValue;

constexpr int kFields = 300;

document::Document& doc_of(Session& s, doc_state::DocId id) { return **s.find(id); }

// A dynamic form of `kFields` named text fields flowing over a few pages, with empty data.
doc_state::Bytes large_form(int count = kFields) {
    std::string fields;
    for (int i = 0; i < count; ++i)
        fields += "<field name=\"f" + std::to_string(i) +
                  "\" w=\"1in\" h=\"6mm\"><ui><textEdit/></ui><value><text>v" + std::to_string(i) +
                  "</text></value></field>";
    return std::make_shared<const std::vector<std::uint8_t>>(
        quorvant_xfa::testing::flowing_fields_pdf(fields));
}

std::string full_name(const document::Document& doc, const std::string& leaf) {
    for (const auto& f : *doc.fields)
        if (f.name.find("." + leaf + "[") != std::string::npos) return f.name;
    return leaf;
}

edit::Edit fill(const document::Document& doc, const std::string& leaf, const std::string& text) {
    return edit::Edit(edit::FillIn{full_name(doc, leaf), FieldValue::Text{text}});
}

std::string datasets_of(const doc_state::Bytes& bytes) {
    auto doc = quorvant_cos::document::Document::open_as(
                   bytes, {}, quorvant_cos::document::Document::kMaxDecodeLimit)
                   .value();
    const auto ref = quorvant_xfa::data::write::datasets_stream_ref(doc);
    if (!ref) return {};
    std::vector<std::string> notes;
    auto packet = quorvant_xfa::data::write::packet_text(doc, *doc.get(ref->num), notes);
    return packet ? packet->first : std::string();
}

// The bytes with each PDF date "(D:…)" blanked to its length.
std::string without_dates(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    for (auto at = text.find("(D:"); at != std::string::npos; at = text.find("(D:", at + 1)) {
        const auto end = text.find(')', at);
        if (end == std::string::npos) break;
        for (auto i = at + 3; i < end; ++i) text[i] = '0';
    }
    return text;
}

// The object numbers of every field and widget of the document.
std::set<std::uint32_t> field_objects(const document::Document& doc) {
    std::set<std::uint32_t> out;
    for (const auto& f : *doc.fields) {
        out.insert(f.reference.num);
        for (const auto& w : f.widgets) out.insert(w.reference.num);
    }
    return out;
}

std::string value(const document::Document& doc, const std::string& leaf) {
    const auto name = full_name(doc, leaf);
    for (const auto& f : *doc.fields)
        if (f.name == name) return f.value.empty() ? std::string() : f.value.front();
    return "<none>";
}

// Fills `leaf` with `text` through the session: how many field objects the file holds as
// they were the commit read.
std::size_t fields_read(Session& session, doc_state::DocId id, const std::string& leaf,
                        const std::string& text) {
    auto untouched = field_objects(doc_of(session, id));
    for (const auto num : doc_of(session, id).editor->doc.modified_objects()) untouched.erase(num);
    std::set<std::uint32_t> read;
    quorvant_cos::document::ReadTrace trace;
    auto applied = session.apply(id, fill(doc_of(session, id), leaf, text));
    EXPECT_TRUE(applied) << applied.error().message();
    for (const auto num : trace.numbers())
        if (untouched.contains(num)) read.insert(num);
    return read.size();
}

}  // namespace

TEST(XfaCommit, ATypedValueReadsAgainOnlyTheFieldItChanged) {
    Session session;
    const auto id = session.open("form.pdf", {}, large_form(), std::nullopt).value();
    ASSERT_GE(doc_of(session, id).fields->size(), static_cast<std::size_t>(kFields));
    // The first commits write every field's value into the data.
    ASSERT_TRUE(session.apply(id, fill(doc_of(session, id), "f0", "first")));
    ASSERT_TRUE(session.apply(id, fill(doc_of(session, id), "f1", "second")));
    // The objects of the fields the file holds as they were: the earlier commits' fields are
    // held in memory (the incremental write of every commit looks at them), the others must
    // be parsed again to be read.
    auto untouched = field_objects(doc_of(session, id));
    for (const auto num : doc_of(session, id).editor->doc.modified_objects()) untouched.erase(num);
    const auto typed = doc_of(session, id).fields->at(150).reference.num;
    ASSERT_TRUE(untouched.contains(typed));
    std::set<std::uint32_t> read;
    {
        quorvant_cos::document::ReadTrace trace;
        auto applied = session.apply(id, fill(doc_of(session, id), "f150", "typed"));
        ASSERT_TRUE(applied) << applied.error().message();
        for (const auto num : trace.numbers())
            if (untouched.contains(num)) read.insert(num);
    }
    std::string names;
    for (const auto& f : *doc_of(session, id).fields)
        if (read.contains(f.reference.num)) names += f.name + " ";
    // The typed field alone, out of 300.
    EXPECT_EQ(read, std::set<std::uint32_t>{typed}) << "fields read by one commit: " << names;
    // The commit shows and keeps the value as the whole passes did.
    const auto& doc = doc_of(session, id);
    EXPECT_EQ(value(doc, "f150"), "typed");
    EXPECT_EQ(value(doc, "f0"), "first");
    const auto row = std::find_if(doc.info.fields.begin(), doc.info.fields.end(),
                                  [&](const auto& r) { return r.name == full_name(doc, "f150"); });
    ASSERT_NE(row, doc.info.fields.end());
    EXPECT_EQ(row->value, std::optional<std::string>("typed"));
    const auto saved = session.save_bytes(id).value();
    const auto data = datasets_of(saved);
    EXPECT_NE(data.find("<f150>typed</f150>"), std::string::npos) << data.substr(0, 400);
    EXPECT_NE(data.find("<f0>first</f0>"), std::string::npos);
    EXPECT_NE(data.find("<f299>v299</f299>"), std::string::npos);
}

// The open keeps the read of every field it made, so that even the first commit after it reads
// again only the field it changed, and writes every field's value into the data.
TEST(XfaCommit, TheFirstCommitAfterTheOpenReadsOnlyTheFieldItChanged) {
    struct Case {
        const char* leaf;
        const char* text;
    };
    // Each a fresh open: a field of the first rows, of the middle and the last.
    const std::vector<Case> cases{{"f0", "first"}, {"f150", "typed"}, {"f299", "last"}};
    const auto bytes = large_form();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        Session session;
        const auto id = session.open("form.pdf", {}, bytes, std::nullopt).value();
        ASSERT_GE(doc_of(session, id).fields->size(), static_cast<std::size_t>(kFields));
        EXPECT_EQ(fields_read(session, id, c.leaf, c.text), 1u);
        const auto& doc = doc_of(session, id);
        EXPECT_EQ(value(doc, c.leaf), c.text);
        const auto data = datasets_of(session.save_bytes(id).value());
        const std::string typed = std::string("<") + c.leaf + ">" + c.text + "</" + c.leaf + ">";
        EXPECT_NE(data.find(typed), std::string::npos) << data.substr(0, 400);
        EXPECT_NE(data.find("<f7>v7</f7>"), std::string::npos);
    }
}

// The open reads the laid-out form's fields while the written copy is inspected, and copies
// their list ahead for the first commit: what it shows is what a read of the adopted store
// gives, and the first commit of a form whose read is kept takes that copy instead of making
// one (counted through the form library, not timed).
TEST(XfaCommit, TheFieldsReadDuringTheOpenAreTheStoresAndTheFirstCommitTakesTheirCopy) {
    struct Case {
        int fields;
        std::uint64_t copies_taken;  // a smaller form's read is not kept, and is not copied
    };
    const std::vector<Case> cases{{40, 0}, {kFields, 1}, {kFields + 57, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        Session session;
        const auto id = session.open("form.pdf", {}, large_form(c.fields), std::nullopt).value();
        auto& doc = doc_of(session, id);
        ASSERT_TRUE(doc.xfa_report);
        ASSERT_TRUE(doc.editor);
        const auto whole = quorvant_forms::read::fields_with_adopted(doc.editor->doc);
        EXPECT_EQ(*doc.fields, whole.fields);
        EXPECT_EQ(doc.fields->size(), static_cast<std::size_t>(c.fields));
        // The open's background reads done, as a user who takes a moment to type finds them.
        doc.editor->take_data_facts();
        const auto taken = quorvant_forms::read::spare_copies_taken();
        ASSERT_TRUE(session.apply(id, fill(doc, "f3", "typed")));
        EXPECT_EQ(quorvant_forms::read::spare_copies_taken() - taken, c.copies_taken);
        const auto& after = doc_of(session, id);
        EXPECT_EQ(value(after, "f3"), "typed");
        EXPECT_EQ(*after.fields, quorvant_forms::read::fields_with_adopted(after.editor->doc).fields);
        const auto data = datasets_of(session.save_bytes(id).value());
        EXPECT_NE(data.find("<f3>typed</f3>"), std::string::npos) << data.substr(0, 400);
    }
}

// Two sessions make the same commits; in the second the stored data stream is replaced by an
// equal object before each later commit, so that every one of its writes is a write of every
// field. Both save the same bytes.
TEST(XfaCommit, WritingOnlyTheChangedValuesSavesWhatWritingEveryValueSaves) {
    const auto bytes = large_form();
    struct Step {
        const char* leaf;
        const char* text;
    };
    const std::vector<Step> steps{{"f0", "first"}, {"f1", "second"}, {"f150", "typed"},
                                  {"f150", "typed again"}, {"f0", ""},  {"f299", "last & <b>"},
                                  {"f7", "v7"}};
    Session narrow;
    Session whole;
    const auto a = narrow.open("form.pdf", {}, bytes, std::nullopt).value();
    const auto b = whole.open("form.pdf", {}, bytes, std::nullopt).value();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].leaf);
        if (i > 0) {
            auto& working = doc_of(whole, b).editor->doc;
            const auto ref = quorvant_xfa::data::write::datasets_stream_ref(working);
            ASSERT_TRUE(ref);
            ASSERT_TRUE(working.is_edited(ref->num));
            working.set(ref->num, ref->generation, quorvant_cos::Object(*working.get(ref->num)));
        }
        // Past the first commit, which writes every field's value, the one writes again the
        // field it changed alone and the other every field: each reads as many.
        const auto read_a = fields_read(narrow, a, steps[i].leaf, steps[i].text);
        const auto read_b = fields_read(whole, b, steps[i].leaf, steps[i].text);
        if (i > 0) {
            EXPECT_LE(read_a, 1u);
            EXPECT_GE(read_b, static_cast<std::size_t>(kFields) / 2);
        }
        const auto saved_a = narrow.save_bytes(a).value();
        const auto saved_b = whole.save_bytes(b).value();
        EXPECT_EQ(datasets_of(saved_a), datasets_of(saved_b));
        // Byte for byte, but for the save's time stamps (of the same length, so every offset
        // after them agrees too).
        EXPECT_TRUE(without_dates(*saved_a) == without_dates(*saved_b));
    }
    // Undoing the last two commits gives the data as it was after the fifth.
    ASSERT_TRUE(narrow.undo(a));
    ASSERT_TRUE(narrow.undo(a));
    ASSERT_TRUE(narrow.apply(a, fill(doc_of(narrow, a), "f1", "after undo")));
    const auto data = datasets_of(narrow.save_bytes(a).value());
    EXPECT_NE(data.find("<f1>after undo</f1>"), std::string::npos);
    EXPECT_NE(data.find("<f299>v299</f299>"), std::string::npos);
    EXPECT_NE(data.find("<f7>v7</f7>"), std::string::npos);
    EXPECT_EQ(data.find("last &amp;"), std::string::npos);
}

// The open merges every field's value into the data ahead, on its own thread, and the first
// commit merges into that only the fields changed since. A session with JavaScript off reads
// no template at the open, so its first commit writes every field's value itself: both save
// the same bytes after the first commit and after the next, whatever the first typed.
TEST(XfaCommit, TheFirstWriteMadeAheadSavesWhatWritingEveryValueSaves) {
    struct Case {
        const char* leaf;
        const char* text;
    };
    const std::vector<Case> cases{
        {"f5", "hello"}, {"f0", ""}, {"f299", "last & <b>"}, {"f7", "v7"}, {"f150", " spaced "}};
    const auto bytes = large_form();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        Session ahead;
        Session whole;
        whole.javascript_off = true;
        const auto a = ahead.open("form.pdf", {}, bytes, std::nullopt).value();
        const auto b = whole.open("form.pdf", {}, bytes, std::nullopt).value();
        for (const Case& step : {c, Case{"f1", "next"}}) {
            ASSERT_TRUE(ahead.apply(a, fill(doc_of(ahead, a), step.leaf, step.text)));
            ASSERT_TRUE(whole.apply(b, fill(doc_of(whole, b), step.leaf, step.text)));
            const auto saved_a = ahead.save_bytes(a).value();
            const auto saved_b = whole.save_bytes(b).value();
            const auto data = datasets_of(saved_a);
            EXPECT_EQ(data, datasets_of(saved_b));
            EXPECT_TRUE(without_dates(*saved_a) == without_dates(*saved_b));
            EXPECT_NE(data.find("<f299>"), std::string::npos) << data.substr(0, 400);
            const bool second = step.leaf == std::string("f1");
            EXPECT_EQ(data.find("<f1>next</f1>") != std::string::npos, second);
        }
    }
}

}  // namespace xfa_commit_test
