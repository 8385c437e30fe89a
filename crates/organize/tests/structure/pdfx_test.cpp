// PDF/X identification: reading, comparing and carrying it, on a fixture whose output intent
// holds a real ICC profile, and the reading rules as a table.

#include <gtest/gtest.h>

#include <expat.h>

#include <optional>
#include <string>
#include <vector>

#include "pages/support.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_organize/info.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_organize/pdfx.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace pdfx_test {

namespace {

using namespace organize_test;
namespace pdfx = quorvant_organize::pdfx;
namespace qo = quorvant_organize;
namespace tk = quorvant_testkit;

// Builds a print document with an output intent, an ICC profile and this XMP packet, reads its
// identification with PrintStandard::of, compares it with same_as and moves it to another document
// with carry. The profile is taken from a corpus file, so the two tests that use it need the
// corpus. The carried result is saved and handed to pdfinfo, and to qpdf where it is installed.
// The other tests work on small hand-written documents and cover missing parts, the fallback from
// Info to XMP, and escaping.
const std::string kXmp =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\">"
    "<pdfxid:GTS_PDFXVersion>PDF/X-1:2001</pdfxid:GTS_PDFXVersion></rdf:Description>"
    "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";

std::vector<std::uint8_t> as_vec(const std::string& s) { return {s.begin(), s.end()}; }

// The sRGB profile of a PDF/A file of the corpus, decoded.
std::string corpus_profile() {
    const std::string bytes = tk::read_file((tk::corpus_dir() / "pdfjs/issue16553.pdf").string());
    auto doc = open_bytes(bytes);
    // The object number belongs to this one corpus file; another file would need its own. Decoding
    // is held to the library's own limit for profiles.
    auto held = doc.get(15);
    auto data = held->as_stream()->decoded_within(pdfx::kMaxDecoded);
    EXPECT_TRUE(data);
    return std::string(data->begin(), data->end());
}

// A print file claiming PDF/X-1a:2001, untrapped, with one output intent (object 5 holds the
// profile) and an XMP packet.
Document print_file(const std::string& profile) {
    // Objects 5 and 6 start as null so that the references to them from the intent and the catalog
    // already have their numbers. The streams are put in below with the same numbers; changing one
    // side alone would leave a reference without its stream.
    auto doc = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /OutputIntents [4 0 R] /Metadata 6 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
        "4 0 obj << /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (CGATS TR 001)"
        " /DestOutputProfile 5 0 R >> endobj\n"
        "5 0 obj null endobj\n"
        "6 0 obj null endobj\n"
        "9 0 obj << /Title (Print) /GTS_PDFXVersion (PDF/X-1:2001)"
        " /GTS_PDFXConformance (PDF/X-1a:2001) /Trapped /False >> endobj\n",
        "/Info 9 0 R ");
    // /N is the number of colour components of the profile, three for sRGB.
    Dict icc;
    icc.set("N", Object(3));
    doc.set(5, 0, Object(quorvant_cos::Stream::flate(icc, as_vec(profile))));
    Dict meta;
    meta.set("Type", Object::name("Metadata"));
    meta.set("Subtype", Object::name("XML"));
    doc.set(6, 0, Object(quorvant_cos::Stream::flate(meta, as_vec(kXmp))));
    return doc;
}

bool well_formed(const std::string& xml) {
    // The last argument of XML_Parse says that this is the whole text. Without it, an element left
    // open at the end would not count as an error.
    XML_Parser p = XML_ParserCreate("UTF-8");
    const bool ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok;
}

TEST(PrintStandard, ReadsAndComparesARealProfile) {
    QV_REQUIRE_CORPUS();
    const std::string profile = corpus_profile();
    ASSERT_GT(profile.size(), 100u);
    const auto doc = print_file(profile);
    const auto standard = pdfx::PrintStandard::of(doc);
    ASSERT_EQ(standard.intents.size(), 1u);
    // The profile is compared as decoded bytes, although print_file stores it compressed.
    EXPECT_EQ(standard.intents[0],
              (pdfx::OutputIntent{"GTS_PDFX", "CGATS TR 001", profile}));
    EXPECT_EQ(standard.version, "PDF/X-1:2001");
    EXPECT_EQ(standard.conformance, "PDF/X-1a:2001");
    // /Trapped is a name in the file, and the reader gives it as text without the slash.
    EXPECT_EQ(standard.trapped, "False");
    EXPECT_TRUE(standard.has_xmp);
    ASSERT_TRUE(standard.intents_value);
    // The second document is built separately, so the two can only be equal by content.
    EXPECT_TRUE(standard.same_as(pdfx::PrintStandard::of(print_file(profile))));

    // One flipped bit in the middle keeps the length the same, so only a comparison of the bytes
    // themselves can tell the profiles apart.
    std::string changed = profile;
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 1);
    EXPECT_FALSE(standard.same_as(pdfx::PrintStandard::of(print_file(changed))));
}

TEST(PrintStandard, CarriesOntoANewDocument) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    const std::string profile = corpus_profile();
    const auto source = print_file(profile);
    const auto standard = pdfx::PrintStandard::of(source);

    auto dest = Document::new_empty();
    ASSERT_TRUE(qo::pages::insert_blank_page(dest, 0, 200, 200));
    // The title contains each character that the packet has to escape in the checks below. Setting
    // it also gives the document an Info dictionary before the objects are counted.
    ASSERT_TRUE(qo::set_info_entry(dest, "Title", Object::string("A <b> & \"c\"")));
    // The pages already brought the profile along (a colour space shares it).
    qo::import::copy::Copier pages_copier(source);
    // Copying the profile records the pair of old and new object in the copier's map. carry
    // receives that map and can point to the existing copy.
    auto profile_copy = pages_copier.copy_ref(dest, {5, 0});
    ASSERT_TRUE(profile_copy);
    // Counted after the profile was copied, so that the difference contains only what carry adds.
    const auto objects_before = dest.object_numbers().size();
    ASSERT_TRUE(pdfx::carry(dest, &source, standard, pages_copier.object_map));
    // The intent dictionary and the packet are new; the profile is not copied again.
    EXPECT_EQ(dest.object_numbers().size(), objects_before + 2);
    const auto carried = pdfx::PrintStandard::of(dest);
    EXPECT_TRUE(carried.same_as(standard));
    const auto intents = dest.resolve(*carried.intents_value);
    const auto intent = dest.resolve((*intents->as_array())[0]);
    // The carried intent must refer to the copy made above, not to an equal stream elsewhere.
    EXPECT_EQ(*intent->as_dict()->get("DestOutputProfile"), Object(*profile_copy));
    EXPECT_EQ(qo::info(dest, "Trapped"), std::nullopt);  // a name, not text
    // info returns text entries only, so the name is looked up in the Info dictionary itself.
    EXPECT_EQ(*dict(dest, dest.trailer().get("Info")->as_ref()->num).get("Trapped"),
              Object::name("False"));

    auto bytes = quorvant_cos::writer::write_incremental(dest, {});
    ASSERT_TRUE(bytes) << bytes.error().message();
    tk::TempDir dir;
    tk::write_file(dir.file("x.pdf"), std::string(bytes->begin(), bytes->end()));
    // pdfinfo prints the XMP packet as it finds it in the saved file, so the checks below see what
    // another program would read.
    const auto meta = tk::run_tool({"pdfinfo", "-meta", dir.file("x.pdf")});
    EXPECT_EQ(meta.exit_code, 0) << meta.err;
    EXPECT_TRUE(well_formed(meta.out)) << meta.out;
    EXPECT_NE(meta.out.find("<rdf:li xml:lang=\"x-default\">A &lt;b&gt; &amp; &quot;c&quot;"),
              std::string::npos)
        << meta.out;
    // The source packet has no element for the conformance; that value stood only in its Info
    // dictionary. Finding it here shows that the packet is written anew from the values read, not
    // copied.
    EXPECT_NE(meta.out.find("   <pdfxid:GTS_PDFXConformance>PDF/X-1a:2001<"), std::string::npos);
    // qpdf is an extra check here: without it the test still counts, while a missing pdfinfo skips
    // the test. Exit code 0 means neither errors nor warnings.
    if (tk::tool_exists("qpdf")) {
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", dir.file("x.pdf")}).exit_code, 0);
    }
}

TEST(PrintStandard, CarryingWithoutVersionOrSource) {
    auto source = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /OutputIntents [4 0 R] >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "4 0 obj << /S /GTS_PDFX /DestOutputProfile 7 0 R >> endobj\n");
    const auto standard = pdfx::PrintStandard::of(source);
    // The intent has no condition identifier and its profile reference leads to an object that is
    // not defined. Both are read as empty strings, and the intent itself is kept.
    EXPECT_EQ(standard.intents, (std::vector<pdfx::OutputIntent>{{"GTS_PDFX", "", ""}}));
    auto dest = Document::new_empty();
    // Intents are copied from the source document, so a standard that has some cannot be carried
    // without it.
    EXPECT_EQ(pdfx::carry(dest, nullptr, standard, {}).error().message(),
              "the output intents' source document was not kept");
    ASSERT_TRUE(pdfx::carry(dest, &source, standard, {}));
    EXPECT_NE(dict(dest, dest.root()->num).get("OutputIntents"), nullptr);
    // There is no version to state, so carry creates neither an Info dictionary nor a metadata
    // packet.
    EXPECT_EQ(dest.trailer().get("Info"), nullptr);
    EXPECT_EQ(dict(dest, dest.root()->num).get("Metadata"), nullptr);

    // A version without readable metadata: Info keys, no packet.
    auto plain = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >> endobj\n"
                           "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                           "5 0 obj (not a stream) endobj\n"
                           "9 0 obj << /GTS_PDFXVersion (  PDF/X-3:2002 ) >> endobj\n",
                           "/Info 9 0 R ");
    // The spaces around the version are removed, and a /Metadata entry that is not a stream does
    // not count as XMP.
    const auto versioned = pdfx::PrintStandard::of(plain);
    EXPECT_EQ(versioned.version, "PDF/X-3:2002");
    EXPECT_FALSE(versioned.has_xmp);
    auto dest2 = Document::new_empty();
    // No source is needed here, because there are no intents to copy.
    ASSERT_TRUE(pdfx::carry(dest2, nullptr, versioned, {}));
    EXPECT_EQ(qo::info(dest2, "GTS_PDFXVersion"), "PDF/X-3:2002");
    EXPECT_EQ(dict(dest2, dest2.root()->num).get("Metadata"), nullptr);

    Document no_root = Document::new_empty();
    // Without a root there is no catalog to attach the identification to, and carry reports that
    // instead of creating one.
    no_root.trailer_mut().remove("Root");
    EXPECT_EQ(pdfx::carry(no_root, nullptr, versioned, {}).error().message(),
              "the document has no page tree");
}

TEST(PrintStandard, ReadingRules) {
    struct Row {
        const char* what;
        std::string info;
        std::string xmp;
        std::optional<std::string> version;
        std::optional<std::string> trapped;
    };
    // Info comes first, and XMP is asked when Info has no usable value: blank text, or a trapping
    // name in the wrong case such as /true. In XMP an attribute goes before an element, so one
    // that never closes leaves no version even though an element follows. &amp; is decoded but
    // &#65; stays as written, and a trapping value of "Maybe" is dropped.
    const Row rows[] = {
        {"blank Info falls back to XMP", "/GTS_PDFXVersion (  )",
         "<pdfxid:GTS_PDFXVersion>\n    PDF/X-4\n  </pdfxid:GTS_PDFXVersion>", "PDF/X-4",
         std::nullopt},
        {"double-quoted attribute", "", "<d pdfxid:GTS_PDFXVersion=\"PDF/X-1 &amp; 2\"/>",
         "PDF/X-1 & 2", std::nullopt},
        {"unclosed attribute hides the element", "",
         "<d pdfxid:GTS_PDFXVersion=\"PDF/X-1/><pdfxid:GTS_PDFXVersion>X</pdfxid:GTS_PDFXVersion>",
         std::nullopt, std::nullopt},
        {"numeric references stay", "", "<pdfxid:GTS_PDFXVersion>&#65;</pdfxid:GTS_PDFXVersion>",
         "&#65;", std::nullopt},
        {"Trapped as a string", "/Trapped (True)", "", std::nullopt, "True"},
        {"lower-case name falls back to XMP", "/Trapped /true",
         "<pdf:Trapped>Unknown</pdf:Trapped>", std::nullopt, "Unknown"},
        {"unknown XMP trapping", "/Trapped /true", "<pdf:Trapped>Maybe</pdf:Trapped>",
         std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The stream holds the row's text as it stands, a mere fragment with no packet around it,
        // so the reader must find values without a complete XML document.
        auto doc = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >> endobj\n"
                             "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                             "5 0 obj << /Length {{len}} >>\nstream\n" +
                                 row.xmp + "\nendstream endobj\n9 0 obj << " + row.info +
                                 " >> endobj\n",
                             "/Info 9 0 R ");
        const auto s = pdfx::PrintStandard::of(doc);
        EXPECT_EQ(s.version, row.version);
        EXPECT_EQ(s.trapped, row.trapped);
    }
    // Two files without any identification claim the same.
    EXPECT_TRUE(pdfx::PrintStandard{}.same_as(pdfx::PrintStandard::of(Document::new_empty())));
}

TEST(PrintStandard, EscapingAndThePacket) {
    // The form feed, U+009F and U+FFFE are dropped, while the tab and the apostrophe stay. The
    // literal is split after \x0c and \x9f because the letters that follow are hex digits and
    // would be read as part of the escape.
    EXPECT_EQ(pdfx::esc("a\x0c" "b\xc2\x9f" "c<&>\"'\xef\xbf\xbe\t"), "abc&lt;&amp;&gt;&quot;'\t");
    // Each entity is decoded once: "&amp;lt;" becomes "&lt;" and not "<". Decoding &amp; before
    // the others would give the wrong result.
    EXPECT_EQ(pdfx::unescape("&amp;lt; &lt;&#65;&apos;"), "&lt; <&#65;'");
    pdfx::PrintStandard s;
    s.version = "PDF/X-1:2001";
    // With an empty document there is no title, trapping or conformance to state, and no empty
    // element may stand in for them. The text is compared whole, so line breaks and indentation
    // count too.
    EXPECT_EQ(pdfx::packet(Document::new_empty(), s, "PDF/X-1:2001"),
              "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
              "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
              "<rdf:Description rdf:about=\"\"\n"
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
              "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
              "xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\">\n"
              "   <pdfxid:GTS_PDFXVersion>PDF/X-1:2001</pdfxid:GTS_PDFXVersion>\n"
              "  </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
}

}  // namespace

}  // namespace pdfx_test
