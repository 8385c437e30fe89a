// The catalog reader: its line rules and error texts, the plural forms of every language, the
// warnings, and the template that translators start from.

#include "quorvant_core/log.hpp"
#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace catalog_test {

namespace {

namespace i18n = quorvant_ui::i18n;
namespace catalog = quorvant_ui::i18n::catalog;
using Errors = std::vector<std::string>;

// A plural entry counts once, however many forms it has, while a context counts once for each text
// filed under it. Two texts under "key" therefore add 2, and the sum can be compared with the
// number of accepted lines.
std::size_t entries(const i18n::Catalog& c) {
    std::size_t n = c.plain_entries.size() + c.id_entries.size() + c.plural_entries.size();
    for (const auto& [context, texts] : c.contextual_entries) n += texts.size();
    return n;
}

// Each row is a whole catalog parsed on its own. Both the number of kept entries and the full
// error list are compared, so a bad line must be reported without taking its good neighbours with
// it.
TEST(CatalogParse, LineRulesAndErrorTexts) {
    struct Row {
        const char* text;
        std::size_t accepted;
        Errors errors;
    };
    // Some results show the order of the checks. The first "Save…" line is rejected for its
    // ellipsis and does not reserve its key, so the second is accepted and no duplicate is
    // reported. Placeholders may change order, but their number counts: "{a} {a}" against "{a}"
    // fails. A key is the context together with the source, so "menu" / "File" does not collide
    // with "" / "File". The duplicate message shows the source escaped again, which keeps it on
    // one line.
    const Row rows[] = {
        {"#\tFile\tDatei\n", 0, {}},
        // After a space the "#" is a context.
        {" #\tFile\tDatei\n", 1, {}},
        {"\tFile\tDatei\textra\n\tFile\n", 0,
         {"line 1: expected `context<TAB>source<TAB>translation`",
          "line 2: expected `context<TAB>source<TAB>translation`"}},
        {"\tSave…\tSpeichern\n\tSave…\tSpeichern…\n", 1,
         {"line 1: trailing ellipsis differs from the English source"}},
        {"\tOpen {name}\tÖffnen\n\t{a} of {b}\t{b} von {a}\n\t{a} {a}\t{a}\n", 1,
         {"line 1: placeholders differ from the English source",
          "line 3: placeholders differ from the English source"}},
        {"@idx\tFile\tDatei\nidx\tFile\tDatei\n", 1, {"line 1: unknown reserved context \"@idx\""}},
        {"\tFile\tDatei\n\tFile\tAblage\nmenu\tFile\tAblage\n", 2,
         {"line 2: duplicate key \"\" / \"File\""}},
        {"\tA\\qB\tx\n\tA\tB\\\n", 0,
         {"line 1: unknown escape \\q; use \\n, \\t or \\\\",
          "line 2: trailing backslash; use \\\\ for a literal backslash"}},
        {"\t\tDatei\n\tFile\t\n", 0,
         {"line 1: source and translation must be nonempty",
          "line 2: source and translation must be nonempty"}},
        // Line numbers count comments and blank lines; CR LF ends a line; fields are not trimmed.
        {"# comment\r\n\r\n   \n\tFile \tDatei\r\n\tbad\r\n", 1,
         {"line 5: expected `context<TAB>source<TAB>translation`"}},
        {"@id\tfile.word_count\tWörter zählen\n", 1, {}},
        {"key\t\"Q\"\\n\tx\nkey\t\"Q\"\\n\ty\n", 1, {"line 2: duplicate key \"key\" / \"\\\"Q\\\"\\n\""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const catalog::Parsed p = catalog::parse(r.text, 2);
        EXPECT_EQ(entries(p.catalog), r.accepted);
        EXPECT_EQ(p.errors, r.errors);
    }
}

TEST(CatalogParse, FieldsAreUnescapedAndFiledByContext) {
    // The backslashes are doubled for C++, so the parser sees a backslash and an "n" here, not a
    // line break.
    const catalog::Parsed p = catalog::parse(
        "\tLine\\none\tZeile\\teins\n"
        "key\tDelete\tEntf\n"
        "@id\tfile.word_count\tWörter zählen\n"
        "@plural\t{n} page|{n} pages\t{n} Seite|{n} Seiten\n"
        "\t File \t Datei \n",
        2);
    // Stops here on an error, because the lookups below mean little if a line was dropped.
    ASSERT_EQ(p.errors, Errors{});
    // The lookup key is the unescaped source: a program text with a real line break finds its
    // entry.
    EXPECT_EQ(p.catalog.plain("Line\none"), "Zeile\teins");
    EXPECT_EQ(p.catalog.plain(" File "), " Datei ");
    EXPECT_FALSE(p.catalog.plain("File"));
    EXPECT_EQ(p.catalog.contextual("key", "Delete"), "Entf");
    // An entry with a context is not reachable through the plain lookup, so a text that needs a
    // special translation in one place cannot leak into others.
    EXPECT_FALSE(p.catalog.plain("Delete"));
    EXPECT_EQ(p.catalog.id("file.word_count"), "Wörter zählen");
    // The catalog line joins the two English forms with "|"; the lookup takes them separately.
    const auto* forms = p.catalog.plural("{n} page", "{n} pages");
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(*forms, (std::vector<std::string>{"{n} Seite", "{n} Seiten"}));
}

// The rows have no line end, so they also show that a last line without one is still read.
TEST(CatalogParse, PluralLinesOfAThreeFormLanguage) {
    struct Row {
        const char* line;
        Errors errors;
    };
    // The source is checked before the translation, and a line gives one error at most: "a|b|c"
    // with the single form "x" is reported for its source only, although three forms are wanted.
    // An empty form counts as missing, so "{n} a||{n} c" fails despite its two separators. The
    // placeholders must be in each form; the lone "c" without {n} is enough to reject the line.
    const Row rows[] = {
        {"@plural\t{n} page|{n} pages\t{n} a|{n} b", {"line 1: expected 3 nonempty plural forms"}},
        {"@plural\t{n} page|{n} pages\t{n} a||{n} c", {"line 1: expected 3 nonempty plural forms"}},
        {"@plural\t{n} page\tx", {"line 1: plural source must be one|other"}},
        {"@plural\ta|b|c\tx", {"line 1: plural source must be one|other"}},
        {"@plural\t|{n} pages\tx",
         {"line 1: English plural forms must be nonempty and have matching placeholders"}},
        {"@plural\tone page|{n} pages\tx",
         {"line 1: English plural forms must be nonempty and have matching placeholders"}},
        {"@plural\t{n} page|{n} pages\t{n} a|{n} b|c",
         {"line 1: plural placeholders differ from the English source"}},
        // No ellipsis check for plurals.
        {"@plural\t{n} page…|{n} pages…\t{n} a|{n} b|{n} c", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(catalog::parse(r.line, 3).errors, r.errors);
    }
}

TEST(CatalogParse, FormsOfEveryLanguage) {
    // Read by position, in the order of the language table, so inserting or moving a language
    // means changing the same place here. A number left out at the end becomes 0 and fails the
    // comparison. The 6 at index 16 stands for a rule that returns indices 0 to 5.
    constexpr std::array<std::size_t, i18n::kLanguageCount> kForms{
        2, 1, 1, 1, 3, 2, 2, 2, 2, 3, 2, 2, 2, 2, 3, 2, 6, 2,
        2, 3, 4, 2, 1, 3, 1, 1, 2, 2, 1, 2, 3, 1, 1, 1, 2};
    for (std::size_t row = 0; row < i18n::kLanguageCount; ++row) {
        SCOPED_TRACE(i18n::LANGUAGES[row].tag);
        EXPECT_EQ(catalog::plural_forms(i18n::LANGUAGES[row].plural), kForms[row]);
    }
}

TEST(CatalogLoad, RejectedLinesAreLoggedOnceAsWarnings) {
    // The capture has to exist before the first load, or a warning from it would be missed.
    quorvant_core::log::Capture log;
    EXPECT_TRUE(catalog::load(i18n::LANGUAGES[0]).empty());  // English
    EXPECT_TRUE(log.lines().empty());
    const i18n::LangInfo row{"de", "Deutsch", "German", "\tFile\tDatei\n\n\tFile\n",
                             i18n::plural_one_other, false};
    const i18n::Catalog c = catalog::load(row);
    EXPECT_EQ(c.plain("File"), "Datei");
    const auto lines = log.lines();
    // Must stop the test on failure, since the next checks index the first element.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, quorvant_core::log::Level::Warn);
    EXPECT_EQ(lines[0].target, "quorvant_ui::i18n");
    EXPECT_EQ(lines[0].message,
              "de interface catalog: line 3: expected `context<TAB>source<TAB>translation`; that "
              "entry shows in English");
}

TEST(CatalogLoad, EveryCompiledInCatalogParsesWithoutAnError) {
    for (const i18n::LangInfo& row : i18n::LANGUAGES) {
        SCOPED_TRACE(row.tag);
        // The number of forms comes from the row's own rule, so a plural line with too few or too
        // many forms for its language fails here.
        EXPECT_EQ(catalog::parse(row.source, catalog::plural_forms(row.plural)).errors, Errors{});
    }
}

TEST(CatalogLoad, TheLanguageListHoldsEnglishAndTheCompiledInCatalogs) {
    const auto shown = catalog::available_languages();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), i18n::Lang{});
    for (const i18n::Lang lang : shown) {
        if (lang != i18n::Lang{}) {
            EXPECT_FALSE(lang->source.empty()) << lang.tag();
        }
    }
    {
        // Both tags must be in the language table, because the results are dereferenced unchecked.
        const std::vector<i18n::Lang> fixture{i18n::Lang{}, *i18n::lang_of_pref("ja"),
                                              *i18n::lang_of_pref("ar")};
        // Replaces the list until the end of the block; the comparison after the block proves that
        // the former list is back.
        i18n::testing::ScopedLanguages stand_in(fixture);
        EXPECT_EQ(catalog::available_languages(), fixture);
    }
    EXPECT_EQ(catalog::available_languages(), shown);
}

// Returns what the command writes to standard output, or an empty string if it cannot be started.
// The command goes through a shell, so the caller has to quote paths.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    ::pclose(pipe);
    return out;
}

TEST(CatalogTemplate, AFilledTemplateParsesAndAnswersForTheProgramsTexts) {
    // The checkout holds the build folder: look upwards from the test program for the tool.
    std::string tool;
    // Climbs one folder at a time and stops at the root. If nothing is found the path stays empty,
    // and the check after the loop fails.
    for (auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
         !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        if (std::filesystem::exists(dir / "scripts" / "i18n-template")) {
            tool = (dir / "scripts" / "i18n-template").string();
            break;
        }
    }
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
    const std::string once = run("python3 '" + tool + "'");
    // A script that fails early prints little or nothing; without this the comparison of two empty
    // outputs would pass.
    ASSERT_GT(once.size(), 1000u);
    EXPECT_EQ(run("python3 '" + tool + "'"), once);  // the same tree gives the same bytes
    // Every translation equal to its source, as for a two-form language.
    std::string filled;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < once.size();) {
        // A last line without a line end gives npos: substr then stops at the end of the text, and
        // the position is set to its size, which ends the loop.
        const auto end = once.find('\n', at);
        std::string line = once.substr(at, end - at);
        at = end == std::string::npos ? once.size() : end + 1;
        if (!line.empty() && line.front() != '#') {
            ASSERT_EQ(line.back(), '\t') << line;  // translations left empty
            const auto tab = line.find('\t');
            // Copies the source between the two tabs to the end of the line. For "key", tab,
            // "Delete", tab, the first tab is at 3 and the size is 11, so 11 - 3 - 2 = 6
            // characters from position 4 are appended. A plural source "one|other" thereby becomes
            // its own two forms.
            line += line.substr(tab + 1, line.size() - tab - 2);
            ++lines;
        }
        // Comments and blank lines are kept, so a line number in an error is also the line in the
        // tool's output.
        filled += line + "\n";
    }
    const catalog::Parsed p = catalog::parse(filled, 2);
    EXPECT_EQ(p.errors, Errors{});
    // Equal counts mean that each filled line became an entry of its own.
    EXPECT_EQ(entries(p.catalog), lines);
    // The progress notice's button and a command of the registry.
    EXPECT_EQ(p.catalog.plain("Cancel"), "Cancel");
    // The source field of an "@id" line is the id itself, so the copied translation is the id and
    // not an English label.
    EXPECT_EQ(p.catalog.id("file.word_count"), "file.word_count");
    EXPECT_EQ(p.catalog.plain("Word count…"), "Word count…");
}

}  // namespace

}  // namespace catalog_test
