// The PDF Optimizer and Space Audit dialogs through the real dialog host, the optimize job in
// the window with a stand-in job held at each stage (its progress line, Cancel, the failures,
// one job at a time, another activity's line), and the real engine's job on corpus files: the
// copy saved where a test picker answers, smaller, sound and with the same pages.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/optimize_job.hpp"
#include "quorvant_optimize/audit.hpp"
#include "quorvant_redact/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_ui/platform/desktop_settings.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/workflows/optimize_run.hpp"
#include "quorvant_ui/workflows/optimize_ui.hpp"
#include "quorvant_ui/workflows/space_audit.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

namespace optimize_test {
namespace {

using namespace dialogs_test;
namespace ou = quorvant_ui::workflows::optimize_ui;
namespace oj = quorvant_engine::optimizing;
namespace pk = quorvant_ui::platform::pickers;
namespace fs = std::filesystem;
using Kind = oj::OptimizeStage::Kind;
using quorvant_redact::Hidden;
using K = st::DialogKind;

// Input for tests that need some open document but not any particular content. The job tests also
// use its length as the size before the run, so they keep the string to compare with.
std::string one_page_pdf() { return pdf_with_info({{"Title", "Small"}}); }

// ---- texts ----

TEST(OptimizeTexts, SizesNamesDetailsAndMessages) {
    // The unit is chosen before rounding. Below 1024 the size stays in bytes, and from there each
    // unit is 1024 of the last with one decimal: 2000 / 1024 = 1.95 gives "2.0 KB". 1048575 is one
    // byte short of a megabyte, so it stays in KB and rounds up to "1024.0 KB".
    struct Size {
        std::uint64_t bytes;
        const char* text;
    } sizes[] = {{0, "0 bytes"},           {1, "1 byte"},          {1000, "1000 bytes"},
                 {1023, "1023 bytes"},     {1024, "1.0 KB"},       {1536, "1.5 KB"},
                 {2000, "2.0 KB"},         {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
                 {12582912, "12.0 MB"}};
    for (const Size& s : sizes) EXPECT_EQ(ou::size_text(s.bytes), s.text) << s.bytes;

    // Only the last ".pdf" goes, in either case, and inner dots stay, so "annual.report.PDF"
    // becomes "annual.report (reduced).pdf". A file called just ".pdf" has an empty stem, which is
    // why that result starts with a space.
    struct Name {
        const char* file;
        std::uint8_t mode;
        const char* out;
    } names[] = {{"report.pdf", ou::kOptimized, "report (optimized).pdf"},
                 {"report.pdf", ou::kReduced, "report (reduced).pdf"},
                 {"report", ou::kOptimized, "report (optimized).pdf"},
                 {"annual.report.PDF", ou::kReduced, "annual.report (reduced).pdf"},
                 {".pdf", ou::kOptimized, " (optimized).pdf"}};
    for (const Name& n : names) EXPECT_EQ(ou::output_name(n.file, n.mode), n.out) << n.file;

    // The text starts with "; " because saved_text appends it straight after its closing bracket.
    // A zero count drops its part, two zeros give an empty string, and a count of 1 takes the
    // singular.
    EXPECT_EQ(ou::detail_text(0, 0), "");
    EXPECT_EQ(ou::detail_text(1, 0), "; 1 image optimized");
    EXPECT_EQ(ou::detail_text(0, 1), "; 1 item discarded");
    EXPECT_EQ(ou::detail_text(3, 12), "; 3 images optimized, 12 items discarded");

    // The detail counts both image kinds and every removed item, and only from the dialog.
    oj::OptimizeOutcome outcome;
    // The two image counts add up, 2 + 1 = 3, and so do the removed items over all categories, 10
    // + 2 = 12.
    outcome.report.images_resampled = 2;
    outcome.report.images_recompressed = 1;
    outcome.removed = {{Hidden::Bookmarks, 10}, {Hidden::Metadata, 2}};
    EXPECT_EQ(ou::detail_of(outcome, ou::kOptimized), "; 3 images optimized, 12 items discarded");
    EXPECT_EQ(ou::detail_of(outcome, ou::kReduced), "");

    // Images the run would have changed but left as they were are named by why, from every job.
    using Why = quorvant_optimize::ImageSkip;
    // The order of the reasons in the text is fixed and does not follow the order in which they
    // were counted. The third row gives Filter before ColorSpace and still reads colour spaces
    // first, with 2 + 3 = 5 images in the lead. Both the lead and the reasons have a singular and
    // a plural form.
    struct Skips {
        std::vector<std::pair<Why, std::uint64_t>> counts;
        const char* text;
    } skips[] = {
        {{}, ""},
        {{{Why::ColorSpace, 1}}, "; 1 image left as it was: 1 in a colour space other than grey, RGB or CMYK"},
        {{{Why::Filter, 2}, {Why::ColorSpace, 3}},
         "; 5 images left as they were: 3 in colour spaces other than grey, RGB or CMYK, 2 in JPEG 2000, JBIG2 or "
         "CCITT"},
        {{{Why::Unreadable, 1}, {Why::SoftMask, 1}, {Why::Bits, 2}, {Why::Mask, 1}, {Why::Decode, 1}, {Why::TooLarge, 1}},
         "; 7 images left as they were: 1 with a Decode array, 1 with a mask, 2 with other than 8 bits a component, "
         "1 over 80 million pixels, 1 whose soft mask can't be resized, 1 that couldn't be read"},
    };
    // Each row gets a fresh report, so counts from an earlier row can't leak in. The skip counts
    // are an array indexed by the reason's enum value, hence the cast.
    for (const Skips& k : skips) {
        quorvant_optimize::OptimizeReport report;
        for (const auto& [why, n] : k.counts) report.images_skipped[static_cast<std::size_t>(why)] = n;
        EXPECT_EQ(ou::skipped_text(report), k.text);
    }
    // The outcome still holds the 3 images and 12 items from above, so the dialog's run joins both
    // parts, changes first. The reduce run shows only the part about images left alone.
    outcome.report.images_skipped[static_cast<std::size_t>(Why::ColorSpace)] = 2;
    EXPECT_EQ(ou::detail_of(outcome, ou::kOptimized),
              "; 3 images optimized, 12 items discarded; 2 images left as they were: 2 in colour spaces other than "
              "grey, RGB or CMYK");
    EXPECT_EQ(ou::detail_of(outcome, ou::kReduced),
              "; 2 images left as they were: 2 in colour spaces other than grey, RGB or CMYK");

    // The share is what was saved out of the old size, (2000 - 1000) / 2000 = 50%. Each size picks
    // its own unit, so KB and bytes can stand side by side.
    EXPECT_EQ(ou::saved_text("/d/report (optimized).pdf", 2000, 1000, ""),
              "Saved /d/report (optimized).pdf: 2.0 KB \u2192 1000 bytes (50% smaller)");
    EXPECT_EQ(ou::saved_text("/d/x.pdf", 2000, 1000, "; 3 images optimized, 12 items discarded"),
              "Saved /d/x.pdf: 2.0 KB \u2192 1000 bytes (50% smaller); 3 images optimized, 12 items discarded");
    // An equal or larger copy gets "(not smaller)" in place of a percentage, so the text never
    // shows 0% or a negative figure.
    EXPECT_EQ(ou::saved_text("/d/x.pdf", 1000, 1000, ""), "Saved /d/x.pdf: 1000 bytes \u2192 1000 bytes (not smaller)");
    EXPECT_EQ(ou::saved_text("/d/x.pdf", 1000, 1200, ""), "Saved /d/x.pdf: 1000 bytes \u2192 1.2 KB (not smaller)");
    // Whole percents, a tie to the even one: 87.5 → 88, 62.5 → 62.
    EXPECT_EQ(ou::saved_text("p", 8, 1, ""), "Saved p: 8 bytes \u2192 1 byte (88% smaller)");
    // 5 / 8 is exactly 62.5 in binary, a true tie. Rounding halves up would give 63 here, while
    // 87.5 gives 88 under both rules, so this row is the one that tells them apart.
    EXPECT_EQ(ou::saved_text("p", 8, 3, ""), "Saved p: 8 bytes \u2192 3 bytes (62% smaller)");
}

TEST(OptimizeTexts, QualityLevelsAndStageLines) {
    // The rows stand on both sides of each border: 35 and 36, 52 and 53, 70 and 71, 87 and 88.
    // Moving a border by one breaks a row.
    struct Quality {
        std::uint8_t q;
        const char* level;
    } levels[] = {{0, "Minimum"},  {25, "Minimum"}, {35, "Minimum"}, {36, "Low"},     {52, "Low"},
                  {53, "Medium"},  {60, "Medium"},  {70, "Medium"},  {71, "High"},    {85, "High"},
                  {87, "High"},    {88, "Maximum"}, {95, "Maximum"}, {100, "Maximum"}};
    // The quality is streamed as an int because a std::uint8_t would print as a character in the
    // failure message.
    for (const Quality& l : levels) EXPECT_EQ(ou::quality_level(l.q), l.level) << int{l.q};

    // A stage carries its kind, the images done and the images in all. Images share the bar from
    // 0.05 to 0.8, so 2 of 4 done is 0.05 + 0.75 * 2 / 4 = 0.425, and the line names the next
    // image, 3. Counts past the end are held at the last image (9 of 4 reads "image 4 of 4"), and
    // a total of zero reads "image 1 of 1" at 0.8 without dividing by zero.
    struct Line {
        oj::OptimizeStage stage;
        const char* message;
        float fraction;
    } lines[] = {
        {{Kind::RemovingUserData, 0, 0}, "Optimizing\u2026 removing user data", 0.0f},
        {{Kind::MergingFragments, 0, 0}, "Optimizing\u2026 merging image fragments", 0.03f},
        {{Kind::Image, 0, 4}, "Optimizing\u2026 image 1 of 4", 0.05f},
        {{Kind::Image, 2, 4}, "Optimizing\u2026 image 3 of 4", 0.425f},
        {{Kind::Image, 4, 4}, "Optimizing\u2026 image 4 of 4", 0.8f},
        {{Kind::Image, 9, 4}, "Optimizing\u2026 image 4 of 4", 0.8f},
        {{Kind::Image, 0, 0}, "Optimizing\u2026 image 1 of 1", 0.8f},
        {{Kind::CleaningUp, 0, 0}, "Optimizing\u2026 cleaning up", 0.8f},
        {{Kind::MergingObjects, 0, 0}, "Optimizing\u2026 merging identical objects", 0.85f},
        {{Kind::Writing, 0, 0}, "Optimizing\u2026 writing the copy", 0.9f},
    };
    for (const Line& l : lines) {
        const auto got = ou::stage_line(l.stage);
        EXPECT_EQ(got.message, l.message);
        EXPECT_NEAR(got.fraction, l.fraction, 1e-6) << l.message;
    }
}

// ---- the image row and the discard boxes on their own ----

TEST(OptimizeImageRow, TheThresholdFollowsTheTargetAndJpegStartsAtSixty) {
    // The row draws from these settings by reference on each frame, so the test can read them
    // after a click and also change them behind the row's back. They are declared before the
    // harness so that they outlive the drawing callback.
    quorvant_optimize::ImageSettings s;
    qt::Harness h([&](qt::Ui& ui) { ou::image_row(ui, "color", "Color Images", s); }, {900, 300});
    h.step();
    // The defaults keep the threshold at one and a half times the target: 150 * 1.5 = 225. The
    // Mobile preset has the same ratio with 96 and 144.
    EXPECT_EQ(h.get(Role::SpinButton, "Color Images: Bicubic downsampling to").value, 150.0);
    EXPECT_EQ(h.get(Role::SpinButton, "Color Images: for images above").value, 225.0);
    EXPECT_EQ(h.get(Role::ComboBox, "Color Images: Compression").value_text, "JPEG");
    EXPECT_EQ(h.get(Role::ComboBox, "Color Images: Quality").value_text, "Medium");

    // A threshold below the target is raised to it in the same frame; one that is no number stays.
    h.act(h.get(Role::SpinButton, "Color Images: for images above").id, qt::AccessAction::SetValue, 100);
    h.step();
    // The 100 typed in is below the target of 150, so the stored value itself is lifted to 150,
    // not just the number shown.
    EXPECT_EQ(s.threshold_ppi, 150.0);
    s.threshold_ppi = std::numeric_limits<double>::quiet_NaN();
    h.step();
    // A comparison with NaN is false, so "below the target" does not hold and the value is left
    // alone. The check uses isnan because NaN does not even equal itself.
    EXPECT_TRUE(std::isnan(s.threshold_ppi));
    s.threshold_ppi = 225;
    // The fields follow the downsampling box.
    h.click_node(Role::CheckBox, "Bicubic downsampling to");
    h.run(2);
    EXPECT_FALSE(s.downsample);
    EXPECT_TRUE(h.get(Role::SpinButton, "Color Images: Bicubic downsampling to").disabled);

    // Choosing takes two rounds of frames. The entries can be looked up only once the menu has
    // been drawn, and the choice reaches the settings only in the frames after the click on the
    // entry.
    auto choose = [&](std::string_view combo, std::string_view entry) {
        h.click_node(Role::ComboBox, combo);
        h.run(2);
        h.act(h.get(Role::MenuItem, entry).id, qt::AccessAction::Click);
        h.run(2);
    };
    // ZIP has no quality; JPEG chosen from it starts at 60, chosen again keeps what was set.
    choose("Color Images: Compression", "ZIP");
    EXPECT_EQ(s.compression.kind, quorvant_optimize::Compression::Kind::Zip);
    // With ZIP the quality box is gone from the tree, not merely disabled, so it has to be looked
    // up with find and not with get.
    EXPECT_FALSE(h.tree().find(Role::ComboBox, "Color Images: Quality"));
    choose("Color Images: Compression", "JPEG");
    EXPECT_EQ(s.compression, quorvant_optimize::Compression::jpeg(60));
    choose("Color Images: Quality", "Maximum");
    // Picking a level stores one number for it, here 95, which lies inside the range that
    // quality_level names "Maximum" (88 to 100).
    EXPECT_EQ(s.compression.quality, 95);
    choose("Color Images: Compression", "JPEG");
    EXPECT_EQ(s.compression.quality, 95);
    EXPECT_EQ(h.get(Role::ComboBox, "Color Images: Quality").value_text, "Maximum");
    choose("Color Images: Compression", "Retain existing");
    EXPECT_EQ(s.compression.kind, quorvant_optimize::Compression::Kind::Retain);
}

TEST(OptimizeDiscardBox, TickingAppendsAndUntickingRemovesEveryOccurrence) {
    std::vector<Hidden> list{Hidden::Metadata};
    // The box has no state of its own. It shows ticked when the list holds the category, so a list
    // changed from outside shows in the next frame.
    qt::Harness h([&](qt::Ui& ui) { ou::discard_box(ui, list, Hidden::Bookmarks, "Discard bookmarks"); }, {600, 100});
    h.step();
    EXPECT_EQ(h.get(Role::CheckBox, "Discard bookmarks").toggled, false);
    h.click_node(Role::CheckBox, "Discard bookmarks");
    h.run(2);
    EXPECT_EQ(list, (std::vector<Hidden>{Hidden::Metadata, Hidden::Bookmarks}));
    EXPECT_EQ(h.get(Role::CheckBox, "Discard bookmarks").toggled, true);
    // A list that holds it twice (ticked, and put there by another way) loses both at once.
    list = {Hidden::Bookmarks, Hidden::Metadata, Hidden::Bookmarks};
    // One frame is drawn before the click so that the box already shows ticked from the list just
    // assigned; the click then unticks it.
    h.step();
    h.click_node(Role::CheckBox, "Discard bookmarks");
    h.run(2);
    EXPECT_EQ(list, (std::vector<Hidden>{Hidden::Metadata}));
}

// ---- the dialog ----

struct Dialogs : Fixture {
    Dialogs() : Fixture(true, {1100, 800}) {}
    // Puts the dialog straight into the app's single dialog slot, replacing one that is open, and
    // runs frames so its controls can be found. The draft belongs to the app's optimizer and not
    // to the dialog, so opening it again shows the earlier changes.
    void open_optimizer() {
        app->dialog = st::Dialog(K::Optimize);
        run(3);
    }
    const qt::AccessNode& node(Role role, std::string_view label) const { return h->get(role, label); }
    std::string combo_text(std::string_view label) const { return node(Role::ComboBox, label).value_text; }
    // A control that reports no toggle state counts as unticked.
    bool ticked(std::string_view label) const { return node(Role::CheckBox, label).toggled.value_or(false); }
    // Sets the number through the accessibility action, without typing, then gives the dialog two
    // frames to take it into the draft.
    void set_value(std::string_view label, double v) {
        h->act(node(Role::SpinButton, label).id, qt::AccessAction::SetValue, v);
        run(2);
    }
    // Returns the live draft, not a copy. EachBoxSetsItsCategoryOrFlag keeps pointers into it
    // across clicks, which works only while the dialog changes the draft in place.
    ou::OptimizeDraft& draft() { return app->optimizer->draft; }
};

// The tests find each box by its exact label, so a text changed in the dialog has to change here
// as well. Of these, the standard preset ticks only alternate images and page thumbnails.
constexpr std::string_view kObjectBoxes[] = {
    "Discard all links, actions and JavaScript", "Discard alternate images", "Discard embedded page thumbnails",
    "Discard document tags", "Discard embedded print settings", "Discard bookmarks", "Flatten form fields",
    "Discard hidden layer content"};
// None of these is ticked on a fresh run: they remove content of the user's, so they are there
// only by choice.
constexpr std::string_view kUserDataBoxes[] = {
    "Discard all comments, forms and multimedia", "Discard document information and metadata",
    "Discard all object data (file attachments)", "Discard private data of other applications",
    "Discard hidden text"};

TEST(OptimizerDialog, AFreshRunShowsTheStandardPresetAndNothingDiscarded) {
    Dialogs f;
    f.open("a.pdf", one_page_pdf());
    f.run(2);
    f.open_optimizer();
    EXPECT_TRUE(f.shows(Role::Label, "PDF Optimizer"));
    EXPECT_EQ(f.combo_text("Settings"), "Standard");
    EXPECT_EQ(f.combo_text("Compatibility"), "Retain existing");
    for (const char* title : {"Color Images", "Grayscale Images"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(f.node(Role::SpinButton, fmt::format("{}: Bicubic downsampling to", title)).value, 150.0);
        EXPECT_EQ(f.node(Role::SpinButton, fmt::format("{}: for images above", title)).value, 225.0);
        EXPECT_EQ(f.combo_text(fmt::format("{}: Compression", title)), "JPEG");
        EXPECT_EQ(f.combo_text(fmt::format("{}: Quality", title)), "Medium");
    }
    EXPECT_TRUE(f.ticked("Merge image fragments"));
    EXPECT_TRUE(f.shows(Role::Label, "Each image is measured where pages draw it; an image is replaced only if the result is smaller."));
    // The version menu: the six versions, the numbers as they stand.
    f.click(Role::ComboBox, "Compatibility");
    for (const char* v : {"Retain existing", "PDF 1.4", "PDF 1.5", "PDF 1.6", "PDF 1.7", "PDF 2.0"})
        EXPECT_TRUE(f.h->tree().find(Role::MenuItem, v)) << v;
    // Closes the menu without choosing, so the version stays "Retain existing" and the open menu
    // is not in the way of the next click.
    f.h->key(qt::Key::Escape);
    f.run(2);

    f.click(Role::Button, "Discard Objects");
    EXPECT_EQ(f.draft().section, ou::kDiscardObjects);
    for (const auto label : kObjectBoxes) {
        const bool preset_on = label == "Discard alternate images" || label == "Discard embedded page thumbnails";
        EXPECT_EQ(f.ticked(label), preset_on) << label;
    }
    f.click(Role::Button, "Discard User Data");
    for (const auto label : kUserDataBoxes) EXPECT_FALSE(f.ticked(label)) << label;
    f.click(Role::Button, "Clean Up");
    for (const char* label : {"Use Flate to encode streams that are not encoded",
                              "In streams that use LZW encoding, use Flate instead", "Remove invalid links and bookmarks",
                              "Remove unreferenced named destinations", "Compress document structure (object streams)"})
        EXPECT_TRUE(f.ticked(label)) << label;
    EXPECT_TRUE(f.ticked("Remove unused objects and merge identical ones"));
    EXPECT_TRUE(f.node(Role::CheckBox, "Remove unused objects and merge identical ones").disabled);
}

// The boxes set what the table says: the discard list in the order ticked, or one flag each.
TEST(OptimizerDialog, EachBoxSetsItsCategoryOrFlag) {
    Dialogs f;
    f.open("a.pdf", one_page_pdf());
    f.open_optimizer();
    f.click(Role::Button, "Discard User Data");
    // Clicked in an order other than the dialog's: hidden text is the last box on the page but
    // comes first here. A list rebuilt in page order would therefore fail the comparison.
    const std::pair<std::string_view, Hidden> user[] = {
        {"Discard hidden text", Hidden::HiddenText},
        {"Discard all comments, forms and multimedia", Hidden::Comments},
        {"Discard document information and metadata", Hidden::Metadata},
        {"Discard all object data (file attachments)", Hidden::FileAttachments},
        {"Discard private data of other applications", Hidden::PrivateData}};
    for (const auto& [label, kind] : user) f.click(Role::CheckBox, label);
    std::vector<Hidden> expected;
    for (const auto& [label, kind] : user) expected.push_back(kind);
    EXPECT_EQ(f.draft().hidden, expected);

    f.click(Role::Button, "Discard Objects");
    for (const auto label : {"Discard all links, actions and JavaScript", "Discard bookmarks", "Flatten form fields",
                             "Discard hidden layer content"})
        f.click(Role::CheckBox, label);
    // Both sections feed the same list, so these four follow the five already there, and changing
    // section keeps what was ticked before.
    for (const Hidden h : {Hidden::LinksActionsScripts, Hidden::Bookmarks, Hidden::FormFields, Hidden::HiddenLayers})
        expected.push_back(h);
    EXPECT_EQ(f.draft().hidden, expected);
    // "Discard bookmarks" ticked again after unticking goes to the end, once.
    f.click(Role::CheckBox, "Discard bookmarks");
    f.click(Role::CheckBox, "Discard bookmarks");
    // Does to the expected list what the two clicks do to the draft: the first removes the
    // category from the middle, the second appends it.
    std::erase(expected, Hidden::Bookmarks);
    expected.push_back(Hidden::Bookmarks);
    EXPECT_EQ(f.draft().hidden, expected);

    auto& o = f.draft().options;
    // These boxes start in different states, two ticked by the preset and two not, so each is
    // compared with its own earlier value and not with a fixed one.
    const std::pair<std::string_view, bool*> flags[] = {
        {"Discard alternate images", &o.discard_alternates},
        {"Discard embedded page thumbnails", &o.discard_thumbnails},
        {"Discard document tags", &o.discard_tags},
        {"Discard embedded print settings", &o.discard_print_settings}};
    for (const auto& [label, flag] : flags) {
        const bool before = *flag;
        f.click(Role::CheckBox, label);
        EXPECT_EQ(*flag, !before) << label;
    }
    f.click(Role::Button, "Clean Up");
    // All five start ticked, so a single click has to leave each flag false.
    const std::pair<std::string_view, bool*> clean[] = {
        {"Use Flate to encode streams that are not encoded", &o.flate_unencoded},
        {"In streams that use LZW encoding, use Flate instead", &o.convert_lzw},
        {"Remove invalid links and bookmarks", &o.remove_invalid_links},
        {"Remove unreferenced named destinations", &o.remove_unreferenced_dests},
        {"Compress document structure (object streams)", &o.object_streams}};
    for (const auto& [label, flag] : clean) {
        f.click(Role::CheckBox, label);
        EXPECT_FALSE(*flag) << label;
    }
    // Always on, whatever is clicked.
    f.click(Role::CheckBox, "Remove unused objects and merge identical ones");
    EXPECT_TRUE(f.ticked("Remove unused objects and merge identical ones"));
    f.click(Role::Button, "Images");
    f.click(Role::CheckBox, "Merge image fragments");
    EXPECT_FALSE(o.merge_fragments);
}

// 160 ppi is no preset; Standard again puts back every field and keeps the list.
TEST(OptimizerDialog, AChangeShowsCustomAndAPresetPutsEveryFieldBackButTheList) {
    Dialogs f;
    f.open("a.pdf", one_page_pdf());
    f.open_optimizer();
    f.click(Role::Button, "Discard Objects");
    f.click(Role::CheckBox, "Discard bookmarks");
    f.click(Role::CheckBox, "Discard document tags");
    // Presets are compared by the options alone. Bookmarks go into the discard list, which no
    // preset covers, so it is the tags flag that turns "Standard" into "Custom".
    EXPECT_EQ(f.combo_text("Settings"), "Custom") << "one flag away from Standard";
    f.click(Role::Button, "Images");
    f.set_value("Color Images: Bicubic downsampling to", 160);
    EXPECT_EQ(f.draft().options.color_images.target_ppi, 160.0);
    f.choose("Grayscale Images: Compression", "ZIP");
    f.choose("Compatibility", "PDF 1.6");
    EXPECT_EQ(f.combo_text("Settings"), "Custom");

    f.choose("Settings", "Mobile");
    EXPECT_EQ(f.combo_text("Settings"), "Mobile");
    EXPECT_EQ(f.node(Role::SpinButton, "Color Images: Bicubic downsampling to").value, 96.0);
    EXPECT_EQ(f.node(Role::SpinButton, "Grayscale Images: for images above").value, 144.0);
    EXPECT_EQ(f.combo_text("Grayscale Images: Quality"), "High");
    EXPECT_EQ(f.combo_text("Compatibility"), "Retain existing");
    f.choose("Settings", "Standard");
    // Standard is the default-constructed options. Comparing the whole struct shows that the 160
    // ppi, the ZIP, the version and the tags flag all went back, including fields that have no
    // control checked here.
    EXPECT_EQ(f.draft().options, quorvant_optimize::OptimizeOptions{});
    EXPECT_EQ(f.combo_text("Settings"), "Standard");
    EXPECT_EQ(f.draft().hidden, (std::vector<Hidden>{Hidden::Bookmarks}));
}

// PDF 1.4 has no object streams: the box is unticked and disabled, and the stored choice shows
// again with another version, ticked or not.
TEST(OptimizerDialog, PdfOnePointFourHoldsTheObjectStreamsChoice) {
    // Both stored values are needed: with one alone, a dialog that always ticks or always clears
    // the box on leaving PDF 1.4 would still pass.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        Dialogs f;
        f.open("a.pdf", one_page_pdf());
        f.open_optimizer();
        f.draft().options.object_streams = stored;
        f.click(Role::Button, "Clean Up");
        const std::string_view box = "Compress document structure (object streams)";
        EXPECT_EQ(f.ticked(box), stored);
        f.choose("Compatibility", "PDF 1.4");
        EXPECT_FALSE(f.ticked(box));
        EXPECT_TRUE(f.node(Role::CheckBox, box).disabled);
        f.click(Role::CheckBox, box);
        // The box shows unticked, but the choice in the options stays as stored. Reading the box
        // back into the options would lose it, and the click on the disabled box must not change
        // it either.
        EXPECT_EQ(f.draft().options.object_streams, stored);
        f.choose("Compatibility", "PDF 1.5");
        EXPECT_FALSE(f.node(Role::CheckBox, box).disabled);
        EXPECT_EQ(f.ticked(box), stored);
        f.choose("Compatibility", "PDF 1.4");
        // Leaving PDF 1.4 for "Retain existing" has to free the box just as a later version does.
        f.choose("Compatibility", "Retain existing");
        EXPECT_EQ(f.ticked(box), stored);
    }
}

// Cancel keeps every change and the section; OK asks for the run and closes.
TEST(OptimizerDialog, CancelKeepsTheChangesAndOkStartsTheRun) {
    Dialogs f;
    f.open("a.pdf", one_page_pdf());
    f.open_optimizer();
    f.set_value("Grayscale Images: Bicubic downsampling to", 120);
    f.click(Role::Button, "Discard User Data");
    f.click(Role::CheckBox, "Discard hidden text");
    f.click(Role::Button, "Cancel");
    EXPECT_FALSE(f.app->dialog);
    // Cancel closes the dialog without asking for a run, though the changes stay in the draft for
    // the next time.
    EXPECT_TRUE(f.calls.empty());
    f.open_optimizer();
    // The section is part of the draft, so the dialog opens again where it was left and not on the
    // images.
    EXPECT_EQ(f.draft().section, ou::kDiscardUserData);
    EXPECT_TRUE(f.ticked("Discard hidden text"));
    f.click(Role::Button, "Images");
    EXPECT_EQ(f.node(Role::SpinButton, "Grayscale Images: Bicubic downsampling to").value, 120.0);
    EXPECT_EQ(f.combo_text("Settings"), "Custom");
    f.click(Role::Button, "OK");
    EXPECT_FALSE(f.app->dialog);
    // Here the start is only recorded by name and no job runs. The Jobs fixture below puts the
    // default start_optimize in its place to get a real run.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"optimize"}));
}

// The row of heads, read as one label, is the sign that the table is there. The tests wait for it
// with until, since measuring a document can take more than one frame.
bool shows_table(const Fixture& f) { return f.shows(Role::Label, "Description Bytes Percentage"); }

// "Audit space usage…" switches to the audit, whose "OK" brings the optimizer back as it was.
TEST(SpaceAuditDialog, MeasuresTheActiveDocumentAndLeadsBackToTheOptimizer) {
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!fs::exists(path)) GTEST_SKIP() << "corpus missing";
    const std::string bytes = quorvant_testkit::read_file(path.string());
    Dialogs f;
    f.open("tracemonkey.pdf", bytes);
    f.run(2);
    f.open_optimizer();
    f.click(Role::Button, "Clean Up");
    f.click(Role::Button, "Audit space usage\u2026");
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, K::AuditSpace);
    EXPECT_TRUE(f.shows(Role::Label, "Space Audit"));
    ASSERT_TRUE(f.until([&] { return shows_table(f); }));
    const auto* doc = f.app->tab_document(0);
    ASSERT_TRUE(doc && doc->editor);
    expect_audit_of(f, *doc);
    std::string total_line;
    // Keeps the total as it reads now, so that a second measurement would show in the text as well
    // as in the generation count.
    for (const auto& n : f.h->tree().nodes())
        if (n.role == Role::Label && n.label.starts_with("Total ")) total_line = n.label;
    ASSERT_FALSE(total_line.empty());
    // An edit while it is open measures nothing again: the rows stay those it opened on.
    const auto generation = f.app->space_audit->generation;
    // The edit moves the document's change count, which makes the Properties tab measure again.
    // This dialog must not follow it while open.
    ASSERT_TRUE(f.app->apply_edit_to(doc->id, quorvant_engine::edit::SetInfoEntry{"Title", "Changed"}));
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label, total_line));
    EXPECT_EQ(f.app->space_audit->generation, generation);
    f.click(Role::Button, "OK");
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, K::Optimize);
    EXPECT_EQ(f.draft().section, ou::kCleanUp);
}

TEST(SpaceAuditDialog, WithoutADocumentOnlyTheHeadsAndTheTotal) {
    Dialogs f;
    f.open_optimizer();
    f.click(Role::Button, "Audit space usage\u2026");
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, K::AuditSpace);
    EXPECT_TRUE(shows_table(f));
    // With no bytes at all the total still reads 100.00%, so the share is not worked out as 0 / 0.
    EXPECT_TRUE(f.shows(Role::Label, "Total 0 100.00%"));
    EXPECT_TRUE(f.app->space_audit->rows.empty());
}

// The Properties tab keeps one set of rows for one document state: an undo measures again
// (its change count moved), another tab is measured, and the first again after it.
TEST(SpaceAuditCache, AnUndoAndAnotherTabMeasureAgain) {
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!fs::exists(path)) GTEST_SKIP() << "corpus missing";
    Dialogs f;
    const auto first = f.open("tracemonkey.pdf", quorvant_testkit::read_file(path.string()));
    f.open("small.pdf", one_page_pdf());
    f.app->active = 0;
    f.run(2);
    // The edit comes before the first measurement, so that the undo further down has something to
    // take back and changes a state already measured.
    ASSERT_TRUE(f.app->apply_edit_to(first, quorvant_engine::edit::SetInfoEntry{"Title", "Changed"}));
    f.run(2);
    auto& cache = *f.app->space_audit;
    // The key holds the document and its change count. The id tells the two tabs apart and the
    // count tells two states of one tab apart, so the rows belong to the current state only if
    // both match.
    auto measured = [&](std::size_t tab) {
        const auto* doc = f.app->tab_document(tab);
        return cache.rows_key && cache.rows_key->doc == doc->id.value && cache.rows_key->changes == doc->changes;
    };
    f.app->dialog = st::Dialog::properties(st::PropsTab::SpaceAudit);
    ASSERT_TRUE(f.until([&] { return measured(0) && shows_table(f); }));
    const auto generation = cache.generation;
    f.run(3);
    EXPECT_EQ(cache.generation, generation) << "measured once for one state";

    f.app->undo();
    // Waiting for the table alone would not do, since rows of the state before may still be on
    // show. The key says that these are the new ones.
    ASSERT_TRUE(f.until([&] { return measured(0) && shows_table(f); }));
    EXPECT_EQ(cache.generation, generation + 1);

    f.app->active = 1;
    ASSERT_TRUE(f.until([&] { return measured(1) && shows_table(f); }));
    f.app->active = 0;
    ASSERT_TRUE(f.until([&] { return measured(0) && shows_table(f); }));
    // One for the undo, one for the second tab and one for coming back. The first tab has not
    // changed in between, but its rows were replaced by the second tab's, so it has to be measured
    // again.
    EXPECT_EQ(cache.generation, generation + 3);
}

// ---- the job, with a stand-in held at each stage ----

// A stand-in job: it reports the stages it is given one at a time, each once the test lets it,
// and ends with `outcome` (or what `end` says) once let past the last.
struct Script {
    std::mutex m;
    std::condition_variable cv;
    // What the job does is set here before it starts, because the worker reads the stages, the
    // ending and the size without taking the lock.
    std::vector<oj::OptimizeStage> stages;
    // Stage i waits until allowed is above i, so allowing n lets n stages through in all. One more
    // than the number of stages lets the job end. The worker uses both counts and the flag below
    // under the mutex.
    std::size_t allowed = 0, reported = 0;
    bool finished = false;
    bool throws = false;
    std::optional<ou::JobResult> end;
    std::uint64_t size = 100;

    // Takes the total number of stages allowed, not a step to add. The lock is released before the
    // notification so the woken worker can take it at once.
    void allow(std::size_t n) {
        {
            std::lock_guard lock(m);
            allowed = n;
        }
        cv.notify_all();
    }
    // Waits until the worker reported `n` stages (or ended).
    bool reached(std::size_t n) {
        std::unique_lock lock(m);
        // Also wakes when the job has ended, so a run cut short does not use up the ten seconds.
        // On a timeout it returns false and the caller's assertion fails without hanging.
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return reported >= n || finished; });
    }
    bool done() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return finished; });
    }
    // Runs on the worker thread and plays the engine's part: it passes on each stage, stops when
    // the callback says so, and otherwise gives its ending. Each way out marks the script finished
    // first, so that done() can return.
    ou::JobResult run(const oj::Progress& progress) {
        auto mark_finished = [&] {
            std::lock_guard lock(m);
            finished = true;
            cv.notify_all();
        };
        for (std::size_t i = 0; i < stages.size(); ++i) {
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return allowed > i; });
            }
            // Called without the lock, so the test can go on allowing stages meanwhile. The count
            // goes up only after the call returns, so reached(n) means the app's side has been
            // given the nth stage.
            const bool go = progress(stages[i]);
            {
                std::lock_guard lock(m);
                ++reported;
            }
            cv.notify_all();
            // A false from the callback is how a cancel arrives. The job then ends with the
            // engine's cancelled error, and the remaining stages are never reported.
            if (!go) {
                mark_finished();
                return std::unexpected(quorvant_engine::EditError::cancelled());
            }
        }
        {
            std::unique_lock lock(m);
            // One more gate after the last stage, so a test can look at the final line before the
            // result exists. With no stages at all the job waits here for allow(1).
            cv.wait(lock, [&] { return allowed > stages.size(); });
        }
        if (throws) {
            // The flag has to be set before the throw; otherwise done() would wait out its ten
            // seconds for a job that has already gone.
            mark_finished();
            throw std::runtime_error("out of the blue");
        }
        ou::JobResult out = end ? *end : ou::JobResult(oj::OptimizeOutcome{});
        // Only the length of the copy matters to these tests, so it is filled with one letter.
        // With a scripted ending the bytes are left alone, since that ending may be an error with
        // no outcome to write to.
        if (!end) out->bytes = std::make_shared<const std::vector<std::uint8_t>>(size, 'x');
        mark_finished();
        return out;
    }
};

// The window's own start, polling and saving are in use here; only the two ends are replaced. The
// work comes from a Script instead of the engine, and save dialogs are collected in a list instead
// of being shown.
struct Jobs : Fixture {
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::vector<pk::Waiting> asked;
    int prepared = 0;
    Jobs() : Fixture(true, {1000, 700}) {
        // The base fixture only records the start, so the default is put back to let OK in the
        // dialog really begin a job.
        services().start_optimize = d::Services::defaults().start_optimize;
        app->services().show_picker = [this](QuorvantApp&, pk::Waiting w) { asked.push_back(std::move(w)); };
        app->optimizer->prepare = [this](quorvant_engine::Session&, quorvant_engine::doc_state::DocId,
                                         const quorvant_optimize::OptimizeOptions&, const std::vector<Hidden>&)
            -> quorvant_core::Result<ou::Work, quorvant_engine::EditError> {
            // Counts the starts that got as far as preparing work. One refused earlier, because a
            // job is running or no document is open, leaves it unchanged.
            ++prepared;
            // The work holds its own share of the script, so a test can put in a new one for the
            // next run while an earlier worker still uses the old one.
            auto s = script;
            return ou::Work([s](const oj::Progress& p) { return s->run(p); });
        };
    }
    ~Jobs() {
        // A worker still held is let go, so it ends before the script does.
        script->allow(std::numeric_limits<std::size_t>::max());
        // With no worker to set the flag this would wait out its ten seconds, which is why the
        // refused-thread and no-document cases set it themselves.
        script->done();
    }
    std::string toast() const { return app->toast.value_or(""); }
    std::string line() const { return app->progress ? app->progress->title : ""; }
    // Lets the worker report `n` stages in all and takes the last one in.
    void to_stage(std::size_t n) {
        script->allow(n);
        ASSERT_TRUE(script->reached(n));
        step();
    }
    // Lets the worker end and takes its result in (stored just after the script ends).
    void to_end() {
        script->allow(script->stages.size() + 1);
        ASSERT_TRUE(script->done());
        // The script is finished slightly before the app has its result, so frames are run until
        // the job is gone. The limit of 2000 rounds lets the test fail on its own checks instead
        // of looping forever.
        for (int i = 0; i < 2000 && app->optimizer->job; ++i) {
            step();
            if (app->optimizer->job) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Answers the save dialog with `path`.
    void answer(const std::string& path) {
        ASSERT_EQ(asked.size(), 1u) << toast();
        auto w = std::move(asked.front());
        asked.clear();
        {
            pk::Showing guard(app->pickers.showing, nullptr);
            // The answer goes into the app's queue of picked paths together with what is to be
            // done next. Nothing is written until the frames below take it out.
            app->pickers.picked->push(pk::Picked{w.guard, {path}, std::move(w.then)});
        }
        run(3);
    }
};

// Images appear four times for three images, as the stage carries the number done, from 0 to 3.
// Tests refer to positions in this list: the fourth entry has one image done and so reads "image 2
// of 3".
const std::vector<oj::OptimizeStage> kAllStages{
    {Kind::RemovingUserData, 0, 0}, {Kind::MergingFragments, 0, 0}, {Kind::Image, 0, 3}, {Kind::Image, 1, 3},
    {Kind::Image, 2, 3},           {Kind::Image, 3, 3},            {Kind::CleaningUp, 0, 0}, {Kind::MergingObjects, 0, 0},
    {Kind::Writing, 0, 0}};

// The line follows the stages; the copy is asked for and saved with its sizes in the notice.
TEST(OptimizeJob, TheLineFollowsTheStagesAndTheCopyIsSaved) {
    Jobs f;
    const std::string pdf = one_page_pdf();
    f.open("annual.report.pdf", pdf);
    f.run(2);
    const auto* doc = f.app->tab_document(0);
    const auto changes = doc->changes;
    f.script->stages = kAllStages;
    // Half the size makes the run count as a success.
    f.script->size = pdf.size() / 2;
    f.app->dialog = st::Dialog(K::Optimize);
    f.run(3);
    f.click(Role::Button, "OK");
    EXPECT_FALSE(f.app->dialog);
    ASSERT_TRUE(f.app->optimizer->job);
    EXPECT_EQ(f.line(), "Optimizing\u2026 removing user data") << "the first poll right after the start";
    EXPECT_TRUE(f.app->progress->cancellable);
    // Row i is what the window shows after i + 1 reports. Three images move the bar by 0.75 / 3 =
    // 0.25 each, giving 0.05, 0.3, 0.55 and 0.8. Between the two "image 3 of 3" rows only the bar
    // moves, because the name stops at the last image.
    const std::pair<const char*, float> seen[] = {
        {"Optimizing\u2026 removing user data", 0.0f}, {"Optimizing\u2026 merging image fragments", 0.03f},
        {"Optimizing\u2026 image 1 of 3", 0.05f},      {"Optimizing\u2026 image 2 of 3", 0.3f},
        {"Optimizing\u2026 image 3 of 3", 0.55f},      {"Optimizing\u2026 image 3 of 3", 0.8f},
        {"Optimizing\u2026 cleaning up", 0.8f},        {"Optimizing\u2026 merging identical objects", 0.85f},
        {"Optimizing\u2026 writing the copy", 0.9f}};
    for (std::size_t i = 0; i < std::size(seen); ++i) {
        f.to_stage(i + 1);
        EXPECT_EQ(f.line(), seen[i].first);
        EXPECT_NEAR(f.app->progress->fraction, seen[i].second, 1e-6) << seen[i].first;
    }
    f.to_end();
    EXPECT_FALSE(f.app->optimizer->job);
    EXPECT_FALSE(f.app->progress);
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked.front().ask.kind, pk::AskKind::SaveFile);
    EXPECT_EQ(f.asked.front().ask.file_name, "annual.report (optimized).pdf");
    EXPECT_EQ(f.asked.front().ask.filters, (pk::Filters{{"PDF", {"pdf"}}}));
    // mkdtemp writes the final name over the X characters, so this has to be an array that can be
    // changed and not a pointer to a literal.
    char dir_template[] = "/tmp/qv-optimize-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir_template));
    const fs::path out = fs::path(dir_template) / "annual.report (optimized).pdf";
    f.answer(out.string());
    EXPECT_EQ(fs::file_size(out), pdf.size() / 2);
    // No detail is expected, because the scripted outcome carries an empty report.
    EXPECT_EQ(f.toast(), ou::saved_text(out.string(), pdf.size(), pdf.size() / 2, ""));
    EXPECT_EQ(f.app->tab_document(0)->changes, changes) << "the open document is not changed";
    fs::remove_all(dir_template);
}

// Cancel shows "Cancelling…" with no cancel control while the bar keeps its stage; the engine
// stopping at its next stage ends it with "Optimization cancelled".
TEST(OptimizeJob, CancelWaitsForTheNextStageAndEndsWithoutAFile) {
    Jobs f;
    f.open("a.pdf", one_page_pdf());
    f.run(2);
    f.script->stages = kAllStages;
    f.app->reduce_file_size();
    f.to_stage(4);
    ASSERT_EQ(f.line(), "Optimizing\u2026 image 2 of 3");
    // The notice's own Cancel, while the line is the optimizer's.
    EXPECT_TRUE(f.app->optimize_notice);
    f.app->services().commands.cancel_optimize(*f.app);
    f.step();
    EXPECT_EQ(f.line(), "Cancelling\u2026");
    EXPECT_FALSE(f.app->progress->cancellable);
    // One image of three is done, 0.05 + 0.75 / 3 = 0.3, and the cancel does not move it.
    EXPECT_NEAR(f.app->progress->fraction, 0.3f, 1e-6);
    // The worker learns of the cancel only when it next reports, so one more stage must be let
    // through. That report gets false back and the job ends there.
    f.to_stage(5);
    ASSERT_TRUE(f.until([&] { return !f.app->optimizer->job; }));
    EXPECT_EQ(f.toast(), "Optimization cancelled");
    EXPECT_FALSE(f.app->optimizer->job);
    EXPECT_FALSE(f.app->progress);
    EXPECT_FALSE(f.app->optimize_notice);
    EXPECT_TRUE(f.asked.empty());
}

// The endings that are no copy: the engine's failure, something escaping the worker, a thread
// that cannot start, a second start while one runs, the document closed meanwhile.
TEST(OptimizeJob, FailuresAndOneJobAtATime) {
    {
        SCOPED_TRACE("the job's own failure");
        Jobs f;
        f.open("a.pdf", one_page_pdf());
        // There are no stages, so to_end opens the last gate with allow(1) and the failure comes
        // straight back. Its message follows the colon in the notice.
        f.script->end = std::unexpected(quorvant_engine::EditError::optimize("the document has no page tree"));
        f.app->reduce_file_size();
        f.to_end();
        EXPECT_EQ(f.toast(), "Couldn't optimize the file: the document has no page tree");
        EXPECT_FALSE(f.app->optimizer->job);
    }
    {
        SCOPED_TRACE("something escaped the worker");
        Jobs f;
        f.open("a.pdf", one_page_pdf());
        f.script->stages = {{Kind::RemovingUserData, 0, 0}};
        f.script->throws = true;
        f.app->reduce_file_size();
        f.to_end();
        // The exception's own text is left out of the notice, unlike the message of an engine
        // error.
        EXPECT_EQ(f.toast(), "Couldn't optimize the file");
        EXPECT_FALSE(f.app->optimizer->job);
        EXPECT_FALSE(f.app->progress);
    }
    {
        SCOPED_TRACE("the thread cannot start");
        Jobs f;
        f.open("a.pdf", one_page_pdf());
        const std::system_error refused(std::make_error_code(std::errc::resource_unavailable_try_again));
        // Stands in for a system that refuses a new thread. The work handed over is dropped
        // without being run.
        f.app->optimizer->spawn = [&](std::function<void()>) { throw refused; };
        f.app->reduce_file_size();
        // No frame has run yet: the start itself reports the failure.
        EXPECT_EQ(f.toast(), fmt::format("Couldn't optimize the file: {}", refused.what()));
        EXPECT_FALSE(f.app->optimizer->job) << "no job after the first poll";
        f.script->allow(1);  // the work never started
        f.script->finished = true;
    }
    {
        SCOPED_TRACE("one at a time");
        Jobs f;
        f.open("a.pdf", one_page_pdf());
        // This stage is not allowed until the fixture goes away, so the first job is certain to be
        // running during the two attempts below.
        f.script->stages = {{Kind::RemovingUserData, 0, 0}};
        f.app->reduce_file_size();
        f.app->dialog = st::Dialog(K::Optimize);
        f.run(3);
        f.click(Role::Button, "OK");
        EXPECT_EQ(f.toast(), "Optimization is already running");
        // The second start was turned down before any work was prepared for it.
        EXPECT_EQ(f.prepared, 1);
        f.app->reduce_file_size();
        EXPECT_EQ(f.prepared, 1);
        EXPECT_TRUE(f.app->optimizer->job) << "the running job goes on";
    }
    {
        SCOPED_TRACE("the document closed before the end");
        Jobs f;
        f.open("a.pdf", one_page_pdf());
        f.script->size = 10;
        f.app->reduce_file_size();
        f.app->close_tab(0);
        f.run(2);
        // Counted after the tab is closed and the frames have run, so that only a notice caused by
        // the job's end could change it.
        const auto notices = f.app->notices_shown;
        f.to_end();
        EXPECT_FALSE(f.app->optimizer->job);
        EXPECT_EQ(f.app->notices_shown, notices);
        EXPECT_TRUE(f.asked.empty());
    }
    {
        SCOPED_TRACE("no document");
        Jobs f;
        f.app->reduce_file_size();
        f.app->dialog = st::Dialog(K::Optimize);
        f.run(3);
        f.click(Role::Button, "OK");
        EXPECT_EQ(f.prepared, 0);
        EXPECT_FALSE(f.app->optimizer->job);
        f.script->finished = true;
    }
}

// A print job's line stays: the optimizer takes the line only once nothing else shows one.
// (Polled by hand: a frame would let printing, which has no job here, give its line back.)
TEST(OptimizeJob, AnotherActivitysLineIsNotTakenOver) {
    Jobs f;
    f.open("a.pdf", one_page_pdf());
    f.run(2);
    f.app->progress = quorvant_ui::app::ProgressRecord{"Sending to Office\u2026", 0.0f, true, {}};
    f.app->print_tasks.showing_progress = true;
    f.script->stages = kAllStages;
    f.app->reduce_file_size();
    // The helper to_stage would run a frame, so the worker is let on and waited for directly.
    f.script->allow(3);
    ASSERT_TRUE(f.script->reached(3));
    f.app->poll_optimize();
    EXPECT_EQ(f.line(), "Sending to Office\u2026");
    EXPECT_FALSE(f.app->optimize_notice);
    f.app->progress.reset();
    f.app->print_tasks.showing_progress = false;
    f.app->poll_optimize();
    // The line picks up at the latest stage, the third, with no image done yet. The two stages
    // reported while the line belonged to printing are not shown afterwards.
    EXPECT_EQ(f.line(), "Optimizing\u2026 image 1 of 3");
    EXPECT_TRUE(f.app->optimize_notice);
}

// A reduce run keeps no copy that is not smaller; from the dialog it is still offered.
TEST(OptimizeJob, AReduceRunThatDoesNotShrinkSavesNothing) {
    Jobs f;
    const std::string pdf = one_page_pdf();
    f.open("a.pdf", pdf);
    // An equal size is the border case: it already counts as not smaller.
    f.script->size = pdf.size();
    f.app->reduce_file_size();
    f.to_end();
    EXPECT_EQ(f.toast(), fmt::format("This file is already as small as it can be made ({}). No copy was saved.",
                                     ou::size_text(pdf.size())));
    EXPECT_TRUE(f.asked.empty());

    // A script serves one run, since its counts and its finished flag are not put back. The
    // prepare callback takes whichever script is current when a run starts.
    f.script = std::make_shared<Script>();
    f.script->size = pdf.size() + 10;
    f.app->start_optimize(ou::kOptimized, {}, {});
    f.to_end();
    ASSERT_EQ(f.asked.size(), 1u);
    char dir_template[] = "/tmp/qv-optimize-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir_template));
    const std::string out = std::string(dir_template) + "/a (optimized).pdf";
    f.answer(out);
    EXPECT_EQ(f.toast(), ou::saved_text(out, pdf.size(), pdf.size() + 10, ""));
    EXPECT_NE(f.toast().find("(not smaller)"), std::string::npos);
    // A folder that cannot be written leaves the target alone and says why.
    f.script = std::make_shared<Script>();
    f.app->start_optimize(ou::kOptimized, {}, {});
    f.to_end();
    // The folder is not created on the way to the file, so the write fails. The end of the notice
    // is left unchecked because the reason comes from the system.
    f.answer(std::string(dir_template) + "/missing/a.pdf");
    EXPECT_TRUE(f.toast().starts_with(fmt::format("Couldn't write {}/missing/a.pdf: ", dir_template))) << f.toast();
    fs::remove_all(dir_template);
}

// The worker's name: the whole of it in the log, its first 15 bytes for the kernel, which
// refuses a longer one and would leave the thread unnamed. The settings reader likewise.
std::string kernel_name_of(pid_t tid) {
    // Reads the name the kernel holds for one thread of this process. The kernel ends it with a
    // newline, which is taken off so that names compare exactly.
    std::string comm = quorvant_testkit::read_file(fmt::format("/proc/self/task/{}/comm", tid));
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

TEST(OptimizeThread, NamedInTheLogAndForTheKernel) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::pair<std::string, std::string>> seen;
    // Both names are read on the new thread itself, since each belongs to the thread that asks.
    ou::Optimizer::named_thread()([&] {
        const std::string log_name(quorvant_core::log::thread_name());
        const std::string kernel = kernel_name_of(static_cast<pid_t>(::gettid()));
        // The lock is held through the notification, so the waiting test cannot go on and destroy
        // the condition variable while it is still being used.
        std::lock_guard lock(m);
        seen = std::pair{log_name, kernel};
        cv.notify_all();
    });
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return seen.has_value(); }));
    EXPECT_EQ(seen->first, "quorvant-optimize");
    // Linux keeps 16 bytes for a thread name with its closing zero. The full name has 17
    // characters, so the last two are cut.
    EXPECT_EQ(seen->second, "quorvant-optimi");
}

TEST(SettingsThread, NamedForTheKernel) {
    // No bus listens at this address and none is needed: the test is about the thread's name, not
    // about the settings read.
    quorvant_ui::platform::desktop_settings::Reader reader(std::string("unix:path=/nonexistent/bus"));
    reader.refresh();
    // Waits up to five seconds for a first reading, which shows that the thread has started and is
    // past its setup.
    for (int i = 0; i < 1000 && reader.readings() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool found = false;
    // The thread's id is not known here, so each thread of the process is checked. The reader is
    // still in scope during the search.
    for (const auto& entry : fs::directory_iterator("/proc/self/task"))
        found = found || kernel_name_of(static_cast<pid_t>(std::stol(entry.path().filename().string()))) ==
                             "quorvant-settin";
    EXPECT_TRUE(found);
}

// ---- with the real engine ----

std::optional<std::string> corpus_file(const std::string& rel) {
    const auto path = quorvant_testkit::corpus_dir() / rel;
    if (!fs::exists(path)) return std::nullopt;
    return quorvant_testkit::read_file(path.string());
}

struct Real : Jobs {
    // The base constructor has already put in the scripted work, and this replaces it with the
    // engine's. The recorded save dialogs and the default start stay as they are.
    Real() { app->optimizer->prepare = ou::Optimizer::engine_job(); }
};

TEST(OptimizeReal, TheStandardPresetMakesASmallerSoundCopyAndLeavesTheDocument) {
    const auto pdf = corpus_file("perf/pdf-spec-1-100.pdf");
    if (!pdf) GTEST_SKIP() << "corpus missing";
    Real f;
    f.open("pdf-spec-1-100.pdf", *pdf);
    f.run(2);
    const auto* doc = f.app->tab_document(0);
    const auto changes = doc->changes;
    const auto pages = doc->info.pages.size();
    const auto bytes = doc->bytes;
    f.app->dialog = st::Dialog(K::Optimize);
    f.run(3);
    f.click(Role::Button, "OK");
    // The whole run takes tens of seconds under the sanitizers on a loaded machine.
    std::set<std::string> lines;
    // The deadline turns a run that hangs into a failed check below.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (f.app->optimizer->job && std::chrono::steady_clock::now() < give_up) {
        // Stages are sampled every few milliseconds, so a short one can pass unseen. A set
        // collects what was seen without relying on order or repeats.
        if (f.app->progress) lines.insert(f.app->progress->title);
        f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(f.app->optimizer->job) << "still optimizing";
    EXPECT_TRUE(lines.contains("Optimizing\u2026 removing user data"));
    EXPECT_TRUE(lines.contains("Optimizing\u2026 writing the copy") || lines.size() > 1);
    ASSERT_EQ(f.asked.size(), 1u) << f.toast();
    EXPECT_EQ(f.asked.front().ask.file_name, "pdf-spec-1-100 (optimized).pdf");
    char dir_template[] = "/tmp/qv-optimize-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir_template));
    const fs::path out = fs::path(dir_template) / "pdf-spec-1-100 (optimized).pdf";
    f.answer(out.string());
    ASSERT_TRUE(fs::exists(out)) << f.toast();
    EXPECT_LT(fs::file_size(out), pdf->size());
    // The first size is that of this corpus file, so the text has to change if the file is
    // replaced. The new size is left open, since it depends on the engine.
    EXPECT_TRUE(f.toast().starts_with("Saved " + out.string() + ": 3.0 MB \u2192 ")) << f.toast();
    EXPECT_NE(f.toast().find("% smaller)"), std::string::npos) << f.toast();
    if (quorvant_testkit::tool_exists("qpdf")) {
        // The outside check runs only where qpdf is installed. Its exit code is 0 only when it
        // found neither errors nor warnings.
        const auto check = quorvant_testkit::run_tool({"qpdf", "--check", out.string()});
        EXPECT_EQ(check.exit_code, 0) << check.out;
        const auto npages = quorvant_testkit::run_tool({"qpdf", "--show-npages", out.string()});
        EXPECT_EQ(std::stoul(npages.out), pages);
    }
    // Fetched again, since the earlier pointer dates from before the run and the save.
    const auto* after = f.app->tab_document(0);
    EXPECT_EQ(after->changes, changes);
    // First the same buffer is still in use, then its contents are compared with the file, which
    // would catch a change made in place.
    EXPECT_EQ(after->bytes, bytes);
    EXPECT_EQ(*after->bytes, std::vector<std::uint8_t>(pdf->begin(), pdf->end()));
    fs::remove_all(dir_template);
}

TEST(OptimizeReal, ReduceOnAFileThatDoesNotShrinkAndASignedFile) {
    {
        Real f;
        // One page with a short stream and a standard font that is not embedded, so there is
        // hardly anything to save. The build helper fills in the double-braced places for the
        // cross-reference table and its position.
        const std::string pdf = quorvant_testkit::build_pdf(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
            "4 0 obj << /Length 43 >>\nstream\nBT /F1 24 Tf 72 700 Td (Hello, world) Tj ET\nendstream\nendobj\n"
            "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
        f.open("small.pdf", pdf);
        f.run(2);
        // The engine's own answer first: the copy is not smaller.
        auto direct = oj::optimized_bytes(f.app->session, f.app->docs[0].doc, {}, {});
        ASSERT_TRUE(direct) << direct.error().message();
        // Checks what the rest of this case rests on. If the engine ever made this file smaller,
        // the test would stop here and not at a puzzling notice.
        ASSERT_GE(direct->bytes->size(), pdf.size());
        f.app->services().commands.reduce_file_size(*f.app);
        ASSERT_TRUE(f.until([&] { return !f.app->optimizer->job; }));
        EXPECT_EQ(f.toast(), fmt::format("This file is already as small as it can be made ({}). No copy was saved.",
                                         ou::size_text(pdf.size())));
        EXPECT_TRUE(f.asked.empty());
    }
    const auto signed_pdf = corpus_file("pdfjs/bug854315.pdf");
    if (!signed_pdf) GTEST_SKIP() << "corpus missing";
    Real f;
    f.open("bug854315.pdf", *signed_pdf);
    f.run(2);
    // The engine refuses this document when the job is made, before there is any work to run. Its
    // message is taken from here so that the notice is compared with the engine's own words.
    auto refused = oj::optimize_job(f.app->session, f.app->docs[0].doc, {}, {});
    ASSERT_FALSE(refused);
    f.app->reduce_file_size();
    // The refusal shows at once, without a frame, since no worker was started.
    EXPECT_EQ(f.toast(), "Couldn't optimize the file: " + refused.error().message());
    EXPECT_FALSE(f.app->optimizer->job);
    EXPECT_TRUE(f.asked.empty());
}

}  // namespace
}  // namespace optimize_test
