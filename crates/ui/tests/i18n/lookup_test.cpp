// The lookups, the language table, the plural rules and the language a tag names.

#include "catalogs.hpp"

#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <thread>

namespace lookup_test {

namespace {

namespace i18n = quorvant_ui::i18n;
using i18n_test::lang;

TEST(Languages, TableHoldsTheThirtyFiveRowsWithUniqueTags) {
    std::set<std::string_view> tags;
    for (const auto& row : i18n::LANGUAGES) tags.insert(row.tag);
    // A repeated tag would make the set smaller than the table.
    EXPECT_EQ(tags.size(), 35u);
    EXPECT_EQ(i18n::LANGUAGES[0].tag, "en");
    EXPECT_EQ(i18n::LANGUAGES[34].english_name, "Norwegian Bokmål");
    std::vector<std::string_view> rtl;
    for (const auto& row : i18n::LANGUAGES) {
        if (row.rtl) rtl.push_back(row.tag);
    }
    EXPECT_EQ(rtl, (std::vector<std::string_view>{"ar", "ckb", "fa"}));
    // The rules that differ from what the language's neighbours might suggest.
    EXPECT_EQ(lang("tr")->plural, &i18n::plural_none);
    // Rules are compared by address, so the language must use this very function; another one with
    // equal results would fail.
    EXPECT_EQ(lang("hi")->plural, &i18n::plural_none);
    EXPECT_EQ(lang("fa")->plural, &i18n::plural_fr);
    EXPECT_EQ(lang("pt-br")->plural, &i18n::plural_fr);
    EXPECT_EQ(lang("uk")->plural, &i18n::plural_russian);
}

// Each rule against the plural categories of CLDR (through ICU) for a language that uses it,
// with the rule's form order: the categories of whole counts in the catalog's order.
TEST(Plurals, RulesAgreeWithCldrOverTheFirstTwoHundredCounts) {
    // The map leads from a category name to the form index that the rule must return. It lists
    // only categories that whole counts reach: the Russian and Polish "other" is for fractions, so
    // it is left out.
    struct Case {
        i18n::PluralRule rule;
        const char* locale;
        std::map<std::string, std::size_t> index;
    };
    const std::vector<Case> cases = {
        {i18n::plural_none, "ja", {{"other", 0}}},
        {i18n::plural_one_other, "en", {{"one", 0}, {"other", 1}}},
        {i18n::plural_fr, "fr", {{"one", 0}, {"other", 1}}},
        {i18n::plural_cs, "cs", {{"one", 0}, {"few", 1}, {"other", 2}}},
        {i18n::plural_russian, "ru", {{"one", 0}, {"few", 1}, {"many", 2}}},
        {i18n::plural_polish, "pl", {{"one", 0}, {"few", 1}, {"many", 2}}},
        {i18n::plural_lithuanian, "lt", {{"one", 0}, {"few", 1}, {"other", 2}}},
        {i18n::plural_arabic, "ar",
         {{"zero", 0}, {"one", 1}, {"two", 2}, {"few", 3}, {"many", 4}, {"other", 5}}},
        {i18n::plural_ro, "ro", {{"one", 0}, {"few", 1}, {"other", 2}}},
        {i18n::plural_sl, "sl", {{"one", 0}, {"two", 1}, {"few", 2}, {"other", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> cldr(
            icu::PluralRules::forLocale(icu::Locale(c.locale), status));
        // Must stop the test, since the rules object is used right after.
        ASSERT_TRUE(U_SUCCESS(status));
        // Going past 100 matters because several rules look at the last two digits: in Russian 111
        // takes the same form as 11, not the form of 1.
        for (std::int32_t n = 0; n <= 200; ++n) {
            // Declared inside the loop because toUTF8String appends; a string kept from the last
            // round would hold two names.
            std::string category;
            cldr->select(n).toUTF8String(category);
            // A category without an index stops the test here with its name, before at() would
            // throw.
            ASSERT_TRUE(c.index.contains(category)) << n << " " << category;
            EXPECT_EQ(c.rule(static_cast<std::uint64_t>(n)), c.index.at(category)) << "n = " << n;
        }
    }
}

TEST(Plurals, ListedCases) {
    struct Row {
        i18n::PluralRule rule;
        std::vector<std::pair<std::uint64_t, std::size_t>> counts;
    };
    // The counts sit at the edges of the rules. Polish 12 takes the last form and 22 the second,
    // although both end in 2; Romanian changes between 19 and 20, and 101 counts like 19. The last
    // row needs the full width: cut to 32 bits, 18446744073709551611 would be 4294967291, which
    // ends in 91 and gives index 0 instead of 2.
    const std::vector<Row> rows = {
        {i18n::plural_arabic, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {11, 4}, {100, 5}, {102, 5}}},
        {i18n::plural_polish, {{1, 0}, {2, 1}, {5, 2}, {12, 2}, {22, 1}}},
        {i18n::plural_russian, {{1, 0}, {3, 1}, {11, 2}, {21, 0}, {111, 2}}},
        {i18n::plural_sl, {{1, 0}, {2, 1}, {4, 2}, {101, 0}, {102, 1}, {5, 3}}},
        {i18n::plural_ro, {{0, 1}, {1, 0}, {19, 1}, {20, 2}, {101, 1}}},
        {i18n::plural_lithuanian, {{1, 0}, {2, 1}, {10, 2}, {11, 2}, {12, 2}, {21, 0}}},
        // Counts past 32 bits keep their remainders.
        {i18n::plural_russian, {{18446744073709551602ull, 1}, {18446744073709551611ull, 2}}},
    };
    for (const auto& row : rows) {
        for (const auto& [n, index] : row.counts) {
            EXPECT_EQ(row.rule(n), index) << "n = " << n;
        }
    }
}

TEST(Lookup, EnglishGivesTheArgumentItself) {
    i18n::ScopedLang en(i18n::Lang{});
    const std::string_view text = "Rotate page";
    // Compares addresses, not text: in English the result is a view of the caller's own
    // characters, without a copy, and so lives only as long as they do.
    EXPECT_EQ(i18n::t(text).data(), text.data());
    EXPECT_EQ(i18n::trn(1, "{n} file", "{n} files"), "1 file");
    // In English only 1 takes the singular, so 0 gets the plural.
    EXPECT_EQ(i18n::trn(0, "{n} file", "{n} files"), "0 files");
}

TEST(Lookup, CatalogTextOrEnglish) {
    const i18n::Catalog cs = i18n_test::czech();
    i18n::testing::ScopedCatalog catalog(lang("cs"), cs);
    i18n::ScopedLang czech(lang("cs"));
    EXPECT_EQ(i18n::t("Rotate page"), "Otočit stránku");
    EXPECT_EQ(i18n::t("Rotate pages"), "Rotate pages");  // missing: English
    EXPECT_EQ(i18n::t("rotate page"), "rotate page");    // byte-exact
    EXPECT_EQ(i18n::tc("key", "Delete"), "Del");
    // A lookup with a context does not fall back to the plain entry but goes straight to English.
    EXPECT_EQ(i18n::tc("key", "Tools"), "Tools");        // only the plain entry has it
    EXPECT_EQ(i18n::tc("theme", "Delete"), "Delete");    // unknown context
    EXPECT_EQ(cs.id("page.rotate"), "Otočit stránky po směru");
    // An id is no text to show, so a miss is reported as empty and the caller has to supply the
    // English label.
    EXPECT_FALSE(cs.id("page.delete"));
    // Another thread starts in English and never sees this thread's language.
    std::string other;
    // The current language belongs to the thread. The result is copied into a string there, and
    // join makes sure that it is complete before this thread reads it.
    std::thread([&] { other = std::string(i18n::t("Rotate page")); }).join();
    EXPECT_EQ(other, "Rotate page");
}

TEST(Lookup, PluralForms) {
    const i18n::Catalog cs = i18n_test::czech();
    const i18n::Catalog ar = i18n_test::arabic();
    i18n::testing::ScopedCatalog czech(lang("cs"), cs);
    i18n::testing::ScopedCatalog arabic(lang("ar"), ar);
    struct Row {
        std::string_view tag, singular, plural;
        std::uint64_t n;
        std::string_view want;
    };
    // The form index comes from the rule of the language, but the English fallback uses the
    // English choice. For Czech 7 the rule gives 2; the page entry has two forms, so the last one
    // is taken. Arabic 102 gives 5, the sixth form. The largest 64-bit count must be printed
    // without a sign.
    const Row rows[] = {
        {"cs", "{n} file", "{n} files", 1, "1 soubor"},
        {"cs", "{n} file", "{n} files", 3, "3 soubory"},
        {"cs", "{n} file", "{n} files", 5, "5 souborů"},
        {"cs", "{n} page", "{n} pages", 7, "7 stránky"},  // index 2, last of two forms
        {"cs", "{n} item", "{n} items", 1, "1 item"},      // no forms: English
        {"cs", "{n} item", "{n} items", 4, "4 items"},
        {"cs", "{n} row", "{n} rows", 1, "1 row"},         // no entry: English
        {"cs", "{n} row", "{n} rows", 0, "0 rows"},
        {"ar", "{n} file", "{n} files", 0, "لا ملفات 0"},
        {"ar", "{n} file", "{n} files", 2, "ملفان 2"},
        {"ar", "{n} file", "{n} files", 102, "102 ملف"},
        // No entry in a language with a single form: still English singular and plural.
        {"ja", "{n} file", "{n} files", 1, "1 file"},
        {"ja", "{n} file", "{n} files", 2, "2 files"},
        // Only {n} is filled; the rest stays for fmt.
        {"en", "{n} file in {folder}", "{n} files in {folder}", 2, "2 files in {folder}"},
        {"en", "{n} file", "{n} files", 18446744073709551615ull, "18446744073709551615 files"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.tag) + " " + std::to_string(r.n));
        // This overload names its language, so the rows need no ScopedLang; the call after the
        // loop uses the current language instead.
        EXPECT_EQ(i18n::trn(lang(r.tag), r.n, r.singular, r.plural), r.want);
    }
    i18n::ScopedLang current(lang("cs"));
    EXPECT_EQ(i18n::trn(2, "{n} file", "{n} files"), "2 soubory");
}

TEST(Fmt, BraceCases) {
    struct Row {
        std::string_view text;
        std::vector<i18n::Arg> args;
        std::string_view want;
    };
    // A name runs from a "{" to the next "}", and a placeholder without a matching argument stays
    // in the text with its braces. Filling is a single pass: the value "{b}" is put out as it is,
    // although an argument "b" exists. A "{" that is never closed is ordinary text.
    const Row rows[] = {
        {"{a} {b} {a}", {{"a", "1"}}, "1 {b} 1"},
        {"ends in {", {{"a", "1"}}, "ends in {"},
        {"open {a and more", {{"a", "1"}}, "open {a and more"},
        {"{}", {{"a", "1"}}, "{}"},
        {"{}", {{"", "empty"}}, "empty"},
        {"x{a{b}y", {{"a{b", "Z"}}, "xZy"},           // a name may hold "{"
        {"{a}", {{"a", "{b}"}, {"b", "no"}}, "{b}"},  // a value is never scanned
        {"{a}{a}", {{"a", "1"}, {"a", "2"}}, "11"},   // the first pair wins
        {"}{a}{", {{"a", "1"}}, "}1{"},
        {"", {}, ""},
        {"no placeholders", {}, "no placeholders"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(i18n::fmt(r.text, r.args), r.want);
    }
}

// Takes the loose tags of a system locale: either separator, any case, and a codeset or modifier
// that is ignored.
TEST(Languages, LangFromTag) {
    struct Row {
        std::string_view tag;
        std::optional<std::string_view> want;
    };
    // Portuguese of any region gives the one Portuguese row. For Chinese a script beats the
    // region, so "zh-Hant-CN" is traditional; without a script TW and HK mean traditional, and a
    // bare "zh" means simplified. "C" and "POSIX" are an answer, English, whereas Serbian has no
    // row and gives nothing, which lets a caller go on searching.
    const Row rows[] = {
        {"pt_PT.UTF-8", "pt-br"},  {"pt", "pt-br"},       {"pt_BR", "pt-br"},
        {"zh_TW", "zh-hant"},      {"zh_HK.UTF-8", "zh-hant"}, {"zh-Hant-CN", "zh-hant"},
        {"zh", "zh-hans"},         {"zh_CN", "zh-hans"},  {"zh_SG", "zh-hans"},
        {"nn_NO", "nb"},           {"no", "nb"},          {"nb_NO.UTF-8", "nb"},
        {"C", "en"},               {"POSIX", "en"},       {"C.UTF-8", "en"},
        {"sr@latin", std::nullopt}, {"sr_RS", std::nullopt},
        {"de_DE.UTF-8", "de"},     {"de_AT@euro", "de"},  {"ckb_IQ", "ckb"},
        {"EN-us", "en"},           {"", std::nullopt},    {"--", std::nullopt},
        {".UTF-8", std::nullopt},  {"x-y-z", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        const auto got = i18n::lang_from_tag(r.tag);
        // Once both sides agree, an empty result has nothing more to compare, and a present one
        // can be dereferenced on both sides.
        ASSERT_EQ(got.has_value(), r.want.has_value());
        if (got) {
            EXPECT_EQ(got->tag(), *r.want);
        }
    }
}

// Stricter than the tag matching above: only "auto" or a complete tag of the table is accepted, in
// any case, and comes back in lower case. Spaces are not trimmed, and "zh" is refused because it
// is not a tag of the table.
TEST(Languages, NormalizePreference) {
    struct Row {
        std::string_view pref;
        std::optional<std::string_view> want;
    };
    const Row rows[] = {
        {"auto", "auto"}, {"AUTO", "auto"},     {"Auto", "auto"},   {"ZH-Hant", "zh-hant"},
        {"de", "de"},     {"PT-BR", "pt-br"},   {" de", std::nullopt}, {"German", std::nullopt},
        {"", std::nullopt}, {"autos", std::nullopt}, {"zh", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pref);
        EXPECT_EQ(i18n::normalize_pref(r.pref), r.want);
    }
}

TEST(Languages, SystemDetectionReadsTheLocaleVariablesInOrder) {
    struct Row {
        std::map<std::string, std::string> env;
        std::string_view want;
    };
    // The first variable that names a known language wins, in the order LC_ALL, LC_MESSAGES, LANG,
    // LANGUAGE, and English is left when none does. "C" counts as a match and ends the search, so
    // a later "de" is not used. In "::sr_RS: pt_PT :de" the empty parts are skipped, Serbian has
    // no row, and the trimmed "pt_PT" matches before "de" is reached.
    const Row rows[] = {
        {{{"LANG", "ja_JP.UTF-8"}}, "ja"},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, "en"},
        {{{"LC_ALL", "  "}, {"LC_MESSAGES", " fr_FR.UTF-8 "}, {"LANG", "de_DE"}}, "fr"},
        {{{"LC_ALL", "sr_RS"}, {"LANG", "de_DE"}}, "de"},  // no match: the next variable
        {{}, "en"},
        // The user's language list comes after the locale variables, in its own order.
        {{{"LANG", "sr_RS"}, {"LANGUAGE", "sr:de"}}, "de"},
        {{{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "de:ja"}}, "fr"},
        {{{"LANGUAGE", "::sr_RS: pt_PT :de"}}, "pt-br"},
        {{{"LC_MESSAGES", "C"}, {"LANGUAGE", "de"}}, "en"},
        // Not UTF-8: passed over.
        {{{"LC_ALL", "ja\xff_JP"}, {"LANG", "ko_KR"}}, "ko"},
        // The examples of tag matching, one variable each.
        {{{"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LANG", "pt-PT"}}, "pt-br"},
        {{{"LANG", "zh-TW"}}, "zh-hant"},
        {{{"LANG", "zh-CN"}}, "zh-hans"},
        {{{"LANG", "nn-NO"}}, "nb"},
        {{{"LANG", "C"}}, "en"},
        {{{"LANG", "sr"}}, "en"},
    };
    for (const auto& r : rows) {
        // A lambda can use a static without capturing it, so "get" stays convertible to a plain
        // function pointer and still reaches the row.
        static const std::map<std::string, std::string>* env = nullptr;
        // Set in a separate statement because the initialiser of a static runs only once, not for
        // each row.
        env = &r.env;
        SCOPED_TRACE(&r - rows);
        const auto get = [](const char* name) -> const char* {
            auto it = env->find(name);
            // A missing variable gives a null pointer, as getenv does.
            return it == env->end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(i18n::detect_system_lang(get).tag(), r.want);
    }
}

TEST(Catalogs, EachLanguageIsParsedOnceWhicheverThreadAsksFirst) {
    const i18n::LangInfo& row = i18n::LANGUAGES[7];
    // Sized before the threads start: each thread writes only its own element and nothing moves,
    // so no lock is needed.
    std::vector<const i18n::Catalog*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value, since the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] { seen[i] = &row.catalog(); });
    }
    for (auto& th : threads) th.join();
    // Equal addresses show that all threads got the same object, not equal copies.
    for (const auto* c : seen) EXPECT_EQ(c, seen[0]);
    EXPECT_TRUE(i18n::LANGUAGES[0].catalog().empty());  // English
    // A row that is not part of the table has no stored catalog, so asking it for one throws.
    const i18n::LangInfo foreign{"xx", "xx", "xx", {}, i18n::plural_none, false};
    EXPECT_THROW((void)foreign.catalog(), std::logic_error);
}

TEST(Catalogs, Placeholders) {
    using V = std::vector<std::string>;
    // The names come back sorted and with their repeats. Two texts can thus be compared as lists:
    // a different order is accepted, a missing repeat is not.
    EXPECT_EQ(i18n::catalog::placeholders("{b} and {a} and {b}"), (V{"a", "b", "b"}));
    EXPECT_EQ(i18n::catalog::placeholders("{a} then {unclosed"), (V{"a"}));
    // Braces are read as in fmt: the name starts at the first "{" and may hold another, and an
    // empty name counts too.
    EXPECT_EQ(i18n::catalog::placeholders("{x{y} {}"), (V{"", "x{y"}));
    EXPECT_EQ(i18n::catalog::placeholders("none"), V{});
}

TEST(Catalogs, Unescape) {
    struct Row {
        std::string_view field;
        std::string want;   // when it succeeds
        std::string error;  // when it fails
    };
    // The field is read once from left to right. In the second row the first two characters become
    // one backslash, and the "n" after them is then an ordinary letter, not a line break. The
    // error for "é" names the whole character and not just its first byte.
    const Row rows[] = {
        {"a\\nb\\tc", "a\nb\tc", ""},
        {"\\\\n", "\\n", ""},  // two backslashes and n: a backslash and n
        {"plain", "plain", ""},
        {"", "", ""},
        {"ends\\", "", "trailing backslash; use \\\\ for a literal backslash"},
        {"\\q", "", "unknown escape \\q; use \\n, \\t or \\\\"},
        {"\\é", "", "unknown escape \\é; use \\n, \\t or \\\\"},
        {"\\\"", "", "unknown escape \\\"; use \\n, \\t or \\\\"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.field);
        const auto got = i18n::catalog::unescape(r.field);
        // An empty error marks a row that must succeed; "want" cannot serve for that, because an
        // empty field rightly gives an empty text.
        if (r.error.empty()) {
            // The streamed part is evaluated only when the check fails, so error() is not called
            // on a successful result.
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, r.want);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), r.error);
        }
    }
}

}  // namespace

}  // namespace lookup_test
