// Embedded file attachments: names, the stored dictionaries, deleting, the tree's placement,
// and the MIME table; real files checked with pdfdetach and qpdf.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "pages/support.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_organize/attachments.hpp"
#include "quorvant_organize/import/carry.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace attachments_test {

namespace {

using namespace organize_test;
namespace att = quorvant_organize::attachments;
namespace qo = quorvant_organize;
namespace tk = quorvant_testkit;
using quorvant_cos::PdfString;

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The decoded names of the entries, in tree order.
std::vector<std::string> names(const Document& doc) {
    // The tree keys are raw string bytes, either UTF-16 with a byte order mark or one byte per
    // character. Decoding them can make two different keys look the same, so the list may hold
    // duplicates.
    std::vector<std::string> out;
    for (const auto& [key, value] : att::entries(doc)) out.push_back(PdfString{key}.to_text());
    return out;
}

// A document with one page in objects 1 to 3, so `more` has to number its objects from 4.
// `catalog_extra` is written into the catalog dictionary as it stands.
Document bare(const std::string& catalog_extra = {}, const std::string& more = {}) {
    return open_body("1 0 obj << /Type /Catalog /Pages 2 0 R " + catalog_extra + ">> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                     "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n" + more);
}

// The stored name is the last part of the given path with outer blanks removed, and a name already
// taken gets a number after its extension.
TEST(Attachments, NamesAreFileNamesMadeUnique) {
    auto doc = bare();
    const auto data = bytes_of("hello");
    // Both kinds of slash separate folders, so "/tmp/a\report.pdf" is cut twice and leaves
    // report.pdf.
    EXPECT_EQ(att::add_attachment(doc, "/tmp/a\\report.pdf", data, {}, {}, {}), "report.pdf");
    // The blanks are trimmed before the name is compared with those in use. Otherwise " report.pdf
    // " would count as new and would not become "report.pdf (2)".
    EXPECT_EQ(att::add_attachment(doc, " report.pdf ", data, {}, {}, {}), "report.pdf (2)");
    EXPECT_EQ(att::add_attachment(doc, "report.pdf", data, {}, {}, {}), "report.pdf (3)");
    EXPECT_EQ(att::add_attachment(doc, "B\xc3\xa9.txt", data, {}, {}, {}), "B\xc3\xa9.txt");
    // These names have nothing left after cutting and trimming: blanks alone, an empty part after
    // the slash, and one blank after the backslash.
    for (const char* bad : {"   ", "dir/", "a\\ "})
        EXPECT_EQ(att::add_attachment(doc, bad, data, {}, {}, {}).error().message(),
                  "the attachment needs a file name")
            << bad;
    // Sorted by key bytes: the UTF-16 name (FE FF ...) after the ASCII ones.
    EXPECT_EQ(names(doc), (std::vector<std::string>{"report.pdf", "report.pdf (2)",
                                                    "report.pdf (3)", "B\xc3\xa9.txt"}));
    // One flat leaf, direct in a direct /Names.
    const auto names_dict = *dict(doc, 1).get("Names")->as_dict();
    const auto leaf = dict(doc, names_dict.get("EmbeddedFiles")->as_ref()->num);
    EXPECT_EQ(leaf.get("Kids"), nullptr);
    // A leaf stores keys and values by turns, so four attachments take 8 elements.
    EXPECT_EQ(leaf.get("Names")->as_array()->size(), 8u);
}

// Checks what is written for an attachment: a file specification whose /EF leads to the embedded
// stream, with optional entries left out when their text is blank.
TEST(Attachments, StoredDictionaries) {
    auto doc = bare();
    // After the data come the description, the MIME type and the modification date. The blanks
    // around "text/csv" must not reach the stored name.
    ASSERT_TRUE(att::add_attachment(doc, "x.csv", bytes_of("a,b\n"), std::string("  "),
                                    std::string(" text/csv "), std::string("D:20240101")));
    // No data, a description with outer blanks, and a MIME type that is blank and so counts as not
    // given.
    ASSERT_TRUE(att::add_attachment(doc, "empty", {}, std::string(" Notes "), std::string(" "),
                                    {}));
    const auto list = att::entries(doc);
    ASSERT_EQ(list.size(), 2u);
    const auto spec_of = [&](std::size_t i) { return dict(doc, list[i].second.as_ref()->num); };
    // The tree's values are references to the file specifications, and from there /EF and /F lead
    // to the stream. The first helper takes a position in key order, not in the order of adding.
    const auto file_of = [&](const Dict& spec) {
        return doc.get(spec.get("EF")->as_dict()->get("F")->as_ref()->num);
    };
    // "empty" sorts first.
    const Dict empty_spec = spec_of(0);
    EXPECT_EQ(*empty_spec.get("Desc"), Object(PdfString::text("Notes")));
    const auto empty_file = file_of(empty_spec);
    EXPECT_EQ(empty_file->as_stream()->dict.get("Subtype"), nullptr);
    // The size is written even when it is 0, and the stream is there as well, so an empty file can
    // still be extracted.
    EXPECT_EQ(*empty_file->as_stream()->dict.get("Params")->as_dict()->get("Size"), Object(0));
    EXPECT_TRUE(empty_file->as_stream()->decoded_within(100)->empty());

    const Dict csv_spec = spec_of(1);
    std::vector<std::string> keys;
    for (const auto& [k, v] : csv_spec) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "F", "UF", "EF"}));  // blank Desc left out
    const auto csv = file_of(csv_spec);
    EXPECT_EQ(*csv->as_stream()->dict.get("Subtype"), Object::name("text/csv"));
    const auto params = *csv->as_stream()->dict.get("Params")->as_dict();
    // /Size is the length before compression: "a,b" and the newline make 4 bytes. The stream's own
    // /Length describes the compressed data and may differ.
    EXPECT_EQ(*params.get("Size"), Object(4));
    EXPECT_EQ(*params.get("ModDate"), Object::string("D:20240101"));
    EXPECT_EQ(*csv->as_stream()->dict.get("Filter"), Object::name("FlateDecode"));
}

// Deleting goes by the name a user sees and takes every entry with that name. When the last
// attachment goes, the empty containers go too, up to the /Names of the catalog, but whatever else
// they hold stays.
TEST(Attachments, DeletingByDecodedName) {
    // Two entries share one name once decoded (a UTF-16 key and a plain one), under a /Names
    // that is a reference and holds other trees too.
    auto doc = bare("/Names 4 0 R ",
                    "4 0 obj << /EmbeddedFiles 5 0 R /Dests 8 0 R >> endobj\n"
                    "5 0 obj << /Kids [6 0 R 6 0 R] >> endobj\n"
                    "6 0 obj << /Names [<FEFF0061> 7 0 R (a) 7 0 R (b) 7 0 R] /Kids [5 0 R] >> endobj\n"
                    "7 0 obj << /Type /Filespec >> endobj\n"
                    "8 0 obj << /Names [] >> endobj\n");
    // Object 5 lists leaf 6 twice, and leaf 6 names 5 as its kid. Reading each node once ends the
    // walk and keeps the three entries from being listed twice. The key <FEFF0061> decodes to "a",
    // like the plain one.
    EXPECT_EQ(names(doc), (std::vector<std::string>{"a", "a", "b"}));  // cycles read once
    EXPECT_EQ(att::delete_attachment(doc, "c").error().message(), "there is no attachment named c");
    // A single call removes both entries called "a", so no entry is left that the user could not
    // tell from the deleted one.
    ASSERT_TRUE(att::delete_attachment(doc, "a"));
    EXPECT_EQ(names(doc), (std::vector<std::string>{"b"}));
    ASSERT_TRUE(att::delete_attachment(doc, "b"));
    // With "b" gone the tree is empty, so its key leaves object 4. The /Dests tree in the same
    // object must stay, and so must the reference from the catalog.
    EXPECT_EQ(dict(doc, 4).get("EmbeddedFiles"), nullptr);
    EXPECT_NE(dict(doc, 1).get("Names"), nullptr);  // still holds /Dests

    // A referenced /Names left empty goes; so does a direct one.
    auto only = bare("/Names 4 0 R ", "4 0 obj << /EmbeddedFiles << /Names [(a) 7 0 R] >> >> endobj\n"
                                      "7 0 obj << >> endobj\n");
    ASSERT_TRUE(att::delete_attachment(only, "a"));
    EXPECT_EQ(dict(only, 1).get("Names"), nullptr);
    // Here /Names is written inside the catalog, so the edit has to be made in object 1 itself and
    // not in an object it refers to.
    auto direct = bare("/Names << /EmbeddedFiles << /Names [(a) 7 0 R] >> >> ",
                       "7 0 obj << >> endobj\n");
    ASSERT_TRUE(att::delete_attachment(direct, "a"));
    EXPECT_EQ(dict(direct, 1).get("Names"), nullptr);
    auto kept = bare("/Names << /EmbeddedFiles << /Names [(a) 7 0 R] >> /JavaScript 8 0 R >> ",
                     "7 0 obj << >> endobj\n8 0 obj << >> endobj\n");
    ASSERT_TRUE(att::delete_attachment(kept, "a"));
    // The one entry left is /JavaScript; /EmbeddedFiles has been removed.
    EXPECT_EQ(dict(kept, 1).get("Names")->as_dict()->size(), 1u);
}

// Reading from a damaged catalog gives an empty list, while adding to it reports an error that
// says what is wrong.
TEST(Attachments, CatalogsThatCannotTakeATree) {
    auto no_root = bare();
    no_root.trailer_mut().remove("Root");
    // A missing /Root means no attachments when listing, but the next call shows that adding needs
    // a catalog to hang the tree on.
    EXPECT_TRUE(att::entries(no_root).empty());
    EXPECT_EQ(att::add_attachment(no_root, "a", {}, {}, {}, {}).error().message(),
              "the document has no page tree");
    auto array_catalog = bare();
    array_catalog.set(1, 0, Object(quorvant_cos::Array{Object::name("Catalog")}));
    EXPECT_EQ(att::add_attachment(array_catalog, "a", {}, {}, {}, {}).error().message(),
              "object 1 0 R is not a dictionary");
    // Setting an empty list succeeds on the same catalog that made adding fail, because the
    // catalog does not have to be changed for it.
    EXPECT_TRUE(qo::import::carry::set_attachments(array_catalog, {}));  // nothing to write
}

// The extension is compared without regard to case, and a name that is nothing but an extension,
// such as ".md", still has a type. A name without a dot, one that ends in a dot, or an extension
// the table lacks gives no type instead of a default.
TEST(Attachments, MimeTypesByExtension) {
    const std::pair<const char*, std::optional<std::string_view>> rows[] = {
        {"photo.JPG", "image/jpeg"}, {"a.tar.gz", std::nullopt}, {"README", std::nullopt},
        {"trailing.", std::nullopt}, {"x.Docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"mail.eml", "message/rfc822"}, {".md", "text/plain"},
    };
    for (const auto& [name, mime] : rows) EXPECT_EQ(att::mime_for_name(name), mime) << name;
}

// ---- real files ----

std::string saved(const Document& doc, const tk::TempDir& dir, const std::string& name) {
    // An incremental save adds the changed objects after the original bytes, so the tools read the
    // file's own structure together with the new objects.
    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    EXPECT_TRUE(bytes) << bytes.error().message();
    const std::string path = dir.file(name);
    tk::write_file(path, std::string(bytes->begin(), bytes->end()));
    return path;
}

// Adds four attachments to real files that already have some, then lets pdfdetach and qpdf confirm
// the count, the names, the contents and the metadata, so the result does not rest on this library
// reading its own output.
TEST(AttachmentsCorpus, PeerToolsListAndExtractWhatWasAdded) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdfdetach") || !tk::tool_exists("qpdf")) GTEST_SKIP() << "tools";
    tk::TempDir dir;
    // The bytes at the end are not plain text, so a conversion of the data on its way in or out
    // would show up in the comparison.
    const std::string report = "%PDF-1.4 not really\n\x01\x02\xff";
    for (const char* rel : {"qpdf/copy-attachments-2.pdf", "qpdf/remove-multiple-attachments.pdf"}) {
        SCOPED_TRACE(rel);
        auto doc = open_bytes(tk::read_file((tk::corpus_dir() / rel).string()));
        const auto before = names(doc);
        ASSERT_TRUE(att::add_attachment(doc, "report.pdf", bytes_of(report), {},
                                        std::string(att::mime_for_name("report.pdf").value()), {}));
        ASSERT_TRUE(att::add_attachment(doc, "report.pdf", bytes_of("second"), {}, {}, {}));
        // The literal is split because a hex escape takes in all hex digits that follow it, and
        // the "b" and "e" of "ber" are such digits.
        ASSERT_TRUE(att::add_attachment(doc, "\xc3\xbc" "ber.txt", bytes_of("u"), {}, {}, {}));
        ASSERT_TRUE(att::add_attachment(doc, "nothing", {}, {}, {}, {}));
        const auto out = saved(doc, dir, "out.pdf");
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);
        const auto list = tk::run_tool({"pdfdetach", "-list", out}).out;
        // The listing of pdfdetach starts with the number of files, and stoi stops at the first
        // character that is not part of a number.
        const auto count = [](const std::string& listing) { return std::stoi(listing); };
        EXPECT_EQ(count(list),
                  count(tk::run_tool({"pdfdetach", "-list", (tk::corpus_dir() / rel).string()}).out) + 4);
        EXPECT_EQ(names(doc).size(), before.size() + 4);
        for (const char* n : {"report.pdf\n", "report.pdf (2)\n", "\xc3\xbc" "ber.txt\n", "nothing\n"})
            EXPECT_NE(list.find(n), std::string::npos) << n << list;
        // Each file comes back byte for byte.
        const auto index_of = [&](const std::string& n) {
            // The lines look like "3: report.pdf". Searching with the colon in front and the
            // newline behind keeps "report.pdf" from matching the line of "report.pdf (2)". The
            // number is the text between the newline before it and the colon.
            const auto at = list.find(": " + n + "\n");
            const auto line = list.rfind('\n', at);
            return std::stoi(list.substr(line + 1, at - line - 1));
        };
        const std::pair<const char*, std::string> files[] = {
            {"report.pdf", report}, {"report.pdf (2)", "second"}, {"nothing", ""}};
        for (const auto& [n, content] : files) {
            const auto to = dir.file("x.bin");
            // The file is picked by its number in the listing, so the numbers must come from a
            // listing of this same saved file.
            auto r = tk::run_tool({"pdfdetach", "-save", std::to_string(index_of(n)), "-o", to, out});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(tk::read_file(to), content) << n;
        }
        // qpdf sees the MIME type and the original size.
        const auto shown = nlohmann::json::parse(tk::run_tool({"qpdf", "--json", out}).out);
        const auto& a = shown.at("attachments").at("report.pdf");
        EXPECT_EQ(a.at("streams").at("/F").at("mimetype"), "application/pdf");
        // qpdf gives the stream as a reference such as "12 0 R", and its object table uses the
        // same text with "obj:" in front as the key.
        const std::string contents = a.at("preferredcontents");
        const auto& stream = shown.at("qpdf").at(1).at("obj:" + contents).at("stream");
        EXPECT_EQ(stream.at("dict").at("/Params").at("/Size"), report.size());
        // The second report was added without a MIME type. It must show none, although its name
        // ends in .pdf like the first, so adding does not guess a type from the name.
        EXPECT_TRUE(
            shown.at("attachments").at("report.pdf (2)").at("streams").at("/F").at("mimetype").is_null());
    }
}

// Empties a real file one name at a time and checks that no trace of the tree is left in the
// catalog.
TEST(AttachmentsCorpus, DeletingEveryAttachmentRemovesTheTree) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    auto doc = open_bytes(
        tk::read_file((tk::corpus_dir() / "qpdf/remove-multiple-attachments.pdf").string()));
    // The loop runs over a list taken before the first deletion, so removing entries does not
    // disturb it. A name that occurs twice is gone after its first turn, and the second turn then
    // gets the "no attachment" error, which is accepted here.
    for (const auto& n : names(doc)) {
        if (names(doc).empty()) break;
        auto gone = att::delete_attachment(doc, n);
        if (!gone) {
            EXPECT_EQ(gone.error().message(), "there is no attachment named " + n);
        }
    }
    EXPECT_TRUE(names(doc).empty());
    const auto out = saved(doc, dir, "none.pdf");
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);
    // qpdf prints an arrow between the name and the object of each attachment, so a listing
    // without an arrow has no entries.
    EXPECT_EQ(tk::run_tool({"qpdf", "--list-attachments", out}).out.find(" -> "),
              std::string::npos);
    const auto shown = nlohmann::json::parse(tk::run_tool({"qpdf", "--json", out}).out);
    EXPECT_TRUE(shown.at("attachments").empty());
    const auto& objects = shown.at("qpdf").at(1);
    // The trailer gives the root as a reference, which leads to the catalog whatever its object
    // number is. The whole /Names key must be gone, not just the tree inside it.
    const std::string root = objects.at("trailer").at("value").at("/Root");
    const auto& catalog = objects.at("obj:" + root).at("value");
    EXPECT_FALSE(catalog.contains("/Names")) << catalog.dump();
}

}  // namespace

}  // namespace attachments_test
