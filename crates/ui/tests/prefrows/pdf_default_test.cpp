// The Preferences row that tells whether this program opens PDF files: the answers it shows,
// the change it offers, and where it offers nothing.

#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/js_ui.hpp"
#include "workflows/js_ui/pdf_default.hpp"

#include "prefrows/support.hpp"
#include "prefs/support.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace pdf_default_test {

namespace {

namespace qt = quorvant_toolkit;
namespace de = quorvant_platform::desktop_entry;
namespace i18n = quorvant_ui::i18n;
using quorvant_ui::workflows::js_ui::PdfDefault;

// A desktop whose default PDF app the fakes keep, so the row's own logic is what is tested.
struct FakeDesktop {
    // Guards current and made, since the row may call the fakes from another thread while a test
    // changes them. The query count is atomic and can be read without the lock.
    std::mutex m;
    std::string current = "other.desktop";
    std::optional<std::string> refuse;  // what make_default answers instead of changing
    std::atomic<int> queries{0};
    std::vector<std::string> made;

    // Both callbacks hold this, so the desktop must outlive the row. The tests declare it first,
    // which makes it the last to be destroyed.
    PdfDefault row(std::optional<std::string> entry, bool portable) {
        return PdfDefault(
            std::move(entry), portable,
            [this](const std::string& e) {
                ++queries;
                std::lock_guard lock(m);
                de::Association a;
                a.current = current;
                a.current_name = current == "other.desktop" ? "Other Viewer" : current;
                // An empty name is tested first and means no default at all; otherwise the name
                // either equals the row's entry or belongs to another app.
                a.state = current.empty() ? de::State::None
                          : current == e  ? de::State::Ours
                                          : de::State::Other;
                return a;
            },
            [this](const std::string& e) -> std::optional<std::string> {
                std::lock_guard lock(m);
                // Recorded before the refusal, so made lists attempts and not successes.
                made.push_back(e);
                // A returned text is the reason for failure and leaves the default as it was;
                // nullopt means the change was made.
                if (refuse) return refuse;
                current = e;
                return std::nullopt;
            });
    }
};

PdfDefault::View settled(PdfDefault& row) {
    (void)row.view();  // starts the check when none ran yet
    // Waits at most 500 times 10 ms, about five seconds. A check that never ends then shows up as
    // a wrong view instead of a hanging test.
    for (int i = 0; i < 500 && row.busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return row.view();
}

TEST(PdfDefaultRow, ChecksOnceThenOffersTheChangeAndShowsItsResult) {
    i18n::ScopedLang english{i18n::Lang()};
    FakeDesktop desktop;
    PdfDefault row = desktop.row("ours.desktop", false);
    // The first view starts the check and returns without its answer, so the page is never held up
    // by it.
    EXPECT_EQ(row.view().shown, PdfDefault::Shown::Checking);
    auto v = settled(row);
    EXPECT_EQ(v.shown, PdfDefault::Shown::Other);
    EXPECT_TRUE(v.offer);
    EXPECT_EQ(v.text, "PDF files open in Other Viewer.");
    EXPECT_EQ(desktop.queries.load(), 1) << "drawn again, the page asks no more";

    row.make_default();
    v = settled(row);
    EXPECT_EQ(v.shown, PdfDefault::Shown::Ours);
    EXPECT_FALSE(v.offer);
    EXPECT_EQ(v.text, "Kestrelon PDF opens PDF files.");
    EXPECT_EQ(desktop.made, std::vector<std::string>{"ours.desktop"});
}

// Opened again, the row reads the desktop's choice again: another program may have changed it.
TEST(PdfDefaultRow, ACheckAgainReadsTheDesktopsChoiceAfresh) {
    i18n::ScopedLang english{i18n::Lang()};
    FakeDesktop desktop;
    PdfDefault row = desktop.row("ours.desktop", false);
    row.check_again();
    EXPECT_EQ(desktop.queries.load(), 0) << "no check before the row is first drawn";
    EXPECT_EQ(settled(row).text, "PDF files open in Other Viewer.");
    {
        // Stands for another program changing the default. The row must not notice until it is
        // told to check again.
        std::lock_guard lock(desktop.m);
        desktop.current = "ours.desktop";
    }
    EXPECT_EQ(settled(row).text, "PDF files open in Other Viewer.") << "the answer is kept while open";
    row.check_again();
    const auto v = settled(row);
    EXPECT_EQ(v.text, "Kestrelon PDF opens PDF files.");
    EXPECT_FALSE(v.offer);
    // One query for the first view and one after the second check_again; the call made before the
    // row was drawn adds none.
    EXPECT_EQ(desktop.queries.load(), 2);
}

TEST(PdfDefaultRow, AFailedChangeSaysWhyAndStaysOffered) {
    i18n::ScopedLang english{i18n::Lang()};
    FakeDesktop desktop;
    desktop.current.clear();
    // The fake returns this text as its reason, and the row has to show it word for word after its
    // own sentence.
    desktop.refuse = "xdg-mime exited with status 4";
    PdfDefault row = desktop.row("ours.desktop", false);
    auto v = settled(row);
    EXPECT_EQ(v.text, "No app is set to open PDF files.");
    row.make_default();
    v = settled(row);
    EXPECT_TRUE(v.offer);
    EXPECT_EQ(v.text,
              "Couldn't make Kestrelon PDF the default PDF app: xdg-mime exited with status 4");
}

TEST(PdfDefaultRow, NothingIsAskedOrChangedFromABuildTreeOrInPortableMode) {
    i18n::ScopedLang english{i18n::Lang()};
    struct Row {
        std::optional<std::string> entry;
        bool portable;
        PdfDefault::Shown shown;
    };
    // Without an entry there is nothing to register, and portable mode rules the change out even
    // though an entry exists.
    for (const Row& r : {Row{std::nullopt, false, PdfDefault::Shown::NotInstalled},
                         Row{"ours.desktop", true, PdfDefault::Shown::Portable}}) {
        FakeDesktop desktop;
        PdfDefault row = desktop.row(r.entry, r.portable);
        auto v = settled(row);
        EXPECT_EQ(v.shown, r.shown);
        EXPECT_FALSE(v.offer);
        // Called although nothing is offered: the row itself must refuse, not rely on the page
        // hiding the button.
        row.make_default();
        (void)settled(row);
        EXPECT_EQ(desktop.queries.load(), 0);
        EXPECT_TRUE(desktop.made.empty());
    }
}

// The test program lives in a build tree: the page says so and offers no button.
TEST(PdfDefaultRow, ThePreferencesPageShowsTheBuildTreeAnswer) {
    i18n::ScopedLang english{i18n::Lang()};
    auto app = prefs_test::make_app();
    qt::Harness h(
        [&](qt::Ui& ui) {
            quorvant_ui::workflows::js_ui::preferences_body(ui, app->preferences(),
                                                            quorvant_ui::theme::Tokens::light());
        },
        {900, 3000});
    h.run(2);
    EXPECT_NE(h.tree().find(qt::Role::Label,
                            "Kestrelon PDF runs from its build folder here. Install it to make it "
                            "the app that opens PDF files."),
              nullptr);
    // The explanation takes the button's place, so a user is not offered a change that could not
    // be made.
    EXPECT_EQ(h.tree().find(qt::Role::Button, "Make default"), nullptr);
}

}  // namespace

}  // namespace pdf_default_test
