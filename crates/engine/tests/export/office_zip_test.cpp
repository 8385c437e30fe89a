// The ZIP writer of the office packages: the exact header fields of the small cases, then
// archives read back by unzip, zipinfo and Python's zipfile, up to one that needs ZIP64.

#include "quorvant_export/zip.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace office_zip_test {
namespace {

using quorvant_export::zip::crc32;
using quorvant_export::zip::Zip;
using Bytes = std::vector<std::uint8_t>;

// Checks archives on two levels. Small ones are inspected field by field: le reads little-endian
// numbers at fixed offsets, and central_of finds the central directory through the end record,
// which works because the archive ends without a comment. Larger ones are also written to a
// temporary directory and given to outside readers by expect_reads_back. A Zip collects its
// entries through add, and finish is then called on the moved object, which is not used again.
std::uint32_t le(const Bytes& b, std::size_t at, int width) {
    std::uint32_t v = 0;
    // Goes from the highest byte down, so 50 4B 03 04 gives 0x04034B50. The result holds 32 bits,
    // so width must not exceed 4; at() throws on a read past the end.
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    return v;
}

// The span only points into the caller's characters. A temporary string is fine as an argument
// within one expression, but the span must not be kept longer.
std::span<const std::uint8_t> text(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Where the central directory starts, from the end record.
std::size_t central_of(const Bytes& b) {
    // The end record is 22 bytes when it has no comment, and the directory's offset is at byte 16
    // in it. In a ZIP64 archive this field may hold only a marker.
    return le(b, b.size() - 22 + 16, 4);
}

TEST(OfficeZip, Crc) {
    EXPECT_EQ(crc32(text("abc")), 0x352441C2u);
    EXPECT_EQ(crc32(text("")), 0u);
    // The standard check value for this CRC-32, taken over the nine digits.
    EXPECT_EQ(crc32(text("123456789")), 0xCBF43926u);
}

TEST(OfficeZip, NoEntriesIsTheEndRecordAlone) {
    const Bytes b = Zip().finish();
    EXPECT_EQ(
        b, (Bytes{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(OfficeZip, HeaderFields) {
    struct Case {
        const char* name;
        std::string entry;
        std::string data;
        bool deflate;
        std::uint16_t method;
        std::uint32_t crc;
        std::uint32_t compressed; // 0xFFFFFFFF: check that it is less than the data
    };
    // Eight two-byte letters plus .txt make 20 bytes, so a name length counted in characters would
    // fail.
    const std::string greek =
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.txt";
    // Method 0 is stored and 8 is deflate. The deflated text has no fixed compressed size, because
    // that depends on the encoder.
    const Case cases[] = {
        {"empty stored", "a", "", false, 0, 0, 0},
        // The raw encoder's empty final block is the two bytes 03 00.
        {"empty deflated", "b.xml", "", true, 8, 0, 2},
        {"stored abc", "c", "abc", false, 0, 0x352441C2, 3},
        {"deflated text", "word/document.xml", std::string(5000, 'x'), true, 8,
         crc32(text(std::string(5000, 'x'))), 0xFFFFFFFF},
        {"a Greek name", greek, "abc", false, 0, 0x352441C2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zip z;
        z.add(c.entry, c.data, c.deflate);
        const Bytes b = std::move(z).finish();
        // The fixed parts of a local header, a directory entry and the end record. Stopping here
        // keeps the later size subtractions from wrapping around.
        ASSERT_GE(b.size(), 30u + 46u + 22u);
        EXPECT_EQ(le(b, 0, 4), 0x04034B50u);
        EXPECT_EQ(le(b, 4, 2), 20u);
        // Bit 11 marks the name as UTF-8. Bit 3 is clear, so the sizes and the CRC stand in this
        // header and not in a descriptor after the data.
        EXPECT_EQ(le(b, 6, 2), 0x0800u);
        EXPECT_EQ(le(b, 8, 2), c.method);
        EXPECT_EQ(le(b, 10, 2), 0u);
        // A DOS date packs the years since 1980 from bit 9, the month from bit 5 and the day
        // below: 0, 1 and 1 give 0x21. A fixed date keeps the output independent of the clock.
        EXPECT_EQ(le(b, 12, 2), 0x0021u);
        EXPECT_EQ(le(b, 14, 4), c.crc);
        const std::uint32_t compressed = le(b, 18, 4);
        if (c.compressed == 0xFFFFFFFF) {
            EXPECT_LT(compressed, c.data.size());
        } else {
            EXPECT_EQ(compressed, c.compressed);
        }
        EXPECT_EQ(le(b, 22, 4), c.data.size());
        EXPECT_EQ(le(b, 26, 2), c.entry.size());
        EXPECT_EQ(le(b, 28, 2), 0u);
        EXPECT_EQ(std::string(b.begin() + 30,
                              b.begin() + 30 + static_cast<std::ptrdiff_t>(c.entry.size())),
                  c.entry);
        if (c.deflate && c.data.empty()) {
            EXPECT_EQ(le(b, 30 + c.entry.size(), 2), 0x0003u);
        }

        const std::size_t cd = central_of(b);
        // The directory follows the data directly. For the stored abc case that is 30 + 1 + 3 =
        // 34.
        EXPECT_EQ(cd, 30 + c.entry.size() + compressed);
        EXPECT_EQ(le(b, cd, 4), 0x02014B50u);
        EXPECT_EQ(le(b, cd + 4, 2), 20u);
        EXPECT_EQ(le(b, cd + 6, 2), 20u);
        EXPECT_EQ(le(b, cd + 8, 2), 0x0800u);
        EXPECT_EQ(le(b, cd + 10, 2), c.method);
        EXPECT_EQ(le(b, cd + 12, 4), 0x00210000u); // time 0, date 1980-01-01
        EXPECT_EQ(le(b, cd + 16, 4), c.crc);
        EXPECT_EQ(le(b, cd + 20, 4), compressed);
        EXPECT_EQ(le(b, cd + 24, 4), c.data.size());
        EXPECT_EQ(le(b, cd + 28, 2), c.entry.size());
        // Extra field length, comment length, starting disk and internal attributes; the external
        // attributes follow at 38.
        for (const std::size_t zero : {30u, 32u, 34u, 36u})
            EXPECT_EQ(le(b, cd + zero, 2), 0u);
        EXPECT_EQ(le(b, cd + 38, 4), 0u);
        EXPECT_EQ(le(b, cd + 42, 4), 0u); // the first entry's local header
        const std::size_t end = b.size() - 22;
        EXPECT_EQ(end, cd + 46 + c.entry.size());
        EXPECT_EQ(le(b, end, 4), 0x06054B50u);
        // Entries on this disk, then entries in total; the two agree in a single-file archive.
        EXPECT_EQ(le(b, end + 8, 2), 1u);
        EXPECT_EQ(le(b, end + 10, 2), 1u);
        EXPECT_EQ(le(b, end + 12, 4), 46 + c.entry.size());
        EXPECT_EQ(le(b, end + 20, 2), 0u);
    }
}

TEST(OfficeZip, SecondEntryOffset) {
    Zip z;
    z.add("first.txt", "hello", false);
    z.add("second.xml", "<a/>", true);
    const Bytes b = std::move(z).finish();
    const std::size_t cd = central_of(b);
    // Skips the first directory entry: 46 fixed bytes and the nine of first.txt, with no extra
    // field or comment.
    const std::size_t second = cd + 46 + 9;
    EXPECT_EQ(le(b, second, 4), 0x02014B50u);
    // The second local header starts after the first one's 30 bytes, its name and the five stored
    // bytes of hello, at 44.
    EXPECT_EQ(le(b, second + 42, 4), 30u + 9u + 5u);
    EXPECT_EQ(le(b, 30 + 9 + 5, 4), 0x04034B50u);
    EXPECT_EQ(le(b, b.size() - 22 + 10, 2), 2u);
}

void expect_reads_back(const std::string& path, std::size_t entries) {
    // With -t unzip decompresses the entries and checks their CRCs without extracting files.
    // Python's testzip does the same independently and returns None when it finds no bad entry.
    const auto t = quorvant_testkit::run_tool({"unzip", "-tqq", path});
    EXPECT_EQ(t.exit_code, 0) << t.out << t.err;
    const auto py = quorvant_testkit::run_tool(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(z.testzip(), "
         "len(z.namelist()))",
         path});
    EXPECT_EQ(py.exit_code, 0) << py.err;
    EXPECT_EQ(py.out, "None " + std::to_string(entries) + "\n");
}

TEST(OfficeZip, FiftyEntriesReadBack) {
    if (!quorvant_testkit::tool_exists("unzip") || !quorvant_testkit::tool_exists("zipinfo")) {
        // On CI a missing tool fails the test, so the check can't silently drop out there;
        // elsewhere it is skipped.
        if (std::getenv("CI")) FAIL() << "unzip missing";
        GTEST_SKIP() << "unzip missing";
    }
    Zip z;
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string name =
            i == 7 ? "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1/\xCE\xB2\xCE\xAE\xCF\x84\xCE\xB1.xml"
                   : "part/" + std::to_string(i) + (i % 2 ? ".xml" : ".bin");
        // Every fifth entry is empty, which covers empty data under both methods: 0 is stored and
        // 5 is deflated. The others hold i * 97 equal letters, up to 4753 bytes for entry 49.
        std::string data = i % 5 == 0 ? std::string()
                                      : std::string(static_cast<std::size_t>(i) * 97,
                                                    static_cast<char>('a' + i % 26));
        // Gives the zipinfo checks below a known CRC and a size of 3 that no other entry has.
        if (i == 3) data = "abc";
        z.add(name, data, i % 2 == 1);
        // Must come after add, since the name is moved away here. Entry 7 is looked up again in
        // this list.
        names.push_back(std::move(name));
    }
    quorvant_testkit::TempDir dir;
    const std::string path = dir.file("fifty.zip");
    const Bytes b = std::move(z).finish();
    quorvant_testkit::write_file(path, std::string(b.begin(), b.end()));
    expect_reads_back(path, 50);
    const auto info = quorvant_testkit::run_tool({"zipinfo", "-v", path});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    const auto count = [&](std::string_view what) {
        std::size_t n = 0;
        for (auto at = info.out.find(what); at != std::string::npos;
             at = info.out.find(what, at + 1))
            ++n;
        return n;
    };
    // Odd entries are deflated and even ones stored, hence 25 of each. The text has to match
    // zipinfo's column spacing exactly.
    EXPECT_EQ(count("compression method:                             none (stored)"), 25u);
    EXPECT_EQ(count("compression method:                             deflated"), 25u);
    EXPECT_EQ(count("file last modified on (DOS date/time):          1980 Jan 1 00:00:00"), 50u);
    EXPECT_NE(info.out.find("32-bit CRC value (hex):                         352441c2"),
              std::string::npos);
    EXPECT_NE(info.out.find("uncompressed size:                              3 bytes"),
              std::string::npos);
    // Python decodes the name as UTF-8 only by the flag.
    const auto greek = quorvant_testkit::run_tool(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\nprint(sys.argv[2] in zipfile.ZipFile(sys.argv[1]).namelist())", path,
         names[7]});
    // Without the UTF-8 flag zipfile would decode the name as code page 437, and the lookup would
    // print False.
    EXPECT_EQ(greek.out, "True\n") << greek.err;
    EXPECT_EQ(info.out.find("zip64"), std::string::npos);
}

TEST(OfficeZip, PastSixtyFiveThousandEntriesAddsZip64) {
    if (!quorvant_testkit::tool_exists("unzip")) {
        if (std::getenv("CI")) FAIL() << "unzip missing";
        GTEST_SKIP() << "unzip missing";
    }
    Zip z;
    // The entries are empty, so it is their number and not the archive's size that calls for
    // ZIP64.
    for (int i = 0; i < 65536; ++i)
        z.add("e" + std::to_string(i), "", i % 2 == 0);
    const Bytes b = std::move(z).finish();
    const std::size_t end = b.size() - 22;
    EXPECT_EQ(le(b, end, 4), 0x06054B50u);
    // The 16-bit count can't hold 65536, so it carries the marker that sends readers to the ZIP64
    // record.
    EXPECT_EQ(le(b, end + 8, 2), 0xFFFFu);
    // Read backwards from the end record: the locator takes 20 bytes and the ZIP64 end record
    // before it 56.
    EXPECT_EQ(le(b, end - 20, 4), 0x07064B50u);      // the ZIP64 locator
    EXPECT_EQ(le(b, end - 20 - 56, 4), 0x06064B50u); // the ZIP64 end record
    // This count is eight bytes wide; le reads the low four, which are enough for 65536.
    EXPECT_EQ(le(b, end - 20 - 56 + 24, 4), 65536u);
    quorvant_testkit::TempDir dir;
    const std::string path = dir.file("many.zip");
    quorvant_testkit::write_file(path, std::string(b.begin(), b.end()));
    expect_reads_back(path, 65536);
    const auto list = quorvant_testkit::run_tool({"unzip", "-l", path});
    EXPECT_EQ(list.exit_code, 0) << list.err;
    EXPECT_NE(list.out.find("65536 files"), std::string::npos);

    // One entry fewer than the 16-bit field's marker stays an ordinary archive.
    Zip small;
    for (int i = 0; i < 65534; ++i)
        small.add("e" + std::to_string(i), "", false);
    const Bytes s = std::move(small).finish();
    EXPECT_EQ(le(s, s.size() - 22 + 8, 2), 65534u);
    // 42 is the 22-byte end record plus the 20 bytes where a locator would stand.
    EXPECT_NE(le(s, s.size() - 42, 4), 0x07064B50u);
}

} // namespace
} // namespace office_zip_test
