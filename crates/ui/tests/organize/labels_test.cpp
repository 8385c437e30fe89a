// The organize view's texts in English and through a catalog.

#include "quorvant_ui/canvas/organize/labels.hpp"
#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <gtest/gtest.h>

namespace labels_test {

namespace {

namespace org = quorvant_ui::canvas::organize;
namespace i18n = quorvant_ui::i18n;

TEST(OrganizeLabels, StatusAndDragTexts) {
    struct Row {
        std::uint64_t selected, current, count;
        const char* want;
    };
    // Any selection outranks the current page: {1, 2, 5} reads "1 page selected" and ignores page
    // 2 of 5. With nothing selected, the zero-based current page is shown one higher, so 2 becomes
    // "Page 3 of 5".
    const Row rows[] = {
        {0, 0, 1, "Page 1 of 1"},
        {0, 2, 5, "Page 3 of 5"},
        {1, 2, 5, "1 page selected"},
        {2, 0, 6, "2 pages selected"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.want);
        EXPECT_EQ(org::status_label(r.selected, r.current, r.count), r.want);
    }
    EXPECT_EQ(org::drag_label(1), "1 page");
    EXPECT_EQ(org::drag_label(12), "12 pages");
    // A label carrying braces is copied as it is, never read as a placeholder.
    EXPECT_EQ(org::cell_name("{label}"), "Page {label}");
    EXPECT_EQ(org::checkbox_label("iv"), "Select page iv");
    EXPECT_EQ(org::insert_before_label("3"), "Insert a file before page 3");
    EXPECT_EQ(org::insert_at_end_label(), "Insert a file at the end");
}

TEST(OrganizeLabels, ComeFromTheCatalog) {
    i18n::Catalog de;
    // Entries are keyed by the English text with its placeholders, so a key must match the wording
    // the label functions use, braces included.
    de.plain_entries = {{"Page {p} of {n}", "Seite {p} von {n}"},
                        {"Page {label}", "Seite {label}"}};
    const i18n::Lang german = *i18n::lang_of_pref("de");
    // The label functions take no language argument, so the test sets up the catalog and the
    // current language around the calls. Both use the same Lang value.
    i18n::testing::ScopedCatalog catalog(german, de);
    i18n::ScopedLang lang(german);
    EXPECT_EQ(org::status_label(0, 3, 9), "Seite 4 von 9");
    EXPECT_EQ(org::cell_name("7"), "Seite 7");
}

}  // namespace

}  // namespace labels_test
