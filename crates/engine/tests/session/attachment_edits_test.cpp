// Attaching and deleting files, and removing a PDF/A claim, through the session with the real
// page-organization library; the saved files are read back by peer tools.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace attachment_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using json = nlohmann::json;

// Adds and deletes file attachments, and removes a PDF/A claim, through a Session on corpus files,
// one of them opened with a password. Each test applies its edits to the open document, writes the
// result with save, and reads that file with pdfdetach, qpdf or pdfinfo. Names, contents and
// metadata are compared with what was put in or with the same tool's reading of the original.
// Edits that must be refused are checked by their message.
doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

// Copies by the string's length, so zero bytes and empty content come through as they are.
std::vector<std::uint8_t> data_of(const std::string& s) { return {s.begin(), s.end()}; }

// Without a mime argument the type is left unset, so the tests cover attachments both with and
// without one.
edit::AddAttachment attach(std::string name, const std::string& data,
                           std::optional<std::string> mime = std::nullopt) {
    return edit::AddAttachment{std::move(name), data_of(data), std::nullopt, std::move(mime)};
}

// Saves incrementally into `dir`/`name`.
std::string save(Session& session, doc_state::DocId id, const tk::TempDir& dir, const std::string& name) {
    auto saved = session.save_bytes(id);
    EXPECT_TRUE(saved) << saved.error().message();
    // A failed save is recorded by the EXPECT and returns an empty path. ASSERT can't be used here
    // because the function returns a value.
    if (!saved) return {};
    const auto path = dir.file(name);
    tk::write_file(path, std::string((*saved)->begin(), (*saved)->end()));
    return path;
}

// pdfdetach's listing: the names in its order.
std::vector<std::string> detach_list(const std::string& path,
                                     const std::vector<std::string>& extra = {}) {
    // The UTF-8 setting makes the listed names comparable byte for byte with the names in the
    // tests. The extra arguments carry the password and must come before the path.
    std::vector<std::string> argv{"pdfdetach", "-list", "-enc", "UTF-8"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    const auto out = tk::run_tool(argv).out;
    std::vector<std::string> names;
    // Starting at the first line break skips the heading line with the number of files. In the
    // loop, at is the line break before the line being read.
    std::size_t at = out.find('\n');
    while (at != std::string::npos && at + 1 < out.size()) {
        // On a last line without a line break, end is npos: substr then stops at the end of the
        // text, and the loop ends with at = npos.
        const auto end = out.find('\n', at + 1);
        const auto line = out.substr(at + 1, end - at - 1);
        // Cuts at the first ": ", so "1: report.pdf" gives "report.pdf" and a name that contains
        // ": " itself stays whole. Lines without it are passed over.
        if (const auto colon = line.find(": "); colon != std::string::npos)
            names.push_back(line.substr(colon + 2));
        at = end;
    }
    return names;
}

TEST(AttachmentEdits, AddedFilesComeBackAsTheyWere) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdfdetach") || !tk::tool_exists("qpdf")) GTEST_SKIP() << "tools";
    struct File {
        const char* rel;
        std::optional<std::string> password;
    };
    const File files[] = {{"qpdf/copy-attachments-2.pdf", std::nullopt},
                          {"qpdf/remove-multiple-attachments.pdf", std::nullopt},
                          {"qpdf/20-pages.pdf", "user"}};
    // The length is given because a plain literal would end at the zero byte, after nine
    // characters. With 17 the string runs through the zero and the 0xff up to "binar", and 17 is
    // also the /Size expected below.
    const std::string report = std::string("%PDF-1.4\n\0\xff binary", 17);
    for (const File& f : files) {
        SCOPED_TRACE(f.rel);
        tk::TempDir dir;
        Session session;
        auto id = session.open("in.pdf", {}, as_bytes(tk::read_file(corpus(f.rel))), f.password);
        ASSERT_TRUE(id) << id.error().message();
        // The corpus file's own attachments are the baseline, listed by the same tool as the
        // result.
        const auto before = detach_list(corpus(f.rel), f.password
                                                            ? std::vector<std::string>{"-upw", *f.password}
                                                            : std::vector<std::string>{});
        // Four cases: a typed file, a second file with the same name, a name outside ASCII, and a
        // file with no content.
        for (const auto& e : {attach("report.pdf", report, "application/pdf"),
                              attach("report.pdf", "second copy"), attach("\xc3\xa9t\xc3\xa9.txt", "u"),
                              attach("empty.bin", "")}) {
            auto applied = session.apply(*id, e);
            ASSERT_TRUE(applied) << applied.error().message();
        }
        const auto out = save(session, *id, dir, "out.pdf");
        std::vector<std::string> pw;
        // The two tools take the password differently: qpdf as one --password= argument, pdfdetach
        // as -upw followed by the value.
        if (f.password) pw = {"--password=" + *f.password};
        std::vector<std::string> check{"qpdf"};
        check.insert(check.end(), pw.begin(), pw.end());
        check.insert(check.end(), {"--check", out});
        EXPECT_EQ(tk::run_tool(check).exit_code, 0);

        const std::vector<std::string> upw =
            f.password ? std::vector<std::string>{"-upw", *f.password} : std::vector<std::string>{};
        const auto listed = detach_list(out, upw);
        // Exactly four more than before shows that no earlier attachment was lost and that the
        // repeated name didn't replace the first.
        EXPECT_EQ(listed.size(), before.size() + 4);
        // The second report.pdf is stored as "report.pdf (2)", with the number after the
        // extension.
        const std::pair<std::string, std::string> added[] = {
            {"report.pdf", report}, {"report.pdf (2)", "second copy"},
            {"\xc3\xa9t\xc3\xa9.txt", "u"}, {"empty.bin", ""}};
        for (const auto& [name, content] : added) {
            const auto at = std::find(listed.begin(), listed.end(), name);
            ASSERT_NE(at, listed.end()) << name;
            const auto to = dir.file("x.bin");
            // pdfdetach counts from 1, so a name found at index 2 in the listing is fetched as
            // file 3.
            std::vector<std::string> argv{"pdfdetach", "-save",
                                          std::to_string(at - listed.begin() + 1), "-o", to};
            argv.insert(argv.end(), upw.begin(), upw.end());
            argv.push_back(out);
            EXPECT_EQ(tk::run_tool(argv).exit_code, 0);
            EXPECT_EQ(tk::read_file(to), content) << name;
        }
        std::vector<std::string> show{"qpdf"};
        show.insert(show.end(), pw.begin(), pw.end());
        show.insert(show.end(), {"--json", out});
        // With these arguments a parse error gives a discarded value and doesn't throw here; the
        // at calls that follow throw if something is missing.
        const auto shown = json::parse(tk::run_tool(show).out, nullptr, false);
        const auto& a = shown.at("attachments").at("report.pdf");
        EXPECT_EQ(a.at("streams").at("/F").at("mimetype"), "application/pdf");
        // The value is a reference such as "12 0 R", and qpdf keys its objects as "obj:12 0 R", so
        // the two join into a lookup. The second element of "qpdf" holds the objects.
        const std::string contents = a.at("preferredcontents");
        // /Size is the length of the attached data, 17 here, however the stream itself is stored.
        EXPECT_EQ(shown.at("qpdf").at(1).at("obj:" + contents).at("stream").at("dict").at(
                      "/Params").at("/Size"),
                  report.size());
    }
}

TEST(AttachmentEdits, DeletingSharedAndLastNames) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    Session session;
    const auto original = corpus("qpdf/20-pages.pdf");
    const auto opened = as_bytes(tk::read_file(original));
    auto id = session.open("in.pdf", {}, opened, std::string("user"));
    ASSERT_TRUE(id) << id.error().message();
    ASSERT_TRUE(session.apply(*id, attach("a.txt", "1")));
    ASSERT_TRUE(session.apply(*id, attach("b.txt", "2")));
    // An unknown name is refused with a message that repeats it, and the two attachments are still
    // there to be deleted afterwards.
    auto missing = session.apply(*id, edit::DeleteAttachment{"c.txt"});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("there is no attachment named c.txt"),
              std::string::npos)
        << missing.error().message();
    ASSERT_TRUE(session.apply(*id, edit::DeleteAttachment{"a.txt"}));
    // This removes the last attachment this test added, which is the case the /Names check at the
    // end is about.
    ASSERT_TRUE(session.apply(*id, edit::DeleteAttachment{"b.txt"}));
    const auto out = save(session, *id, dir, "out.pdf");
    EXPECT_EQ(tk::run_tool({"qpdf", "--password=user", "--check", out}).exit_code, 0);
    const auto shown =
        json::parse(tk::run_tool({"qpdf", "--password=user", "--json", out}).out, nullptr, false);
    EXPECT_TRUE(shown.at("attachments").empty());
    const auto& objects = shown.at("qpdf").at(1);
    // The catalog's number isn't assumed: it is read from the trailer and used as the key of the
    // object.
    const std::string root = objects.at("trailer").at("value").at("/Root");
    // Once no attachment is left, the catalog must have no /Names entry at all, not one that leads
    // to an empty list.
    EXPECT_FALSE(objects.at("obj:" + root).at("value").contains("/Names"));
}

TEST(StandardIdEdits, APdfAClaimLeavesOnlyItsProperties) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    tk::TempDir dir;
    const auto original = corpus(
        "verapdf/PDF_A-2b_6.1_File_structure_6.1.13_Implementation_limits_veraPDF_test_suite_"
        "6-1-13-t01-fail-b.pdf");
    Session session;
    auto id = session.open("in.pdf", {}, as_bytes(tk::read_file(original)), std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    // Value 1 asks for the PDF/X claim and 0 for PDF/A, as the messages show. This file makes no
    // PDF/X claim, so the edit is refused.
    auto x = session.apply(*id, edit::RemoveStandardId{1});
    ASSERT_FALSE(x);
    EXPECT_NE(x.error().message().find("the document doesn't declare PDF/X"), std::string::npos);
    ASSERT_TRUE(session.apply(*id, edit::RemoveStandardId{0}));
    const auto out = save(session, *id, dir, "out.pdf");
    // Not const, because the expected text is made from it by cutting out the two attributes.
    std::string before = tk::run_tool({"pdfinfo", "-meta", original}).out;
    const std::string after = tk::run_tool({"pdfinfo", "-meta", out}).out;
    // Exactly the two attributes (with the space before each) went.
    for (const char* gone : {" pdfaid:part=\"2\"", " pdfaid:conformance=\"B\""}) {
        const auto at = before.find(gone);
        ASSERT_NE(at, std::string::npos) << gone;
        before.erase(at, std::string(gone).size());
    }
    // Comparing the whole metadata text shows that nothing else in it changed, not even spacing.
    EXPECT_EQ(after, before);
    // The claim is already gone from the open document, so a second removal is refused and doesn't
    // pass as an edit that changes nothing.
    auto again = session.apply(*id, edit::RemoveStandardId{0});
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message().find("the document doesn't declare PDF/A"),
              std::string::npos);
}

}  // namespace

}  // namespace attachment_edits_test
