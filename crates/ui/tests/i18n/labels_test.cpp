// Labels made from engine texts, and the case forms of labels.

#include "catalogs.hpp"

#include "quorvant_engine/history.hpp"
#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace labels_test {

namespace {

namespace i18n = quorvant_ui::i18n;
using i18n_test::lang;
using quorvant_engine::history::Label;

// An English label is matched against known templates, the value is cut out, and the translated
// template is filled with it. Without a match the whole text is looked up, and without an entry it
// stays English.
TEST(Labels, ActionLabelForms) {
    i18n::Catalog cs = i18n_test::czech();
    // Adds the templates that the shared catalog lacks; insert leaves keys that are already there
    // unchanged.
    cs.plain_entries.insert({{"Fill in {name}", "Vyplnit {name}"},
                             {"Set the image of {name}", "Nastavit obrázek {name}"},
                             {"Edit script of {name}", "Upravit skript {name}"},
                             {"Import {name}", "Importovat {name}"}});
    // Installing a catalog does not select its language; the ScopedLang below does that. Both end
    // with the test.
    i18n::testing::ScopedCatalog catalog(lang("cs"), cs);
    i18n::ScopedLang czech(lang("cs"));
    struct Row {
        std::string_view english, want;
    };
    // The count is parsed as a number and then printed again, so "+7" loses its sign and takes the
    // third form. Twenty nines do not fit in 64 bits, so that text has no count and, without an
    // entry of its own, stays as it is. The engine writes "1 fields", yet the count 1 still
    // selects the singular form.
    const Row rows[] = {
        {"Insert pages from a.pdf", "Vložit stránky z a.pdf"},
        {"Fill in Name", "Vyplnit Name"},
        {"Set the image of Photo", "Nastavit obrázek Photo"},
        {"Edit script of Total", "Upravit skript Total"},
        {"Import data.fdf", "Importovat data.fdf"},
        {"Change Title", "Změnit Název"},     // the key translated with the plain catalog
        {"Change Author", "Změnit Author"},   // a key without an entry stays English
        {"Change Colour", "Změnit barvu"},    // not one of the six keys: the whole text
        {"Delete 1 fields", "Smazat 1 pole"},
        {"Delete 3 fields", "Smazat 3 pole (2–4)"},  // the second form
        {"Delete +7 fields", "Smazat 7 polí"},
        {"Delete x fields", "Smazat x polí"},        // no count: the whole text
        {"Delete - fields", "Delete - fields"},
        {"Delete 99999999999999999999 fields", "Delete 99999999999999999999 fields"},
        {"Rotate page", "Otočit stránku"},
        {"Unknown action", "Unknown action"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.english);
        EXPECT_EQ(i18n::action_label(r.english), r.want);
    }
}

TEST(Labels, CommandLabelWithAndWithoutTheUndoTemplate) {
    const i18n::Catalog cs = i18n_test::czech();
    const i18n::Catalog ar = i18n_test::arabic();
    // Two catalogs are installed side by side; the current language decides which one answers.
    i18n::testing::ScopedCatalog czech(lang("cs"), cs);
    i18n::testing::ScopedCatalog arabic(lang("ar"), ar);
    {
        i18n::ScopedLang in(lang("cs"));  // no "Undo {action}": "Undo", a space, the action
        EXPECT_EQ(i18n::command_label("Undo Rotate page"), "Zpět Otočit stránku");
        // The catalog has no "Redo", so the prefix stays English while the action is still
        // translated.
        EXPECT_EQ(i18n::command_label("Redo Rotate page"), "Redo Otočit stránku");
        EXPECT_EQ(i18n::command_label("Tools"), "Nástroje");
        EXPECT_EQ(i18n::command_label("Undo"), "Zpět");  // no action: the whole text
        // The entry for the id wins over the English text. The next call has an id without an
        // entry, so its text goes the way of a command label.
        EXPECT_EQ(i18n::menu_label("page.rotate", "Rotate pages clockwise"),
                  "Otočit stránky po směru");
        EXPECT_EQ(i18n::menu_label("page.delete", "Undo Rotate page"), "Zpět Otočit stránku");
    }
    {
        i18n::ScopedLang in(lang("ar"));
        EXPECT_EQ(i18n::command_label("Undo Rotate page"), "تراجع عن تدوير الصفحة");
    }
    // Both language scopes have ended, so the text comes back in English although the catalogs are
    // still installed.
    EXPECT_EQ(i18n::command_label("Undo Delete 2 fields"), "Undo Delete 2 fields");
}

// Here the label carries its template and value apart, so nothing has to be recognised in a
// finished text: the template is looked up as written and the value put in afterwards.
TEST(Labels, EditLabels) {
    i18n::Catalog cs = i18n_test::czech();
    cs.plain_entries.insert({{"Rotate {n} pages", "Otočit {n} stránky"}, {"My batch", "Moje dávka"}});
    i18n::testing::ScopedCatalog catalog(lang("cs"), cs);
    i18n::ScopedLang czech(lang("cs"));
    EXPECT_EQ(i18n::edit_label(Label::of("Rotate page")), "Otočit stránku");
    EXPECT_EQ(i18n::edit_label(Label::with("Rotate {n} pages", "3")), "Otočit 3 stránky");
    // A named batch: its name translated.
    EXPECT_EQ(i18n::edit_label(Label::with("{batch}", "My batch")), "Moje dávka");
    EXPECT_EQ(i18n::edit_label(Label::with("{batch}", "Other")), "Other");
    // Without a translation the English template takes the value.
    EXPECT_EQ(i18n::edit_label(Label::with("Move {n} objects", "4")), "Move 4 objects");
}

TEST(Labels, CaseFormsInGermanAndTurkish) {
    const i18n::Catalog de = i18n_test::german();
    const i18n::Catalog tr = i18n_test::turkish();
    i18n::testing::ScopedCatalog german(lang("de"), de);
    i18n::testing::ScopedCatalog turkish(lang("tr"), tr);
    {
        i18n::ScopedLang in(lang("de"));
        // German nouns keep their capitals, so the text is left as it is. It is not translated
        // either, although the catalog has an entry for it; upper_label below does translate
        // first.
        EXPECT_EQ(i18n::in_sentence("Insert Image"), "Insert Image");
        EXPECT_EQ(i18n::upper_label("Tools"), "WERKZEUGE");
        EXPECT_EQ(i18n::upper_label("straße"), "STRASSE");  // full mapping: ß → SS
    }
    {
        i18n::ScopedLang in(lang("tr"));
        // In Turkish "I" pairs with "ı" and "İ" with "i". French, in the last block, turns the
        // same "IŞIK" into "işik".
        EXPECT_EQ(i18n::in_sentence("IŞIK"), "ışık");
        EXPECT_EQ(i18n::in_sentence("İzmir Istanbul"), "izmir ıstanbul");
        EXPECT_EQ(i18n::upper_label("Insert image"), "RESİM EKLE");
        EXPECT_EQ(i18n::upper_label("Light"), "IŞIK");
        // English shown in Turkish is put in capitals the English way.
        EXPECT_EQ(i18n::upper_label("file info"), "FILE INFO");
    }
    {
        i18n::ScopedLang in(lang("fr"));
        EXPECT_EQ(i18n::in_sentence("Insert Image"), "insert image");
        EXPECT_EQ(i18n::in_sentence("IŞIK"), "işik");
        EXPECT_EQ(i18n::in_sentence("ΣΟΦΟΣ"), "\u03c3\u03bf\u03c6\u03bf\u03c2");  // final sigma by the full mapping
        EXPECT_EQ(i18n::upper_label("Tools"), "TOOLS");
    }
}

TEST(Labels, NameSortKey) {
    struct Row {
        std::string_view text, want;
    };
    // Latin letters lose their marks, even two at once as in "Tiếng Việt". The "ł" stays because
    // it is a letter of its own and not an "l" with a separable mark, and Greek keeps its accents.
    const Row rows[] = {
        {"Čeština", "cestina"},         {"Español", "espanol"},
        {"Français", "francais"},       {"Română", "romana"},
        {"Tiếng Việt", "tieng viet"},   {"Slovenščina", "slovenscina"},
        {"Łódź", "łodz"},               {"Ελληνικά", "ελληνικά"},
        {"Norsk bokmål", "norsk bokmal"}, {"ŽÝŇŮŐ", "zynuo"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(i18n::name_sort_key(r.text), r.want);
    }
    // The language list sorts by it: Čeština between Català and Deutsch.
    std::vector<std::string_view> names{"Deutsch", "Čeština", "Català"};
    // The keys are compared byte by byte: "catala", "cestina", "deutsch". The names themselves
    // would put "Čeština" last, because the first byte of "Č" in UTF-8 is greater than any ASCII
    // letter.
    std::sort(names.begin(), names.end(), [](auto a, auto b) {
        return i18n::name_sort_key(a) < i18n::name_sort_key(b);
    });
    EXPECT_EQ(names, (std::vector<std::string_view>{"Català", "Čeština", "Deutsch"}));
}

}  // namespace

}  // namespace labels_test
