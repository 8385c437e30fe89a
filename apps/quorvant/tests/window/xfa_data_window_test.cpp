// "Export form data…" of XFA forms in the real program, the save dialog answered by a stand-in
// zenity: the XML export is the form's data root as its datasets packet holds it, made to stand
// alone; the XDP export is the datasets markup and a pdf element naming the document; both are
// well-formed, also for a form whose code lists hold bare ampersands.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "stand_in_zenity.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <string>

namespace xfa_data_window_test {
namespace {

using nlohmann::json;
using quorvant_test::ControlledProgram;
using quorvant_test::StandInZenity;
using quorvant_test::notice_of;
using quorvant_test::open_doc;
using namespace std::chrono_literals;

// The exports are compared as whole text, so the line break after the declaration belongs to the
// expected bytes.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kXfaNs = "http://www.xfa.org/schema/xfa-data/1.0/";

// Takes xmllint's exit status as the answer: with --noout it parses the file and prints no tree.
// Nothing is checked against a schema, and a file that cannot be read counts as not well-formed.
bool well_formed(const std::string& file) {
    return quorvant_testkit::run_tool({"xmllint", "--noout", file}).exit_code == 0;
}

// The file the export writes when the dialog answers `path`.
std::string export_to(ControlledProgram& p, StandInZenity& zenity, const std::string& path) {
    zenity.answer_with(path);
    // The notice shown before the command is kept so that the wait below ends at a new one. A
    // second export in the same test would otherwise stop at the first one's "Exported to" text.
    // Two exports to the same path would give equal notices, so each call needs a path of its own.
    const std::string before = notice_of(p.state());
    const auto c = p.run("command", {"form.export_data"});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    const json s = p.wait_state([&](const json& st) {
        const auto n = notice_of(st);
        return !n.empty() && n != before;
    }, 180s);
    EXPECT_EQ(notice_of(s), "Exported to " + path) << p.log();
    return quorvant_testkit::read_file(path);
}

// The datasets packet (object `num`) as qpdf reads it from the corpus file.
std::string datasets_of(const std::string& file, int num) {
    // With --filtered-stream-data qpdf prints the stream's decoded content instead of its
    // dictionary, which gives the packet's text without going through the program under test.
    const auto r = quorvant_testkit::run_tool({"qpdf", "--show-object=" + std::to_string(num),
                                               "--filtered-stream-data", file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

TEST(XfaDataWindow, ExportsTheDatasetsOfATextWidgetForm) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("xmllint"))
        GTEST_SKIP() << "qpdf or xmllint missing";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    StandInZenity zenity("values.xml");
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/annotation-text-widget.pdf").string();
    open_doc(p, file);

    // The object number belongs to this one corpus file; another file needs its own.
    const std::string packet = datasets_of(file, 79);
    const auto from = packet.find("<formulier1");
    // The packet breaks the line before the ">" of its closing tags, so the search text holds that
    // break too.
    const std::string close = "</formulier1\n>";
    const auto to = packet.find(close);
    ASSERT_NE(to, std::string::npos);
    std::string root = packet.substr(from, to + close.size() - from);
    // "<formulier1" is 11 characters long, so the namespace declaration goes in right after the
    // element's name. The root is cut out of its packet here, and the export is expected to
    // declare the xfa prefix on it.
    root.insert(11, " xmlns:xfa=\"" + kXfaNs + "\"");

    const std::string xml = export_to(p, zenity, zenity.dir.file("values.xml"));
    EXPECT_EQ(xml, kDecl + root + "\n");
    EXPECT_NE(quorvant_testkit::read_file(zenity.calls).find("--save"), std::string::npos);
    EXPECT_TRUE(well_formed(zenity.answer));

    const std::string xdp = export_to(p, zenity, zenity.dir.file("values.xdp"));
    const auto ds = packet.find("<xfa:datasets");
    const std::string ds_close = "</xfa:datasets\n>";
    // The slice runs from the opening tag to the end of the closing tag: the position of the close
    // plus its length, minus the start. It is compared unchanged, line breaks included.
    const std::string datasets = packet.substr(ds, packet.find(ds_close) + ds_close.size() - ds);
    EXPECT_EQ(xdp, kDecl + "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">\n" + datasets +
                       "\n<pdf href=\"annotation-text-widget.pdf\" "
                       "xmlns=\"http://ns.adobe.com/xdp/pdf/\"/>\n</xdp:xdp>\n");
    EXPECT_TRUE(well_formed(zenity.answer));
}

TEST(XfaDataWindow, ExportsWellFormedDataOfAFormWithBareAmpersands) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("xmllint")) GTEST_SKIP() << "xmllint missing";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    StandInZenity zenity("imm.xml");
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    open_doc(p, (quorvant_testkit::corpus_dir() / "pdfjs/xfa_filled_imm1344e.pdf").string());

    const std::string xml = export_to(p, zenity, zenity.dir.file("imm.xml"));
    // The expected start has no white space between form1 and Part1, so an export that indented
    // the data would fail here.
    EXPECT_TRUE(xml.starts_with(kDecl + "<form1 xmlns:xfa=\"" + kXfaNs + "\"><Part1>"))
        << xml.substr(0, 200);
    EXPECT_TRUE(xml.ends_with("</form1>\n"));
    EXPECT_NE(xml.find("<FamilyName>Gauss</FamilyName>"), std::string::npos);
    EXPECT_TRUE(well_formed(zenity.answer));

    const std::string xdp = export_to(p, zenity, zenity.dir.file("imm.xdp"));
    // The XDP export carries the code lists as well, so the ampersand is looked for there: once in
    // its escaped form, then as a bare one that must be gone.
    EXPECT_NE(xdp.find("Humanitarian &amp; Compassionate"), std::string::npos);
    EXPECT_EQ(xdp.find("Humanitarian & "), std::string::npos);
    EXPECT_NE(xdp.find("<pdf href=\"xfa_filled_imm1344e.pdf\""), std::string::npos);
    EXPECT_TRUE(well_formed(zenity.answer));
}

} // namespace
} // namespace xfa_data_window_test
