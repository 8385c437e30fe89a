// The engine's XFA form glue: data files told from other form data, the declared encoding,
// picture kinds, field values against the XFA data both ways, the buttons that run XFA click
// scripts, the relayout test, the engine document's XFA state, and the whole round on corpus
// forms: a value typed in reaches the datasets packet of the saved file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/form_data.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/edit_run.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/library.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/testing/fake.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/data/write.hpp"
#include "quorvant_xfa/picture.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_xfa/testing/fake.hpp"
#include "quorvant_xfa/testing/fixture.hpp"
#include "xfa/fields.hpp"
#include "xfa_form.hpp"

namespace xfa_glue_test {

namespace {

using namespace quorvant_engine;
using quorvant_cos::document::Document;
using quorvant_forms::Field;
using quorvant_forms::FieldKind;
using quorvant_forms::FieldValue;
using ::testing::NiceMock;
using ::testing::Return;
namespace tk = quorvant_testkit;

// The iterator pair copies the string's full length, so zero bytes inside a std::string built by
// its length survive, and the shared const vector can be handed to more than one session without
// another copy.
doc_state::Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}


// With 49 held, "w0" is already there, "new" takes the 50th place, the second "new" is a repeat
// and "later" finds no room. With 50 held nothing is added, so both runs end at 50 and only the
// count of "new" tells them apart.
TEST(XfaGlue, NoticeListsHoldFiftyTextsEachOnce) {
    for (const std::size_t held : {49u, 50u}) {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < held; ++i) list.push_back("w" + std::to_string(i));
        quorvant_js::note_warnings(list, {"w0", "new", "new", "later"});
        EXPECT_EQ(list.size(), 50u) << held;
        EXPECT_EQ(std::count(list.begin(), list.end(), "new"), held == 49 ? 1 : 0);
    }
}

TEST(XfaGlue, DataFilesAreToldByTheirFirstElement) {
    const std::string decl = "<?xml version=\"1.0\"?>";
    struct Row {
        std::string text;
        bool xfa;
    };
    // The name is compared without its namespace prefix, so "x:xfdf" is still XFDF, and "a:"
    // leaves an empty name, which is no element. Byte order marks, blanks, the declaration,
    // comments, processing instructions and a DOCTYPE are passed over first. A prolog that never
    // ends, or has nothing after it, gives false.
    const std::vector<Row> rows = {
        {"<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"/>", true},
        {decl + "\n<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">", true},
        {"<form1><a>1</a></form1>", true},
        {"\xEF\xBB\xBF\xEF\xBB\xBF  <form1/>", true},
        {decl + "<!-- made elsewhere --><!DOCTYPE form1>\n<form1>", true},
        {"<?xml version=\"1.0\"?><?pi x?>\r\n<a:b:form1 x='1'>", true},
        {"<xfdf xmlns=\"http://ns.adobe.com/xfdf/\">", false},
        {"<x:xfdf>", false},
        {"<html><body/></html>", false},
        {"<h:body>", false},
        {"<fields><field/></fields>", false},
        {"<q:fields/>", false},
        // Case counts: only the exact names are other data.
        {"<XFDF/>", true},
        {decl, false},
        {decl + "   ", false},
        {"<!-- never closed <form1/>", false},
        {"<?xml version=\"1.0\"", false},
        {"<a:>", false},
        {"<>", false},
        {"form1", false},
        {"", false},
    };
    for (const auto& r : rows) EXPECT_EQ(xfa_form::is_xfa_data_file(r.text), r.xfa) << r.text;
    // At most 100 prolog items are passed over: the 101st stands where the first element would,
    // and its name ("!--", "?pi") is no other kind of data's, even before an XFDF root.
    std::string many;
    // Even items are 8 characters long and odd ones 11, newline included, so the string ends in a
    // 19-character pair: one instruction, then one comment. Cutting at the last "<?pi" therefore
    // leaves 98 items.
    for (int i = 0; i < 100; ++i) many += i % 2 ? "<!-- c -->\n" : "<?pi x?>";
    // The last two rows differ by where the unclosed comment stands. After 100 items it is no
    // longer looked at as a comment and counts as an element with an unknown name, so true. After
    // 98 it is the 99th item, is still passed over as prolog, never ends, and gives false.
    const std::vector<Row> prolog = {
        {many + "<form1/>", true},
        {many + "<xfdf/>", false},
        {many + "<!-- c --><xfdf/>", true},
        {many + "<?pi?><xfdf/>", true},
        {many + "<!-- never closed", true},
        {many.substr(0, many.rfind("<?pi")) + "<!-- never closed", false},
    };
    // The message shows just the tail, as the rows share their long beginning. The shortest text
    // is many.size() - 19 + 17, two characters shorter than many, so the start at many.size() - 20
    // stays inside it; substr would throw if a shorter row were added.
    for (const auto& r : prolog) EXPECT_EQ(xfa_form::is_xfa_data_file(r.text), r.xfa) << r.text.substr(many.size() - 20);
    // Only the first 64 KiB count; a cut inside a character reads the whole text.
    EXPECT_FALSE(xfa_form::is_xfa_data_file(std::string(65'536, ' ') + "<form1/>"));
    // The "<" is byte 65,536, the last one looked at, so no name follows it within the limit.
    EXPECT_FALSE(xfa_form::is_xfa_data_file(std::string(65'535, ' ') + "<form1/>"));
    // 65,530 blanks and the six characters "<form1" fill the 65,536 bytes exactly: the name is
    // enough, and the tag need not be closed within the limit.
    EXPECT_TRUE(xfa_form::is_xfa_data_file(std::string(65'530, ' ') + "<form1/>"));
    // 4 + 65,529 + 2 is 65,535, so the two-byte character fits whole and the cut falls after the
    // first "-" of the closing "-->". The comment then never ends within the limit.
    EXPECT_FALSE(xfa_form::is_xfa_data_file("<!--" + std::string(65'529, 'x') + "\xC3\xA9--><form1/>"));
    // Two more fillers put the character's first byte at 65,536 and its second past the cut. The
    // shortened text would not be valid UTF-8, so the whole text is read and the root element
    // after the comment is found.
    EXPECT_TRUE(xfa_form::is_xfa_data_file("<!--" + std::string(65'531, 'x') + "\xC3\xA9--><form1/>"));
}

// The encoding is read from the declaration at the very start of the text, after a byte order mark
// and blanks at most. The name comes back trimmed and in lower case, so callers can compare it
// directly.
TEST(XfaGlue, DeclaredEncodingOfADataFile) {
    namespace fd = edit::form_data;
    struct Row {
        std::string text;
        std::optional<std::string> encoding;
    };
    // The rows without a result are a declaration with no encoding, where an attribute of the root
    // must not be taken for it, a declaration that never closes, and one that follows an element.
    const std::vector<Row> rows = {
        {"<?xml version='1.0' encoding='ISO-8859-1'?><a/>", "iso-8859-1"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "utf-8"},
        {"\xEF\xBB\xBF \n<?xml encoding = \" Windows-1252 \" ?>", "windows-1252"},
        // A value without its closing quote runs to the end of the declaration.
        {"<?xml version=\"1.0\" encoding=\"latin1 ?><a/>", "latin1"},
        {"<?xml version=\"1.0\"?><a encoding=\"x\"/>", std::nullopt},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"", std::nullopt},
        {"<a/><?xml encoding=\"utf-8\"?>", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(fd::declared_encoding(r.text), r.encoding) << r.text;
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>";
    // The filler brings the text to 255 bytes, so the two-byte character takes bytes 256 and 257
    // and a cut after 256 bytes goes through its middle.
    std::string long_text = head + std::string(255 - head.size(), 'x') + "\xC3\xA9";
    ASSERT_EQ(long_text.size(), 257u);
    // The 257th byte continues the character the cut splits.
    EXPECT_EQ(fd::declared_encoding(long_text), std::nullopt);
    // Index 254 is the last filler byte. Without it the character occupies bytes 255 and 256, the
    // cut splits nothing, and the same declaration is found.
    long_text.erase(254, 1);
    EXPECT_EQ(fd::declared_encoding(long_text), "utf-8");
}

// The leading signature bytes decide the kind and the picture is not decoded: four bytes are
// enough for JPEG, and the PNG sample has only "0" characters after its signature. Unknown or
// empty bytes give no kind instead of a default one.
TEST(XfaGlue, PictureContentTypes) {
    const auto bytes = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    EXPECT_EQ(xfa_form::image_content_type(bytes("GIF89a\x01\x00\x01\x00\x00\x00\x00")), "image/gif");
    EXPECT_EQ(xfa_form::image_content_type(bytes("\x89PNG\r\n\x1a\n0000000000000000")), "image/png");
    EXPECT_EQ(xfa_form::image_content_type(bytes("\xFF\xD8\xFF\xE0")), "image/jpeg");
    EXPECT_EQ(xfa_form::image_content_type(bytes("not a picture")), std::nullopt);
    EXPECT_EQ(xfa_form::image_content_type({}), std::nullopt);
}

// ---- field values against the data, over a form library fake ----

Field field(std::string name, FieldKind kind, std::vector<std::string> value, std::uint32_t num) {
    // Members not set here keep their defaults, so a test adds options, flags or widgets to the
    // returned field itself. The number matters where the field's object is looked up in a
    // document, as the relayout test does with the objects of its own PDF.
    Field f;
    f.name = std::move(name);
    f.kind = kind;
    f.value = std::move(value);
    f.reference = {num, 0};
    return f;
}

// The real form library's reading of names stands in; the values set are recorded.
struct Forms : NiceMock<quorvant_forms::testing::FakeService> {
    // What fields_with_adopted answers. The fake never writes to it, so a value that was set does
    // not show up in a later read, and calling the code under test twice finds the same
    // differences twice.
    std::vector<Field> list;
    // The last call to set_values in full, refused fields included. Each call replaces it.
    std::vector<std::pair<std::string, FieldValue>> set;
    // Names passed to set_value_with without being refused, in call order. These add up over
    // calls, so a test that makes a second call clears the list first.
    std::vector<std::string> emptied;
    std::optional<std::string> refuse;  // set_value_with fails for this field
    Forms() {
        // The lambda holds the fake's address and copies the list at each call, so tests can fill
        // the list after construction.
        ON_CALL(*this, fields_with_adopted).WillByDefault([this](const quorvant_forms::Doc&) {
            return quorvant_forms::read::Fields{list, 0};
        });
        ON_CALL(*this, set_value_with)
            .WillByDefault([this](quorvant_forms::Doc&, const std::string& name, const FieldValue&,
                                  quorvant_forms::scripting::Scripts&) -> quorvant_forms::Result<void> {
                // An empty optional equals no string, so nothing is refused until a test names a
                // field.
                if (refuse == name) return std::unexpected(quorvant_forms::FormError::read_only(name));
                emptied.push_back(name);
                return {};
            });
    }
    quorvant_forms::Result<std::vector<quorvant_forms::Result<void>>> set_values(
        quorvant_forms::Doc&, const std::vector<std::pair<std::string, FieldValue>>& values) override {
        // Recorded before any refusal, so a test sees what was asked for and not just what
        // succeeded.
        set = values;
        std::vector<quorvant_forms::Result<void>> out;
        for (const auto& [name, v] : values) {
            (void)v;
            // A refused field fails in its own slot while the call as a whole succeeds. The
            // results stand in the order of the values, one for each, which is how a caller can
            // tell whose write failed.
            if (refuse == name)
                out.push_back(std::unexpected(quorvant_forms::FormError::read_only(name)));
            else
                out.emplace_back();
        }
        return out;
    }
};

// A form whose template binds form1's fields by name, with the data given.
Document form_with_data(const std::string& data) {
    // The data goes inside the form1 element as it stands, so it must be well-formed XML. With
    // "<t>new</t>" the packet holds <form1><t>new</t></form1>, the datum for a field called
    // form1.t.
    quorvant_xfa::testing::XfaPdf pdf;
    pdf.packets = quorvant_xfa::testing::standard_packets(
        R"(<subform name="form1"><field name="t"/><field name="ab"/><field name="u"/>)"
        R"(<field name="c"><ui><checkButton/></ui></field><field name="r"/><field name="colours"/>)"
        R"(<field name="one"/><field name="placed"/><field name="moved"/></subform>)",
        "<form1>" + data + "</form1>");
    return quorvant_xfa::testing::open_xfa_pdf(pdf);
}

// The default services stay in place except for the form library. The tests keep their own pointer
// to the fake, so they can change its list and read what it recorded after handing it over here.
Services with_forms(std::shared_ptr<Forms> forms) {
    auto services = Services::defaults();
    services.forms = std::move(forms);
    return services;
}

// Reading the fields gives one entry for each, in the form library's order and with the same
// reference, including the kinds that have no data of their own.
TEST(XfaGlue, FieldDataByKind) {
    auto forms = std::make_shared<Forms>();
    forms->list = {field("a", FieldKind::Text, {"x", "y"}, 1), field("l", FieldKind::List, {"r", "b"}, 2),
                   field("c", FieldKind::CheckBox, {"Yes"}, 3), field("c0", FieldKind::CheckBox, {}, 4),
                   field("r", FieldKind::Radio, {"2", "3"}, 5), field("r0", FieldKind::Radio, {}, 6),
                   field("p", FieldKind::PushButton, {"x"}, 7), field("s", FieldKind::Signature, {}, 8)};
    using FD = quorvant_xfa::data::values::FieldData;
    const auto data = xfa_form::xfa_field_data(with_forms(forms), Document::new_empty());
    // Several values of a text or list field become one text joined by line ends. A check box is
    // on if it has a value at all, whatever the state is called. A radio group keeps the first of
    // its values, so {"2", "3"} gives "2". Push buttons and signatures give Other.
    const std::vector<FD> want = {{FD::Text{"x\ny"}}, {FD::Text{"r\nb"}}, {FD::Check{true}},
                                  {FD::Check{false}}, {FD::Radio{"2"}},    {FD::Radio{}},
                                  {FD::Other{}},      {FD::Other{}}};
    // A fatal check, because the loop below indexes both lists by the same positions.
    ASSERT_EQ(data.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(data[i].data, want[i]) << data[i].name;
        EXPECT_EQ(data[i].reference, forms->list[i].reference);
    }
}

// The values are compared as the field would store them, not as raw text, so a datum in another
// spelling of the same value writes nothing and its field is not named as changed.
TEST(XfaGlue, ValuesFromTheDataSetOnlyWhatDiffers) {
    // Traced against the fields below: "a\nb" equals the two values of ab joined, " Blue " is the
    // shown text of the item b that one already holds, and 2 is what r holds. Colours reads as two
    // lines whatever their line ends, and the empty lines after them are no items.
    auto doc = form_with_data(
        "<t>new</t><ab>a\nb</ab><c>1</c><r>2</r><colours>Red\r\nBlue\n\n</colours><one> Blue </one>"
        "<placed>2</placed><moved>2</moved>");
    auto forms = std::make_shared<Forms>();
    auto colours = field("form1.colours", FieldKind::List, {}, 90);
    colours.flags = 1u << 21;  // several items
    // Each option pairs the stored value with the text shown. The data names the shown text, "Red"
    // and "Blue", and the field must be given the stored ones, "r" and "b".
    colours.options = {{"r", "Red"}, {"b", "Blue"}};
    auto one = field("form1.one", FieldKind::Combo, {"b"}, 91);
    one.options = colours.options;
    // Radio groups made elsewhere: states named by place, the buttons' values in /Opt. The
    // datum 2 chooses the second button, state 1.
    const auto by_place = [](std::string name, std::string state, std::uint32_t num) {
        auto f = field(std::move(name), FieldKind::Radio, {std::move(state)}, num);
        // The datum is matched to an option's value, and the option's position picks the widget
        // whose state is stored. For 2 that is the second option, so widgets[1] and its state "1".
        // The placed group is already there; the moved group stands at "0" and is changed.
        f.options = {{"1", "1"}, {"2", "2"}};
        f.widgets.resize(2);
        f.widgets[0].on_state = "0";
        f.widgets[1].on_state = "1";
        return f;
    };
    forms->list = {field("form1.t", FieldKind::Text, {"old"}, 80),
                   // The second field of a name counts for nothing.
                   field("form1.t", FieldKind::Text, {"new"}, 81),
                   field("form1.ab", FieldKind::Text, {"a", "b"}, 82),
                   field("form1.c", FieldKind::CheckBox, {}, 83),
                   field("form1.r", FieldKind::Radio, {"2"}, 84), colours, one,
                   by_place("form1.placed", "1", 92), by_place("form1.moved", "0", 93)};
    auto changed = xfa_form::xfa_values_from_datasets(with_forms(forms), doc);
    ASSERT_TRUE(changed) << changed.error();
    // The names follow the order of the fields in the form, not the order of the data.
    EXPECT_EQ(*changed, (std::vector<std::string>{"form1.t", "form1.c", "form1.colours", "form1.moved"}));
    const std::vector<std::pair<std::string, FieldValue>> want = {
        {"form1.t", FieldValue::Text{"new"}},
        {"form1.c", FieldValue::Check{true}},
        {"form1.colours", FieldValue::Choice{{"r", "b"}}},
        {"form1.moved", FieldValue::Radio{"1"}}};
    EXPECT_EQ(forms->set, want);
    // A field whose own write failed is left out of the names.
    forms->refuse = "form1.c";
    // The fake's list is unchanged by the first call, so the same four differences are found again
    // and the refusal is the one thing that is new.
    changed = xfa_form::xfa_values_from_datasets(with_forms(forms), doc);
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed, (std::vector<std::string>{"form1.t", "form1.colours", "form1.moved"}));
}

// Only a real difference is taken: an empty datum for an empty choice, or a datum that differs
// from its field only by the blanks around it, changes nothing; an empty datum for a chosen
// item empties it.
TEST(XfaGlue, ValuesThatOnlyLookDifferentAreNotTaken) {
    auto doc = form_with_data("<e></e><m/><n>Anna </n><k>  </k><b> Blue</b><cleared></cleared>"
                              "<real>Anne</real>");
    auto forms = std::make_shared<Forms>();
    const std::vector<std::pair<std::string, std::string>> options = {{"r", "Red"}, {"b", "Blue"}};
    auto choice = [&](std::string name, std::vector<std::string> value, std::uint32_t num) {
        auto f = field(std::move(name), FieldKind::Combo, std::move(value), num);
        f.options = options;
        return f;
    };
    // A list that takes several items, with none chosen: its empty datum must read as no items,
    // not as one empty item, or the field would count as changed.
    auto many = choice("form1.m", {}, 81);
    many.kind = FieldKind::List;
    many.flags = 1u << 21;
    // "Anna " against "Anna", two blanks against nothing, and " Blue" against the item b differ
    // only by outer blanks. The field named cleared holds r while its datum is empty, a real
    // difference, and so is "Anne" against "Anna".
    forms->list = {choice("form1.e", {}, 80), many,
                   field("form1.n", FieldKind::Text, {"Anna"}, 82),
                   field("form1.k", FieldKind::Text, {}, 83), choice("form1.b", {"b"}, 84),
                   choice("form1.cleared", {"r"}, 85),
                   field("form1.real", FieldKind::Text, {"Anna"}, 86)};
    auto changed = xfa_form::xfa_values_from_datasets(with_forms(forms), doc);
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(*changed, (std::vector<std::string>{"form1.cleared", "form1.real"}));
    const std::vector<std::pair<std::string, FieldValue>> want = {
        {"form1.cleared", FieldValue::Choice{{}}}, {"form1.real", FieldValue::Text{"Anne"}}};
    EXPECT_EQ(forms->set, want);
}

// Emptying is asked for by the last argument of xfa_after_data_change. It goes through
// set_value_with, field by field, whereas the values taken from the data go through set_values in
// one call.
TEST(XfaGlue, AfterAStaticImportTheFieldsTheDataLeavesOutAreEmptied) {
    auto doc = form_with_data("<t>kept</t>");
    auto forms = std::make_shared<Forms>();
    // The field t has a datum and keeps its value, e is empty already, and p is a push button,
    // which holds no data. That leaves u and c to empty, and r, whose write is refused.
    forms->list = {field("form1.t", FieldKind::Text, {"kept"}, 80),
                   field("form1.u", FieldKind::Text, {"filled"}, 81),
                   field("form1.c", FieldKind::CheckBox, {"Yes"}, 82),
                   field("form1.e", FieldKind::Text, {}, 83),
                   field("form1.p", FieldKind::PushButton, {"x"}, 84),
                   field("form1.r", FieldKind::Radio, {"1"}, 85)};
    forms->refuse = "form1.r";
    auto services = with_forms(forms);
    edit::run::EditCtx ctx;
    // The context keeps a plain pointer, so the services must live as long as the context does.
    ctx.services = &services;
    ASSERT_TRUE(xfa_form::xfa_after_data_change(doc, ctx, true));
    EXPECT_EQ(forms->emptied, (std::vector<std::string>{"form1.u", "form1.c"}));
    // A field that cannot be emptied is told in the script output and the change still succeeds;
    // the other fields are emptied all the same.
    EXPECT_EQ(ctx.js_output.errors,
              std::vector<std::string>{"form1.r: not emptied by the import: \"form1.r\" is read-only"});
    // A picture written into the data empties nothing; with a template the data's runner decides.
    forms->emptied.clear();
    ASSERT_TRUE(xfa_form::xfa_after_data_change(doc, ctx, false));
    EXPECT_TRUE(forms->emptied.empty());
}

TEST(XfaGlue, AfterADataChangeTheTakenValuesAndAFailedWriteAreTold) {
    auto doc = form_with_data("<t>one</t><u>two</u>");
    struct Refusing : Forms {
        bool fail = false;
        quorvant_forms::Result<std::vector<quorvant_forms::Result<void>>> set_values(
            quorvant_forms::Doc& d, const std::vector<std::pair<std::string, FieldValue>>& v) override {
            // The call as a whole fails here, unlike a refused field, which fails in its own slot.
            if (fail) return std::unexpected(quorvant_forms::FormError::message_of("no room"));
            return Forms::set_values(d, v);
        }
    };
    auto forms = std::make_shared<Refusing>();
    forms->list = {field("form1.t", FieldKind::Text, {}, 80), field("form1.u", FieldKind::Text, {}, 81)};
    auto services = with_forms(forms);
    edit::run::EditCtx ctx;
    ctx.services = &services;
    ASSERT_TRUE(xfa_form::xfa_after_data_change(doc, ctx, false));
    // The count is of the values written, and it is told also when the call was not asked to empty
    // anything.
    EXPECT_EQ(ctx.js_output.console, std::vector<std::string>{"2 field value(s) taken from the imported data"});
    forms->fail = true;
    // Cleared so that the error list holds what the second call says. That call gets as far as the
    // write because the fake's fields still read as empty and so still differ from the data.
    ctx.js_output = {};
    // The data change itself stands: a failed write of the values is told as an error line, not
    // returned as a failure.
    ASSERT_TRUE(xfa_form::xfa_after_data_change(doc, ctx, false));
    EXPECT_EQ(ctx.js_output.errors,
              std::vector<std::string>{"The values in this form's XFA data could not be applied: no room"});
}

TEST(XfaGlue, StrippingCountsTheDataTheFieldsDidNotShow) {
    struct Row {
        std::string datum;
        std::size_t counted;
    };
    // The field shows "x" in each case. A blank datum is not counted as lost data, "y" is a value
    // the form never showed, and "x" agrees. The check box beside it agrees each time, so it adds
    // nothing to the count.
    for (const Row& row : {Row{"<t>  </t>", 0}, Row{"<t>y</t>", 1}, Row{"<t>x</t>", 0}}) {
        auto doc = form_with_data(row.datum + "<c>1</c>");
        auto forms = std::make_shared<Forms>();
        forms->list = {field("form1.t", FieldKind::Text, {"x"}, 80),
                       field("form1.c", FieldKind::CheckBox, {"Yes"}, 81)};
        auto xfa = std::make_shared<NiceMock<quorvant_xfa::testing::FakeService>>();
        quorvant_xfa::Stripped stripped;
        stripped.packets = {"template", "datasets"};
        // The strip is answered by the fake, so the notes can be foretold exactly: those of the
        // result first, then the line with the count, which is left out when the count is zero.
        ON_CALL(*xfa, strip).WillByDefault(Return(stripped));
        auto services = with_forms(forms);
        services.xfa = xfa;
        edit::run::EditCtx ctx;
        ctx.services = &services;
        ASSERT_TRUE(xfa_form::strip_xfa(doc, ctx));
        auto want = stripped.notes();
        if (row.counted)
            want.push_back("1 field(s) held a value other than the form's XFA data (data Quorvant "
                           "could not read into them); the data's version is gone");
        EXPECT_EQ(ctx.notes, want) << row.datum;
    }
}

// ---- buttons, the relayout test, typed dates ----

TEST(XfaGlue, ScriptButtonsAreMarkedOnlyWithoutAnAction) {
    // The four buttons carry the mark on the field itself (own), on the widget below the field
    // (kid), beside an action of its own (acts), and not at all (plain). The kid's mark is false
    // and still counts, so the key's presence decides and not its value.
    const std::string pdf = tk::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R] >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R 8 0 R 6 0 R 7 0 R] >> endobj\n"
        "4 0 obj << /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (own) /QVXfaClick true "
        "/Rect [10 10 100 30] /P 3 0 R >> endobj\n"
        "5 0 obj << /FT /Btn /Ff 65536 /T (kid) /Kids [8 0 R] >> endobj\n"
        "8 0 obj << /Type /Annot /Subtype /Widget /Parent 5 0 R /QVXfaClick false "
        "/Rect [10 40 100 60] /P 3 0 R >> endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (acts) /QVXfaClick true "
        "/A << /S /JavaScript /JS (app.alert(1)) >> /Rect [10 70 100 90] /P 3 0 R >> endobj\n"
        "7 0 obj << /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (plain) "
        "/Rect [10 100 100 120] /P 3 0 R >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto doc = Document::open_as(bytes_of(pdf), {}, Document::kMaxDecodeLimit).value();
    auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    // A copy from before the marking, so the buttons that must stay as they were are compared with
    // what the form library read, including the action of acts.
    const auto before = fields;
    xfa::mark_script_buttons(doc, fields);
    using Action = quorvant_forms::af::ButtonAction;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        if (f.name == "own" || f.name == "kid")
            EXPECT_EQ(f.button, std::optional<Action>(Action::JavaScript{})) << f.name;
        else
            EXPECT_EQ(f.button, before[i].button) << f.name;
    }
    // The loop would pass on an empty list, so the count shows that the four buttons were really
    // read.
    EXPECT_EQ(fields.size(), 4u);
}

// The result is the path a relayout needs, and it is given under two conditions: the field's value
// differs from the stored one, and its object carries a path.
TEST(XfaGlue, ChangedTextIsToldByItsPath) {
    const std::string pdf = tk::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "3 0 obj << /FT /Tx /T (a) /V (stored) /QVSom (form1[0].a[0]) >> endobj\n"
        "4 0 obj << /FT /Tx /T (b) /V /Name /QVSom 6 0 R >> endobj\n"
        "5 0 obj << /FT /Tx /T (c) /V (stored) >> endobj\n"
        "6 0 obj (form1[0].b[0]) endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto doc = Document::open_as(bytes_of(pdf), {}, Document::kMaxDecodeLimit).value();
    struct Row {
        std::uint32_t num;
        std::vector<std::string> value;
        std::optional<std::string> som;
    };
    // Emptying a field that stored text is a change like typing into it. The path of object 4 is a
    // reference to object 6 and is followed. Object 2 is a page tree node without a value or a
    // path, and it gives nothing instead of failing.
    const std::vector<Row> rows = {
        {3, {"stored"}, std::nullopt},
        {3, {"typed"}, "form1[0].a[0]"},
        {3, {}, "form1[0].a[0]"},
        // A name reads as no text at all.
        {4, {}, std::nullopt},
        {4, {"x"}, "form1[0].b[0]"},
        // Changed, but no path to lay out by.
        {5, {"typed"}, std::nullopt},
        {2, {"typed"}, std::nullopt},
    };
    for (const auto& r : rows) {
        // The PDF has no form dictionary, so the field is made by hand and tied to the stored
        // object by its number alone.
        auto f = field("f", FieldKind::Text, r.value, r.num);
        EXPECT_EQ(xfa::relayout_changed_text(doc, f), r.som) << r.num;
    }
}

// Neither a check value nor a text for a field without a mapping is turned into a date. The second
// case uses a text that looks like a date, so it is the missing mapping that decides.
TEST(XfaGlue, TypedDatesOnlyForTextOfAMappedField) {
    auto xfa = std::make_shared<NiceMock<quorvant_xfa::testing::FakeService>>();
    const auto doc = Document::new_empty();
    EXPECT_EQ(xfa::typed_date(*xfa, doc, nullptr, "when", FieldValue::Check{true}), std::nullopt);
    EXPECT_EQ(xfa::typed_date(*xfa, doc, nullptr, "nowhere", FieldValue::Text{"2024-03-05"}),
              std::nullopt);
}

// ---- the engine document's XFA state ----

TEST(XfaGlue, XfaStateFollowsTheLayoutRecord) {
    auto xfa = std::make_shared<NiceMock<quorvant_xfa::testing::FakeService>>();
    auto services = Services::defaults();
    services.xfa = xfa;
    Session session(services);
    auto id = session.open("p.pdf", {}, bytes_of(tk::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n")),
                           std::nullopt).value();
    // A reference into the session's own document, so the state can be set up by hand here and
    // read back after each sync.
    auto& doc = *session.find(id).value();
    const quorvant_xfa::Report report{{"w"}, 1, 2, 3};
    // No record: the report and template go, only the conversion's notices stay.
    doc.xfa_report = report;
    doc.form_template = std::make_shared<const quorvant_xfa::Template>();
    doc.form_notes = {"a", "XFA removed: the template", "b"};
    // Each sync compares the document's layout record with the report the engine document already
    // holds. The three calls stand for the record gone, the record come back, and the record
    // unchanged, so their order matters.
    xfa_form::sync_xfa_state(services, doc);
    EXPECT_FALSE(doc.xfa_report);
    EXPECT_FALSE(doc.form_template);
    EXPECT_EQ(doc.form_notes, std::vector<std::string>{"XFA removed: the template"});
    // A record arriving (the conversion undone) takes those notices away.
    ON_CALL(*xfa, existing_layout).WillByDefault(Return(report));
    // The list is now the conversion's notice and "c". The document had no report before this sync
    // and gets one, and that step from none to some is what drops the notice and leaves "c".
    doc.form_notes.push_back("c");
    xfa_form::sync_xfa_state(services, doc);
    EXPECT_EQ(doc.xfa_report, report);
    EXPECT_EQ(doc.form_notes, std::vector<std::string>{"c"});
    // While it stays, later notices do too.
    doc.form_notes.push_back("XFA removed: later");
    // The report was already there, so this is no return of the XFA, and a notice with the same
    // beginning is left in the list.
    xfa_form::sync_xfa_state(services, doc);
    EXPECT_EQ(doc.form_notes, (std::vector<std::string>{"c", "XFA removed: later"}));
}

// ---- corpus forms through the session ----

// The decoded datasets packet of a PDF's bytes.
std::string datasets_of(const doc_state::Bytes& bytes) {
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit).value();
    const auto ref = quorvant_xfa::data::write::datasets_stream_ref(doc);
    // EXPECT and an early return, because the fatal ASSERT macros work only in functions that
    // return nothing. A missing packet fails the test here and gives an empty string.
    EXPECT_TRUE(ref);
    if (!ref) return {};
    std::vector<std::string> notes;
    auto text = quorvant_xfa::data::write::packet_text(doc, *doc.get(ref->num), notes);
    EXPECT_TRUE(text);
    return text ? text->first : std::string();
}

// Reads the fields from the document again instead of using the engine's list. No result means
// that no field has the name, while an empty list means the field is there and empty, and the
// import test relies on that difference.
std::optional<std::vector<std::string>> value_of(const Document& doc, const std::string& name) {
    for (const auto& f : quorvant_forms::read::fields_with_adopted(doc).fields)
        if (f.name == name) return f.value;
    return std::nullopt;
}

TEST(XfaGlue, ATypedValueReachesTheDatasetsOfTheSavedFile) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* file;
        std::string field;
        FieldValue value;
        std::string element;  // the data node's name
        std::string data;     // what it holds afterwards
        // With its default, the rows whose field shows the same text as the data can leave it out.
        // The radio row needs it: the data stores the button's value 1 while the field shows the
        // state 0.
        std::optional<std::string> shown = std::nullopt;  // the field's value, when not the data
    };
    const std::vector<Row> rows = {
        // (Tekstveld5, the empty one, is read-only.)
        {"pdfjs/annotation-text-widget.pdf", "formulier1[0].#subform[0].Tekstveld1[0]",
         FieldValue::Text{"Kestrel"}, "Tekstveld1", "Kestrel"},
        {"pdfjs/annotation-choice-widget.pdf", "formulier1[0].#subform[0].Keuzelijst1[0]",
         FieldValue::Choice{{"Amet"}}, "Keuzelijst1", "Amet"},
        // The other buttons' data already read as their buttons do ("0" is off, the radio
        // group's 2 the export value of its chosen button) and stay as they are.
        {"pdfjs/annotation-button-widget.pdf", "formulier1[0].#subform[0].Selectievakje1[0]",
         FieldValue::Check{true}, "Selectievakje1", "1"},
        // The first radio button, whose state is named 0, stores its own value.
        {"pdfjs/annotation-button-widget.pdf", "formulier1[0].#subform[0].LijstKeuzerondje[0]",
         FieldValue::Radio{"0"}, "LijstKeuzerondje", "1", "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const auto bytes = bytes_of(tk::read_file((tk::corpus_dir() / row.file).string()));
        Session session;
        auto id = session.open(row.file, {}, bytes, std::nullopt).value();
        // The fields show what the data holds: nothing is taken from it at the opening.
        EXPECT_EQ((**session.find(id)).info.notes, std::vector<std::string>{});
        auto applied = session.apply(id, edit::Edit(edit::FillIn{row.field, row.value}));
        ASSERT_TRUE(applied) << applied.error().message();
        auto saved = session.save_bytes(id);
        ASSERT_TRUE(saved) << saved.error().message();
        // The packet is taken from the bytes as they were first opened, so any other node the
        // commit or the save touched would show up as a difference.
        const auto before = datasets_of(bytes);
        const auto after = datasets_of(*saved);
        // The data node holds the value; everything before and after it is as it was.
        const auto at = before.find("<" + row.element);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(after.substr(0, at), before.substr(0, at));
        // The end of the node is the nearer of its closing tag and a "/>". For "<a>1</a>" that is
        // 8, for "<a/>" it is 4; a node that was empty may be written either way before the edit
        // and has a closing tag after it.
        const auto node_end = [&](const std::string& s) {
            const auto close = s.find("</" + row.element, at);
            const auto empty = s.find("/>", at);
            const auto end = std::min(close == std::string::npos ? s.size() : s.find('>', close) + 1,
                                      empty == std::string::npos ? s.size() : empty + 2);
            return end;
        };
        // Compared from each node's own end, so the rest must match although the value changed the
        // length.
        EXPECT_EQ(after.substr(node_end(after)), before.substr(node_end(before)));
        // The brackets on both sides make this the node's whole content: a 1 inside 10 would not
        // match.
        EXPECT_NE(after.substr(at, node_end(after) - at).find(">" + row.data + "<"), std::string::npos)
            << after.substr(at, node_end(after) - at);
        // Reopened, the field shows it.
        Session again;
        // A second session, so what the field shows comes from the saved bytes and not from
        // anything the first one kept in memory.
        auto reopened = again.open(row.file, {}, *saved, std::nullopt).value();
        EXPECT_EQ(value_of((**again.find(reopened)).editor->doc, row.field),
                  std::vector<std::string>{row.shown.value_or(row.data)});
        // Nothing was taken from the data at the reopening: it agrees with the fields.
        EXPECT_TRUE((**again.find(reopened)).info.notes.empty());
    }
}


// A dynamic form laid out at open: a date field and a multi-line field that grows with its text
// (or not), on one page whose content area holds about fifteen lines.
doc_state::Bytes laid_out_form(const std::string& note_size, const std::string& note = "") {
    quorvant_xfa::testing::XfaPdf pdf;
    // The caller's size goes straight into the field's tag: minH lets the field grow with its
    // text, h fixes its height. The note is put into the data as it stands, so it must not hold
    // characters that XML would need escaped.
    pdf.packets = quorvant_xfa::testing::standard_packets(
        R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="3in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <field name="when" w="2in" h="0.3in"><ui><dateTimeEdit/><picture>date{DD.MM.YYYY}</picture></ui></field>
  <field name="note" w="6in" )" + note_size + R"(><ui><textEdit multiLine="1"/></ui></field>
</subform>)",
        "<form1><when/><note>" + note + "</note></form1>");
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    const auto bytes = quorvant_xfa::testing::build_xfa_pdf(pdf);
    return std::make_shared<const std::vector<std::uint8_t>>(bytes);
}

// Takes the first field whose full name contains the leaf anywhere, so the leaf must not occur in
// the name of an earlier field. If there is none, the leaf itself comes back.
std::string som_name(const document::Document& doc, const std::string& leaf) {
    for (const auto& f : *doc.fields)
        if (f.name.find(leaf) != std::string::npos) return f.name;
    return leaf;
}

TEST(XfaGlue, ManyTypedLinesLayAGrowingFieldOutAgain) {
    std::string lines;
    for (int i = 0; i < 30; ++i) lines += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
    for (const bool grows : {true, false}) {
        SCOPED_TRACE(grows ? "growing" : "fixed");
        Session session;
        auto id = session.open("f.pdf", {}, laid_out_form(grows ? "minH=\"0.5in\"" : "h=\"0.5in\""),
                               std::nullopt).value();
        auto& doc = *session.find(id).value();
        ASSERT_TRUE(doc.xfa_report) << (doc.info.notes.empty() ? "" : doc.info.notes.front());
        // Copied as a number before the edit: doc refers to the session's document, and its page
        // list changes with the relayout.
        const auto pages = doc.info.pages.size();
        const auto note = som_name(doc, "note");
        auto applied = session.apply(id, edit::Edit(edit::FillIn{note, FieldValue::Text{lines}}));
        ASSERT_TRUE(applied) << applied.error().message();
        if (grows)
            EXPECT_GT(doc.info.pages.size(), pages);
        else
            EXPECT_EQ(doc.info.pages.size(), pages);
        // Either way the data holds the text.
        auto saved = session.save_bytes(id);
        ASSERT_TRUE(saved);
        // The last line is the one looked for, as it is the first to be lost if the data were cut
        // to what the fixed field can show.
        EXPECT_NE(datasets_of(*saved).find("line 29"), std::string::npos);
    }
}

TEST(XfaGlue, ATypedDateFollowsTheFieldsPicture) {
    Session session;
    auto id = session.open("f.pdf", {}, laid_out_form("minH=\"0.5in\""), std::nullopt).value();
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(doc.xfa_report);
    const auto when = som_name(doc, "when");
    // Two things can be absent here, the result and the template within it, so both are checked
    // before the double dereference below.
    auto form = session.services().xfa->template_of(doc.editor->doc);
    ASSERT_TRUE(form && *form);
    // The picture is looked up by the template path and not by the field's name, so the path is
    // first found through the mapping from names to paths.
    std::string som;
    for (const auto& [name, path] : session.services().xfa->fields_by_som(doc.editor->doc))
        if (name == when) som = path;
    const auto typed = quorvant_xfa::picture::typed_date(**form, som, "09.03.2024");
    auto applied = session.apply(id, edit::Edit(edit::FillIn{when, FieldValue::Text{"09.03.2024"}}));
    ASSERT_TRUE(applied) << applied.error().message();
    // The field must hold whatever the picture code makes of the typed text, or the text itself if
    // it makes nothing of it. The data is stricter: by DD.MM.YYYY the 09 is the day and the 03 the
    // month, so it must hold 2024-03-09.
    const auto stored = typed.value_or("09.03.2024");
    EXPECT_EQ(value_of(doc.editor->doc, when), std::vector<std::string>{stored});
    // The data keeps the date in its own canonical form.
    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved);
    EXPECT_NE(datasets_of(*saved).find("<when>2024-03-09</when>"), std::string::npos)
        << datasets_of(*saved);
}

// U+0378 is unassigned, so no face draws it: the field's appearance shows ? there and the form
// says so, whether the data brought the text at the opening or it was typed in.
TEST(XfaGlue, TextNoFontCanDrawIsWarnedOf) {
    // The bytes CD B8 are the UTF-8 form of U+0378. The words around them can be drawn, so the
    // warning has to name the one character and not the whole text.
    const std::string text = "go \xCD\xB8 on";
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "in the data");
        Session session;
        auto id = session.open("f.pdf", {}, laid_out_form("minH=\"0.5in\"", typed ? "" : text),
                               std::nullopt).value();
        auto& doc = *session.find(id).value();
        ASSERT_TRUE(doc.xfa_report);
        const auto note = som_name(doc, "note");
        if (typed) {
            auto applied = session.apply(id, edit::Edit(edit::FillIn{note, FieldValue::Text{text}}));
            ASSERT_TRUE(applied) << applied.error().message();
        }
        const std::string warning = "form field \"" + note +
                                    "\" holds \"\\u{378}\" (U+0378), which its font can't draw: it "
                                    "shows ? in its place";
        // The opening's layout keeps it among its warnings; an edit's relayout among the form's
        // notes.
        std::vector<std::string> told = doc.form_notes;
        // The two places are joined so that the same check serves both runs, whichever of them the
        // warning went to.
        told.insert(told.end(), doc.xfa_report->warnings.begin(), doc.xfa_report->warnings.end());
        EXPECT_NE(std::find(told.begin(), told.end(), warning), told.end()) << ::testing::PrintToString(told);
    }
}

TEST(XfaGlue, TakingTheXfaOutIsToldAndUndone) {
    QV_REQUIRE_CORPUS();
    const std::string file =
        "verapdf/PDF_A-2b_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-b.pdf";
    // Both ways of taking the XFA out must tell it and undo it alike: one flattens the form into
    // the pages, the other leaves it as a static form.
    for (const bool flatten : {true, false}) {
        SCOPED_TRACE(flatten ? "flatten" : "static form");
        Session session;
        auto id = session.open("v.pdf", {}, bytes_of(tk::read_file((tk::corpus_dir() / file).string())),
                               std::nullopt).value();
        auto& doc = *session.find(id).value();
        ASSERT_TRUE(doc.xfa_report) << "laid out at open";
        const edit::Edit e = flatten ? edit::Edit(edit::Flatten{true, true})
                                     : edit::Edit(edit::ConvertToStaticForm{});
        auto applied = session.apply(id, e);
        ASSERT_TRUE(applied) << applied.error().message();
        // The loop below would pass on an empty list, so the notices must first be there.
        ASSERT_FALSE(doc.form_notes.empty());
        for (const auto& n : doc.form_notes) EXPECT_TRUE(n.starts_with("XFA removed: ")) << n;
        EXPECT_FALSE(doc.xfa_report);
        auto saved = session.save_bytes(id);
        ASSERT_TRUE(saved);
        const std::string text(saved->get()->begin(), saved->get()->end());
        const auto plain = Document::open_as(*saved, {}, Document::kMaxDecodeLimit).value();
        // Asked of the saved bytes opened afresh, so it shows that the XFA is gone from the file
        // and not merely from the session's state.
        EXPECT_FALSE(session.services().xfa->xfa_shape(plain));
        // Undone, the XFA is back and the conversion's notices go.
        ASSERT_TRUE(session.undo(id));
        // The layout record is back with the undone step, and with it the report; this is the
        // return that the state test above plays through by hand.
        EXPECT_TRUE(doc.xfa_report);
        for (const auto& n : doc.form_notes) EXPECT_FALSE(n.starts_with("XFA removed: ")) << n;
    }
}

TEST(XfaGlue, ASignedXfaFormKeepsItsXfaAndMarksItsScriptButtons) {
    QV_REQUIRE_CORPUS();
    const std::string file = "pdfjs/xfa_filled_imm1344e.pdf";
    Session session;
    auto id = session.open("imm.pdf", {}, bytes_of(tk::read_file((tk::corpus_dir() / file).string())),
                           std::nullopt).value();
    auto& doc = *session.find(id).value();
    std::size_t marked = 0;
    // Counts the push buttons whose action is a JavaScript action equal to a default-made one, the
    // same value the marking test expects for a button without an action of its own.
    for (const auto& f : *doc.fields)
        if (f.kind == FieldKind::PushButton &&
            f.button == std::optional<quorvant_forms::af::ButtonAction>(
                            quorvant_forms::af::ButtonAction::JavaScript{}))
            ++marked;
    EXPECT_GT(marked, 0u);
    // Taken before either edit, so the second round also shows that the first refusal changed
    // nothing.
    const auto before = doc.bytes;
    for (const edit::Edit& e : {edit::Edit(edit::Flatten{true, true}), edit::Edit(edit::ConvertToStaticForm{})}) {
        auto applied = session.apply(id, e);
        ASSERT_FALSE(applied);
        // The kind is checked as well as the failure, because an edit refused for some other
        // reason would not show that the signature is what protects the form.
        EXPECT_EQ(applied.error().kind, EditError::Kind::SignedDocument) << applied.error().message();
        EXPECT_EQ(doc.bytes, before);
    }
}

TEST(XfaGlue, AnXfaDataFileFillsTheStaticFormAndEmptiesWhatItLeavesOut) {
    QV_REQUIRE_CORPUS();
    const std::string file = "pdfjs/annotation-text-widget.pdf";
    Session session;
    auto id = session.open("t.pdf", {}, bytes_of(tk::read_file((tk::corpus_dir() / file).string())),
                           std::nullopt).value();
    auto& doc = *session.find(id).value();
    const std::string f1 = "formulier1[0].#subform[0].Tekstveld1[0]";
    const std::string f3 = "formulier1[0].#subform[0].Tekstveld3[0]";
    // The root is the data element without the datasets element around it, and it names two of the
    // form's text fields. Tekstveld3 is left out on purpose, to see it emptied.
    const std::string data =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xfa:data xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><formulier1>"
        "<Tekstveld1>Imported</Tekstveld1><Tekstveld2>Also</Tekstveld2></formulier1></xfa:data>";
    auto applied = session.apply(id, edit::Edit(edit::ImportFormData{"data.xml", bytes_of(data)}));
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(value_of(doc.editor->doc, f1), std::vector<std::string>{"Imported"});
    // Tekstveld3 held text the data leaves out: the form shows only the data now.
    EXPECT_EQ(value_of(doc.editor->doc, f3), std::vector<std::string>{});
    // The count covers the two values written from the data. Emptying Tekstveld3 is not part of
    // it.
    const auto out = session.take_js_output(id);
    EXPECT_NE(std::find(out.console.begin(), out.console.end(), "2 field value(s) taken from the imported data"),
              out.console.end())
        << (out.console.empty() ? "" : out.console.front());
    // XFDF goes to the general import, field by field.
    const std::string xfdf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields>"
        "<field name=\"" + f1 + "\"><value>By XFDF</value></field></fields></xfdf>";
    // The same kind of edit as before, but the root element is xfdf, one of the names that
    // is_xfa_data_file tells apart. XFDF names the field by its full name, where the XFA data used
    // nested elements.
    applied = session.apply(id, edit::Edit(edit::ImportFormData{"data.xfdf", bytes_of(xfdf)}));
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(value_of(doc.editor->doc, f1), std::vector<std::string>{"By XFDF"});
}

}  // namespace

}  // namespace xfa_glue_test
