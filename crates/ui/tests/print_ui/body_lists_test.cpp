// The Print dialog's drop-down lists, the destination chooser with "Properties…" and the driver
// options panel, each drawn alone in a headless frame over a draft and driven through the
// accessibility tree, as a person with a screen reader would.

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/print_ui/body.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace body_lists_test {

namespace {

namespace qt = quorvant_toolkit;
namespace body = quorvant_ui::workflows::print_ui::body;
namespace pd = quorvant_ui::workflows::print_ui::draft;
namespace ps = quorvant_print::settings;
using qt::Role;
using testing::ElementsAre;
using testing::ElementsAreArray;

// A headless frame that draws whatever the test puts in `draw`.
struct Frame {
    // Declared before `h`, so it exists before the harness is built and outlives it. The empty
    // default gives the harness something to call until a test assigns its own drawing.
    std::function<void(qt::Ui&)> draw = [](qt::Ui&) {};
    // The callback looks up `draw` through `this` on every call, so a test can assign a new
    // function and the next frame uses it with the same harness. Because it holds `this`, a Frame
    // must stay at the address where it was built.
    std::unique_ptr<qt::Harness> h =
        std::make_unique<qt::Harness>([this](qt::Ui& ui) { draw(ui); }, qt::Vec2{1000, 900});

    void run(int n = 2) { h->run(n); }
    // The reference points into the harness's tree, so the tests look a node up again after
    // running frames instead of keeping it.
    const qt::AccessNode& combo(std::string_view name) const {
        return h->get(Role::ComboBox, name);
    }
    // Opens the drop-down named `name` and returns its lines, in order.
    std::vector<const qt::AccessNode*> open(std::string_view name) {
        h->click_node(Role::ComboBox, name);
        run();
        // Collects the menu items of the whole tree, not those of one list, so no other pop-up may
        // be open when this is called.
        return h->tree().find_all(Role::MenuItem);
    }
    // Copies the labels out while the pop-up is open, then closes it with Escape. No line is
    // clicked, so the bound value stays as it was and the next `open` starts from a closed list.
    std::vector<std::string> lines(std::string_view name) {
        std::vector<std::string> out;
        for (const auto* n : open(name))
            out.push_back(n->label);
        h->key(qt::Key::Escape);
        run();
        return out;
    }
    // Returns a list instead of a single label, so a test can tell "nothing selected" from "one
    // selected" and would also notice two lines selected at once.
    std::vector<std::string> selected_lines(std::string_view name) {
        std::vector<std::string> out;
        for (const auto* n : open(name))
            if (n->selected) out.push_back(n->label);
        h->key(qt::Key::Escape);
        run();
        return out;
    }
    // Opens the drop-down and clicks the line `line` (the first one of that text).
    void choose(std::string_view name, std::string_view line) {
        // The returned lines are not needed here; the call opens the pop-up and runs the frames
        // that put its lines in the tree, where the next step finds them. Nothing closes the
        // pop-up here: the click on the line has to do that.
        open(name);
        h->act(h->get(Role::MenuItem, line).id, qt::AccessAction::Click);
        run();
    }
    bool shows(Role role, std::string_view label) const { return h->tree().find(role, label); }
};

// A drop-down drawn with the common routine over a value the test keeps; `changed` counts the
// frames whose response was marked changed.
template <class T> struct Bound {
    T value;
    int changed = 0;
};

// Each case draws one list, opens it and compares all its lines, so a missing, extra or swapped
// entry fails. Nothing is chosen, so the shared `d` and `dpi` keep their values from case to case.
TEST(PrintLists, EveryListOffersItsEntriesInOrder) {
    pd::PrintDraft d;
    // A whole number held apart from the draft, because this case draws the entries through the
    // common routine; `resolution_combo`, which works on a double, has its own test.
    std::uint32_t dpi = 300;
    struct Case {
        // Serves both as the label the case draws and as the name the list is looked up by, so the
        // two must match exactly.
        std::string name;
        std::function<void(qt::Ui&)> draw;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"Two-sided:",
         [&](qt::Ui& ui) {
             (void)body::combo(ui, "Two-sided:", "two", 160, body::two_sided_entries(),
                               d.two_sided);
         },
         {"Printer default", "Off", "Flip on long edge", "Flip on short edge"}},
        {"More options:",
         [&](qt::Ui& ui) {
             (void)body::combo(ui, "More options:", "subset", 150, body::subset_entries(),
                               d.subset);
         },
         {"All pages in range", "Odd pages only", "Even pages only"}},
        {"Pages per sheet:",
         [&](qt::Ui& ui) {
             (void)body::combo(ui, "Pages per sheet:", "pps", 60, body::pages_per_sheet_entries(),
                               d.pages_per_sheet);
         },
         {"2", "4", "6", "9", "16"}},
        {"Page order:",
         [&](qt::Ui& ui) {
             (void)body::combo(ui, "Page order:", "order", 150, body::page_order_entries(),
                               d.page_order);
         },
         {"Horizontal", "Horizontal reversed", "Vertical", "Vertical reversed", "Cut and stack"}},
        {"Booklet subset:",
         [&](qt::Ui& ui) {
             (void)body::combo(ui, "Booklet subset:", "booklet", 130,
                               body::booklet_subset_entries(), d.booklet_subset);
         },
         {"Both sides", "Front side only", "Back side only"}},
        {"Binding:",
         [&](qt::Ui& ui) {
             (void)body::combo(ui, "Binding:", "binding", 80, body::binding_entries(), d.binding);
         },
         {"Left", "Right"}},
        {"Comments & Forms",
         [&](qt::Ui& ui) {
             (void)body::combo(ui, "Comments & Forms", "content", 220, body::content_entries(),
                               d.content);
         },
         {"Document", "Document and markups", "Document and stamps", "Form fields only"}},
        {"Resolution:",
         [&](qt::Ui& ui) {
             (void)body::combo(ui, "Resolution:", "dpi", 100, body::resolution_entries(), dpi);
         },
         {"150 dpi", "300 dpi", "600 dpi"}},
        {"Paper:",
         [&](qt::Ui& ui) {
             // Unlike the common routine, which is given its label as text, the paper list takes
             // the response of a label already drawn, so the label has to come first in the row.
             ui.horizontal([&](qt::Ui& row) {
                 const qt::Response label = row.label("Paper:");
                 (void)body::paper_combo(row, label, d.paper);
             });
         },
         {"US Letter",
          "US Legal",
          "Tabloid",
          "A3",
          "A4",
          "A5",
          "A6",
          "ARCH A (9 x 12 in)",
          "ARCH B (12 x 18 in)",
          "ARCH C (18 x 24 in)",
          "ARCH D (24 x 36 in)",
          "ARCH E1 (30 x 42 in)",
          "ARCH E (36 x 48 in)",
          "ANSI C (17 x 22 in)",
          "ANSI D (22 x 34 in)",
          "ANSI E (34 x 44 in)",
          "A2",
          "A1",
          "A0",
          "4 x 6 in label (101.6 x 152.4 mm)",
          "US #10 Envelope (4.125 x 9.5 in)"}},
    };
    for (const auto& c : cases) {
        // A new frame for each case keeps pop-up and focus state of one list from reaching the
        // next.
        Frame f;
        f.draw = c.draw;
        f.run();
        EXPECT_THAT(f.lines(c.name), ElementsAreArray(c.lines)) << c.name;
    }
}

// The closed box names the entry equal to the value; a value outside the list shows an empty
// box and stays; a click on the selected line changes nothing, on another line stores it.
TEST(PrintLists, TheCommonDropDownShowsAndStoresValues) {
    Frame f;
    // 5 is not among the offered counts 2, 4, 6, 9 and 16, so it stands for a value the list does
    // not know.
    Bound<std::size_t> pps{5};
    f.draw = [&](qt::Ui& ui) {
        if (body::combo(ui, "Pages per sheet:", "pps", 60, body::pages_per_sheet_entries(),
                        pps.value)
                .changed())
            ++pps.changed;
    };
    f.run();
    EXPECT_EQ(f.combo("Pages per sheet:").value_text, "");
    EXPECT_THAT(f.selected_lines("Pages per sheet:"), ElementsAre());
    EXPECT_EQ(pps.value, 5u) << "drawing leaves an unknown count alone";

    f.choose("Pages per sheet:", "4");
    EXPECT_EQ(pps.value, 4u);
    // `choose` runs at least four frames, two after opening and two after the click, yet the count
    // is 1: the response is marked changed in a single frame, not for as long as the value
    // differs.
    EXPECT_EQ(pps.changed, 1);
    EXPECT_EQ(f.combo("Pages per sheet:").value_text, "4");
    EXPECT_FALSE(f.shows(Role::Menu, "")) << "the pop-up closed";

    f.choose("Pages per sheet:", "4");
    EXPECT_EQ(pps.value, 4u);
    EXPECT_EQ(pps.changed, 1) << "the selected line changes nothing";

    // Here `nullopt` is a listed entry with its own text, so the box reads "Printer default"
    // instead of staying empty as it did for the unknown count 5.
    Bound<std::optional<morvo_print::Duplex>> two{std::nullopt};
    // Replaces the drawing on the same harness; from the next frame on, the first list is gone and
    // this one is drawn.
    f.draw = [&](qt::Ui& ui) {
        if (body::combo(ui, "Two-sided:", "two", 160, body::two_sided_entries(), two.value)
                .changed())
            ++two.changed;
    };
    f.run();
    EXPECT_EQ(f.combo("Two-sided:").value_text, "Printer default");
    f.choose("Two-sided:", "Flip on short edge");
    EXPECT_EQ(two.value, morvo_print::Duplex::ShortEdge);
    f.choose("Two-sided:", "Printer default");
    EXPECT_EQ(two.value, std::nullopt);
    // One change for each of the two picks, the second of which stores `nullopt` again.
    EXPECT_EQ(two.changed, 2);
}

// `resolution_combo` corrects the caller's double in place: it rounds to a whole number and keeps
// it within 0 and the largest 32-bit unsigned value. A corrected value that is not on the list is
// kept, with an empty box.
TEST(PrintLists, TheResolutionIsRoundedAndLimitedBeforeItIsDrawn) {
    // 4294967295, which a double holds exactly, so the comparison with the stored value can be
    // exact.
    constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        double dpi;
        double stored;
        std::string shown;
    };
    // 600.5 becomes 601, so halves go up and not to the even neighbour; 600 would have shown "600
    // dpi". 250 is whole and in range, so it stays although no line offers it. Negative values and
    // NaN end at 0, while 5e9 and infinity end at the upper limit.
    const std::vector<Case> cases{
        {299.5, 300, "300 dpi"},
        {250, 250, ""},
        {150.49, 150, "150 dpi"},
        {600.5, 601, ""},
        {-3, 0, ""},
        {-0.4, 0, ""},
        {5e9, kMax, ""},
        {std::numeric_limits<double>::infinity(), kMax, ""},
        {std::nan(""), 0, ""},
    };
    for (const auto& c : cases) {
        Frame f;
        double dpi = c.dpi;
        f.draw = [&](qt::Ui& ui) { (void)body::resolution_combo(ui, "Resolution:", dpi); };
        // One frame only: the stored number and the text in the box must both be right the first
        // time the list is drawn. With two frames, a correction made after drawing would pass as
        // well.
        f.run(1);
        EXPECT_EQ(dpi, c.stored) << c.dpi;
        EXPECT_EQ(f.combo("Resolution:").value_text, c.shown) << c.dpi;
    }
    Frame f;
    double dpi = 250;
    f.draw = [&](qt::Ui& ui) { (void)body::resolution_combo(ui, "Resolution:", dpi); };
    f.run();
    f.choose("Resolution:", "600 dpi");
    EXPECT_EQ(dpi, 600);
}

// An index past the table shows "US Letter" with nothing selected and stays until a line is
// picked; the box is named by its row's label widget.
TEST(PrintLists, APaperPastTheTableShowsUsLetter) {
    Frame f;
    // The table has 21 papers, indexes 0 to 20, so 25 lies past its end.
    std::size_t paper = 25;
    int changed = 0;
    f.draw = [&](qt::Ui& ui) {
        ui.horizontal([&](qt::Ui& row) {
            const qt::Response label = row.label("Paper:");
            if (body::paper_combo(row, label, paper).changed()) ++changed;
        });
    };
    f.run();
    EXPECT_EQ(f.combo("Paper:").value_text, "US Letter");
    EXPECT_THAT(f.selected_lines("Paper:"), ElementsAre());
    EXPECT_EQ(paper, 25u);
    // The box already reads "US Letter", but that is only the fallback text. Picking the line
    // moves the index from 25 to 0 and therefore counts as a change.
    f.choose("Paper:", "US Letter");
    EXPECT_EQ(paper, 0u) << "the first line was not the selected one";
    EXPECT_EQ(changed, 1);
    EXPECT_THAT(f.selected_lines("Paper:"), ElementsAre("US Letter"));
    f.choose("Paper:", "A4");
    // The stored value is the zero-based position in the table: Letter 0, Legal 1, Tabloid 2, A3
    // 3, A4 4.
    EXPECT_EQ(paper, 4u);
    EXPECT_EQ(f.combo("Paper:").value_text, "A4");
}

// ---- the destination ----

struct Chooser : Frame {
    // The one state shared by the three parts drawn below. Tests set its fields directly, then run
    // frames to see the effect.
    pd::PrintDraft d;
    Chooser() {
        // Assigned in the constructor body because the Frame base, harness included, is built
        // before `d` exists; until then the empty default is in place. The options section is
        // drawn after the chooser, over the same draft, so it sees what the chooser has just
        // changed.
        draw = [this](qt::Ui& ui) {
            ui.horizontal([&](qt::Ui& row) {
                const qt::Response label = row.label("Printer:");
                body::printer_chooser(row, label, d);
            });
            body::no_printers_note(ui, d);
            body::options_section(ui, d);
        };
    }
    bool says_no_printers() const { return shows(Role::Label, body::kNoPrinters); }
    const qt::AccessNode& properties() const { return h->get(Role::Button, "Properties\u2026"); }
    void press_properties() {
        h->act(properties().id, qt::AccessAction::Click);
        run();
    }
};

// With no printers the list still has one line, "Save as PDF", which is what an empty `printer`
// means. There is no driver to ask, so "Properties…" is disabled and no request is made.
TEST(PrintChooser, SaveAsPdfAloneKeepsPropertiesOffAndMarksTheChoice) {
    Chooser f;
    f.run();
    EXPECT_EQ(f.combo("Printer:").value_text, "Save as PDF");
    EXPECT_TRUE(f.properties().disabled);
    EXPECT_TRUE(f.says_no_printers());
    const auto lines = f.open("Printer:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.back()->label, "Save as PDF");
    EXPECT_TRUE(lines.back()->selected);
    // This line is already selected, yet clicking it sets `printer_chosen`. The selected line of a
    // real printer behaves differently, as the next test shows.
    f.h->act(lines.back()->id, qt::AccessAction::Click);
    f.run();
    EXPECT_FALSE(f.d.printer);
    EXPECT_TRUE(f.d.printer_chosen) << "the next opening keeps Save as PDF";
    EXPECT_FALSE(f.d.options_request);
}

TEST(PrintChooser, ListsPrintersInOrderWithTheDefaultMarked) {
    Chooser f;
    // The third field marks the default printer. It adds "(default)" to the line in the open list
    // only; the closed box reads plain "A".
    f.d.printers = {{"A", "A", true}, {"B", "B", false}};
    f.d.printer = "A";
    f.run();
    EXPECT_EQ(f.combo("Printer:").value_text, "A");
    EXPECT_THAT(f.lines("Printer:"), ElementsAre("A (default)", "B", "Save as PDF"));
    EXPECT_THAT(f.selected_lines("Printer:"), ElementsAre("A (default)"));
    EXPECT_FALSE(f.properties().disabled);
    EXPECT_FALSE(f.says_no_printers());
    f.choose("Printer:", "A (default)");
    EXPECT_FALSE(f.d.printer_chosen) << "the line already chosen changes nothing";

    // Unsorted, duplicates kept, each line by its own place in the list.
    f.d.printers = {{"Zed", "Zed", false}, {"Alpha", "Alpha", false}, {"Zed", "Zed", false}};
    // Set directly in the draft, not by a click, so `printer_chosen` is still false here and the
    // later check proves that picking "Alpha" sets it.
    f.d.printer = std::nullopt;
    f.run();
    // The two lines named "Zed" are neither merged nor sorted, and "Save as PDF" comes last, after
    // all printers.
    EXPECT_THAT(f.lines("Printer:"), ElementsAre("Zed", "Alpha", "Zed", "Save as PDF"));
    f.choose("Printer:", "Alpha");
    EXPECT_EQ(f.d.printer, "Alpha");
    EXPECT_TRUE(f.d.printer_chosen);
    EXPECT_THAT(f.selected_lines("Printer:"), ElementsAre("Alpha"));
}

// Follows one change of printer: picking B closes the panel, "Properties…" opens it again, drops
// what belonged to A and asks for B's options, and the panel shows a waiting text until they
// arrive.
TEST(PrintChooser, ANewDestinationClosesThePanelAndPropertiesReadsItsOptions) {
    Chooser f;
    f.d.printers = {{"A", "A", true}, {"B", "B", false}};
    f.d.printer = "A";
    // The options carry the name of the printer they were read from, which is how A's can be told
    // from B's.
    f.d.options = std::pair{std::string("A"), std::vector<morvo_print::PrinterOption>{}};
    f.d.option_choices = {{"Tray", "Upper"}};
    f.d.options_open = true;
    f.run();
    EXPECT_TRUE(f.shows(Role::Label, "Printer properties"));

    f.choose("Printer:", "B");
    EXPECT_EQ(f.d.printer, "B");
    EXPECT_TRUE(f.d.printer_chosen);
    EXPECT_FALSE(f.d.options_open);
    EXPECT_FALSE(f.shows(Role::Label, "Printer properties"));

    f.press_properties();
    EXPECT_TRUE(f.d.options_open);
    EXPECT_FALSE(f.d.options) << "A's options are not B's";
    EXPECT_TRUE(f.d.option_choices.empty());
    // Two fields record the read: `options_request` asks for it, and `options_wanted` names the
    // printer whose answer is awaited.
    EXPECT_EQ(f.d.options_wanted, "B");
    EXPECT_EQ(f.d.options_request, "B");
    EXPECT_TRUE(f.shows(Role::Label, "Reading the printer's settings\u2026"));

    // The answer arrives: the panel shows it.
    f.d.options_request.reset();
    f.d.options = std::pair{std::string("B"), std::vector<morvo_print::PrinterOption>{}};
    f.d.options_wanted.reset();
    f.run();
    EXPECT_TRUE(f.shows(Role::Label, "This printer offers no settings of its own."));
}

TEST(PrintChooser, PropertiesTogglesWithoutReadingAgain) {
    struct Case {
        std::string what;
        bool loaded; // the options are in; otherwise they are awaited
    };
    for (const auto& c : std::vector<Case>{{"loaded", true}, {"awaited", false}}) {
        Chooser f;
        f.d.printers = {{"A", "A", true}};
        f.d.printer = "A";
        // Either state is enough to make a new read needless: options already held for A, or an
        // answer for A still awaited.
        if (c.loaded)
            f.d.options = std::pair{std::string("A"), std::vector<morvo_print::PrinterOption>{}};
        else
            f.d.options_wanted = "A";
        // A choice made earlier, which must survive opening and closing the panel. Had the press
        // started a new read, it would have been cleared, as in the test above.
        f.d.option_choices = {{"Tray", "Upper"}};
        f.run();
        f.press_properties();
        EXPECT_TRUE(f.d.options_open) << c.what;
        f.press_properties();
        EXPECT_FALSE(f.d.options_open) << c.what;
        EXPECT_FALSE(f.d.options_request) << c.what;
        EXPECT_EQ(f.d.option_choices.size(), 1u) << c.what;
        EXPECT_EQ(f.d.options.has_value(), c.loaded) << c.what;
    }
}

// ---- the driver options panel ----

morvo_print::PrinterOption option(std::string key, std::string group,
                                  std::vector<std::pair<std::string, std::string>> choices,
                                  std::string dflt) {
    morvo_print::PrinterOption o;
    // Built before `key` is moved from on the next line; in the other order the label would be
    // made from a moved-from string.
    o.label = key + " label";
    o.key = std::move(key);
    o.group = std::move(group);
    // Each pair holds the stored value first and the text shown for it second, such as "Upper" and
    // "Upper tray".
    o.choices = std::move(choices);
    o.default_value = std::move(dflt);
    return o;
}

// The panel works directly on these members: "Done" clears `open`, and picks and the reset button
// edit `choices`, which maps an option's key to its value.
struct Panel : Frame {
    bool open = true;
    std::map<std::string, std::string> choices;
    std::vector<morvo_print::PrinterOption> options;
    Panel() {
        draw = [this](qt::Ui& ui) {
            body::driver_options_panel(ui, open, choices, options,
                                       quorvant_ui::theme::Tokens::get(ui.ctx()));
        };
    }
};

TEST(PrintDriverPanel, RunsOfEqualGroupsFormGridsAndEachOptionIsNamedByItsLabel) {
    Panel f;
    const std::vector<std::pair<std::string, std::string>> yn{{"Yes", "Yes"}, {"No", "No"}};
    // The groups read General, General, Finishing, General, none, which makes four runs. The later
    // "General" starts a run of its own and does not join the first.
    f.options = {option("Tray", "General", yn, "Yes"), option("Media", "General", yn, "Yes"),
                 option("Staple", "Finishing", yn, "No"), option("Quality", "General", yn, "Yes"),
                 option("Loose", "", yn, "Yes")};
    f.run();
    const auto grids = f.h->tree().find_all(Role::Table);
    ASSERT_EQ(grids.size(), 4u);
    // Each option's drop-down, named by its row label, sits in the grid of its run.
    const std::vector<std::pair<std::string, std::size_t>> placed{{"Tray label", 0},
                                                                  {"Media label", 0},
                                                                  {"Staple label", 1},
                                                                  {"Quality label", 2},
                                                                  {"Loose label", 3}};
    for (const auto& [name, run] : placed)
        EXPECT_EQ(f.combo(name).parent, grids[run]->id) << name;
    // The identities differ by run number, and stay from frame to frame.
    std::vector<qt::Id> ids;
    // The ids are copied out because the node pointers belong to the tree as it was before the
    // next run.
    for (const auto* g : grids)
        ids.push_back(g->id);
    f.run();
    std::vector<qt::Id> again;
    for (const auto* g : f.h->tree().find_all(Role::Table))
        again.push_back(g->id);
    EXPECT_EQ(ids, again);
    // Four distinct ids although two runs share the name "General"; an identity made from the
    // group name alone would have clashed.
    EXPECT_EQ(std::set<qt::Id>(ids.begin(), ids.end()).size(), 4u);
    EXPECT_EQ(body::driver_group_identity(2),
              (std::pair<std::string_view, std::size_t>{"driver-group", 2}));
    // The group headings, in order; the run without a group has none.
    std::vector<std::string> headings;
    // Option names and the panel title are labels too, so only the two group names are kept.
    for (const auto* n : f.h->tree().find_all(Role::Label))
        if (n->label == "General" || n->label == "Finishing") headings.push_back(n->label);
    EXPECT_THAT(headings, ElementsAre("General", "Finishing", "General"));
}

TEST(PrintDriverPanel, ChoicesHoldOnlyWhatDiffersFromTheDefault) {
    Panel f;
    f.options = {
        option("Tray", "General", {{"Upper", "Upper tray"}, {"Lower", "Lower tray"}}, "Upper"),
        option("Odd", "General", {{"A", "Choice A"}}, "A")};
    // "Z" is neither the default nor among the choices of "Odd", like a value left from another
    // set of options.
    f.choices = {{"Odd", "Z"}};
    f.run();
    // "Tray" has no entry in `choices`, so the box shows the text of its default, "Upper".
    EXPECT_EQ(f.combo("Tray label").value_text, "Upper tray");
    EXPECT_EQ(f.combo("Odd label").value_text, "Z") << "a value no choice has shows itself";
    EXPECT_THAT(f.selected_lines("Odd label"), ElementsAre());
    EXPECT_FALSE(f.h->get(Role::Button, "Reset to printer defaults").disabled);

    f.choose("Tray label", "Lower tray");
    EXPECT_EQ(f.choices, (std::map<std::string, std::string>{{"Odd", "Z"}, {"Tray", "Lower"}}));
    // Picking the default erases the entry instead of storing "Upper", so an empty map means that
    // everything is at its default. The reset button relies on this: it is enabled only while the
    // map has entries.
    f.choose("Tray label", "Upper tray");
    EXPECT_EQ(f.choices, (std::map<std::string, std::string>{{"Odd", "Z"}}));
    f.choose("Odd label", "Choice A");
    EXPECT_TRUE(f.choices.empty()) << "the default removes the entry";
    EXPECT_TRUE(f.h->get(Role::Button, "Reset to printer defaults").disabled);

    f.choose("Tray label", "Lower tray");
    EXPECT_FALSE(f.h->get(Role::Button, "Reset to printer defaults").disabled);
    f.h->act(f.h->get(Role::Button, "Reset to printer defaults").id, qt::AccessAction::Click);
    f.run();
    // Resetting empties the map, and the boxes follow on their own, since an option without an
    // entry shows its default. The panel stays open; "Done" is what closes it.
    EXPECT_TRUE(f.choices.empty());
    EXPECT_EQ(f.combo("Tray label").value_text, "Upper tray");
    EXPECT_TRUE(f.open);
    f.h->act(f.h->get(Role::Button, "Done").id, qt::AccessAction::Click);
    f.run();
    EXPECT_FALSE(f.open);
}

// A long list scrolls within the panel: the rows out of sight are not drawn, yet every option
// stays in the tree with its value, and scrolling brings a row back as a working drop-down.
TEST(PrintDriverPanel, ALongListScrollsAndKeepsEveryOptionInTheTree) {
    Panel f;
    for (int i = 0; i < 30; ++i)
        f.options.push_back(
            option("Opt" + std::to_string(i), "General", {{"a", "First"}, {"b", "Second"}}, "a"));
    // Only the last option differs from its default, so reading "Second" from it shows that a row
    // out of view reports its real value.
    f.choices = {{"Opt29", "b"}};
    f.run();
    std::vector<std::string> names;
    for (const auto* n : f.h->tree().find_all(Role::ComboBox))
        names.push_back(n->label);
    ASSERT_EQ(names.size(), 30u);
    EXPECT_EQ(names.front(), "Opt0 label");
    EXPECT_EQ(names.back(), "Opt29 label");
    const auto& last = f.combo("Opt29 label");
    EXPECT_EQ(last.value_text, "Second");
    const auto& first = f.combo("Opt0 label");
    EXPECT_LT(first.bounds.max.y, 300.0f);
    EXPECT_GT(last.bounds.min.y, first.bounds.min.y + 240.0f) << "below the scroll area's view";

    // The pointer must be over the list for the wheel to scroll it. The position is read before
    // any further frame, while `first` still describes the current tree.
    f.h->move_to(first.bounds.center());
    for (int i = 0; i < 40; ++i) {
        f.h->wheel({0, -5});
        f.h->step();
    }
    f.run();
    // `choose` clicks the box itself, so the row has to be in view by now. "First" is the default,
    // which removes the only entry.
    f.choose("Opt29 label", "First");
    EXPECT_TRUE(f.choices.empty());
}

// The header's buttons sit at the right edge, "Done" rightmost; an empty list says so.
TEST(PrintDriverPanel, TheHeaderAndAnEmptyList) {
    Panel f;
    f.run();
    const auto& done = f.h->get(Role::Button, "Done");
    const auto& reset = f.h->get(Role::Button, "Reset to printer defaults");
    const auto& title = f.h->get(Role::Label, "Printer properties");
    EXPECT_LT(title.bounds.max.x, reset.bounds.min.x);
    // The half unit of slack allows the two buttons to touch or overlap by a rounding error.
    EXPECT_LT(reset.bounds.max.x, done.bounds.min.x + 0.5f);
    // 1000 is the width of the frame set up in `Frame`; the tolerance of 20 leaves room for
    // margins.
    EXPECT_NEAR(done.bounds.max.x, 1000, 20);
    EXPECT_TRUE(f.shows(Role::Label, "This printer offers no settings of its own."));
    // With no options there are no runs, so no grid is drawn, not even an empty one.
    EXPECT_TRUE(f.h->tree().find_all(Role::Table).empty());
}

} // namespace

}  // namespace body_lists_test
