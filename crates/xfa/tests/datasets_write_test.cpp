// Storing datasets in documents: generated forms of every packet layout, and corpus forms saved
// with our writer and read back by qpdf and xmllint.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/data/write.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

#include "corpus_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datasets_write_test {

namespace {

using namespace quorvant_xfa::data;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;
using write::DatasetsChange;
namespace fixture = quorvant_xfa::testing;

const std::string kNs = std::string(merge::kXfaDataNs);
const std::string kText = "pdfjs/annotation-text-widget.pdf";
const std::string kChoice = "pdfjs/annotation-choice-widget.pdf";
const std::string kAes = "pdfjs/bug1815476.pdf";
const std::string kImm = "pdfjs/xfa_filled_imm1344e.pdf";

// Gives an empty text when the object is no stream or does not decode within the packet limit, so
// a caller sees a mismatch and not a crash.
std::string decoded(const Document& doc, ObjRef r) {
    const auto o = doc.get(r.num);
    const auto* s = o->as_stream();
    if (!s) return {};
    auto bytes = s->decoded_within(write::kMaxDecodedPacket);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The datasets packet as stored, decoded.
std::string stored(const Document& doc) {
    // Looks the reference up anew on each call, so after a write this reads the stream the
    // document now points to, which may be a new object.
    const auto r = write::datasets_stream_ref(doc);
    return r ? decoded(doc, *r) : std::string();
}

// The fields as the engine hands them over, with one value replaced.
std::vector<values::FieldDatum> fields_with(const Document& doc, const std::string& name,
                                            const std::string& value) {
    std::vector<values::FieldDatum> out;
    for (const auto& f : quorvant_forms::read::fields_with_adopted(doc).fields) {
        auto d = xfa_test::datum_of(f);
        // Matches a full name or its last part. The dot keeps "b[0]" from matching "a.ab[0]". When
        // no field matches, the values go out as they were read and a write has nothing to change.
        if (f.name == name || f.name.ends_with("." + name))
            d.data.value = values::FieldData::Text{value};
        out.push_back(std::move(d));
    }
    return out;
}

// The document saved with our writer and reopened, with the file it was written to.
struct Saved {
    // The file lies in this directory, so a caller holds on to the Saved for as long as a tool
    // needs the path.
    quorvant_testkit::TempDir dir;
    std::string file;
    std::optional<Document> doc;
};
// Failures are thrown because the function returns a value, and GoogleTest reports the exception
// as a failed test. The password is used to reopen the file; the writer does not get it.
std::unique_ptr<Saved> save(const Document& doc, const std::string& password = {}) {
    auto out = std::make_unique<Saved>();
    auto bytes = quorvant_cos::writer::write_full(doc, {});
    if (!bytes) throw std::runtime_error(bytes.error().message());
    out->file = out->dir.file("saved.pdf");
    quorvant_testkit::write_file(out->file, std::string(bytes->begin(), bytes->end()));
    // Moves the bytes out, so the file has to be written before this line. File and reopened
    // document thus come from the same bytes.
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    quorvant_cos::document::Credentials credentials;
    credentials.password = password;
    auto opened = Document::open_as(shared, credentials, Document::kMaxDecodeLimit);
    if (!opened) throw std::runtime_error(opened.error().message());
    out->doc.emplace(std::move(*opened));
    return out;
}

// qpdf's reading of the saved file's datasets stream.
std::string qpdf_datasets(const Saved& saved, bool decrypt = false) {
    // The object number is taken from the reopened document, because that is the one that
    // describes the file qpdf is about to read.
    const auto r = write::datasets_stream_ref(*saved.doc);
    if (!r) return {};
    std::vector<std::string> args = {"qpdf"};
    if (decrypt) args.push_back("--password=");
    // qpdf undoes the stream's filters with this option, so its output can be held against the
    // decoded packet.
    args.insert(args.end(), {"--show-object=" + std::to_string(r->num), "--filtered-stream-data",
                             saved.file});
    const auto shown = quorvant_testkit::run_tool(args);
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    return shown.out;
}

// Checks that the text is well-formed XML, going by the exit code alone; no schema is involved.
bool xmllint_accepts(const std::string& text) {
    quorvant_testkit::TempDir dir;
    const auto file = dir.file("packet.xml");
    quorvant_testkit::write_file(file, text);
    return quorvant_testkit::run_tool({"xmllint", "--noout", file}).exit_code == 0;
}

// Where two texts first differ, with a little of each from there; empty when they are equal.
std::string first_difference(const std::string& a, const std::string& b) {
    // Used in place of comparing packets directly, so that a failure prints a short excerpt and
    // not two whole packets.
    if (a == b) return {};
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    // When one text is the start of the other, the position equals the shorter one's length, and
    // substr gives an empty excerpt there.
    return "at byte " + std::to_string(at) + ": \"" + a.substr(at, 60) + "\" against \"" +
           b.substr(at, 60) + "\"";
}

bool have_tools() {
    return quorvant_testkit::tool_exists("qpdf") && quorvant_testkit::tool_exists("xmllint");
}

TEST(DatasetsWriteCorpus, TextWidgetChangesOnlyTheValueWritten) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or xmllint missing";
    auto doc = xfa_test::open_corpus(kText);
    const auto old_ref = *write::datasets_stream_ref(doc);
    const std::string before = decoded(doc, old_ref);
    // The empty element has a line break before its slash. The test depends on this spelling,
    // since the write is expected to keep it.
    ASSERT_NE(before.find("<Tekstveld5\n/>"), std::string::npos);

    // The values already there store nothing.
    auto same = write::write_datasets_with(doc, nullptr, fields_with(doc, "", ""), std::nullopt);
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->changed);
    EXPECT_EQ(same->stream, std::nullopt);

    // The value holds an ampersand and angle brackets so that escaping is put to the test. No
    // stream reference is passed, so the write has to make a new object.
    auto first = write::write_datasets_with(doc, nullptr, fields_with(doc, "Tekstveld5[0]", "Ada & Co <1>"),
                                            std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->changed);
    EXPECT_TRUE(first->notes.empty());
    ASSERT_TRUE(first->stream);
    EXPECT_NE(first->stream->num, old_ref.num);
    EXPECT_EQ(decoded(doc, old_ref), before); // the old object is untouched

    std::string expected = before;
    // 14 is the length of the empty element with its line break. It becomes a start and an end tag
    // around the value, and the rest of the packet must stay the same byte for byte.
    expected.replace(expected.find("<Tekstveld5\n/>"), 14,
                     "<Tekstveld5\n>Ada &amp; Co &lt;1&gt;</Tekstveld5>");
    EXPECT_EQ(first_difference(stored(doc), expected), "");
    // A carriage return elsewhere in the packet is written as a character reference. It must stay
    // one, because an XML parser turns a literal carriage return into a line feed.
    EXPECT_NE(expected.find("&#xD;Aliquam"), std::string::npos);
    const auto stream = doc.get(first->stream->num);
    EXPECT_EQ(stream->as_stream()->dict.name("Filter"), "FlateDecode");

    auto saved = save(doc);
    const auto shown = qpdf_datasets(*saved);
    EXPECT_EQ(first_difference(shown, expected), "");
    EXPECT_TRUE(xmllint_accepts(shown));

    // A second write with the reference returned overwrites that object.
    const auto count = doc.object_numbers().size();
    auto second = write::write_datasets_with(doc, nullptr, fields_with(doc, "Tekstveld5[0]", "Bea"),
                                             first->stream);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->stream, first->stream);
    EXPECT_EQ(doc.object_numbers().size(), count);
    EXPECT_NE(stored(doc).find("<Tekstveld5\n>Bea</Tekstveld5>"), std::string::npos);
}

TEST(DatasetsWriteCorpus, ChoiceWidgetWithSeveralValuesIsStructuredContent) {
    auto doc = xfa_test::open_corpus(kChoice);
    const auto before = stored(doc);
    std::string som;
    for (const auto& f : quorvant_forms::read::fields_with_adopted(doc).fields)
        if (f.name.ends_with("Keuzelijst2[0]") || f.name.ends_with("Keuzelijst2")) som = f.name;
    ASSERT_FALSE(som.empty());
    auto written =
        write::write_datasets_with(doc, nullptr, fields_with(doc, "Keuzelijst2[0]", "Other"), std::nullopt);
    // A refused field is no error: the call succeeds, reports no change and says why in a note.
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->changed);
    ASSERT_FALSE(written->notes.empty());
    EXPECT_TRUE(written->notes[0].starts_with(
        "XFA data not written for fields whose data node holds structured content: "));
    EXPECT_NE(written->notes[0].find("Keuzelijst2"), std::string::npos) << written->notes[0];
    // One text in place of several values would lose the others, so the packet must be untouched.
    EXPECT_EQ(stored(doc), before);
}

TEST(DatasetsWriteCorpus, EncryptedFormIsWrittenAndSavedEncrypted) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or xmllint missing";
    auto doc = xfa_test::open_corpus(kAes);
    const auto before = stored(doc);
    const auto at = before.find("<NOMBRE\n/>");
    ASSERT_NE(at, std::string::npos);
    auto written = write::write_datasets_with(doc, nullptr, fields_with(doc, "NOMBRE[0]", "Ana"),
                                              std::nullopt);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->changed) << (written->notes.empty() ? "" : written->notes[0]);
    auto saved = save(doc, "");
    // qpdf exits with 0 here when the file is encrypted. Saving must not drop the encryption the
    // form came with.
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--is-encrypted", saved->file}).exit_code, 0);
    const auto shown = qpdf_datasets(*saved, true);
    std::string expected = before;
    // The position was found in the untouched text, of which this is a copy, and 10 is the length
    // of the empty element with its line break.
    expected.replace(at, 10, "<NOMBRE\n>Ana</NOMBRE>");
    EXPECT_EQ(first_difference(shown, expected), "");
}

TEST(DatasetsWriteCorpus, BareAmpersandsNoLongerStopTheWrite) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or xmllint missing";
    auto doc = xfa_test::open_corpus(kImm);
    const auto before = stored(doc);
    // Shows that the packet starts out malformed; otherwise the test would prove nothing about the
    // repair.
    EXPECT_FALSE(xmllint_accepts(before));
    const auto repaired = quorvant_xfa::escape_bare_ampersands(before);
    ASSERT_TRUE(repaired);
    // Escaping a bare ampersand adds four characters, so 18 of them make the packet 72 bytes
    // longer.
    EXPECT_EQ(repaired->size() - before.size(), 18u * 4);
    // A dynamic form: its fields exist once laid out, so the one the user typed into is named
    // by its SOM path here.
    const std::vector<values::FieldDatum> typed = {
        {"form1[0].Part1[0].SponsorDetails[0].q1[0].FamilyName[0]",
         values::FieldData{values::FieldData::Text{"Riemann"}}, ObjRef{}}};
    auto written = write::write_datasets_with(doc, nullptr, typed, std::nullopt);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->changed) << (written->notes.empty() ? "" : written->notes[0]);
    // The expected text starts from the repaired packet, because the write stores the escapes
    // along with the new value.
    std::string expected = *repaired;
    const auto sponsor = expected.find("<SponsorDetails");
    ASSERT_NE(sponsor, std::string::npos);
    // The search starts at the sponsor's element, so the same name earlier in the packet is not
    // taken by mistake.
    const auto gauss = expected.find(">Gauss<", sponsor);
    ASSERT_NE(gauss, std::string::npos);
    // Skips the bracket that was part of the search text and replaces the five letters of the old
    // name.
    expected.replace(gauss + 1, 5, "Riemann");
    auto saved = save(doc);
    const auto shown = qpdf_datasets(*saved);
    EXPECT_EQ(first_difference(shown, expected), "");
    EXPECT_TRUE(xmllint_accepts(shown));
}

TEST(DatasetsWriteFixtures, Utf16PacketsKeepTheirEncodingAndMark) {
    if (!quorvant_testkit::tool_exists("iconv") || !quorvant_testkit::tool_exists("xmllint"))
        GTEST_SKIP() << "iconv or xmllint missing";
    const std::string data = "<xfa:datasets xmlns:xfa=\"" + kNs + "\"><xfa:data><a>\xC3\xA9</a>"
                             "</xfa:data></xfa:datasets>";
    // The flag asks for a byte order mark in front of the UTF-16 text.
    const auto bytes = quorvant_xfa::packets::encode(
        data, {quorvant_xfa::packets::PacketEncoding::Utf16Le, true});
    fixture::XfaPdf pdf;
    pdf.packets = {{"template", fixture::template_packet("<subform name=\"f\"/>"), true},
                   {"datasets", std::string(bytes.begin(), bytes.end()), true}};
    auto doc = fixture::open_xfa_pdf(pdf);
    // The new value is one character that takes three bytes in UTF-8 and two in UTF-16, so a write
    // that mixed up the encodings would show in the result.
    const DatasetsChange change{
        DatasetsChange::Values{{values::Want{"a", {{"a", 0}}, "\xE2\x82\xAC", false}}}};
    auto written = write::rewrite(doc, std::span(&change, 1), std::nullopt);
    ASSERT_TRUE(written && written->changed);
    const auto raw = decoded(doc, *written->stream);
    ASSERT_GE(raw.size(), 2u);
    // These two bytes are the little-endian byte order mark, which the write has to put back.
    EXPECT_EQ(raw.substr(0, 2), "\xFF\xFE");
    quorvant_testkit::TempDir dir;
    // The mark is cut off first: with the byte order named, iconv would treat it as a character
    // and put it at the front of its output.
    quorvant_testkit::write_file(dir.file("le.xml"), raw.substr(2));
    const auto utf8 = quorvant_testkit::run_tool({"iconv", "-f", "UTF-16LE", "-t", "UTF-8", dir.file("le.xml")});
    ASSERT_EQ(utf8.exit_code, 0);
    EXPECT_EQ(utf8.out, "<xfa:datasets xmlns:xfa=\"" + kNs + "\"><xfa:data><a>\xE2\x82\xAC</a>"
                        "</xfa:data></xfa:datasets>");
    EXPECT_TRUE(xmllint_accepts(utf8.out));
}

TEST(DatasetsWriteFixtures, MissingPacketsAndElementsAreMade) {
    // Shared by the three layouts below, which differ in where the datasets end up.
    const DatasetsChange value{DatasetsChange::Values{{values::Want{"a", {{"a", 0}}, "1", false}}}};
    {
        SCOPED_TRACE("single XDP stream without datasets");
        fixture::XfaPdf pdf;
        pdf.xdp = fixture::xdp_text(fixture::template_packet("<subform name=\"f\"/>"));
        auto doc = fixture::open_xfa_pdf(pdf);
        auto written = write::rewrite(doc, std::span(&value, 1), std::nullopt);
        ASSERT_TRUE(written && written->changed);
        const std::string& xdp = *pdf.xdp;
        // 10 is the length of the closing root tag. The new packet goes right before it, and the
        // text ahead of it stays as it was.
        EXPECT_EQ(stored(doc), xdp.substr(0, xdp.size() - 10) + "<xfa:datasets xmlns:xfa=\"" +
                                   kNs + "\"><xfa:data><a>1</a></xfa:data></xfa:datasets>" +
                                   "</xdp:xdp>");
    }
    {
        SCOPED_TRACE("array without datasets");
        fixture::XfaPdf pdf;
        pdf.packets = {{"preamble", "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">", true},
                       {"template", fixture::template_packet("<subform name=\"f\"/>"), true},
                       {"postamble", "</xdp:xdp>", true}};
        auto doc = fixture::open_xfa_pdf(pdf);
        // Only a removal: nothing, no note.
        const DatasetsChange remove{DatasetsChange::Remove{{{"a", 0}}}};
        auto nothing = write::rewrite(doc, std::span(&remove, 1), std::nullopt);
        ASSERT_TRUE(nothing);
        EXPECT_FALSE(nothing->changed);
        EXPECT_TRUE(nothing->notes.empty());
        // The same document serves again, which works because the removal above stored nothing.
        auto written = write::rewrite(doc, std::span(&value, 1), std::nullopt);
        ASSERT_TRUE(written && written->changed);
        EXPECT_EQ(stored(doc), "<xfa:datasets xmlns:xfa=\"" + kNs +
                                   "\"><xfa:data><a>1</a></xfa:data></xfa:datasets>");
        auto packets = quorvant_xfa::packets::read_packets(doc);
        ASSERT_TRUE(packets && *packets);
        const auto& text = (*packets)->text;
        // The packets of the array are read as one text. Behind the postamble the new one would
        // stand after the end of the root element, so its place in the array matters.
        EXPECT_LT(text.find("<xfa:datasets"), text.find("</xdp:xdp>"));
        EXPECT_GT(text.find("<xfa:datasets"), text.find("</template>"));
    }
    {
        SCOPED_TRACE("array packet whose prefix only the XDP root declares");
        fixture::XfaPdf pdf;
        pdf.packets = fixture::standard_packets("<subform name=\"f\"/>");
        // Taken alone, this packet uses a prefix that it does not declare. The write has to find
        // it through the declaration on the root, which is in packet 0.
        pdf.packets[2].bytes = "<xfa:datasets><xfa:data><a/></xfa:data></xfa:datasets>";
        pdf.packets[0].bytes = "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\" xmlns:xfa=\"" + kNs + "\">";
        auto doc = fixture::open_xfa_pdf(pdf);
        auto written = write::rewrite(doc, std::span(&value, 1), std::nullopt);
        ASSERT_TRUE(written && written->changed);
        // No declaration is added to the packet, since the root's still covers it.
        EXPECT_EQ(stored(doc), "<xfa:datasets><xfa:data><a>1</a></xfa:data></xfa:datasets>");
    }
}

TEST(DatasetsWriteFixtures, DataOperationsGroupBetweenRemovals) {
    const std::vector<DataOp> ops = {
        {DataOp::Set{{{"a", 0}}, "1"}}, {DataOp::Set{{{"a", 0}}, "2"}},
        {DataOp::Remove{{{"b", 0}}}},   {DataOp::Set{{{"a", 0}}, "3"}},
        {DataOp::Set{{}, "ignored"}}};
    const auto [changes, truncated] = write::data_op_changes(ops);
    EXPECT_FALSE(truncated);
    // Sets on one path fold together and the last value wins, so the first change holds "2". A
    // removal closes the group, because the order of sets and removals decides the result; the "3"
    // after it starts a new one.
    ASSERT_EQ(changes.size(), 3u);
    const auto* first = std::get_if<DatasetsChange::Values>(&changes[0].change);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->wants.size(), 1u);
    EXPECT_EQ(first->wants[0].value, "2");
    EXPECT_EQ(first->wants[0].som, "a[0]");
    EXPECT_TRUE(std::holds_alternative<DatasetsChange::Remove>(changes[1].change));
    EXPECT_EQ(std::get<DatasetsChange::Values>(changes[2].change).wants.at(0).value, "3");

    const auto [many, cut] =
        write::data_op_changes({{DataOp::Instances{{{"t", 0}}, "row", 20'000}}});
    // The 20,000 rows asked for become 10,000 wants, with indexes 0 to 9,999. This cap for one
    // operation does not raise the flag.
    EXPECT_FALSE(cut);
    const auto& rows = std::get<DatasetsChange::Values>(many.at(0).change).wants;
    ASSERT_EQ(rows.size(), 10'000u);
    EXPECT_EQ(rows.back().path.back(), (DataStep{"row", 9'999}));
    EXPECT_TRUE(rows.back().raw);

    std::vector<DataOp> flood;
    // 21 operations of 10,000 rows make 210,000, past the 200,000 taken for one call. The parents
    // differ, so the rows cannot fold into one another.
    for (int i = 0; i < 21; ++i) flood.push_back({DataOp::Instances{{{"t", std::uint64_t(i)}}, "r", 10'000}});
    EXPECT_TRUE(write::data_op_changes(flood).second);

    // Existing rows are left alone; the write notes the cut.
    fixture::XfaPdf pdf;
    pdf.packets = fixture::standard_packets("<subform name=\"f\"/>",
                                            "<t><r>1</r><r>2</r><r>3</r><r>4</r><r>5</r></t>");
    auto doc = fixture::open_xfa_pdf(pdf);
    // Five rows exist and three are asked for, so nothing is added and nothing removed.
    auto three = write::write_data_ops(doc, {{DataOp::Instances{{{"t", 0}}, "r", 3}}}, std::nullopt);
    ASSERT_TRUE(three);
    EXPECT_FALSE(three->changed);
    auto flooded = write::write_data_ops(doc, flood, std::nullopt);
    ASSERT_TRUE(flooded);
    // Going past the total is no error either: the call succeeds and the cut is told in the last
    // note.
    ASSERT_FALSE(flooded->notes.empty());
    EXPECT_EQ(flooded->notes.back(),
              "XFA data instances not written past 200000: the rows were added and removed too often");
}

TEST(DatasetsWriteFixtures, EmptyValuesStillMakeAMissingPacket) {
    fixture::XfaPdf pdf;
    pdf.packets = {{"template", fixture::template_packet("<subform name=\"f\"/>"), true}};
    auto doc = fixture::open_xfa_pdf(pdf);
    // A value change with no values in it still makes the packet, unlike a removal, which leaves a
    // form without datasets as it is.
    const DatasetsChange none{DatasetsChange::Values{}};
    auto written = write::rewrite(doc, std::span(&none, 1), std::nullopt);
    ASSERT_TRUE(written && written->changed);
    EXPECT_EQ(stored(doc), "<xfa:datasets xmlns:xfa=\"" + kNs + "\"><xfa:data></xfa:data></xfa:datasets>");
}

// A script that sets a million values: one write, bounded by the node budget and the index
// limit, with the refusals named in one note.
TEST(DatasetsWriteFixtures, AMillionSetOperationsStayBounded) {
    fixture::XfaPdf pdf;
    pdf.packets = fixture::standard_packets("<subform name=\"f\"/>", "<t/>");
    auto doc = fixture::open_xfa_pdf(pdf);
    std::vector<DataOp> ops;
    ops.reserve(1'000'000);
    // The remainder gives 20,000 different paths, set 50 times each, so folding by path is what
    // keeps the write small.
    for (std::uint64_t i = 0; i < 1'000'000; ++i)
        ops.push_back({DataOp::Set{{{"t", 0}, {"r", i % 20'000}}, "v"}});
    auto written = write::write_data_ops(doc, ops, std::nullopt);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->changed);
    // The 9,999 refused paths share a single note, which starts with the lowest of them.
    ASSERT_EQ(written->notes.size(), 1u);
    EXPECT_TRUE(written->notes[0].starts_with(
        "XFA data not written for fields whose data path is too deep or repeats too often: "
        "t[0].r[10001], t[0].r[10002]"));
    const auto text = stored(doc);
    std::size_t rows = 0;
    for (auto at = text.find("<r>v</r>"); at != std::string::npos; at = text.find("<r>v</r>", at + 1))
        ++rows;
    // Indexes 0 to 10,000 are written, one more than the 10,000 nodes that DataNode::ensure makes
    // at most.
    EXPECT_EQ(rows, 10'001u);
}

TEST(DatasetsWriteFixtures, PacketsThatCannotBeReadAreLeftAlone) {
    struct Case {
        const char* name;
        std::string bytes;
        bool flate;
        std::string note;
    };
    // The last member is the start of the expected note. The second case ends at the bracket,
    // after which the decoder's own reason follows.
    const std::vector<Case> cases = {
        {"not UTF-8", "<a>\xFF\xFE\xFF</a>", true,
         "The XFA data is neither UTF-8 nor UTF-16; the field values were not written to it, so "
         "it stays as it was"},
        {"damaged compression", "x", false, "The XFA data could not be decoded ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::XfaPdf pdf;
        pdf.packets = {{"template", fixture::template_packet("<subform name=\"f\"/>"), true},
                       {"datasets", c.bytes, c.flate}};
        // The "x" in the table is a placeholder, replaced here by a real stream cut in half.
        if (!c.flate) {
            // A Flate stream cut short after a good start: the decoder recovers a prefix.
            std::string good = "<xfa:datasets xmlns:xfa=\"" + kNs + "\"><xfa:data><a>1</a>" +
                               std::string(4000, ' ') + "</xfa:data></xfa:datasets>";
            const auto full = quorvant_cos::Stream::flate(
                {}, std::span(reinterpret_cast<const std::uint8_t*>(good.data()), good.size()));
            const auto d = full.data.view();
            // Half of the compressed bytes still decode to the start of the packet. Writing on the
            // strength of that would lose the rest, so the change has to be refused.
            pdf.packets[1].bytes = std::string(d.begin(), d.begin() + static_cast<long>(d.size() / 2));
            // The fixture is told not to compress this packet, as the bytes are compressed
            // already, so the filter name is added by hand. Entry 1 is the datasets stream, second
            // in the packet list.
            pdf.adjust = [](Document& doc, quorvant_cos::Array&, const std::vector<ObjRef>& s) {
                auto o = *doc.get(s[1].num);
                o.as_stream_mut()->dict.set("Filter", Object::name("FlateDecode"));
                // The object was copied out, so without this line the document would keep the
                // stream without its filter.
                doc.set(s[1].num, s[1].generation, std::move(o));
            };
        }
        auto doc = fixture::open_xfa_pdf(pdf);
        const DatasetsChange value{
            DatasetsChange::Values{{values::Want{"a", {{"a", 0}}, "2", false}}}};
        auto written = write::rewrite(doc, std::span(&value, 1), std::nullopt);
        // The result must hold a value even though nothing was written: unreadable data is
        // reported as a note and not as an error.
        ASSERT_TRUE(written);
        EXPECT_FALSE(written->changed);
        ASSERT_EQ(written->notes.size(), 1u);
        EXPECT_TRUE(written->notes[0].starts_with(c.note)) << written->notes[0];
    }
}

} // namespace

} // namespace datasets_write_test
