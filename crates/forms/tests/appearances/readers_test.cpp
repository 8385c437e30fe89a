// The form-state readers: /NeedAppearances, a PDF/A identification in the metadata (searched in
// bounded memory), and the fields marked as drawn without a character.

#include "form_fixture.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/appearances.hpp"
#include "quorvant_testkit/corpus.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace readers_test {

namespace {

using form_fixture::doc_of;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using quorvant_forms::appearances::declares_pdfa;
using quorvant_forms::appearances::need_appearances;
using quorvant_forms::appearances::undrawn_fields;
using Doc = quorvant_cos::document::Document;

TEST(AppearanceReaders, NeedAppearancesIsTheBooleanTrueOnly) {
    struct Case {
        const char* form;
        bool want;
    };
    // The value has to be a boolean after references are followed: the number 1 and the name /true
    // do not count. The array row puts the same key and value into something that is not a
    // dictionary.
    const Case cases[] = {
        {"<< /Fields [] /NeedAppearances true >>", true},
        {"<< /Fields [] /NeedAppearances false >>", false},
        {"<< /Fields [] /NeedAppearances 3 0 R >>", true},  // resolves to true
        {"<< /Fields [] /NeedAppearances 1 >>", false},
        {"<< /Fields [] /NeedAppearances /true >>", false},
        {"<< /Fields [] >>", false},
        {"[ /NeedAppearances true ]", false},  // not a dictionary: no form
    };
    for (const auto& c : cases) {
        // Every row reaches its form through object 2, and object 3 is present in all of them,
        // though only the row with a reference uses it.
        const std::string objects = std::string("1 0 obj << /Type /Catalog /AcroForm 2 0 R >> endobj\n2 0 obj ") +
                                    c.form + " endobj\n3 0 obj true endobj\n";
        EXPECT_EQ(need_appearances(doc_of(objects)), c.want) << c.form;
    }
    EXPECT_FALSE(need_appearances(doc_of("1 0 obj << /Type /Catalog >> endobj\n")));
}

std::vector<std::uint8_t> zlib_of(const std::string& text) {
    // compressBound gives the largest size the output can need. compress2 then overwrites `size`
    // with the length really written, and the vector is cut to it so that no unused bytes follow
    // the data.
    uLongf size = compressBound(text.size());
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
    out.resize(size);
    return out;
}

// A document whose catalog's /Metadata is a stream of `data` with `filter` (none when empty).
Doc with_metadata(std::vector<std::uint8_t> data, const std::string& filter) {
    Doc doc = Doc::new_empty();
    Dict sd;
    sd.set("Type", Object::name("Metadata"));
    sd.set("Subtype", Object::name("XML"));
    if (!filter.empty()) sd.set("Filter", Object::name(filter));
    // The length has to be read here, before the next statement moves `data` into the stream. The
    // stream is also added before the catalog, because the catalog needs the reference that add
    // returns.
    sd.set("Length", Object::integer(static_cast<std::int64_t>(data.size())));
    const auto meta = doc.add(Stream::from_raw(std::move(sd), std::move(data)));
    Dict catalog;
    catalog.set("Type", Object::name("Catalog"));
    catalog.set("Metadata", Object(meta));
    const auto root = doc.add(Object(std::move(catalog)));
    // The trailer's /Root is what leads to the catalog, and through it to the metadata.
    doc.trailer_mut().set("Root", Object(root));
    return doc;
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(AppearanceReaders, PdfaIdentificationInAnyFormAndFilter) {
    const std::string attribute =
        R"(<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="2"/>)";
    const std::string element = "<rdf:Description><pdfaid:part>1</pdfaid:part></rdf:Description>";
    // One packet carries the part number as an attribute and the other as an element. Both contain
    // the characters `pdfaid:part`, so one search covers the two spellings.
    EXPECT_TRUE(declares_pdfa(with_metadata(bytes_of(attribute), "")));
    EXPECT_TRUE(declares_pdfa(with_metadata(bytes_of(element), "")));
    EXPECT_TRUE(declares_pdfa(with_metadata(zlib_of(attribute), "FlateDecode")));
    EXPECT_TRUE(declares_pdfa(with_metadata(zlib_of(element), "Fl")));
    // Other chains are decoded whole.
    EXPECT_TRUE(declares_pdfa(with_metadata(bytes_of("3C7064666169643A706172743E>"), "ASCIIHexDecode")));
    // Ten bytes never hold it; nor does a packet without it, or a damaged one.
    EXPECT_FALSE(declares_pdfa(with_metadata(bytes_of("pdfaid:par"), "")));
    EXPECT_FALSE(declares_pdfa(with_metadata(zlib_of("<x:xmpmeta>pdfaid:conformance</x:xmpmeta>"),
                                             "FlateDecode")));
    EXPECT_FALSE(declares_pdfa(with_metadata(bytes_of("not deflate data at all"), "FlateDecode")));
}

TEST(AppearanceReaders, PdfaIdentificationAcrossDecodedChunks) {
    // The inflater hands the search 64 KiB at a time: a marker over each seam position is found.
    for (std::size_t before : {65'536 - 11, 65'536 - 6, 65'536 - 1, 65'536, 131'072 - 3}) {
        std::string packet(before, ' ');
        packet += "pdfaid:part";
        packet.append(1000, ' ');
        EXPECT_TRUE(declares_pdfa(with_metadata(zlib_of(packet), "FlateDecode"))) << before;
        // Changing the fourth letter gives `pdfXid:part`, with the same length and the same seam.
        // This shows that the pieces on both sides are compared, not just the part after the seam.
        packet[before + 3] = 'X';
        EXPECT_FALSE(declares_pdfa(with_metadata(zlib_of(packet), "FlateDecode"))) << before;
    }
}

// Zlib data of `zeros` zero bytes followed by `tail`, compressed chunk by chunk.
std::vector<std::uint8_t> bomb(std::size_t zeros, const std::string& tail) {
    z_stream z{};
    deflateInit(&z, 1);
    std::vector<std::uint8_t> out;
    // One megabyte of zeros is fed in again and again, so a gigabyte of input is never held. The
    // second bomb is built after the first memory reading, and its own memory counts towards the
    // limit.
    std::vector<std::uint8_t> chunk(1 << 20, 0);
    std::vector<std::uint8_t> buf(1 << 16);
    auto pump = [&](const std::uint8_t* data, std::size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(size);
        // A completely filled buffer means that deflate may have more output waiting, so it is
        // called again until some room is left over.
        do {
            z.next_out = buf.data();
            z.avail_out = static_cast<uInt>(buf.size());
            deflate(&z, flush);
            out.insert(out.end(), buf.data(), buf.data() + (buf.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (std::size_t left = zeros; left > 0;) {
        const std::size_t step = std::min(left, chunk.size());
        pump(chunk.data(), step, Z_NO_FLUSH);
        left -= step;
    }
    // The tail goes in with Z_FINISH, so it forms the last decoded bytes and the stream is
    // properly ended.
    pump(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

// The figure is the highest memory use of the process so far, in KiB on Linux. It does not fall
// when memory is freed, so a difference between two readings shows how far the peak rose.
long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(AppearanceReaders, GigabytePacketBehindASmallBombStaysBounded) {
    constexpr std::size_t kGiB = 1'073'741'824;
    // About a megabyte of zlib data that inflates to a gigabyte, the marker at its very end.
    const Doc doc = with_metadata(bomb(kGiB - 64, "pdfaid:part"), "FlateDecode");
    const long before = peak_kib();
    EXPECT_TRUE(declares_pdfa(doc));
    // Past the gigabyte a stream decodes to nothing, as everywhere else.
    const Doc over = with_metadata(bomb(kGiB, "pdfaid:part"), "FlateDecode");
    EXPECT_FALSE(declares_pdfa(over));
    // The limit is 65,536 KiB, or 64 MiB, while the decoded packet would take 1,048,576 KiB.
    // Holding even a tenth of it would fail the check.
    EXPECT_LT(peak_kib() - before, 64 * 1024) << "the search held the packet";
}

TEST(AppearanceReaders, PdfaPassFilesOfTheCorpusDeclareIt) {
    const auto dir = quorvant_testkit::corpus_dir();
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
    int seen = 0;
    for (const char* name :
         {"verapdf/PDF_A-2b_6.1_File_structure_6.1.12_Permissions_veraPDF_test_suite_6-1-12-t01-pass-a.pdf",
          "pdfjs/issue16553.pdf", "pdfjs/issue5747.pdf"}) {
        auto doc = form_fixture::open_file(dir / name);
        // A file that cannot be opened is passed over, so a partial corpus still works. The count
        // after the loop makes sure that at least one file was really checked.
        if (!doc) continue;
        ++seen;
        EXPECT_TRUE(declares_pdfa(*doc)) << name;
    }
    EXPECT_GT(seen, 0);
    if (auto plain = form_fixture::open_file(dir / "qpdf/need-appearances-utf8.pdf")) {
        EXPECT_FALSE(declares_pdfa(*plain));
    }
}

TEST(AppearanceReaders, UndrawnFieldsListsEachMarkedFieldOnce) {
    const Doc doc = doc_of(R"(1 0 obj << /Type /Catalog /AcroForm << /Fields [2 0 R 5 0 R 6 0 R 7 0 R] >> >> endobj
2 0 obj << /FT /Tx /T (twice) /Kids [3 0 R 4 0 R] >> endobj
3 0 obj << /Subtype /Widget /Parent 2 0 R /Rect [0 0 10 10] /QVUndrawn <FEFF20AC> >> endobj
4 0 obj << /Subtype /Widget /Parent 2 0 R /Rect [0 0 10 10] /QVUndrawn (x) >> endobj
5 0 obj << /FT /Tx /T (named) /Subtype /Widget /Rect [0 0 10 10] /QVUndrawn /x >> endobj
6 0 obj << /FT /Tx /T (empty) /Subtype /Widget /Rect [0 0 10 10] /QVUndrawn () >> endobj
7 0 obj << /FT /Tx /T (plain) /Subtype /Widget /Rect [0 0 10 10] /QVUndrawn 8 0 R >> endobj
8 0 obj (y) endobj
)");
    // Both kids of the first field carry a mark, yet one entry is expected, with the first kid's
    // character and the name taken from the parent's /T. A name, an empty string and a reference
    // to a string give no entry.
    const auto got = undrawn_fields(doc);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].first, "twice");
    EXPECT_EQ(got[0].second, U'\u20AC');
}

} // namespace

}  // namespace readers_test
