// Field proposals from shapes and words: the five passes, admission, reading order, names and
// labels.

#include "quorvant_forms/detect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace proposals_test {

namespace {

namespace detect = quorvant_forms::detect;
using detect::Candidate;
using detect::CandidateKind;
using detect::Rect;
using detect::Shapes;
using detect::Word;

std::vector<Candidate> run(const std::vector<Word>& words, const Shapes& shapes, const std::vector<Rect>& occupied = {},
                           const std::vector<std::string>& taken = {}) {
    return detect::detect(words, shapes, occupied, taken);
}

std::string kind_text(const CandidateKind& k) {
    switch (k.kind) {
    case CandidateKind::Kind::Text: return "Text";
    case CandidateKind::Kind::CheckBox: return "CheckBox";
    case CandidateKind::Kind::Comb: return "Comb" + std::to_string(k.cells);
    }
    return "?";
}

// "kind name [x0 y0 x1 y1]" per proposal.
std::vector<std::string> described(const std::vector<Candidate>& cs) {
    std::vector<std::string> out;
    for (const auto& c : cs) {
        std::string r;
        for (double v : c.rect) {
            if (!r.empty()) r += ' ';
            const double rounded = std::round(v * 1000) / 1000;
            r += std::to_string(rounded).substr(0, std::to_string(rounded).find('.') + 2);
        }
        out.push_back(kind_text(c.kind) + " " + c.name + " [" + r + "]");
    }
    return out;
}

TEST(Clean, KeepsLettersDigitsDashAndSlash) {
    struct Row {
        std::string in, out;
    };
    const std::vector<Row> rows = {
        {"First name:", "First name"},
        {"Date (mm/dd/yyyy)", "Date mm/dd/yyyy"},
        {"_____", ""},
        {"  Prénom\t\u00A0 – Nom ", "Prénom Nom"},
        {"N° 12-b", "N 12-b"},
        {"名前：", "名前"},
        {std::string(60, 'a'), std::string(40, 'a')},
        // The cut at 40 characters leaves a space at the end, which goes.
        {std::string(39, 'a') + " bcd", std::string(39, 'a')},
        {"ééééééééééééééééééééééééééééééééééééééééééé", "éééééééééééééééééééééééééééééééééééééééé"},
        {"\xff\xfe", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(detect::clean(row.in), row.out) << row.in;
}

TEST(Overlap, NeedsMoreThanOnePointBothWays) {
    EXPECT_TRUE(detect::overlap({0, 0, 10, 10}, {5, 5, 20, 20}));
    EXPECT_FALSE(detect::overlap({0, 0, 10, 10}, {9, 0, 20, 10}));   // a one-point shared border
    EXPECT_TRUE(detect::overlap({0, 0, 10, 10}, {8.9, 0, 20, 10}));
    EXPECT_FALSE(detect::overlap({0, 0, 10, 10}, {0, 9, 10, 20}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(detect::overlap({0, 0, nan, 10}, {0, 0, 10, 10}));
}

TEST(Detect, BlanksAreThreeUnderscoresOrMore) {
    // Three underscores make a field resting on the word's bottom, 14 to 22 points tall.
    auto out = run({{"Name", {10, 100, 40, 110}}, {"___", {45, 100, 90, 108}}}, {});
    EXPECT_EQ(described(out), (std::vector<std::string>{"Text Name [45.0 100.0 90.0 114.0]"}));
    out = run({{"___", {45, 100, 90, 130}}}, {});
    EXPECT_EQ(described(out), (std::vector<std::string>{"Text Text1 [45.0 100.0 90.0 122.0]"}));
    // Two underscores are a label word: nearest on the left, they end the walk, and the label
    // comes from the line above.
    out = run({{"Above", {50, 125, 80, 133}}, {"Name", {0, 100, 20, 110}}, {"__", {22, 100, 30, 110}}},
              {.boxes = {}, .lines = {{40, 100, 140, 100}}});
    EXPECT_EQ(described(out), (std::vector<std::string>{"Text Above [40.0 101.0 140.0 117.0]"}));
}

TEST(Detect, CombsAndCheckBoxes) {
    Shapes six;
    for (int i = 0; i < 6; ++i) six.boxes.push_back({100.0 + 15 * i, 100, 115.0 + 15 * i, 120});
    EXPECT_EQ(described(run({}, six)), (std::vector<std::string>{"Comb6 Text1 [100.0 100.0 190.0 120.0]"}));
    // A lone 15 x 20 box is neither a comb nor a check box (|0.75 - 1| is not below 0.25).
    EXPECT_TRUE(run({}, {.boxes = {{100, 100, 115, 120}}, .lines = {}}).empty());
    // A word inside the row of cells drops the comb; its cells are not check boxes either.
    EXPECT_TRUE(run({{"x", {101, 101, 110, 110}}}, six).empty());

    // A square labelled by the words to its right within 24 points of each other.
    auto out = run({{"I", {24, 102, 26, 110}}, {"agree", {28, 102, 50, 110}}}, {.boxes = {{2, 100, 14, 112}}, .lines = {}});
    EXPECT_EQ(described(out), (std::vector<std::string>{"CheckBox I agree [2.0 100.0 14.0 112.0]"}));
    out = run({{"far", {44, 102, 60, 110}}}, {.boxes = {{2, 100, 14, 112}}, .lines = {}});
    EXPECT_EQ(described(out), (std::vector<std::string>{"CheckBox Check Box1 [2.0 100.0 14.0 112.0]"}));
}

TEST(Detect, TextBoxesAndUnderlines) {
    // An empty wide box is a field 1 point inside it; one holding a word is none.
    EXPECT_EQ(described(run({}, {.boxes = {{100, 100, 300, 120}}, .lines = {}})),
              (std::vector<std::string>{"Text Text1 [101.0 101.0 299.0 119.0]"}));
    EXPECT_TRUE(run({{"in", {150, 105, 160, 115}}}, {.boxes = {{100, 100, 300, 120}}, .lines = {}}).empty());
    // A line of 40 points is a field above it; 39.9 is none; a word standing on it drops it.
    EXPECT_EQ(described(run({}, {.boxes = {}, .lines = {{10, 50, 50, 50}}})),
              (std::vector<std::string>{"Text Text1 [10.0 51.0 50.0 67.0]"}));
    EXPECT_TRUE(run({}, {.boxes = {}, .lines = {{10, 50, 49.9, 50}}}).empty());
    EXPECT_TRUE(run({{"on", {20, 50.5, 30, 58}}}, {.boxes = {}, .lines = {{10, 50, 50, 50}}}).empty());
}

TEST(Detect, AdmissionKeepsTheFirstComer) {
    const Shapes line{.boxes = {}, .lines = {{10, 50, 110, 50}}};
    // An existing widget covering the field drops it; one sharing a one-point border does not.
    EXPECT_TRUE(run({}, line, {{20, 55, 60, 70}}).empty());
    EXPECT_EQ(run({}, line, {{10, 66, 110, 90}}).size(), 1u);
    // Earlier passes win: the square cells of a comb are not also check boxes, and an
    // underline under a wide box already proposed is dropped.
    Shapes mixed;
    mixed.boxes = {{100, 100, 112, 112}, {112, 100, 124, 112}, {200, 100, 400, 120}};
    mixed.lines = {{200, 100, 400, 100}};
    EXPECT_EQ(described(run({}, mixed)), (std::vector<std::string>{"Comb2 Text1 [100.0 100.0 124.0 112.0]",
                                                                   "Text Text2 [201.0 101.0 399.0 119.0]"}));
}

TEST(Detect, ReadingOrderByRowsFromTheirFirstProposal) {
    // Mid-heights 700, 692 share a row, 691.9 opens a new one; 700, 695, 690: the third opens a
    // new row because the row is measured from its first proposal.
    const auto line_at = [](double x, double mid) { return Rect{x, mid - 9, x + 50, mid - 9}; };
    auto out = run({}, {.boxes = {}, .lines = {line_at(200, 700), line_at(10, 692), line_at(100, 691.9)}});
    EXPECT_EQ(described(out), (std::vector<std::string>{"Text Text1 [10.0 684.0 60.0 700.0]",
                                                        "Text Text2 [200.0 692.0 250.0 708.0]",
                                                        "Text Text3 [100.0 683.9 150.0 699.9]"}));
    out = run({}, {.boxes = {}, .lines = {line_at(300, 700), line_at(200, 695), line_at(10, 690)}});
    EXPECT_EQ(out[0].rect[0], 200);
    EXPECT_EQ(out[1].rect[0], 300);
    EXPECT_EQ(out[2].rect[0], 10);
}

TEST(Detect, NamesAreUniqueInTheDocument) {
    const std::vector<Word> phones{{"Phone", {0, 100, 30, 110}}, {"Phone", {0, 60, 30, 70}}};
    const Shapes two{.boxes = {}, .lines = {{40, 100, 140, 100}, {40, 60, 140, 60}}};
    auto out = run(phones, two);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].name, "Phone");
    EXPECT_EQ(out[1].name, "Phone2");
    out = run({}, {.boxes = {}, .lines = {{40, 100, 140, 100}}}, {}, {"Text1", "Text2"});
    EXPECT_EQ(out[0].name, "Text3");
    // A name that an existing field continues with "." is taken too: "Phone" would be the
    // parent of Phone.home.
    out = run(phones, two, {}, {"Phone.home"});
    EXPECT_EQ(out[0].name, "Phone2");
    EXPECT_EQ(out[1].name, "Phone3");
}

TEST(LabelFor, LeftThenAbove) {
    const std::vector<Word> words{{"Your", {0, 100, 20, 110}},   {"full", {22, 100, 38, 110}},
                                  {"name", {40, 100, 60, 110}},  {"far", {-300, 100, -280, 110}}};
    EXPECT_EQ(detect::label_for(words, {70, 98, 200, 114}, false), "Your full name");
    // The nearest word may be anywhere inside 250 points; the next must be within 24.
    EXPECT_EQ(detect::label_for(std::vector<Word>{{"a", {0, 100, 10, 110}}, {"b", {40, 100, 50, 110}}},
                                {280, 98, 400, 114}, false),
              "b");
    // Nothing on the row: the nearest line above that overlaps horizontally (4 points of slack).
    const std::vector<Word> lines{{"Above", {110, 125, 140, 133}}, {"higher", {110, 131, 140, 139}}};
    EXPECT_EQ(detect::label_for(lines, {100, 100, 200, 122}, false), "Above");
    EXPECT_EQ(detect::label_for(lines, {143.9, 100, 200, 122}, false), "Above");
    EXPECT_EQ(detect::label_for(lines, {144, 100, 200, 122}, false), "");
    EXPECT_EQ(detect::label_for(lines, {100, 70, 200, 100}, false), "");  // 25 points below
    // A label of 60 characters is cut to 40.
    const std::vector<Word> long_label{{std::string(30, 'x') + " " + std::string(29, 'y'), {0, 100, 60, 110}}};
    EXPECT_EQ(detect::label_for(long_label, {70, 98, 200, 114}, false), std::string(30, 'x') + " " + std::string(9, 'y'));
}

TEST(Detect, NanShapesProposeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(run({{"___", {nan, 0, 10, 10}}}, {.boxes = {{0, 0, nan, 12}, {nan, nan, nan, nan}}, .lines = {{0, nan, 50, nan}}})
                    .empty());
}

} // namespace

}  // namespace proposals_test
