// The Format text panel alone on the headless harness, read through the accessibility tree: the
// font chooser's menus, the planned controls, the spacing rows with and without paragraph
// values, the size list, the swatch, the alignment menu and the numeric fields.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/panels/format_text_ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/workflows/installed_fonts.hpp"

namespace format_panel_test {

namespace {

namespace qt = quorvant_toolkit;
namespace ftu = quorvant_ui::panels::format_text_ui;
namespace files = quorvant_ui::workflows::files;
using qt::Role;
using quorvant_ui::tools::edit_text_ui::ParagraphFormat;

// Draws the Format text panel by itself in a headless harness, with the values it edits held in
// this struct so that tests can set them before a frame and read them after it. Each drawn frame
// appends the panel's result, so results.back() tells what the last input caused, while the any_
// helpers look over the whole history. Tests find controls by role and label in the accessibility
// tree, click their centres and step on, since a menu's entries are read one frame after the click
// that opens it. The font tests also replace the shared slot of installed fonts and put it back at
// the end. A few tests call the panel's helper functions directly.
struct Panel {
    ftu::FormatValues format;
    std::optional<ParagraphFormat> paragraph;
    ftu::FontList fonts{"Helvetica", std::nullopt};
    std::vector<ftu::PanelResult> results;  // one a frame
    std::unique_ptr<qt::Harness> h;

    explicit Panel(bool with_paragraph = true) {
        if (with_paragraph) paragraph.emplace();
        // The drawing function holds a pointer to this Panel, so a Panel must not be moved once it
        // is made.
        h = std::make_unique<qt::Harness>(
            [this](qt::Ui& ui) {
                const quorvant_ui::theme::Tokens t = quorvant_ui::theme::Tokens::get(ui.ctx());
                // A missing paragraph is passed as null, which is how the panel learns that it has
                // no paragraph values to edit.
                results.push_back(ftu::panel(ui, t, format, paragraph ? &*paragraph : nullptr, fonts));
            },
            qt::Vec2{320, 700});
    }
    void step() { h->step(); }
    const qt::AccessNode& node(Role role, std::string_view label) { return h->get(role, label); }
    const qt::AccessNode* find(Role role, std::string_view label) { return h->tree().find(role, label); }
    void click(Role role, std::string_view label) {
        // The centre is copied before the click, because the node belongs to the tree of the last
        // frame and the next frame replaces it.
        const qt::Vec2 at = node(role, label).bounds.center();
        h->click(at);
        h->step();
    }
    std::vector<std::string> menu_items() {
        std::vector<std::string> out;
        for (const qt::AccessNode* n : h->tree().find_all(Role::MenuItem)) out.push_back(n->label);
        return out;
    }
    // An empty result means that no entry is marked, which several tests expect on purpose.
    std::vector<std::string> selected_items() {
        std::vector<std::string> out;
        for (const qt::AccessNode* n : h->tree().find_all(Role::MenuItem))
            if (n->selected) out.push_back(n->label);
        return out;
    }
    const qt::AccessNode& spin(std::string_view label) {
        for (const qt::AccessNode* n : h->tree().find_all(Role::SpinButton))
            if (n->label == label) return *n;
        ADD_FAILURE() << "no field " << label;
        // Gives the caller something valid to refer to after the failure is recorded, so the test
        // can run on to its end.
        static qt::AccessNode none;
        return none;
    }
    bool any_outcome() const {
        for (const auto& r : results)
            if (r.outcome) return true;
        return false;
    }
    // Covers each frame drawn so far, so a change reported for one frame only is still caught
    // later.
    bool any_change() const {
        for (const auto& r : results)
            if (r.changed) return true;
        return false;
    }
};

TEST(FormatPanelPieces, NumberAndSubsetTags) {
    // At most two decimals, with trailing zeros dropped: 1.234 gives 1.23 and 11.999 rounds up to
    // 12. A value that rounds to zero loses its sign, so -0.001 gives 0 and not -0.
    const std::pair<double, const char*> numbers[] = {{1, "1"},     {1.15, "1.15"}, {2.5, "2.5"}, {0.1, "0.1"},
                                                      {200, "200"}, {-0.5, "-0.5"}, {1.234, "1.23"}, {0, "0"},
                                                      {11.999, "12"}, {-0.001, "0"}};
    for (const auto& [v, text] : numbers) EXPECT_EQ(ftu::number(v), text) << v;
    // Only a tag of exactly six capital letters before the plus is cut off. Two letters, seven
    // letters or a small letter among the six leave the name whole.
    const std::pair<const char*, const char*> names[] = {
        {"ABCDEF+Times-Roman", "Times-Roman"}, {"AB+Foo", "AB+Foo"},   {"ABCDEf+Foo", "ABCDEf+Foo"},
        {"ABCDEFG+Foo", "ABCDEFG+Foo"},       {"Helvetica", "Helvetica"}, {"", ""}};
    for (const auto& [in, out] : names) EXPECT_EQ(ftu::without_subset_tag(in), out) << in;
    EXPECT_EQ(ftu::planned_text("Underline"), "Underline \u2014 Planned");
}

TEST(FormatPanel, LineSpacingShowsAutoPresetsAndOwnValues) {
    // 0 is shown as Auto. 1.3 is shown as it is, but it is not among the presets, so the open menu
    // marks nothing.
    const struct {
        double value;
        const char* shown;
        std::vector<std::string> selected;
    } rows[] = {{0, "Auto", {"Auto"}}, {1.15, "1.15", {"1.15"}}, {1.3, "1.3", {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        Panel p;
        p.paragraph->line_spacing = row.value;
        p.step();
        EXPECT_EQ(p.node(Role::ComboBox, "Line spacing").value_text, row.shown);
        p.click(Role::ComboBox, "Line spacing");
        p.step();
        EXPECT_EQ(p.menu_items(), (std::vector<std::string>{"Auto", "1", "1.15", "1.2", "1.5", "2", "2.5", "3"}));
        EXPECT_EQ(p.selected_items(), row.selected);
        // Looks at the frames that opened the menu as well as the last one.
        EXPECT_FALSE(p.any_change()) << "opening a menu changes nothing";
        EXPECT_FALSE(p.any_outcome());
        p.click(Role::MenuItem, "2.5");
        EXPECT_EQ(p.paragraph->line_spacing, 2.5);
        EXPECT_TRUE(p.results.back().changed);
    }
}

TEST(FormatPanel, WithoutParagraphValuesSpacingIsDisabledAndUnderlinePlanned) {
    Panel p(false);
    // The character spacing comes from the format values here, as there is no paragraph to hold
    // it.
    p.format.char_spacing = 0;
    p.step();
    const qt::AccessNode& underline = p.node(Role::Button, "Underline");
    EXPECT_TRUE(underline.disabled);
    EXPECT_EQ(underline.description, "Underline \u2014 Planned");
    for (const char* name : {"Superscript", "Subscript", "Bulleted list", "Numbered list"}) {
        const qt::AccessNode& n = p.node(Role::Button, name);
        EXPECT_TRUE(n.disabled) << name;
        EXPECT_EQ(n.description, std::string(name) + " \u2014 Planned");
    }
    const qt::AccessNode& line = p.node(Role::ComboBox, "Line spacing");
    EXPECT_TRUE(line.disabled);
    EXPECT_EQ(line.value_text, "Auto");
    const qt::AccessNode& para = p.node(Role::ComboBox, "Paragraph spacing");
    // Disabled for a different reason than line spacing: it is a planned control, and it stays
    // disabled when paragraph values exist.
    EXPECT_TRUE(para.disabled);
    EXPECT_EQ(para.value_text, "0");
    EXPECT_EQ(para.description, "Paragraph spacing \u2014 Planned");
    const qt::AccessNode& scale = p.spin("Horizontal scale");
    EXPECT_TRUE(scale.disabled);
    EXPECT_EQ(scale.value_text, "100 %");
    EXPECT_FALSE(p.spin("Character spacing").disabled);
    // Clicking the planned controls does nothing.
    p.click(Role::Button, "Underline");
    p.click(Role::Button, "Bulleted list");
    // Clicks on disabled controls still reach the panel as input, so the whole history is checked
    // for a reported change.
    EXPECT_FALSE(p.any_change());

    // Character spacing edits the format values here.
    p.h->click(p.spin("Character spacing").bounds.center());
    // The click gives the field the focus; this frame lets it take that in before the text
    // arrives. The typed text replaces the old value, and Enter commits it.
    p.step();
    p.h->type("1.5");
    p.h->key(qt::Key::Enter);
    p.step();
    EXPECT_EQ(p.format.char_spacing, 1.5);
    EXPECT_TRUE(p.results.back().changed);
}

TEST(FormatPanel, WithParagraphValuesCharacterSpacingEditsTheParagraph) {
    Panel p;
    p.step();
    EXPECT_FALSE(p.node(Role::Button, "Underline").disabled);
    p.click(Role::Button, "Underline");
    EXPECT_TRUE(p.paragraph->underline);
    EXPECT_TRUE(p.results.back().changed);
    p.h->click(p.spin("Character spacing").bounds.center());
    p.step();
    p.h->type("2");
    p.h->key(qt::Key::Enter);
    p.step();
    EXPECT_EQ(p.paragraph->char_spacing, 2);
    // The same field now writes to the paragraph. The format's own spacing must stay at 0, or the
    // value would be held in two places.
    EXPECT_EQ(p.format.char_spacing, 0);
    EXPECT_TRUE(p.node(Role::Button, "Superscript").disabled);
    EXPECT_TRUE(p.node(Role::ComboBox, "Paragraph spacing").disabled);
}

TEST(FormatPanel, FontMenuWithDocumentFontsLeavesOutApprovedKeysAndMarksNothing) {
    Panel p;
    // The key alone decides what is left out: the second entry has the same name as the first and
    // is dropped for its key, while "QVApprove" is one letter short of the prefix and stays.
    p.fonts.label = "Keep source fonts";
    p.fonts.document = std::vector<ftu::DocumentFontEntry>{
        {"F1", "Calibri"}, {"QVApprovedNoto Sans Regular", "Calibri"}, {"QVApprove", "Short key"}};
    p.step();
    EXPECT_EQ(p.node(Role::ComboBox, "Font").value_text, "Keep source fonts");
    p.click(Role::ComboBox, "Font");
    p.step();
    const std::vector<std::string> items = p.menu_items();
    // The order is fixed: the entry that keeps the source fonts, the document's fonts, the three
    // standard families, then the two ways to load another font.
    EXPECT_EQ(items, (std::vector<std::string>{"Keep source fonts", "Calibri", "Short key", "Helvetica", "Times",
                                               "Courier", "Load font…", "Installed fonts…"}));
    EXPECT_TRUE(p.selected_items().empty());
    p.click(Role::MenuItem, "Short key");
    ASSERT_TRUE(p.results.back().outcome);
    // The outcome carries the font's key, not the name shown in the menu.
    EXPECT_EQ(*p.results.back().outcome, ftu::Outcome(ftu::DocumentFont{"QVApprove"}));
    EXPECT_FALSE(p.results.back().changed) << "the panel leaves the font to the host";
    p.step();
    EXPECT_EQ(p.find(Role::MenuItem, "Times"), nullptr) << "a choice closes the menu";

    // The number in StandardFamily is the place in the list Helvetica, Times, Courier, so Courier
    // is 2.
    const struct {
        const char* entry;
        ftu::Outcome outcome;
    } choices[] = {{"Keep source fonts", ftu::KeepSourceFonts{}},
                   {"Courier", ftu::StandardFamily{2}},
                   {"Load font…", ftu::LoadFontFile{}}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.entry);
        p.click(Role::ComboBox, "Font");
        p.step();
        p.click(Role::MenuItem, c.entry);
        ASSERT_TRUE(p.results.back().outcome);
        EXPECT_EQ(*p.results.back().outcome, c.outcome);
        // Lets the menu close, so that the click at the start of the next round opens it again
        // instead of closing it.
        p.step();
    }
}

TEST(FormatPanel, FontMenuWithoutDocumentFontsHoldsTheFamiliesWithTheCurrentOneMarked) {
    Panel p(false);
    p.format.family = quorvant_edit::added::Family::Times;
    p.fonts.label = "Times";
    p.step();
    p.click(Role::ComboBox, "Font");
    p.step();
    // With no document list at all, the menu offers neither the entry for source fonts nor the two
    // for loading.
    EXPECT_EQ(p.menu_items(), (std::vector<std::string>{"Helvetica", "Times", "Courier"}));
    EXPECT_EQ(p.selected_items(), std::vector<std::string>{"Times"});
    p.click(Role::MenuItem, "Helvetica");
    EXPECT_EQ(*p.results.back().outcome, ftu::Outcome(ftu::StandardFamily{0}));
}

TEST(FormatPanel, InstalledFontsShowTheSearchStates) {
    auto slot = std::make_shared<files::FontSlot>();
    // The slot is shared by the whole process. Replacing it with one that has no list yet puts the
    // panel into the state of a search still running, without a real search on this machine.
    files::replace_installed_font_files(slot);
    Panel p;
    // An empty list is not the same as none: it says that there is a document, which brings the
    // loading entries into the menu.
    p.fonts.document = std::vector<ftu::DocumentFontEntry>{};
    p.step();
    const auto open_sub = [&] {
        p.click(Role::ComboBox, "Font");
        p.step();
        p.click(Role::MenuItem, "Installed fonts…");
        p.step();
    };
    open_sub();
    EXPECT_TRUE(p.find(Role::Label, "Finding document fonts…"));
    // No input arrives when the search ends, so the menu has to ask for another frame by itself or
    // the waiting text would stay.
    EXPECT_TRUE(p.h->output().repaint_after) << "the waiting menu looks again";
    {
        // The panel reads the list under the same mutex, as in real use another thread fills it.
        const std::lock_guard lock(slot->mutex);
        // The second font has no third name, so its entry falls back to the second one, "Plain".
        slot->list = std::vector<files::FontFile>{{"/fonts/a/NotoSerif-Regular.ttf", "Noto Serif", "NotoSerif-Regular"},
                                                  {"/fonts/b/Plain.otf", "Plain", ""}};
    }
    p.step();
    EXPECT_TRUE(p.find(Role::MenuItem, "NotoSerif-Regular"));
    EXPECT_TRUE(p.find(Role::MenuItem, "Plain"));
    p.click(Role::MenuItem, "NotoSerif-Regular");
    ASSERT_TRUE(p.results.back().outcome);
    // The outcome is the file's path, which stays distinct even if two files share a name.
    EXPECT_EQ(*p.results.back().outcome, ftu::Outcome(ftu::InstalledFont{"/fonts/a/NotoSerif-Regular.ttf"}));
    p.step();
    EXPECT_FALSE(p.find(Role::MenuItem, "Times")) << "the choice closes both menus";

    // An empty result says so.
    {
        const std::lock_guard lock(slot->mutex);
        // An empty list means that the search is over and found nothing; an unset one means that
        // it is still running.
        slot->list = std::vector<files::FontFile>{};
    }
    open_sub();
    EXPECT_TRUE(p.find(Role::Label, "No openly licensed document fonts found. Load a font file."));
    files::replace_installed_font_files(nullptr);
}

// With a page of several fonts the font menu still shows its last entries, "Load font…" and
// "Installed fonts…": a click on the latter opens its sub-menu instead of landing outside the menu.
TEST(FormatPanel, TheFontMenusLastEntriesShowBelowSeveralPageFonts) {
    auto slot = std::make_shared<files::FontSlot>();
    // Filled before the slot is put in place, so no one else can be reading it yet.
    slot->list = std::vector<files::FontFile>{{"/fonts/a/NotoSerif-Regular.ttf", "Noto Serif", "NotoSerif-Regular"}};
    files::replace_installed_font_files(slot);
    // The destructor puts the slot back even when an ASSERT below leaves the test early, so later
    // tests do not see this font.
    struct Restore {
        ~Restore() { files::replace_installed_font_files(nullptr); }
    } restore;
    // Two lengths, as each page font pushes the last entries further down the menu.
    for (const int page_fonts : {6, 12}) {
        SCOPED_TRACE(page_fonts);
        Panel p;
        p.fonts.document = std::vector<ftu::DocumentFontEntry>{};
        for (int i = 0; i < page_fonts; ++i)
            p.fonts.document->push_back({"F" + std::to_string(i), "Page font " + std::to_string(i)});
        p.step();
        p.click(Role::ComboBox, "Font");
        p.step();
        p.click(Role::MenuItem, "Installed fonts…");
        p.step();
        // If the entry lay outside the visible part of the menu, the click would miss it and no
        // sub-menu would show.
        ASSERT_TRUE(p.find(Role::MenuItem, "NotoSerif-Regular")) << "the sub-menu opens";
        p.click(Role::MenuItem, "NotoSerif-Regular");
        ASSERT_TRUE(p.results.back().outcome);
        EXPECT_EQ(*p.results.back().outcome, ftu::Outcome(ftu::InstalledFont{"/fonts/a/NotoSerif-Regular.ttf"}));
    }
}

TEST(InstalledFonts, OneSearchFillsTheSlotAndAnUnstartableThreadGivesAnEmptyList) {
    // Keeps the thread's function instead of running it, so the test decides when the search
    // happens.
    std::function<void()> body;
    int searches = 0;
    auto slot = files::start_font_discovery(
        [&] {
            ++searches;
            return std::vector<files::FontFile>{{"/x/A.ttf", "A", "A-Regular"}};
        },
        [&](std::function<void()> b) { body = std::move(b); });
    {
        const std::lock_guard lock(slot->mutex);
        EXPECT_FALSE(slot->list) << "nothing before the search ends";
    }
    // Runs the search on this thread, which makes its end certain before the list is read.
    body();
    {
        const std::lock_guard lock(slot->mutex);
        ASSERT_TRUE(slot->list);
        EXPECT_EQ(slot->list->size(), 1u);
    }
    EXPECT_EQ(searches, 1);
    // When the thread cannot start, the slot gets an empty list. Left unset, it would look like a
    // search that never ends, and the menu would go on waiting.
    auto failed = files::start_font_discovery([] { return std::vector<files::FontFile>{}; },
                                              [](std::function<void()>) {
                                                  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                                              });
    const std::lock_guard lock(failed->mutex);
    ASSERT_TRUE(failed->list);
    EXPECT_TRUE(failed->list->empty());
    // The process-wide slot is one and the same for every caller.
    EXPECT_EQ(files::installed_font_files(), files::installed_font_files());
    // With both names empty, the label is the file name without its folders.
    EXPECT_EQ(files::font_file_label({"/x/y/Z.ttf", "", ""}), "Z.ttf");
}

TEST(FormatPanel, SizeListMarksOnlyAnExactPreset) {
    Panel p(false);
    // Rounded for display this reads 12, but the mark compares the stored number, and 11.999 is
    // not 12.
    p.format.size = 11.999;
    p.step();
    EXPECT_EQ(p.node(Role::ComboBox, "Font size").value_text, "12");
    p.click(Role::ComboBox, "Font size");
    p.step();
    EXPECT_EQ(p.menu_items().size(), 14u);
    EXPECT_TRUE(p.selected_items().empty());
    p.click(Role::MenuItem, "12");
    // Choosing the preset stores exactly 12, so the menu marks it when opened again.
    EXPECT_EQ(p.format.size, 12);
    p.step();
    p.click(Role::ComboBox, "Font size");
    p.step();
    EXPECT_EQ(p.selected_items(), std::vector<std::string>{"12"});
}

TEST(FormatPanel, SwatchDrawsClampedColourAndKeepsTheStoredOne) {
    Panel p(false);
    // Two parts lie outside 0 to 1. For drawing, 1.2 becomes 1 and gives FF, -0.1 becomes 0 and
    // gives 00, and 0.5 times 255 is 127.5, which rounds to 128, or 80 in hex.
    p.format.colour = {1.2, -0.1, 0.5};
    p.step();
    p.step();
    EXPECT_EQ(p.node(Role::Button, "Colour").value_text, "#FF0080");
    // Clamping is for display only; writing it back would change the colour of the text just by
    // showing the panel.
    EXPECT_EQ(p.format.colour, (std::array<double, 3>{1.2, -0.1, 0.5}));
    EXPECT_FALSE(p.any_change());
    p.click(Role::Button, "Colour");
    p.step();
    p.click(Role::Button, "Red");
    EXPECT_EQ(p.format.colour, (std::array<double, 3>{0.89, 0.13, 0.13}));
    p.step();
    EXPECT_FALSE(p.find(Role::Button, "Red")) << "a pick closes the colour menu";
}

TEST(FormatPanel, AlignmentMenuSetsAndCloses) {
    Panel p(false);
    // In this field 3 is justified and 1 is centred, as the two checks of the button's value show.
    p.format.align = 3;
    p.step();
    EXPECT_EQ(p.node(Role::Button, "Alignment").value_text, "align-justify");
    p.click(Role::Button, "Alignment");
    p.step();
    EXPECT_TRUE(p.node(Role::Button, "Justify").selected);
    p.click(Role::Button, "Centre");
    EXPECT_EQ(p.format.align, 1);
    p.step();
    EXPECT_FALSE(p.find(Role::Button, "Justify"));
    EXPECT_EQ(p.node(Role::Button, "Alignment").value_text, "align-center");
}

TEST(FormatPanel, CharacterSpacingFieldDragsTypesAndKeepsOutOfRangeValues) {
    // The minus row types the Unicode sign U+2212, which must be read like a plain hyphen. Its
    // literal is split in two because the digit 2 would otherwise be taken as part of the hex
    // escape. Letters leave the old value 1 in place, and 80 is cut to the upper limit of 50.
    struct Row {
        const char* name;
        double start;
        const char* typed;  // nullptr: a drag of 7 points to the right
        double expected;
    } rows[] = {
        {"drag", 0, nullptr, 0.7},
        {"unicode minus", 0, "\xE2\x88\x92" "2", -2},
        {"letters", 1, "abc", 1},
        {"over the range", 0, "80", 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Panel p;
        p.paragraph->char_spacing = row.start;
        p.step();
        const qt::Vec2 c = p.spin("Character spacing").bounds.center();
        if (row.typed) {
            p.h->click(c);
            p.step();
            p.h->type(row.typed);
            p.h->key(qt::Key::Enter);
            p.step();
        } else {
            p.h->press(c);
            p.step();
            // Moves one point at a time with a frame after each, as a real drag does. At 0.1 for a
            // point, seven points make 0.7.
            for (int i = 1; i <= 7; ++i) {
                p.h->move_to({c.x + static_cast<float>(i), c.y});
                p.step();
            }
            p.h->release({c.x + 7, c.y});
            p.step();
        }
        EXPECT_EQ(p.paragraph->char_spacing, row.expected);
    }

    // A value read from a text box outside the field's range stays as it is while only drawn.
    Panel wide(false);
    // Typing 80 is cut to 50, but a value that was there before is not: it is shown as 500.0 pt
    // and no change is reported.
    wide.format.char_spacing = 500;
    for (int i = 0; i < 3; ++i) wide.step();
    EXPECT_EQ(wide.format.char_spacing, 500);
    EXPECT_FALSE(wide.any_change());
    EXPECT_EQ(wide.spin("Character spacing").value_text, "500.0 pt");
}

TEST(FormatPanel, PresetMenusListTheValuesWithoutTheUnit) {
    Panel p;
    p.step();
    EXPECT_EQ(p.spin("Horizontal scale").value_text, "100 %");
    // The chevron beside the field carries the field's name.
    std::vector<const qt::AccessNode*> chevrons;
    // Field and chevron share the label and differ only by role, so the search is limited to
    // buttons.
    for (const qt::AccessNode* n : p.h->tree().find_all(Role::Button))
        if (n->label == "Horizontal scale") chevrons.push_back(n);
    ASSERT_EQ(chevrons.size(), 1u);
    p.h->click(chevrons[0]->bounds.center());
    p.step();
    p.step();
    EXPECT_EQ(p.menu_items(), (std::vector<std::string>{"50", "75", "90", "100", "110", "125", "150", "200"}));
    // 100 is the scale a paragraph starts with, so it is the marked preset.
    EXPECT_EQ(p.selected_items(), std::vector<std::string>{"100"});
    p.click(Role::MenuItem, "150");
    EXPECT_EQ(p.paragraph->h_scale, 150);
}

TEST(FormatPanel, ANarrowFieldKeepsThirtyPoints) {
    double v = 1;
    qt::Harness h([&](qt::Ui& ui) {
        // Stands in for the label that the field is tied to; it only senses hovering.
        const qt::Response label = ui.allocate({22, 26}, qt::Sense::hover());
        ftu::number_with_presets(ui, ftu::NumberSpec{v, {-5, 50}, 0.1, " pt"}, {-1, -0.5, 0, 0.5, 1, 2, 3, 5}, label,
                                 "Character spacing", 40);
    });
    h.step();
    // Uses at(), so a field that was not drawn gives an error here rather than a read past the
    // end.
    EXPECT_FLOAT_EQ(h.tree().find_all(Role::SpinButton).at(0)->bounds.width(), 30);
}

TEST(FormatPanel, TheChangeReportComparesEveryFieldExactly) {
    ftu::FormatValues a;
    EXPECT_FALSE(ftu::differs(a, a));
    ftu::FormatValues b = a;
    // NaN is unequal to itself, so even comparing a value with itself reports a difference.
    b.size = std::nan("");
    EXPECT_TRUE(ftu::differs(b, b)) << "a value that is no number always counts as changed";
    // Starts again from a, since the NaN left in b would make each later comparison true whatever
    // the field under test does.
    b = a;
    b.text = "x";
    EXPECT_TRUE(ftu::differs(a, b));
    b = a;
    // There is no tolerance: even 1e-300 against 0 counts as a difference.
    b.rect[2] = 1e-300;
    EXPECT_TRUE(ftu::differs(a, b));
    ParagraphFormat p, q;
    EXPECT_FALSE(ftu::differs(p, q));
    q.h_scale = 100.000001;
    EXPECT_TRUE(ftu::differs(p, q));
}

}  // namespace

}  // namespace format_panel_test
