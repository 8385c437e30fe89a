// The print draft's conversions: the settings the print PDF is made from, and the job.

#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/print_ui/draft.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace draft_test {

namespace {

namespace pd = quorvant_ui::workflows::print_ui::draft;
namespace ps = quorvant_print::settings;
namespace i18n = quorvant_ui::i18n;
using morvo_print::Duplex;
using pd::PrintDraft;

using Pages = std::vector<std::uint64_t>;

// Checks how a PrintDraft turns into the two things a print needs: settings() yields page indices,
// paper and sheet layout or an error sentence, and job() yields the sides, options and copies for
// the printer. Two tables drive most of it: a case edits a default draft, the conversion runs, and
// the result is compared with the case's expectation. Further tests cover page labels in the range
// text and the conversion of points to other units. Some rules span both conversions, such as cut
// and stack, which settings() refuses on two-sided sheets and job() sends as one-sided.
TEST(PrintDraft, SettingsOfTheDraftsCases) {
    struct Case {
        const char* name;
        // Runs on a default-constructed draft, so a case states only what differs from the
        // defaults. It must hold a callable, even an empty one, because the loop calls it without
        // a check.
        std::function<void(PrintDraft&)> set;
        std::uint64_t page_count;
        std::function<void(const ps::Settings&)> check; // null: a message is expected
        // Compared only when check is null; the cases that expect settings leave it empty.
        std::string message;
    };
    const Case cases[] = {
        {"a new draft", [](PrintDraft&) {}, 10,
         [](const ps::Settings& s) {
             // Pages in the settings count from 0, so a 10-page document gives 0 to 9.
             EXPECT_EQ(s.pages, (Pages{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
             EXPECT_EQ(s.sheet_layout, ps::SheetLayout(ps::Size{ps::SizeMode::fit()}));
             EXPECT_EQ(s.paper, (ps::PaperSize{612, 792}));
             EXPECT_EQ(s.orientation, ps::Orientation::Auto);
             EXPECT_EQ(s.content, ps::Content::DocumentAndMarkups);
             // The optional has three states: unset when pages are not printed as images, true for
             // grayscale images and false for colour images.
             EXPECT_EQ(s.as_image, std::nullopt);
             EXPECT_EQ(s.image_dpi, 300.0);
             EXPECT_TRUE(s.label_areas.empty());
         }},
        {"cut and stack on long-edge sheets",
         [](PrintDraft& d) {
             // An explicit two-sided choice is refused with a message rather than silently changed
             // to one side. Both edges have a case, so a check on just one of them would fail
             // here.
             d.mode = pd::PrintMode::Multiple;
             d.page_order = ps::PageOrder::CutAndStack;
             d.two_sided = Duplex::LongEdge;
         },
         10, nullptr, "Cut and stack needs Two-sided: Off. Print single-sided sheets."},
        {"cut and stack on short-edge sheets",
         [](PrintDraft& d) {
             d.mode = pd::PrintMode::Multiple;
             d.page_order = ps::PageOrder::CutAndStack;
             d.two_sided = Duplex::ShortEdge;
         },
         10, nullptr, "Cut and stack needs Two-sided: Off. Print single-sided sheets."},
        {"cut and stack with the printer's default sides",
         [](PrintDraft& d) {
             // two_sided stays unset here, which is accepted; the job test below shows the same
             // draft being sent as one-sided.
             d.mode = pd::PrintMode::Multiple;
             d.page_order = ps::PageOrder::CutAndStack;
         },
         10,
         [](const ps::Settings& s) {
             EXPECT_EQ(std::get<ps::Multiple>(s.sheet_layout).order, ps::PageOrder::CutAndStack);
         }},
        {"cut and stack one-sided",
         [](PrintDraft& d) {
             d.mode = pd::PrintMode::Multiple;
             d.page_order = ps::PageOrder::CutAndStack;
             // The check for this case is an empty lambda, not nullptr, so it still asserts that
             // settings() succeeds.
             d.two_sided = Duplex::OneSided;
         },
         10, [](const ps::Settings&) {}},
        {"6 per sheet stand in 2 x 3",
         [](PrintDraft& d) {
             d.mode = pd::PrintMode::Multiple;
             d.pages_per_sheet = 6;
         },
         10,
         [](const ps::Settings& s) {
             // Six is not laid out by the square root rule used for 5 and 12 below: rounding up
             // the root of 6 would give 3 across and 2 down, while 2 across and 3 down is
             // expected.
             EXPECT_EQ(s.sheet_layout, ps::SheetLayout(ps::Multiple{
                                           2, 3, 6, ps::PageOrder::Horizontal, false, true}));
         }},
        {"2 per sheet stand in 1 x 2", [](PrintDraft& d) { d.mode = pd::PrintMode::Multiple; }, 10,
         [](const ps::Settings& s) {
             const auto& m = std::get<ps::Multiple>(s.sheet_layout);
             EXPECT_EQ(std::pair(m.across, m.down), std::pair(1u, 2u));
         }},
        {"5 per sheet by the square root: 3 x 2",
         [](PrintDraft& d) {
             d.mode = pd::PrintMode::Multiple;
             // The root of 5 is about 2.24, rounded up to 3 across; 5 pages over 3 columns need 2
             // rows. The grid has 6 cells, but per_sheet stays 5, so one cell is left empty.
             d.pages_per_sheet = 5;
         },
         10,
         [](const ps::Settings& s) {
             const auto& m = std::get<ps::Multiple>(s.sheet_layout);
             EXPECT_EQ(std::tuple(m.across, m.down, m.per_sheet), std::tuple(3u, 2u, 5u));
         }},
        {"12 per sheet: 4 x 3",
         [](PrintDraft& d) {
             d.mode = pd::PrintMode::Multiple;
             // The root of 12 is about 3.46, rounded up to 4 across, and 12 / 4 gives 3 down.
             d.pages_per_sheet = 12;
         },
         10,
         [](const ps::Settings& s) {
             const auto& m = std::get<ps::Multiple>(s.sheet_layout);
             EXPECT_EQ(std::pair(m.across, m.down), std::pair(4u, 3u));
         }},
        {"0 per sheet: one page on a 1 x 1 grid",
         [](PrintDraft& d) {
             d.mode = pd::PrintMode::Multiple;
             // Zero is raised to 1 in per_sheet as well as in the grid, so the layout never holds
             // a sheet without pages.
             d.pages_per_sheet = 0;
         },
         10,
         [](const ps::Settings& s) {
             const auto& m = std::get<ps::Multiple>(s.sheet_layout);
             EXPECT_EQ(std::tuple(m.across, m.down, m.per_sheet), std::tuple(1u, 1u, 1u));
         }},
        {"custom scale 250 is what prints",
         [](PrintDraft& d) {
             d.size_mode = ps::SizeMode::custom(40); // the value the mode carries is not used
             d.custom_scale = 250;
         },
         10,
         [](const ps::Settings& s) {
             EXPECT_EQ(s.sheet_layout, ps::SheetLayout(ps::Size{ps::SizeMode::custom(250)}));
         }},
        {"pages 1-3 reversed",
         [](PrintDraft& d) {
             d.range = pd::PageChoice::Pages;
             // The typed range counts from 1: "1-3" becomes indices 0, 1, 2, and reverse then
             // turns them into 2, 1, 0.
             d.range_text = "1-3";
             d.reverse = true;
         },
         10,
         [](const ps::Settings& s) {
             EXPECT_EQ(s.pages, (Pages{2, 1, 0}));
         }},
        {"an empty range text is every page",
         [](PrintDraft& d) { d.range = pd::PageChoice::Pages; }, 3,
         [](const ps::Settings& s) {
             EXPECT_EQ(s.pages, (Pages{0, 1, 2}));
         }},
        {"odd pages of a selection",
         [](PrintDraft& d) {
             d.range = pd::PageChoice::SelectedPages;
             // Selected pages are indices from 0, while odd and even go by page number. Indices 1,
             // 2, 4 are pages 2, 3, 5; the odd ones are 3 and 5, which are indices 2 and 4.
             // Filtering by position in the selection would give 1 and 4 instead.
             d.selected_pages = {1, 2, 4};
             d.subset = quorvant_print::range::Subset::Odd;
         },
         10,
         [](const ps::Settings& s) {
             EXPECT_EQ(s.pages, (Pages{2, 4}));
         }},
        {"page 0",
         [](PrintDraft& d) {
             d.range = pd::PageChoice::Pages;
             // Typed pages start at 1, so 0 is an error and is not clamped to the first page.
             d.range_text = "0";
         },
         10, nullptr, "Seite 0 liegt nicht in 1\u201310"},
        {"current page 12 of 10",
         [](PrintDraft& d) {
             d.range = pd::PageChoice::CurrentPage;
             // current_page is an index from 0, so the message names page 13 for the value 12.
             d.current_page = 12;
         },
         10, nullptr, "Seite 13 liegt nicht in 1\u201310"},
        {"grayscale printed as images",
         [](PrintDraft& d) {
             d.as_image = true;
             d.grayscale = true;
             d.image_dpi = 150;
         },
         10,
         [](const ps::Settings& s) {
             EXPECT_EQ(s.as_image, std::optional<bool>(true));
             EXPECT_EQ(s.image_dpi, 150.0);
         }},
        {"grayscale without images", [](PrintDraft& d) { d.grayscale = true; }, 10,
         [](const ps::Settings& s) { EXPECT_EQ(s.as_image, std::nullopt); }},
        {"colour images", [](PrintDraft& d) { d.as_image = true; }, 10,
         [](const ps::Settings& s) { EXPECT_EQ(s.as_image, std::optional<bool>(false)); }},
        {"paper past the table", [](PrintDraft& d) { d.paper = 25; }, 10,
         [](const ps::Settings& s) {
             // An index past the paper table does not fall back to Letter; it gives this size, and
             // the job test shows that no media option goes with it.
             EXPECT_EQ(s.paper, (ps::PaperSize{297, 684}));
         }},
        {"A4 in landscape, stamps only",
         [](PrintDraft& d) {
             d.paper = 4;
             d.orientation = ps::Orientation::Landscape;
             d.content = ps::Content::DocumentAndStamps;
         },
         10,
         [](const ps::Settings& s) {
             // The paper keeps its portrait width and height; landscape travels only in
             // orientation. Swapping the sides here as well would state the turn twice.
             EXPECT_EQ(s.paper, (ps::PaperSize{595.28, 841.89}));
             EXPECT_EQ(s.orientation, ps::Orientation::Landscape);
             EXPECT_EQ(s.content, ps::Content::DocumentAndStamps);
         }},
        {"poster", [](PrintDraft& d) { d.mode = pd::PrintMode::Poster; }, 10,
         [](const ps::Settings& s) {
             EXPECT_EQ(s.sheet_layout, ps::SheetLayout(ps::Poster{200, 18, true}));
         }},
        {"booklet, back sides, right binding",
         [](PrintDraft& d) {
             d.mode = pd::PrintMode::Booklet;
             d.booklet_subset = ps::BookletSubset::BackOnly;
             d.binding = ps::Binding::Right;
         },
         10,
         [](const ps::Settings& s) {
             EXPECT_EQ(s.sheet_layout, ps::SheetLayout(ps::Booklet{ps::BookletSubset::BackOnly,
                                                                   ps::Binding::Right}));
         }},
        {"label upside down with its areas",
         [](PrintDraft& d) {
             d.mode = pd::PrintMode::Label;
             d.upside_down = true;
             // The second entry has no area. It must stay in the list, since dropping it would
             // shift the positions of later labels.
             d.label_areas = {ps::LabelArea{1, 2, 3, 4, true}, std::nullopt};
         },
         10,
         [](const ps::Settings& s) {
             EXPECT_EQ(s.sheet_layout, ps::SheetLayout(ps::Label{true}));
             EXPECT_EQ(s.label_areas.size(), 2u);
             EXPECT_EQ(s.label_areas[0], (ps::LabelArea{1, 2, 3, 4, true}));
         }},
    };

    // The page sentences come translated: a catalog of the test's own shows that they do.
    i18n::Catalog de;
    // The catalog holds just the page sentence. The cut and stack message is expected in English
    // although German is active.
    de.plain_entries = {
        {"page {n} is out of range (1\u2013{count})", "Seite {n} liegt nicht in 1\u2013{count}"}};
    const i18n::Lang german = *i18n::lang_of_pref("de");
    // Both scoped objects must live through the loop, because settings() builds its messages while
    // they are in force.
    i18n::testing::ScopedCatalog catalog(german, de);
    i18n::ScopedLang lang(german);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintDraft d;
        c.set(d);
        // Copied after the edits and before the conversion, so that label areas moved out of the
        // draft instead of copied would show up in the comparison at the end of the loop.
        const PrintDraft before = d;
        // The label list is empty, so range text in these cases is read as plain page numbers.
        auto s = d.settings(c.page_count, {});
        // A std::function made from nullptr tests false, which marks an error case; one made from
        // an empty lambda tests true.
        if (c.check) {
            // A failed ASSERT leaves the whole test, so the cases after it do not run; the trace
            // names the case that stopped it.
            ASSERT_TRUE(s) << s.error();
            c.check(*s);
        } else {
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error(), c.message);
        }
        EXPECT_EQ(d.label_areas, before.label_areas) << "the draft is left as it was";
    }
}

// Range text is matched against the page labels when there are any. "iii" is the label at index 2,
// and "2" is the label at index 4, not the second page, which would be index 1.
TEST(PrintDraft, PagesByTheirLabels) {
    PrintDraft d;
    d.range = pd::PageChoice::Pages;
    d.range_text = "iii, 2";
    const std::vector<std::string> labels = {"i", "ii", "iii", "1", "2"};
    auto s = d.settings(5, labels);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->pages, (Pages{2, 4}));
}

TEST(PrintDraft, JobOfTheDraftsCases) {
    using Options = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::function<void(PrintDraft&)> set;
        // Unset means that the draft made no choice of sides and the job passes that on, unlike an
        // explicit OneSided.
        std::optional<Duplex> sides;
        // Compared as a vector, so the order of the options counts as well as their values.
        Options options;
        std::uint32_t copies;
    };
    // Sets up choices that belong to printer "A": options pairs a printer's name with the list
    // read from it. The list is empty and the choices are still sent, so what the cases below vary
    // is whether that name matches the draft's printer. Resolution is entered first on purpose of
    // order: the job is expected to send ColorModel before it.
    auto with_office_options = [](PrintDraft& d) {
        d.printer = "A";
        d.options = std::pair{std::string("A"), std::vector<morvo_print::PrinterOption>{}};
        d.option_choices = {{"Resolution", "600dpi"}, {"ColorModel", "Gray"}};
    };
    const Case cases[] = {
        {"a new draft", [](PrintDraft&) {}, std::nullopt, {{"media", "Letter"}}, 1},
        {"two-sided as chosen",
         [](PrintDraft& d) { d.two_sided = Duplex::LongEdge; },
         Duplex::LongEdge,
         {{"media", "Letter"}},
         1},
        {"cut and stack prints one side",
         [](PrintDraft& d) {
             d.mode = pd::PrintMode::Multiple;
             d.page_order = ps::PageOrder::CutAndStack;
         },
         Duplex::OneSided,
         {{"media", "Letter"}},
         1},
        {"a booklet's both sides flip on the short edge",
         [](PrintDraft& d) {
             d.mode = pd::PrintMode::Booklet;
             // The chosen long edge is overridden, since a booklet with both sides always goes out
             // flipped on the short edge.
             d.two_sided = Duplex::LongEdge;
         },
         Duplex::ShortEdge,
         {{"media", "Letter"}},
         1},
        {"a booklet's back sides print one side",
         [](PrintDraft& d) {
             d.mode = pd::PrintMode::Booklet;
             // With only the back sides in the run, each sheet gets one printed side, so the long
             // edge chosen below gives way to OneSided.
             d.booklet_subset = ps::BookletSubset::BackOnly;
             d.two_sided = Duplex::LongEdge;
         },
         Duplex::OneSided,
         {{"media", "Letter"}},
         1},
        {"choices read for printer A, sent in key order before the media",
         with_office_options,
         std::nullopt,
         {{"ColorModel", "Gray"}, {"Resolution", "600dpi"}, {"media", "Letter"}},
         1},
        {"the same choices after switching to printer B",
         [&](PrintDraft& d) {
             with_office_options(d);
             // The options read still carry the name "A", so the choices no longer apply and only
             // the media is left.
             d.printer = "B";
         },
         std::nullopt,
         {{"media", "Letter"}},
         1},
        {"choices without options read",
         [](PrintDraft& d) {
             d.printer = "A";
             // No options have been read for any printer, so there is no name to match and the
             // choice is not sent, even though a printer is set.
             d.option_choices = {{"Resolution", "600dpi"}};
         },
         std::nullopt,
         {{"media", "Letter"}},
         1},
        {"choices for Save as PDF",
         [&](PrintDraft& d) {
             with_office_options(d);
             // Without a printer nothing can match the name "A", so the choices are dropped. The
             // loop also expects the job's printer to be unset, as in the draft.
             d.printer.reset();
         },
         std::nullopt,
         {{"media", "Letter"}},
         1},
        {"paper past the table has no media",
         [](PrintDraft& d) { d.paper = 25; },
         std::nullopt,
         {},
         1},
        {"A6 by its keyword",
         [](PrintDraft& d) { d.paper = 6; },
         std::nullopt,
         {{"media", "iso_a6_105x148mm"}},
         1},
        {"copies 0 go as 1",
         [](PrintDraft& d) { d.copies = 0; },
         std::nullopt,
         {{"media", "Letter"}},
         1},
        {"copies 12",
         [](PrintDraft& d) { d.copies = 12; },
         std::nullopt,
         {{"media", "Letter"}},
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintDraft d;
        c.set(d);
        const auto j = d.job("report.pdf");
        EXPECT_EQ(j.sides, c.sides);
        EXPECT_EQ(j.options, c.options);
        EXPECT_EQ(j.copies, c.copies);
        EXPECT_EQ(j.printer, d.printer);
        EXPECT_EQ(j.title, "report.pdf");
        EXPECT_FALSE(j.fit_to_page);
    }

    // The flags outside the table. In the settings, grayscale without images leaves as_image
    // unset, so the job's monochrome flag is where that choice shows.
    PrintDraft d;
    d.collate = false;
    d.grayscale = true;
    const auto j = d.job("");
    EXPECT_FALSE(j.collate);
    EXPECT_TRUE(j.monochrome) << "grayscale asks the printer for monochrome without images too";
}

// A point is 1/72 inch, so 144 points are 2 inches, and 72 points are one inch, or 25.4 mm.
// EXPECT_DOUBLE_EQ allows the last-digit rounding of the division and multiplication.
TEST(PrintDraft, LengthsInTheWindowsUnits) {
    EXPECT_DOUBLE_EQ(pd::from_points(144, pd::LengthUnit::In), 2.0);
    EXPECT_DOUBLE_EQ(pd::from_points(72, pd::LengthUnit::Mm), 25.4);
    EXPECT_DOUBLE_EQ(pd::from_points(72, pd::LengthUnit::Cm), 2.54);
    EXPECT_DOUBLE_EQ(pd::from_points(72, pd::LengthUnit::Pt), 72.0);
}

} // namespace

}  // namespace draft_test
