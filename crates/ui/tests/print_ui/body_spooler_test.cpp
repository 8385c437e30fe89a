// The driver options panel over the real options of the private scheduler's "Office" queue: the
// window's destination chooser asks for them with "Properties…", the window's options thread
// reads them, and the panel, drawn in a frame of its own over the same draft, edits the choices.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/print_spooler.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/workflows/print_ui/body.hpp"

#include "print_fixture.hpp"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

namespace body_spooler_test {

namespace {

namespace qt = quorvant_toolkit;
namespace body = quorvant_ui::workflows::print_ui::body;
using print_test::PrintFixture;
using qt::Role;

// Two windows share one draft here: the fixture's own window does the background work, while a
// second harness draws only the chooser and the options panel. Frames of the second alone never
// bring the options in, so the test can look at the panel before and after the answer arrives.
TEST(PrintSpoolerPanel, OfficesOptionsAreListedAndChosen) {
    QV_REQUIRE_CORPUS();
    QV_START_PRINT_SPOOLER(spooler);
    PrintFixture f;
    // Must be set before the print dialog opens below, since that is when the printers are listed.
    f.app->print_tasks.seams.list_printers = [] { return morvo_print::printers(); };
    std::ifstream in(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", std::ios::binary);
    f.open("tracemonkey.pdf", std::string(std::istreambuf_iterator<char>(in), {}));
    f.run(2);
    f.open_print_and_list();
    // A reference, not a copy: both windows have to see the same choices.
    auto& d = f.app->print_draft;

    // The draw callback holds references into the fixture, so the harness is declared after it and
    // destroyed first.
    qt::Harness h(
        [&](qt::Ui& ui) {
            ui.horizontal([&](qt::Ui& row) {
                const qt::Response label = row.label("Printer:");
                body::printer_chooser(row, label, d);
            });
            body::options_section(ui, d);
        },
        {900, 800});
    h.run(2);
    h.click_node(Role::ComboBox, "Printer:");
    h.run(2);
    h.act(h.get(Role::MenuItem, "Office").id, qt::AccessAction::Click);
    h.run(2);
    ASSERT_EQ(d.printer, "Office");
    h.act(h.get(Role::Button, "Properties\u2026").id, qt::AccessAction::Click);
    h.run(2);
    EXPECT_EQ(d.options_wanted, "Office");
    // Only the harness has run since the press, so the request is recorded but still unanswered.
    EXPECT_TRUE(h.tree().find(Role::Label, "Reading the printer's settings\u2026"));

    // The window's frames start the read and collect its answer.
    ASSERT_TRUE(f.until([&] { return d.options.has_value(); }));
    EXPECT_FALSE(d.options_request);
    // The answer came in through the other window's frames; the harness has to draw again before
    // its tree shows it.
    h.run(2);
    ASSERT_TRUE(h.tree().find(Role::Label, "Printer properties"));
    std::vector<std::string> names;
    for (const auto* n : h.tree().find_all(Role::ComboBox))
        if (n->label != "Printer:") names.push_back(n->label);
    EXPECT_THAT(names, testing::ElementsAre("Output Resolution", "PDF version",
                                            "Truncate output filename to", "Label outputfiles",
                                            "Prefer title from", "Log level"));
    const auto grids = h.tree().find_all(Role::Table);
    // Asserted, because the loop below reads the first table's id.
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_TRUE(h.tree().find(Role::Label, "General"));
    for (const auto* n : h.tree().find_all(Role::ComboBox)) {
        if (n->label != "Printer:") {
            EXPECT_EQ(n->parent, grids[0]->id) << n->label;
        }
    }

    // The list is opened anew for each choice, and nodes are looked up again after the frames that
    // follow a click.
    auto choose = [&](std::string_view line) {
        h.click_node(Role::ComboBox, "Label outputfiles");
        h.run(2);
        h.act(h.get(Role::MenuItem, line).id, qt::AccessAction::Click);
        h.run(2);
    };
    EXPECT_EQ(h.get(Role::ComboBox, "Label outputfiles").value_text,
              "Suffix all documents with job-id");
    choose("Prefix all documents with job-id");
    // The draft keeps the option's keyword and choice code, not the texts shown.
    EXPECT_EQ(d.option_choices, (std::map<std::string, std::string>{{"Label", "1"}}));
    EXPECT_FALSE(h.get(Role::Button, "Reset to printer defaults").disabled);
    choose("Suffix all documents with job-id");
    // Suffix was shown before anything was chosen, so it is the default; choosing it removes the
    // entry instead of storing it, which also disables the reset button.
    EXPECT_TRUE(d.option_choices.empty());
    EXPECT_TRUE(h.get(Role::Button, "Reset to printer defaults").disabled);

    // A second press closes the panel without a second read.
    h.act(h.get(Role::Button, "Properties\u2026").id, qt::AccessAction::Click);
    h.run(2);
    EXPECT_FALSE(d.options_open);
    EXPECT_FALSE(d.options_request);
    // Closing keeps the options already read, ready for the next opening.
    EXPECT_TRUE(d.options);
}

} // namespace

}  // namespace body_spooler_test
