// The parsers of the printing system's tool output and PPD files, and the lp argument list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvo_print/print.hpp"

namespace parse_test {

namespace {

using morvo_print::Printer;
using morvo_print::PrinterOption;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Both halves are trimmed and only the first slash splits, so "  A4 / ISO A4 / big " gives "A4"
// and "ISO A4 / big" with the second slash kept. A label that is missing or blank falls back to
// the name, as "Letter/ " shows; empty input gives two empty strings.
TEST(NameLabel, SplitsAtTheFirstSlash) {
    struct Row {
        std::string in, name, label;
    };
    const Row rows[] = {
        {"PageSize/Media Size", "PageSize", "Media Size"},
        {"Letter/ ", "Letter", "Letter"},
        {"Tray1", "Tray1", "Tray1"},
        {"  A4 / ISO A4 / big ", "A4", "ISO A4 / big"},
        {"", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        const auto [name, label] = morvo_print::name_label(r.in);
        EXPECT_EQ(name, r.name);
        EXPECT_EQ(label, r.label);
    }
}

// The name is the word after "printer", and the rest of that line does not matter: Lab is disabled
// and still listed. The default line comes after both printers here, so the flag has to be matched
// by name and not by position.
TEST(Lpstat, PrintersDescriptionsAndDefault) {
    const std::string text =
        "printer Office is idle.  enabled since Mon 01 Jan\n"
        "\tDescription: Front office\n"
        "printer Lab disabled since Mon 01 Jan\n"
        "system default destination: Lab\n";
    EXPECT_THAT(morvo_print::parse_lpstat(text),
                testing::ElementsAre(Printer{"Office", "Front office", false},
                                     Printer{"Lab", "", true}));

    // The negative line holds the same words "system default destination" as the positive one, so
    // a search for them anywhere in the line would go wrong here.
    const auto none = morvo_print::parse_lpstat(
        "printer Office is idle.\nno system default destination\n");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none[0].is_default);
}

// A description belongs to the printer line above it, and the first one wins. Other indented lines
// in between do not end the search, while a new printer line starts it afresh.
TEST(Lpstat, WhichDescriptionLineCounts) {
    struct Row {
        const char* what;
        std::string text;
        std::vector<Printer> want;
    };
    const std::string long_desc(300, 'd');
    // 300 two-byte characters: the cut keeps 256 whole ones.
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";
    std::string wide_cut;
    // These 256 characters take 512 bytes. A limit counted in bytes would stop after 128 of them,
    // and an odd one would split a character.
    for (int i = 0; i < 256; ++i) wide_cut += "\xC3\xA9";
    // A missing description is an empty string, not a dropped printer; only a printer line without
    // a name yields no entry. The parser itself does not remove duplicates, and the CR of a CRLF
    // line end must not stay in a name or description.
    const Row rows[] = {
        {"before any printer", "\tDescription: stray\nprinter A x\n", {{"A", "", false}}},
        {"two in a row: the first",
         "printer A x\n\tDescription: one\n\tDescription: two\n",
         {{"A", "one", false}}},
        {"after another indented line",
         "printer A x\n\tLocation: here\n\tDescription: two\n",
         {{"A", "two", false}}},
        {"flag reset by the next printer",
         "printer A x\n\tDescription: one\nprinter B y\n\tDescription: two\n",
         {{"A", "one", false}, {"B", "two", false}}},
        {"cut to 256 characters",
         "printer A\n  Description: " + long_desc + "\n",
         {{"A", long_desc.substr(0, 256), false}}},
        {"cut by characters", "printer A\n  Description: " + wide + "\n", {{"A", wide_cut, false}}},
        {"printer line without a name", "printer \nprinter    \n", {}},
        {"listed twice stays twice",
         "printer A\nprinter A\n",
         {{"A", "", false}, {"A", "", false}}},
        {"CRLF and no last line feed",
         "printer A x\r\n\tDescription: d \r\nprinter B",
         {{"A", "d", false}, {"B", "", false}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(morvo_print::parse_lpstat(r.text), r.want);
    }
}

TEST(Lpstat, SecondOutputAddsOnlyNewNames) {
    // Office is listed twice and the default names Lab, which has no printer line of its own in
    // this text.
    const std::string first =
        "printer Office is idle.\n\tDescription: Front office\n"
        "printer Office is idle.\n"
        "system default destination: Lab\n";
    // The second text holds one name per line, and a name is added only when the list does not
    // have it yet: Office is skipped, Lab is added once, the blank line is ignored and "x/y" stays
    // whole. Lab comes out as the default, so the default of the first text must also reach
    // printers that only the second one adds.
    const auto list =
        morvo_print::printers_parsed(first, std::string("Office\n Lab \nLab\n\nx/y\n"));
    EXPECT_THAT(list, testing::ElementsAre(Printer{"Office", "Front office", false},
                                           Printer{"Office", "", false}, Printer{"Lab", "", true},
                                           Printer{"x/y", "", false}));
    // With no second output the two Office entries stand alone; the default line by itself does
    // not create a printer Lab.
    EXPECT_EQ(morvo_print::printers_parsed(first, std::nullopt).size(), 2u);
    EXPECT_THAT(morvo_print::parse_lpstat_e("  a \n\n b\r\n"), testing::ElementsAre("a", "b"));
}

// The key is the part before the slash and the value is the starred word without its star. A line
// without a colon or without a star gives no pair, so an option with no known current choice is
// absent rather than empty.
TEST(Lpoptions, StarredWordIsTheCurrentChoice) {
    struct Row {
        std::string text;
        Pairs want;
    };
    // The last row packs three edge cases: of two starred words the first counts (A is "x"), a
    // lone star gives an empty value (B), and only the first colon ends the key, so "*r:s" keeps
    // its own colon.
    const Row rows[] = {
        {"PageSize/Media Size: Letter *A4 Legal", {{"PageSize", "A4"}}},
        {"InputSlot/Media Source: Auto *Tray1 Tray2", {{"InputSlot", "Tray1"}}},
        {"Resolution: 300dpi 600dpi", {}},
        {"no colon *here", {}},
        {"A: *x *y\nB/b: *\nC/c: q *r:s", {{"A", "x"}, {"B", ""}, {"C", "r:s"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(morvo_print::parse_lpoptions(r.text), r.want);
    }
}

// A PPD of the given body lines, ending in line feeds.
std::string ppd(std::initializer_list<std::string> lines) {
    std::string out = "*PPD-Adobe: \"4.3\"\n";
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// An option's group is the one open at its OpenUI line: InputSlot gets "General Options", while
// Quality comes after CloseGroup and gets an empty group. PageSize is left out although it has a
// choice and is closed properly, and the translated "*de.InputSlot" line neither adds a choice nor
// changes a label.
TEST(Ppd, OptionsGroupsAndChoices) {
    const auto options = morvo_print::parse_ppd(ppd({
        "*OpenGroup: General/General Options",
        "*OpenUI *InputSlot/Media Source: PickOne",
        "*DefaultInputSlot: Tray2",
        "*InputSlot Tray1/Upper Tray: \"<</MediaPosition 0>>setpagedevice\"",
        "*InputSlot Tray2/Lower Tray: \"<</MediaPosition 1>>setpagedevice\"",
        "*de.InputSlot Tray1/Fach 1: \"\"",
        "*CloseUI: *InputSlot",
        "*OpenUI *PageSize/Media Size: PickOne",
        "*PageSize A4/A4: \"\"",
        "*CloseUI: *PageSize",
        "*CloseGroup: General",
        "*OpenUI *Quality: PickOne",
        "*Quality Draft: \"\"",
        "*Quality Fine/ : \"\"",
        "*CloseUI: *Quality",
    }));
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0], (PrinterOption{"InputSlot", "Media Source", "General Options",
                                         {{"Tray1", "Upper Tray"}, {"Tray2", "Lower Tray"}},
                                         "Tray2"}));
    // Quality has no label, so its key serves as one, and the blank label of "Fine/ " falls back
    // to "Fine" likewise. Without a default line the first choice, Draft, becomes the default.
    EXPECT_EQ(
        options[1],
        (PrinterOption{"Quality", "Quality", "", {{"Draft", "Draft"}, {"Fine", "Fine"}}, "Draft"}));
}

TEST(Ppd, WhatIsDropped) {
    struct Row {
        const char* what;
        std::string text;
        std::vector<std::string> keys;  // the options that remain
    };
    // An option is taken over only at its CloseUI, so one still open at the next valid OpenUI or
    // at the end of the text is lost. Ink follows the CloseGroup of the installable options and
    // must survive, which shows that the skipping ends with the group. The malformed OpenUI is
    // ignored as a whole, so "b" still goes to Kept.
    std::vector<Row> rows = {
        {"installable options",
         ppd({"*OpenGroup: InstallableOptions/Installable Options",
              "*OpenUI *Tray3/Tray 3: Boolean", "*Tray3 True/Installed: \"\"", "*CloseUI: *Tray3",
              "*CloseGroup: InstallableOptions", "*OpenUI *Ink: PickOne", "*Ink Black: \"\"",
              "*CloseUI: *Ink"}),
         {"Ink"}},
        {"no choices",
         ppd({"*OpenUI *Empty: PickOne", "*DefaultEmpty: x", "*CloseUI: *Empty"}),
         {}},
        {"open option lost at the next OpenUI",
         ppd({"*OpenUI *Lost: PickOne", "*Lost a: \"\"", "*OpenUI *Kept: PickOne", "*Kept b: \"\"",
              "*CloseUI: *Kept"}),
         {"Kept"}},
        {"open option lost at the end", ppd({"*OpenUI *Lost: PickOne", "*Lost a: \"\""}), {}},
        {"OpenUI without a colon leaves the open option",
         ppd({"*OpenUI *Kept: PickOne", "*OpenUI *Broken PickOne", "*Kept b: \"\"",
              "*CloseUI: *Kept"}),
         {"Kept"}},
        {"key that is no option word",
         ppd({"*OpenUI *Bad=Key: PickOne", "*Bad=Key a: \"\"", "*CloseUI: *Bad=Key"}),
         {}},
        {"CR line ends",
         "*OpenUI *Ink: PickOne\r\r\n*Ink Black: \"\"\r\n*CloseUI: *Ink\r\n",
         {"Ink"}},
    };
    // Each reserved key gets a choice and a matching CloseUI, so the key itself is the only reason
    // left for dropping the option.
    for (auto key : morvo_print::RESERVED_KEYS) {
        const std::string k(key);
        rows.push_back(
            {"reserved key",
             ppd({"*OpenUI *" + k + ": PickOne", "*" + k + " a: \"\"", "*CloseUI: *" + k}),
             {}});
    }
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> keys;
        for (const auto& o : morvo_print::parse_ppd(r.text)) keys.push_back(o.key);
        EXPECT_EQ(keys, r.keys);
    }
}

TEST(Ppd, ChoiceRulesAndLimits) {
    // One value is a character over the limit of 64 for an option word, the other exactly at it.
    const std::string v65(65, 'v'), v64(64, 'w');
    // Of these six choice lines only Tray1 and the 64-character value survive. The others are too
    // long, contain "=", repeat Tray1 or contain a space; the repeated Tray1 does not replace the
    // first one's label either.
    std::vector<std::string> lines = {"*OpenUI *Opt: PickOne", "*DefaultOpt: Upper",
                                      "*Opt Tray1: \"\"",      "*Opt " + v65 + "/too long: \"\"",
                                      "*Opt a=b/eq: \"\"",     "*Opt Tray1/again: \"\"",
                                      "*Opt " + v64 + ": \"\"", "*Opt Tray2 Extra: \"\""};
    // With the two survivors above this makes 402 valid choices for 400 places. The first come
    // first, so c0 lands at index 2, c397 at index 399, and c398 and c399 are cut.
    for (int i = 0; i < 400; ++i) lines.push_back("*Opt c" + std::to_string(i) + ": \"\"");
    lines.push_back("*CloseUI: *Opt");
    std::string text;
    // The text has no "*PPD-Adobe" line, unlike those made by ppd(); the parser does not ask for
    // one.
    for (const auto& l : lines) text += l + "\n";
    const auto options = morvo_print::parse_ppd(text);
    ASSERT_EQ(options.size(), 1u);
    const auto& c = options[0].choices;
    ASSERT_EQ(c.size(), 400u);
    EXPECT_EQ(c[0], (std::pair<std::string, std::string>{"Tray1", "Tray1"}));
    EXPECT_EQ(c[1].first, v64);
    // "Tray2 Extra" splits at the first ":" only: the value is "Tray2 Extra", which has a space.
    EXPECT_EQ(c[2].first, "c0");
    EXPECT_EQ(c[399].first, "c397");
    EXPECT_EQ(options[0].default_value, "Tray1");  // "Upper" is no choice

    std::string many;
    // The number of options is capped at 400 as well: K0 to K399 stay and K400 is dropped.
    for (int i = 0; i < 401; ++i) {
        const std::string k = "K" + std::to_string(i);
        many += "*OpenUI *" + k + ": PickOne\n*" + k + " x: \"\"\n*CloseUI: *" + k + "\n";
    }
    const auto capped = morvo_print::parse_ppd(many);
    ASSERT_EQ(capped.size(), 400u);
    EXPECT_EQ(capped.back().key, "K399");
}

// The parser is given UTF-8, so a file's bytes go through ppd_text first. There the single Latin-1
// byte E9 becomes the two-byte UTF-8 form of the same letter.
TEST(Ppd, Latin1FileAndLongLabels) {
    const std::string latin1 =
        "*OpenUI *Q/Qualit\xE9: PickOne\n*Q a/\xE9t\xE9: \"\"\n*CloseUI: *Q\n";
    const auto options = morvo_print::parse_ppd(morvo_print::ppd_text(latin1));
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].label, "Qualit\u00e9");
    EXPECT_EQ(options[0].choices[0].second, "\u00e9t\u00e9");
    // Text that is already valid UTF-8 must come back unchanged; converting it again would turn
    // each of its two-byte letters into two wrong ones.
    EXPECT_EQ(morvo_print::ppd_text("Gr\xC3\xBC\xC3\x9F"), "Gr\xC3\xBC\xC3\x9F");

    std::string label;
    for (int i = 0; i < 300; ++i) label += "\xE2\x82\xAC";  // three-byte characters
    // The same 900-byte label is used for the group, the option and the choice, and each is cut on
    // its own to 256 characters, here 768 bytes.
    const auto cut = morvo_print::parse_ppd("*OpenGroup: G/" + label + "\n*OpenUI *Q/" + label +
                                            ": PickOne\n*Q a/" + label + ": \"\"\n*CloseUI: *Q\n");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].label, label.substr(0, 256 * 3));
    EXPECT_EQ(cut[0].group, label.substr(0, 256 * 3));
    EXPECT_EQ(cut[0].choices[0].second, label.substr(0, 256 * 3));
}

// The order is part of the contract: destination, copies, title, then the job's own settings, and
// the free options last. Each setting is a separate "-o" followed by its "key=value" argument.
TEST(LpArgs, ExampleJob) {
    morvo_print::Job job;
    job.printer = "Office";
    job.copies = 2;
    job.title = "Report";
    job.collate = true;
    job.sides = morvo_print::Duplex::LongEdge;
    job.options = {{"media", "iso_a4_210x297mm"}};
    EXPECT_THAT(morvo_print::lp_args(job),
                testing::ElementsAre("-d", "Office", "-n", "2", "-t", "Report", "-o",
                                     "collate=true", "-o", "sides=two-sided-long-edge", "-o",
                                     "fit-to-page=false", "-o", "media=iso_a4_210x297mm"));
}

TEST(LpArgs, CopiesSidesColourScaling) {
    struct Row {
        std::uint32_t copies;
        std::optional<morvo_print::Duplex> sides;
        bool mono, fit;
        std::vector<std::string> want;
    };
    using D = morvo_print::Duplex;
    // Copies are held between 1 and 999, so 0 becomes 1 and 1000 becomes 999. An empty printer
    // gives no "-d" and unset sides give no "sides" argument, whereas an empty title is still
    // passed. Scaling is written either way: "print-scaling=auto-fit" when fitting, else
    // "fit-to-page=false".
    const Row rows[] = {
        {0, {}, false, false,
         {"-n", "1", "-t", "", "-o", "collate=false", "-o", "fit-to-page=false"}},
        {1000, D::OneSided, true, true,
         {"-n", "999", "-t", "", "-o", "collate=false", "-o", "sides=one-sided", "-o",
          "print-color-mode=monochrome", "-o", "print-scaling=auto-fit"}},
        {999, D::ShortEdge, false, false,
         {"-n", "999", "-t", "", "-o", "collate=false", "-o", "sides=two-sided-short-edge", "-o",
          "fit-to-page=false"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.copies);
        morvo_print::Job job;
        job.copies = r.copies;
        job.sides = r.sides;
        job.monochrome = r.mono;
        job.fit_to_page = r.fit;
        EXPECT_EQ(morvo_print::lp_args(job), r.want);
    }
}

TEST(LpArgs, InvalidOptionPairsAreLeftOut) {
    morvo_print::Job job;
    // A pair goes out only if both key and value are option words, which rules out empty strings,
    // spaces, "=", "/" and 65 characters. PageSize and Duplex are well formed but dropped for
    // their keys; a bad pair does not stop the ones after it.
    job.options = {{"a", std::string(65, 'v')}, {"b", "has space"}, {"c", "x=y"}, {"", "v"},
                   {"PageSize", "A4"},           {"Duplex", "None"}, {"k/k", "v"}, {"d", ""},
                   {"media", "na_letter_8.5x11in"}, {"Resolution", "600dpi"}};
    const auto args = morvo_print::lp_args(job);
    // Stepping back four is always possible: the fixed arguments alone are eight, being "-n", "-t"
    // and two "-o" settings with their values.
    const std::vector<std::string> tail(args.end() - 4, args.end());
    EXPECT_THAT(tail, testing::ElementsAre("-o", "media=na_letter_8.5x11in", "-o",
                                           "Resolution=600dpi"));
    // Eight fixed arguments and two surviving pairs of two make 12, so a dropped pair leaves no
    // stray "-o" behind.
    EXPECT_EQ(args.size(), 12u);
}

TEST(JobMessage, TrimsAndDropsTheFileCount) {
    struct Row {
        std::string in, want;
    };
    // The file count goes together with the space before it, and a message that is nothing else
    // becomes empty. The byte FF cannot occur in UTF-8 and is replaced by U+FFFD, the three bytes
    // EF BF BD.
    const Row rows[] = {
        {"request id is Office-7 (0 file(s))\n", "request id is Office-7"},
        {"  request id is Lab-1\n", "request id is Lab-1"},
        {"(0 file(s))", ""},
        {"", ""},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(morvo_print::job_message(r.in), r.want);
    }
}

// A word has 1 to 64 characters of visible ASCII, without the quote, slash, colon and equals sign.
// These would be ambiguous in a "key=value" argument or a PPD line.
TEST(OptionWord, Bounds) {
    EXPECT_TRUE(morvo_print::is_option_word("Resolution"));
    EXPECT_TRUE(morvo_print::is_option_word(std::string(64, '!')));
    for (const std::string& bad :
         {std::string(), std::string(65, 'a'), std::string("a b"), std::string("a\"b"),
          std::string("a/b"), std::string("a:b"), std::string("a=b"), std::string("\xC3\xA9"),
          std::string("a\tb")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(morvo_print::is_option_word(bad));
    }
    EXPECT_TRUE(morvo_print::is_reserved("PageRegion"));
    // Reserved keys are compared with their exact case.
    EXPECT_FALSE(morvo_print::is_reserved("pagesize"));
}

}  // namespace

}  // namespace parse_test
