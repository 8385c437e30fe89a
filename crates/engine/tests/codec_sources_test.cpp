// The picture codec (signatures, real files, limits), the decoding of form data imported into
// an XFA form, and other PDFs as sources of pages.

#include <gtest/gtest.h>

#include "edit/form_data.hpp"
#include "quorvant_engine/codec.hpp"
#include "quorvant_engine/sources.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace codec_sources_test {

namespace {

using namespace quorvant_engine;

std::vector<std::uint8_t> vec(std::string_view s) { return {s.begin(), s.end()}; }
// Copies the text into a shared buffer that can't be changed afterwards, the form in which the
// source functions take a file.
doc_state::Bytes bytes_of(std::string_view s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

TEST(Codec, Signatures) {
    struct Row {
        // A std::string and not a C string, because the TIFF and JPEG 2000 heads contain zero
        // bytes. Those rows give their length explicitly, or the string would end at the first
        // zero.
        std::string head;
        std::optional<codec::Format> format;
    };
    const Row rows[] = {
        {"\x89PNG\r\n\x1a\n", codec::Format::Png},
        {"\xff\xd8\xff\xe0", codec::Format::Jpeg},
        {"GIF87a", codec::Format::Gif},
        {"GIF89a", codec::Format::Gif},
        {std::string("II*\0", 4), codec::Format::Tiff},
        {std::string("MM\0*", 4), codec::Format::Tiff},
        {"BM", codec::Format::Bmp},
        {std::string("\0\0\0\x0cjP  \r\n\x87\n", 12), codec::Format::Jpeg2000},
        {"\xff\x4f\xff\x51", codec::Format::Jpeg2000},
        {"%PDF-1.7", std::nullopt},
        {"", std::nullopt},
    };
    // Recognition gets nothing but these first bytes, so it must not depend on a complete file or
    // on a file name.
    for (const auto& r : rows) EXPECT_EQ(codec::recognise(vec(r.head)), r.format) << r.head;
    EXPECT_EQ(codec::mime_type(codec::Format::Gif), "image/gif");
}

TEST(Codec, RealFilesDecodeToTheirDeclaredSize) {
    quorvant_testkit::TempDir dir;
    for (const char* name : {"a.png", "a.jpg", "g.png"}) {
        SCOPED_TRACE(name);
        // ImageMagick draws a solid red picture and picks the file format from the extension of
        // the output path added below. Unequal sides would reveal swapped width and height.
        std::vector<std::string> argv{"convert", "-size", "7x3", "xc:#ff0000"};
        // The grey file checks that a picture stored without colour still decodes to four
        // channels.
        if (std::string_view(name) == "g.png") argv = {"convert", "-size", "7x3", "xc:gray50", "-type", "Grayscale"};
        argv.push_back(dir.file(name));
        ASSERT_EQ(quorvant_testkit::run_tool(argv).exit_code, 0);
        const auto file = vec(quorvant_testkit::read_file(dir.file(name)));
        const auto dims = codec::dimensions(file, codec::kCopyLimit);
        ASSERT_TRUE(dims.has_value()) << dims.error();
        EXPECT_EQ(*dims, (codec::Dimensions{7, 3}));
        const auto rgba = codec::decode(file, codec::kCopyLimit);
        ASSERT_TRUE(rgba.has_value()) << rgba.error();
        // Decoding gives RGBA whatever the file stores: 7 * 3 * 4 = 84 bytes. The size is asserted
        // first because the checks below index into the buffer.
        ASSERT_EQ(rgba->pixels.size(), 7u * 3 * 4);
        EXPECT_EQ(rgba->pixels[3], 255);
        // The two names starting with a are the red pictures. JPEG is lossy, so the bounds leave
        // room around 255 and 0.
        if (name[0] == 'a') {
            EXPECT_GT(rgba->pixels[0], 240);
            EXPECT_LT(rgba->pixels[1], 15);
        } else {
            // The exact grey level isn't pinned, only that red and green agree to within one.
            EXPECT_NEAR(rgba->pixels[0], rgba->pixels[1], 1);
        }
    }
}

// A PNG whose header declares w × h pixels and whose image data is missing.
std::vector<std::uint8_t> png_header(std::uint32_t w, std::uint32_t h) {
    // The PNG signature, then the start of the IHDR chunk. Its length of 13 counts the two
    // four-byte sizes and the five single bytes added below.
    std::vector<std::uint8_t> b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Appends a number with its highest byte first, as PNG requires: 9000 is 0x2328 and becomes 00
    // 00 23 28.
    auto be = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    };
    be(w);
    be(h);
    // Eight bits a sample, colour type 6 (RGBA), then the standard compression and filter methods
    // and no interlacing.
    for (std::uint8_t v : std::initializer_list<std::uint8_t>{8, 6, 0, 0, 0}) b.push_back(v);
    // The chunk's CRC-32 must be right, or a decoder could reject the header for its checksum
    // before it looks at the sizes under test. It covers the chunk's type and data, so it starts
    // at byte 12, after the eight signature bytes and the four of the length.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 12; i < b.size(); ++i) {
        crc ^= b[i];
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    be(~crc);
    return b;
}

TEST(Codec, LimitsAreCheckedBeforeAnyPixelIsAllocated) {
    // The header reads without allocating pixels.
    EXPECT_EQ(codec::dimensions(png_header(9000, 9000), codec::kCopyLimit).value(),
              (codec::Dimensions{9000, 9000}));
    // Above the allocation limit the decoder refuses at once.
    const auto big = codec::decode(png_header(9000, 9000), codec::kCopyLimit);
    // As RGBA, 9000 * 9000 pixels would take 324 million bytes. The file holds no image data, so
    // the exact text below shows that the size was refused and not the missing data.
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error(), "the picture is too large to decode (9000 × 9000 pixels)");
    // A header of no width or no height is refused before its other side sizes anything: a
    // height of two thousand million rows once asked for a 16 GB row table.
    for (const auto& [w, h] : {std::pair{0u, 0x7fffffffu}, std::pair{0x7fffffffu, 0u}, std::pair{0u, 0u}}) {
        const auto none = codec::decode(png_header(w, h), codec::kCopyLimit);
        ASSERT_FALSE(none.has_value()) << w << " × " << h;
        EXPECT_EQ(none.error(), "the PNG file's image header gives it no pixels");
    }
    // Truncated data fails with a text.
    const auto cut = codec::decode(png_header(10, 10), codec::kCopyLimit);
    // A 10 × 10 header is well within the limit, so this failure comes from the absent image data.
    // Just the presence of a text is required, not its wording.
    ASSERT_FALSE(cut.has_value());
    EXPECT_FALSE(cut.error().empty());
    // The JPEG signature is valid here but what follows isn't, so passing recognition must not be
    // taken for being decodable.
    EXPECT_FALSE(codec::decode(vec("\xff\xd8\xff\xe0 garbage"), codec::kCopyLimit).has_value());
    // GIF has a format and a MIME type of its own above, yet decoding it is refused with a fixed
    // text.
    EXPECT_EQ(codec::decode(vec("GIF89a......"), codec::kCopyLimit).error(),
              "GIF pictures can't be decoded here");
}

TEST(FormData, DecodingAndEncodingTable) {
    namespace fd = quorvant_engine::edit::form_data;
    // Byte 0xE9 stands for U+00E9 in Windows-1252, which UTF-8 writes as the two bytes C3 A9. The
    // declaration itself stays as it was, so the decoded text still names the old encoding.
    const std::string latin = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><a>\xe9</a>";
    struct Row {
        const char* what;
        std::string bytes;
        std::string text;  // empty: refused with `error`
        std::string error;
    };
    // The UTF-16 rows pass explicit lengths because they contain zero bytes: two for the
    // byte-order mark and two for each of the four characters of <a/> make 10. In the last row
    // D800 is followed by 0041, which is no low surrogate, so the text is refused and not
    // repaired.
    const Row rows[] = {
        {"no declaration", "<a>\xc3\xa9</a>", "<a>\xc3\xa9</a>", ""},
        {"UTF-8 declared", "<?xml version='1.0' encoding='UTF-8'?><a/>",
         "<?xml version='1.0' encoding='UTF-8'?><a/>", ""},
        {"Latin-1 in any case: one character per byte", latin,
         "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><a>\xc3\xa9</a>", ""},
        {"UTF-16 after a byte-order mark", std::string("\xff\xfe<\0a\0/\0>\0", 10), "<a/>", ""},
        {"not UTF-8 but declared Latin-1", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xff</a>",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xc3\xbf</a>", ""},
        {"a UTF-8 byte-order mark before a Latin-1 name", "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"latin1\"?><a/>", "",
         "the data file's encoding \"latin1\" is not supported (UTF-8, UTF-16 and ISO-8859-1 are)"},
        {"another encoding, lower-cased and trimmed", "<?xml version=\"1.0\" encoding=\" KOI8-R \"?><a/>", "",
         "the data file's encoding \"koi8-r\" is not supported (UTF-8, UTF-16 and ISO-8859-1 are)"},
        {"neither UTF nor declared Latin-1", "<a>\xff\xfe\x80</a>", "",
         "the data file is not UTF-8, UTF-16 or ISO-8859-1 text"},
        {"an unpaired surrogate in UTF-16", std::string("\xfe\xff\xd8\x00\x00\x41", 6), "",
         "the data file is not UTF-8, UTF-16 or ISO-8859-1 text"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto got = fd::data_text(vec(r.bytes));
        // An empty expected text marks a refusal, so this table can't describe input that decodes
        // successfully to nothing.
        if (r.text.empty()) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), r.error);
        } else {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, r.text);
        }
    }
    // Only the XML declaration counts: it names no encoding here, and an attribute called encoding
    // on the root element isn't taken in its place.
    EXPECT_EQ(fd::declared_encoding("  <?xml version=\"1.0\"?><a encoding=\"x\"/>"), std::nullopt);
    EXPECT_EQ(fd::declared_encoding("<a/>"), std::nullopt);
}

TEST(Sources, ProtectedAndForbiddenSourcesAreRefusedWithTheirText) {
    QV_REQUIRE_CORPUS();
    const auto services = Services::defaults();
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs/issue21579.pdf";
    const auto protected_file = bytes_of(quorvant_testkit::read_file(path.string()));
    // No password can be passed to this function, so the file is reported as protected; opening it
    // with a password that doesn't fit gives the other text below.
    auto r = sources::page_count_of(services, "issue21579.pdf", protected_file);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "couldn't use issue21579.pdf: it is password-protected");
    EXPECT_EQ(sources::open_source_with("x.pdf", protected_file, std::string("wrong")).error().message(),
              "couldn't use x.pdf: the password is wrong");

    // Neither assembly nor modification allowed: no pages may be taken.
    quorvant_testkit::TempDir dir;
    const auto twenty = (quorvant_testkit::corpus_dir() / "qpdf/20-pages.pdf").string();
    // The corpus file is opened with its password and saved decrypted first, so the locked copy
    // made from it carries just the passwords and permissions set in the next step.
    ASSERT_EQ(quorvant_testkit::run_tool({"qpdf", "--password=user", "--decrypt", twenty, dir.file("plain.pdf")}).exit_code, 0);
    // Here u is the user password, o the owner password and 256 the key length in bits. The two
    // options forbid assembling and modifying the document.
    ASSERT_EQ(quorvant_testkit::run_tool({"qpdf", "--encrypt", "u", "o", "256", "--assemble=n",
                                          "--modify=none", "--", dir.file("plain.pdf"),
                                          dir.file("locked.pdf")}).exit_code, 0);
    // The user password does open this file, so the refusal that follows is about permissions and
    // not about the password.
    const auto locked = bytes_of(quorvant_testkit::read_file(dir.file("locked.pdf")));
    EXPECT_EQ(sources::open_source_with("locked.pdf", locked, std::string("u")).error().message(),
              "couldn't use locked.pdf: its security settings don't allow copying pages");
    // With the owner password the pages may be taken; the count ignores permissions.
    EXPECT_TRUE(sources::open_source_with("locked.pdf", locked, std::string("o")).has_value());
    // The same bytes and password that were refused as a source of pages still give a count, so a
    // count doesn't prove that the pages may be taken.
    EXPECT_EQ(sources::source_page_count(services, locked, std::string("u")), 20u);
    EXPECT_EQ(sources::page_count_of(services, "plain.pdf",
                                     bytes_of(quorvant_testkit::read_file(dir.file("plain.pdf")))).value(),
              20u);
    // Bytes that are no PDF name the store's problem.
    auto junk = sources::open_source_with("junk.pdf", bytes_of("not a pdf"), std::nullopt);
    ASSERT_FALSE(junk.has_value());
    // The kind is checked as well as the text, so callers can tell a bad source from other edit
    // errors without parsing the message.
    EXPECT_EQ(junk.error().kind, EditError::Kind::Source);
    // Only the opening with the file's name is fixed; the rest comes from whatever reads the PDF
    // and may be reworded.
    EXPECT_TRUE(junk.error().message().starts_with("couldn't use junk.pdf: ")) << junk.error().message();
    // The plain count reports failure as nullopt, without a reason; a caller that needs a text has
    // to use one of the functions that return an error.
    EXPECT_EQ(sources::source_page_count(services, bytes_of("not a pdf"), std::nullopt), std::nullopt);
}

}  // namespace

}  // namespace codec_sources_test
