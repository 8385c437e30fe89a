/*
 * Checks how the command line becomes a Launch or a text to print, and the steps that then work on
 * the file names. read_arguments() sorts arguments into files, view options and switches and turns
 * file URLs into paths; rejoin_split_names() and make_absolute() edit the file list in place. Many
 * cases are table rows, traced so that a failure names its input. Rejoining is tried on real files
 * in a temporary folder, since the result depends on what exists.
 */
#include "quorvant/command_line.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace command_line_test {

namespace {

using quorvant::Launch;
using quorvant::PrintAndExit;
using quorvant::read_arguments;
using Options = std::vector<std::pair<std::string, std::string>>;
using Files = std::vector<std::string>;

TEST(CommandLine, UsageTextIsExact) {
    auto usage = quorvant::usage_text();
    EXPECT_EQ(usage.size(), 764u);
    EXPECT_FALSE(usage.ends_with("\n"));
    std::vector<std::string> lines;
    std::string cur;
    for (char c : usage) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // The text has no final line feed, so the last line is still in cur when the loop ends.
    lines.push_back(cur);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "Usage: quorvant [options] [files\u2026]");
    EXPECT_TRUE(lines[1].empty());
    EXPECT_EQ(lines[2], "Opens the files in Kestrelon PDF, an open-source PDF workbench.");
    EXPECT_TRUE(lines[3].empty());
    EXPECT_TRUE(lines[12].empty());
    // Every description starts in column 31 (counted in characters: "…" is three bytes);
    // line 9's continues on line 10.
    for (std::size_t i : {5u, 6u, 7u, 9u, 10u, 11u}) {
        SCOPED_TRACE(lines[i]);
        std::u32string chars;
        for (std::size_t b = 0; b < lines[i].size(); ++b) {
            // Continuation bytes in UTF-8 have the top bits 10 and are skipped, so "…" (E2 80 A6)
            // adds one entry, E2. The entries are lead bytes and not code points, which is enough
            // to count columns.
            if ((static_cast<unsigned char>(lines[i][b]) & 0xC0) != 0x80) {
                chars.push_back(static_cast<unsigned char>(lines[i][b]));
            }
        }
        ASSERT_GT(chars.size(), 30u);
        // Index 29 is column 30, the last blank before the description at index 30.
        EXPECT_EQ(chars[29], U' ');
        EXPECT_NE(chars[30], U' ');
    }
    EXPECT_TRUE(lines[8].starts_with("  --page N"));
    EXPECT_EQ(lines[13], "To drive a running Quorvant window from a script, use quorvant-cli ui "
                         "(quorvant-cli ui --help).");
}

TEST(CommandLine, ArgumentTable) {
    struct Row {
        std::vector<std::string> args;
        Files files;
        Options options;
        std::optional<std::string> control;
        bool create_images;
    };
    // An option takes the next argument whatever it looks like, so "--page --help" gives the page
    // "--help" and prints no help. A view option at the end gets an empty value, while a trailing
    // "--control" leaves no control file. Extra leading dashes are stripped: "----page" is "page",
    // and a bare "--" is an option with an empty name that takes "x". With one dash, "-v" and "-"
    // are file names.
    const Row rows[] = {
        {{"--page", "3", "a.pdf"}, {"a.pdf"}, {{"page", "3"}}, {}, false},
        {{"--page", "--help"}, {}, {{"page", "--help"}}, {}, false},
        {{"a.pdf", "--zoom"}, {"a.pdf"}, {{"zoom", ""}}, {}, false},
        {{"----page", "2", "--", "x"}, {}, {{"page", "2"}, {"", "x"}}, {}, false},
        {{"--control", "c.json", "--control"}, {}, {}, std::nullopt, false},
        {{"--control", "a", "--control", "--page"}, {}, {}, "--page", false},
        {{"-v", "-", "b.pdf"}, {"-v", "-", "b.pdf"}, {}, {}, false},
        {{"--new-window", "a.pdf"}, {"a.pdf"}, {}, {}, false},
        {{"--create-images", "x.png", "y.jpg"}, {"x.png", "y.jpg"}, {}, {}, true},
        {{"file:///tmp/My%20File.pdf", "file://localhost/tmp/a.pdf"},
         {"/tmp/My File.pdf", "/tmp/a.pdf"}, {}, {}, false},
        {{"a.pdf", "--page", "2", "b.pdf", "--zoom", "150"},
         {"a.pdf", "b.pdf"}, {{"page", "2"}, {"zoom", "150"}}, {}, false},
        // Not UTF-8: kept as bytes, never an internal failure.
        {{"\xff\xfe.pdf", "--x\xff", "\xc0"}, {"\xff\xfe.pdf"}, {{"x\xff", "\xc0"}}, {}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        auto got = read_arguments(r.args);
        ASSERT_TRUE(std::holds_alternative<Launch>(got));
        const auto& l = std::get<Launch>(got);
        EXPECT_EQ(l.files, r.files);
        EXPECT_EQ(l.view_options, r.options);
        EXPECT_EQ(l.control_file, r.control);
        EXPECT_EQ(l.create_images, r.create_images);
        EXPECT_FALSE(l.content_under_title_bar);
    }
}

TEST(CommandLine, HelpAndVersionEndReading) {
    struct Row {
        std::vector<std::string> args;
        std::string text;
    };
    // The first of these switches met decides, so "--version --help" prints the version, and files
    // or options read before it are dropped.
    const Row rows[] = {
        {{"a.pdf", "--help"}, std::string(quorvant::usage_text())},
        {{"-h"}, std::string(quorvant::usage_text())},
        {{"--version", "--help"}, "quorvant 0.15.0"},
        {{"--page", "1", "--version"}, "quorvant 0.15.0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        auto got = read_arguments(r.args);
        ASSERT_TRUE(std::holds_alternative<PrintAndExit>(got));
        EXPECT_EQ(std::get<PrintAndExit>(got).text, r.text);
    }
}

TEST(CommandLine, FileUrls) {
    struct Row {
        const char* arg;
        std::optional<std::string> path;
    };
    // A "%" without two hex digits stays as it is, so "/a%zz%4a%4A" gives "/a%zzJJ", as 4a is "J"
    // in either case. There's no path when the decoded bytes aren't UTF-8 (%FF), when the host is
    // neither empty nor a lower-case "localhost", or when nothing follows the host.
    const Row rows[] = {
        {"file:///tmp/My%20File.pdf", "/tmp/My File.pdf"},
        {"file://localhost/tmp/a.pdf", "/tmp/a.pdf"},
        {"file:///a%2", "/a%2"},
        {"file:///a%zz%4a%4A", "/a%zzJJ"},
        {"file:///caf%C3%A9.pdf", "/caf\xc3\xa9.pdf"},
        {"file:///%FF", std::nullopt},
        {"file://server/a.pdf", std::nullopt},
        {"file://LOCALHOST/a.pdf", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file://", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.arg);
        EXPECT_EQ(quorvant::file_url_path(r.arg), r.path);
        // What cannot be converted goes to the files unchanged.
        std::vector<std::string> args{r.arg};
        auto l = std::get<Launch>(read_arguments(args));
        EXPECT_EQ(l.files, Files{r.path ? *r.path : std::string(r.arg)});
    }
}

TEST(CommandLine, RejoinsSplitNames) {
    quorvant_testkit::TempDir dir;
    auto p = [&](const std::string& n) { return dir.file(n); };
    quorvant_testkit::write_file(p("My Report.pdf"), "x");
    quorvant_testkit::write_file(p("a b c.pdf"), "x");
    quorvant_testkit::write_file(p("a b"), "x");
    quorvant_testkit::write_file(p("plain.pdf"), "x");
    std::filesystem::create_directory(p("Some Folder"));
    struct Row {
        Files in;
        Files want;
    };
    // Parts are joined with one space and the result must be an existing regular file; if no join
    // gives one, the names stay apart.
    const Row rows[] = {
        {{p("My"), "Report.pdf"}, {p("My Report.pdf")}},
        {{p("plain.pdf"), p("My"), "Report.pdf", p("plain.pdf")},
         {p("plain.pdf"), p("My Report.pdf"), p("plain.pdf")}},
        // The longest join is tried first: "a b c.pdf" beats "a b".
        {{p("a"), "b", "c.pdf"}, {p("a b c.pdf")}},
        // A folder is no regular file.
        {{p("Some"), "Folder"}, {p("Some"), "Folder"}},
        {{p("My")}, {p("My")}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.in));
        auto files = r.in;
        quorvant::rejoin_split_names(files);
        EXPECT_EQ(files, r.want);
    }
    // A long list in which no join exists must come back unchanged, count and order included.
    Files forty;
    for (int i = 0; i < 40; ++i) forty.push_back(p("missing" + std::to_string(i)));
    auto files = forty;
    quorvant::rejoin_split_names(files);
    EXPECT_EQ(files, forty);
}

TEST(CommandLine, FilesBecomeAbsoluteByText) {
    auto cwd = std::filesystem::current_path().string();
    // Single dots and double slashes go, but "x/.." stays: if x is a symbolic link, taking it out
    // could name another file. None of the files needs to exist, and bytes that aren't UTF-8 pass
    // through.
    Files files{"a.pdf", "./x/../b.pdf", "/abs//c.pdf", "\xff.pdf"};
    quorvant::make_absolute(files);
    EXPECT_EQ(files, (Files{cwd + "/a.pdf", cwd + "/x/../b.pdf", "/abs/c.pdf",
                            cwd + "/\xff.pdf"}));
}

TEST(CommandLine, RendererChoice) {
    using quorvant::RendererChoice;
    struct Row {
        const char* value;
        RendererChoice want;
    };
    // Blanks around the value and upper or lower case don't matter, so " OpenGL " and "GL2" are
    // known names. A blank inside does, and "gl 3" falls back to the default as the unknown
    // "vulkan" does.
    const Row rows[] = {
        {nullptr, RendererChoice::Default},   {"", RendererChoice::Default},
        {" OpenGL ", RendererChoice::OpenGl}, {"gl", RendererChoice::OpenGl},
        {"GL2", RendererChoice::OpenGl},      {"\tgl3\n", RendererChoice::Gpu},
        {"vulkan", RendererChoice::Default},  {"gl 3", RendererChoice::Default},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value ? r.value : "(unset)");
        EXPECT_EQ(quorvant::renderer_choice(r.value), r.want);
    }
}

}  // namespace

}  // namespace command_line_test
