/*
 * Checks how a scale is built, validated, written as a measure dictionary and read back. A scale
 * comes from a plain factor, a ratio between page and real units, or two points a known distance
 * apart. Most tests compare complete error messages, and rows with several faults also fix which
 * one is reported first. The reading tests put dictionaries into a small document as object 4 and
 * read them through a reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "docs.hpp"
#include "quorvant_measure/measurement.hpp"

namespace scale_test {

namespace {

using namespace measure_test;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_measure::PageUnit;
using quorvant_measure::Scale;

// Turns a result into one string, "ok" or the message, so a table can hold successes and refusals
// in the same column.
std::string error_of(const quorvant_measure::Result<Scale>& r) {
    return r ? std::string("ok") : r.error().message();
}

TEST(Scale, MakeWritesTheShortestRatioAndOneFactor) {
    // The factor is 25.4 / 72, millimetres to the point. It goes into both axes while the distance
    // and area factors stay 1, and the ratio text keeps the digits needed to get the same double
    // back.
    auto s = Scale::make("mm", 2, 0.35277777777777775);
    ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(s->area_unit, "mm^2");
    EXPECT_EQ(s->ratio, "1 pt = 0.35277777777777775 mm");
    EXPECT_EQ(s->x_factor, 0.35277777777777775);
    EXPECT_EQ(s->y_factor, 0.35277777777777775);
    EXPECT_EQ(s->distance_factor, 1);
    EXPECT_EQ(s->area_factor, 1);
    // Even the largest factor allowed is written out in full, without an exponent.
    EXPECT_EQ(Scale::make("mm", 2, 1e12)->ratio, "1 pt = 1000000000000 mm");
}

// The 24 characters also apply to the area unit, which is the unit plus "^2": 22 characters give
// 24 and pass, 23 give 25 and fail. Blank units and control characters such as U+0085 are refused,
// but spaces around a unit are kept. A precision of 7 with a factor of 0 has to report the factor.
TEST(Scale, ValidateRefusesInItsOrder) {
    const std::string factors = "scale factors must be finite and between 1e-12 and 1e12";
    const std::string units = "unit labels must be 1 to 24 printable characters";
    struct Row {
        std::string unit;
        int precision;
        double factor;
        std::string expected;
    } rows[] = {
        {"mm", 2, 2e12, factors},
        {"mm", 2, 1e12, "ok"},
        {"mm", 2, 1e-12, "ok"},
        {"mm", 2, 9e-13, factors},
        {"mm", 2, NAN, factors},
        {"mm", 7, 1, "precision must be between 0 and 6 decimal places"},
        {"mm", 7, 0, factors},  // factors are checked first
        {std::string(25, 'a'), 2, 1, units},
        {std::string(22, 'a'), 2, 1, "ok"},  // its area label has 24
        {std::string(23, 'a'), 2, 1, units},
        {"", 2, 1, units},
        {"   ", 2, 1, units},
        {"m\xc2\x85m", 2, 1, units},
        {" mm ", 2, 1, "ok"},
        {"\xc3\xa9\xc3\xa9", 2, 1, "ok"},  // characters, not bytes, are counted
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.unit + " " + std::to_string(row.factor));
        auto s = Scale::make(row.unit, static_cast<std::uint8_t>(row.precision), row.factor);
        EXPECT_EQ(error_of(s), row.expected);
        if (s) {
            EXPECT_EQ(s->unit, row.unit);
        }
    }
    Scale s = *Scale::make("mm", 2, 1);
    for (auto [ratio, ok] : {std::pair{std::string(256, 'r'), true},
                             {std::string(257, 'r'), false},
                             {std::string(), true},
                             {std::string("1\t= 2"), false}}) {
        // Set directly on a scale that was already valid, so validate has to be called again. An
        // empty ratio is allowed, 256 characters are the limit, and a tab is refused.
        s.ratio = ratio;
        EXPECT_EQ(s.validate().has_value(), ok) << ratio.size();
        if (!ok) {
            EXPECT_EQ(s.validate().error().message(), "invalid scale ratio");
        }
    }
}

// Fractions stop at six decimals, not six digits: 1/3 becomes 0.333333 while 123456.5 keeps all
// seven. Very small and very large values take a short exponent, 1e-7 and not 1e-07.
TEST(Scale, RatioNumbers) {
    const std::pair<double, const char*> rows[] = {
        {100, "100"},      {0.25, "0.25"}, {10, "10"},     {0.5, "0.5"},
        {1.0 / 3, "0.333333"}, {1e-7, "1e-7"}, {1e-9, "1e-9"}, {1e30, "1e30"},
        {1.5e30, "1.5e30"}, {0.0000004, "4e-7"}, {123456.5, "123456.5"},
    };
    for (auto [value, text] : rows) EXPECT_EQ(quorvant_measure::ratio_number(value), text) << value;
}

TEST(Scale, FromRatioAndCalibrate) {
    // One inch of page is 72 units and stands for 10 ft, so a unit is 10 / 72 ft.
    auto s = Scale::from_ratio({0, 0}, {1, 0}, PageUnit::In, "ft", 1, 10, 2);
    ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(s->x_factor, 10.0 / 72);
    EXPECT_EQ(s->ratio, "1 in = 10 ft");
    EXPECT_EQ(s->unit, "ft");
    EXPECT_EQ(error_of(Scale::from_ratio({0, 0}, {1, 0}, PageUnit::In, "ft", 0, 10, 2)),
              "both sides of a scale ratio must be finite and positive");
    EXPECT_EQ(error_of(Scale::from_ratio({0, 0}, {1, 0}, PageUnit::Mm, "m", 1, INFINITY, 2)),
              "both sides of a scale ratio must be finite and positive");
    // Both sides keep the numbers given; the ratio is not reduced to 1 on the left.
    EXPECT_EQ(Scale::from_ratio({0, 0}, {0, 2}, PageUnit::Cm, "m", 2.5, 1, 3)->ratio,
              "2.5 cm = 1 m");

    // The points are 5 units apart and stand for 10 m, so the factor is 2. Equal points would mean
    // dividing by 0 and are refused.
    EXPECT_EQ(Scale::calibrate({0, 0}, {3, 4}, "m", 1, 10)->x_factor, 2);
    EXPECT_EQ(error_of(Scale::calibrate({5, 5}, {5, 5}, "m", 1, 10)),
              "calibration needs two distinct points");
    EXPECT_EQ(error_of(Scale::calibrate({0, 0}, {3, 4}, "m", 1, 0)),
              "calibration distance must be finite and positive");
    EXPECT_EQ(error_of(Scale::calibrate({0, 0}, {3, 4}, "m", 1, NAN)),
              "calibration distance must be finite and positive");
    EXPECT_EQ(error_of(Scale::calibrate({0, 2e9}, {3, 4}, "m", 1, 1)),
              "measurement geometry must be finite, within 1e9 user units, and have at most "
              "2048 vertices");
}

// Surrounding white space is ignored, but case counts: pt is a unit and Pt is not. The sizes are
// 72 / 25.4 and 72 / 2.54 points.
TEST(Scale, PageUnitLabels) {
    EXPECT_EQ(PageUnit::from_label("\tcm\n"), PageUnit::Cm);
    EXPECT_EQ(PageUnit::from_label(" mm "), PageUnit::Mm);
    EXPECT_EQ(PageUnit::from_label("in"), PageUnit::In);
    EXPECT_EQ(PageUnit::from_label("pt"), PageUnit::Pt);
    EXPECT_EQ(PageUnit::from_label("Pt"), std::nullopt);
    EXPECT_EQ(PageUnit::from_label("MM"), std::nullopt);
    EXPECT_EQ(PageUnit::from_label(""), std::nullopt);
    EXPECT_EQ(PageUnit(PageUnit::Mm).points(), 2.834645669291339);
    EXPECT_EQ(PageUnit(PageUnit::Cm).points(), 28.346456692913385);
}

TEST(Scale, DictionaryWritesNumberFormatsAndReadsBack) {
    // Without decimals the format says /F /R, round to whole numbers, and has no /D entry.
    Scale s = *Scale::make("mm", 0, 0.5);
    auto d = s.dictionary();
    ASSERT_TRUE(d);
    std::vector<std::string> keys;
    for (const auto& e : *d) keys.push_back(e.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "R", "X", "D", "A"}));
    const auto& x = d->get("X")->as_array()->front();
    EXPECT_EQ(x.as_dict()->name("F"), "R");
    EXPECT_EQ(x.as_dict()->get("D"), nullptr);
    s.precision = 3;
    // Once the axes differ the dictionary needs Y, and with it CYX to bring Y into the units of X.
    // The key lists fix the order of entries too.
    s.y_factor = 2;
    d = s.dictionary();
    keys.clear();
    for (const auto& e : *d) keys.push_back(e.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "R", "X", "Y", "CYX", "D", "A"}));
    const auto* f = d->get("A")->as_array()->front().as_dict();
    std::vector<std::string> fkeys;
    for (const auto& e : *f) fkeys.push_back(e.first);
    EXPECT_EQ(fkeys, (std::vector<std::string>{"Type", "U", "C", "F", "D", "FD", "SS"}));
    // The entry is a power of ten, here 10 to the 3rd for three decimals.
    EXPECT_EQ(f->integer("D"), 1000);
    EXPECT_EQ(f->get("U")->as_string()->bytes, "mm^2");

    // The dictionary contains no references, so an empty document is enough to read it.
    const auto doc = Document::new_empty();
    auto back = Scale::read(doc, Object(*d));
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, s);
    // Writing validates first, so a precision changed by hand gives an error and no dictionary.
    s.precision = 7;
    EXPECT_EQ(s.dictionary().error().message(), "precision must be between 0 and 6 decimal places");
}

TEST(Scale, ReadRefusesWhatItDoesNotSupport) {
    // The parts x and da are well formed, so most rows spoil one thing only. A Subtype that is a
    // string and not a name is ignored, as is a missing one. The compound row strips the outer
    // brackets from two formats to put both into one array.
    const std::string x = "/X " + format("mm", "0.5");
    const std::string da = " /D " + format("mm", "1") + " /A " + format("mm^2", "1");
    struct Row {
        std::string measure;
        std::string expected;
    } rows[] = {
        {"<< /Subtype /GEO " + x + da + " >>", "only rectilinear measurement scales are supported"},
        {"<< /Subtype (GEO) " + x + da + " >>", "ok"},
        {"<< " + x + da + " >>", "ok"},
        {"(text)", "invalid measure dictionary"},
        {"<< " + da + " >>", "measurement scale lacks a number format"},
        {"<< /X 5" + da + " >>", "invalid measurement number format"},
        {"<< /X [" + format("mm", "1").substr(1, format("mm", "1").size() - 2) + " " +
             format("mm", "1").substr(1, format("mm", "1").size() - 2) + "]" + da + " >>",
         "compound measurement units are not supported yet"},
        {"<< /X [5]" + da + " >>", "invalid number format dictionary"},
        {"<< /X " + format("mm", "0.5", "/F /F") + da + " >>",
         "fractional measurement formats are not supported yet"},
        {"<< /X " + format("mm", "0.5", "/F /T") + da + " >>",
         "fractional measurement formats are not supported yet"},
        {"<< /X " + format("mm", "0.5", "/D 50") + da + " >>", "unsupported measurement precision"},
        {"<< /X " + format("mm", "(half)") + da + " >>", "missing conversion factor"},
        {"<< " + x + " /Y " + format("mm", "2") + da + " >>",
         "Y scale requires CYX for lengths and areas"},
        {"<< " + x + " /D " + format("m", "1") + " /A " + format("mm^2", "1") + " >>",
         "different coordinate and distance units are not supported yet"},
        {"<< " + x + " /D " + format("mm", "1") + " /A " + format("mm^2", "0") + " >>",
         "scale factors must be finite and between 1e-12 and 1e12"},
        {"<< /X " + format("", "1") + " /D " + format("", "1") + " /A " + format("a", "1") + " >>",
         "unit labels must be 1 to 24 printable characters"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.measure);
        const auto doc = one_page("", "4 0 obj " + row.measure + " endobj\n");
        EXPECT_EQ(error_of(Scale::read(doc, Object(ObjRef{4, 0}))), row.expected);
    }
}

TEST(Scale, ReadTakesPrecisionFromTheDistanceFormat) {
    const std::pair<std::string, int> rows[] = {
        {"/F /D /D 1000.0", 3}, {"/D 100.5", 2}, {"/F /R /D 50", 0}, {"", 2},
        {"/F (x) /D 10", 1},    {"/D 1", 0},     {"/D 1000000", 6},
    };
    for (const auto& [more, precision] : rows) {
        SCOPED_TRACE(more);
        const auto doc = one_page(
            "", "4 0 obj << /R (1 in = 1 ft) /X " + format("ft", "2", "/F /D /D 10") + " /Y " +
                    format("yd", "3") + " /CYX 2 /D " + format("ft", "1", more) + " /A " +
                    format("sq ft", "4") +
                    " >> endobj\n");
        auto s = Scale::read(doc, Object(ObjRef{4, 0}));
        ASSERT_TRUE(s) << s.error().message();
        EXPECT_EQ(s->precision, precision);
        // Y has 3 yd to the unit and CYX turns them into ft, so the factor is 3 * 2 = 6.
        EXPECT_EQ(s->y_factor, 6);
        EXPECT_EQ(s->ratio, "1 in = 1 ft");
        EXPECT_EQ(s->area_unit, "sq ft");
    }
    const auto doc = one_page("", "4 0 obj << /X " + format("mm", "1") + " /D " +
                                      format("mm", "1") + " /A " + format("mm^2", "1") +
                                      " >> endobj\n");
    // A missing /R leaves the ratio empty; reading does not make one up from the factor, as
    // Scale::make does.
    EXPECT_EQ(Scale::read(doc, Object(ObjRef{4, 0}))->ratio, "");
}

}  // namespace

}  // namespace scale_test
