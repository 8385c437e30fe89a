/*
 * Checks how measurement annotations are listed and written as CSV. The tests build small PDF
 * texts with one_page, run them through list, and compare the measurements, the reasons for
 * unsupported entries and the truncated flag. CSV output is compared byte for byte, partly from
 * measurements filled in by hand. Indexes in a listing are zero-based positions in /Annots, while
 * the CSV counts pages and entries from 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "docs.hpp"
#include "quorvant_measure/listing.hpp"
#include "quorvant_measure/measurement.hpp"

namespace listing_test {

namespace {

using namespace measure_test;
using quorvant_measure::Measurement;
using quorvant_measure::MeasureKind;
using quorvant_measure::Unsupported;

// The /X factor is 1/72, so 72 units along x read as 1 in. Another `subtype` gives a scale that
// the listing must refuse.
std::string measure(const std::string& subtype = "/RL") {
    return "<< /Type /Measure /Subtype " + subtype + " /R (1 pt = 1 in) /X " + format("in", "0.013888888888888888") +
           " /D " + format("in", "1") + " /A " + format("in^2", "1") + " >>";
}

// An empty `m` leaves out /Measure altogether, which produces the case of a measurement without a
// scale.
std::string dimension(const std::string& it, const std::string& points, const std::string& m,
                      const std::string& more = "") {
    return "<< /Type /Annot /Subtype /Line /IT /" + it + " " + points +
           (m.empty() ? "" : " /Measure " + m) + " " + more + " >>";
}

TEST(Listing, EmptyDocument) {
    const auto listing = quorvant_measure::list(one_page(""));
    EXPECT_EQ(listing, quorvant_measure::Listing{});
    EXPECT_EQ(quorvant_measure::csv(listing.measurements),
              "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n");
}

TEST(Listing, UnreadableMeasurementsAreListedWithTheirReason) {
    // The array holds ten entries, at indexes 0 to 9. Object 4 stands at 0 and again at 6 but is
    // listed once, whereas the two identical inline dictionaries at 7 and 8 are both listed.
    // Object 10 reaches its vertices through a reference.
    const auto doc = one_page(
        "/Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 4 0 R " +
            dimension("LineDimension", "/L [0 0 72 0]", measure(), "/T (inline)") + " " +
            dimension("LineDimension", "/L [0 0 72 0]", measure(), "/T (inline)") + " 10 0 R]",
        "4 0 obj " + dimension("LineDimension", "/L [0 0 72 0]", measure(),
                               "/NM (n1) /T (Ana) /QVMeasureLabel (door) /QVMeasureValue (9 in)") +
            " endobj\n"
            "5 0 obj " + dimension("LineDimension", "/L [0 0 72 0]", "") + " endobj\n"
            "6 0 obj " + dimension("PolygonDimension", "/Vertices [0 0 1 0 1 1 0]", measure()) +
            " endobj\n"
            "7 0 obj " + dimension("PolygonDimension", "/Vertices [0 0 1 0 /x 1]", measure()) +
            " endobj\n"
            "8 0 obj " + dimension("PolygonDimension", "/Vertices [0 0 10 0 10 10]", measure("/GEO")) +
            " endobj\n"
            "9 0 obj " + dimension("Dimension", "/L [0 0 72 0]", measure()) + " endobj\n"
            "10 0 obj " + dimension("PolyLineDimension", "/Vertices 11 0 R", measure()) + " endobj\n"
            "11 0 obj [0 0 36 0 36 36] endobj\n");
    const auto listing = quorvant_measure::list(doc);
    EXPECT_FALSE(listing.truncated);
    // Each entry gives reason, page and index. Object 6 has seven coordinates, object 7 a name
    // among them, and object 8 a /GEO scale. Object 9, at index 5, appears in neither list because
    // its /IT is plain /Dimension.
    EXPECT_EQ(listing.unsupported,
              (std::vector<Unsupported>{
                  {"measurement has no scale", 0, 1},
                  {"invalid measurement vertex count", 0, 2},
                  {"invalid vertex", 0, 3},
                  {"only rectilinear measurement scales are supported", 0, 4},
              }));
    ASSERT_EQ(listing.measurements.size(), 4u);
    const Measurement& first = listing.measurements[0];
    EXPECT_EQ(first.index, 0u);
    EXPECT_EQ(first.name, "n1");
    EXPECT_EQ(first.author, "Ana");
    EXPECT_EQ(first.label, "door");
    EXPECT_EQ(first.reading.value, 1);  // recomputed, not the stored "9 in"
    EXPECT_EQ(first.reading.text, "1.00 in");
    EXPECT_EQ(listing.measurements[1].index, 7u);  // the inline one, twice
    EXPECT_EQ(listing.measurements[2].index, 8u);
    EXPECT_EQ(listing.measurements[3].reading.kind, MeasureKind::Perimeter);
    // Two legs of 36 units make 72, which is 1 in.
    EXPECT_EQ(listing.measurements[3].reading.value, 1);

    Measurement at3 = first;
    // Index 3 must appear as 4 in the CSV, and page 0 as 1.
    at3.index = 3;
    EXPECT_EQ(quorvant_measure::csv(std::vector<Measurement>{at3}),
              "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n"
              "1,4,distance,1,\"in\",\"door\",\"Ana\",\"1 pt = 1 in\"\r\n");
}

TEST(Listing, CsvQuotesAndGuardsFormulas) {
    Measurement m;
    // The sum is not exactly 0.3, so the CSV has to show all the digits needed to read the same
    // double back.
    m.reading.value = 0.1 + 0.2;
    m.reading.unit = "mm";
    m.reading.kind = MeasureKind::Area;
    // A label gets a leading apostrophe when it starts with =, +, - or @, even after a space or a
    // no-break space, or when it starts with a tab or carriage return. In "5-3" the minus is not
    // first, so the text stays as it is. Inner quotes are doubled.
    const std::pair<std::string, std::string> rows[] = {
        {"=1+1", "\"'=1+1\""},   {" -5", "\"' -5\""},     {"+x", "\"'+x\""},
        {"@a", "\"'@a\""},       {"\tx", "\"'\tx\""},     {"\rx", "\"'\rx\""},
        {"a\"b", "\"a\"\"b\""},  {"a,b", "\"a,b\""},      {"", "\"\""},
        {"5-3", "\"5-3\""},      {"\xc2\xa0=x", "\"'\xc2\xa0=x\""},
    };
    for (const auto& [label, field] : rows) {
        m.label = label;
        EXPECT_EQ(quorvant_measure::csv(std::vector<Measurement>{m}),
                  "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n"
                  "1,1,area,0.30000000000000004,\"mm\"," + field + ",\"\",\"\"\r\n")
            << label;
    }
    m.label.clear();
    // The largest page and index must stay at the maximum: adding 1 for the CSV would otherwise
    // wrap them to 0. The value 1e21 must be written without an exponent.
    m.page = m.index = UINT64_MAX;
    m.reading.value = 1e21;
    // The header line with its CR and LF is 47 characters long, so this leaves just the data row.
    EXPECT_EQ(quorvant_measure::csv(std::vector<Measurement>{m}).substr(47),
              "18446744073709551615,18446744073709551615,area,1000000000000000000000,\"mm\",\"\","
              "\"\",\"\"\r\n");
}

// The numbers in the array are not annotations but still count towards the limit. With 100,000 of
// them, the annotation is entry 100,001 and is not reached.
TEST(Listing, StopsAfter100000Entries) {
    std::string entries;
    entries.reserve(200'100);
    for (int i = 0; i < 100'000; ++i) entries += "0 ";
    const auto doc = one_page("/Annots [" + entries + "4 0 R]",
                              "4 0 obj " + dimension("LineDimension", "/L [0 0 72 0]", measure()) +
                                  " endobj\n");
    const auto listing = quorvant_measure::list(doc);
    EXPECT_TRUE(listing.truncated);
    EXPECT_TRUE(listing.measurements.empty());
    // Dropping the first two characters removes one "0 ", so the annotation becomes entry 100,000,
    // is still listed, and nothing is reported as truncated.
    const auto under = one_page("/Annots [" + entries.substr(2) + "4 0 R]",
                                "4 0 obj " +
                                    dimension("LineDimension", "/L [0 0 72 0]", measure()) +
                                    " endobj\n");
    EXPECT_FALSE(quorvant_measure::list(under).truncated);
    EXPECT_EQ(quorvant_measure::list(under).measurements.size(), 1u);
}

}  // namespace

}  // namespace listing_test
