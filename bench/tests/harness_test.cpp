#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace harness_test {

namespace {

using quorvant_testkit::run_tool;

TEST(Harness, VersionAndStatusLines) {
    EXPECT_EQ(run_tool({QV_BENCH_EXE, "version"}).out, "qv-bench 0.15.0\n");

    quorvant_testkit::TempDir dir;
    auto good = dir.file("good.pdf");
    quorvant_testkit::write_file(good, "12345");
    auto r = run_tool({QV_BENCH_EXE, "_selftest", good, dir.file("missing.pdf")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(good + "\tok\tbytes=5 ms="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" rss_kb="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("missing.pdf\terror\tcannot read the file\n"), std::string::npos);
    EXPECT_NE(r.out.find("summary\tfiles=2 ok=1 error=1 ms="), std::string::npos) << r.out;
}

TEST(Harness, CrashAndHangAreContained) {
    // A sanitizer's crash report symbolizes the stack first, which on a loaded machine can
    // outlast the child's time limit and turn the crash into a time-out: keep reports raw.
    std::string asan = "symbolize=0";
    if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old) asan = std::string(old) + ":" + asan;
    ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    quorvant_testkit::TempDir dir;
    auto good = dir.file("good.pdf");
    quorvant_testkit::write_file(good, "x");
    auto r = run_tool({QV_BENCH_EXE, "_selftest", "--timeout", "3", dir.file("crash.pdf"),
                       dir.file("hang.pdf"), good});
    EXPECT_EQ(r.exit_code, 1);
    // Under the sanitizers a segfault becomes an abort: any signal counts.
    EXPECT_NE(r.out.find("crash.pdf\terror\tcrashed ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("hang.pdf\terror\ttimeout\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(good + "\tok\t"), std::string::npos);
    EXPECT_NE(r.out.find("summary\tfiles=3 ok=1 error=2"), std::string::npos);
}

TEST(Harness, EditSaveWritesReadsBackAndReports) {
    quorvant_testkit::TempDir dir;
    auto in = dir.file("in.pdf");
    quorvant_testkit::write_file(in, quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    auto out = dir.file("out");
    ASSERT_EQ(run_tool({"mkdir", out}).exit_code, 0);
    auto r = run_tool({QV_BENCH_EXE, "edit", "--save", "--out", out, in});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const char* field : {" save_ms=", " check_ms=", " mark_ms=", " readback_ms=", " bytes=",
                              " appended=", " verified=1"})
        EXPECT_NE(r.out.find(field), std::string::npos) << field << "\n" << r.out;
    auto saved = quorvant_testkit::read_file(out + "/in.pdf");
    EXPECT_EQ(saved.rfind(quorvant_testkit::read_file(in), 0), 0u);  // appended to the original
    EXPECT_NE(saved.find("/Rotate 90"), std::string::npos);
}

// The page operations of `edit`: each is named by op=, saved and read back with the page
// count it must leave; a second move of the flat tree stores only the root.
TEST(Harness, EditPageOperationsSaveAndReport) {
    quorvant_testkit::TempDir dir;
    auto in = dir.file("in.pdf");
    quorvant_testkit::write_file(in, quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R >> endobj
4 0 obj << /Type /Page /Parent 2 0 R >> endobj
5 0 obj << /Type /Page /Parent 2 0 R >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    struct Row {
        std::vector<std::string> args;
        const char* op;
    };
    const Row rows[] = {{{"--move", "9", "--times", "2"}, "op=move"},
                        {{"--delete", "half"}, "op=delete-half"},
                        {{"--delete", "all-but-one"}, "op=delete-all-but-one"},
                        {{"--reverse"}, "op=reverse"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.op);
        std::vector<std::string> argv{QV_BENCH_EXE, "edit", "--save"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        argv.push_back(in);
        auto r = run_tool(argv);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(row.op), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" verified=1"), std::string::npos) << r.out;
        if (row.args[0] == "--move") {
            EXPECT_NE(r.out.find(" stored=1 "), std::string::npos) << r.out;
        }
    }
}

// Flattening through the edit subcommand: each kind names its op and the saved file reads back;
// an unknown kind is an error line.
TEST(Harness, FlattenKindsAreOpsOfTheEditCommand) {
    QV_REQUIRE_CORPUS();
    const std::string in =
        (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey_with_editable_annotations.pdf").string();
    for (const std::string kind : {"comments", "fields", "all"}) {
        SCOPED_TRACE(kind);
        auto r = run_tool({QV_BENCH_EXE, "edit", "--save", "--flatten", kind, in});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("\tok\top=flatten-" + kind + " "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" verified=1"), std::string::npos) << r.out;
    }
    auto bad = run_tool({QV_BENCH_EXE, "edit", "--flatten", "widgets", in});
    EXPECT_NE(bad.out.find("\terror\t--flatten takes comments, fields or all\n"), std::string::npos) << bad.out;
}

// The layout subcommand runs in the program beside qv-bench, with the same status lines.
TEST(Harness, LayoutRunsInItsOwnProgram) {
    quorvant_testkit::TempDir dir;
    auto text = dir.file("para.txt");
    quorvant_testkit::write_file(text, "the document page annotation is saved with every change");
    auto r = run_tool({QV_BENCH_EXE, "layout", "--font", QV_BENCH_FONT, "--width", "100", text,
                       dir.file("missing.txt")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(text + "\tok\trows="), std::string::npos) << r.out;
    // One glyph per character of the 55.
    EXPECT_NE(r.out.find(" glyphs=55 ms="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" rss_kb="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("missing.txt\terror\tcannot read the text file\n"), std::string::npos);
    EXPECT_NE(r.out.find("summary\tfiles=2 ok=1 error=1 ms="), std::string::npos) << r.out;
    EXPECT_NE(run_tool({QV_BENCH_EXE, "--help"}).out.find("  layout --font FONT"),
              std::string::npos);
}

// The save subcommand runs in the lean program beside qv-bench, which the timed comparisons
// also run directly: the same file bytes and the same status lines either way.
TEST(Harness, SaveRunsInItsOwnProgram) {
    quorvant_testkit::TempDir dir;
    auto in = dir.file("in.pdf");
    quorvant_testkit::write_file(in, quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >> endobj
4 0 obj << /Length 8 >> stream
0 0 m S
endstream endobj
5 0 obj (unreached) endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    for (const char* mode : {"--full", "--compact"}) {
        SCOPED_TRACE(mode);
        const auto a = dir.file("a.pdf"), b = dir.file("b.pdf");
        std::vector<std::string> args{QV_BENCH_EXE, "save", "--full", in, a};
        if (std::string_view(mode) == "--compact") args.insert(args.begin() + 3, mode);
        auto r = run_tool(args);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const auto saved = quorvant_testkit::read_file(a);
        EXPECT_EQ(r.out.rfind(in + "\tok\tbytes=" + std::to_string(saved.size()) + " ms=", 0), 0u)
            << r.out;
        EXPECT_EQ(saved.rfind("%PDF-1.7\n", 0), 0u);
        EXPECT_NE(saved.find(">>\nstream\n0 0 m S\n\nendstream"), std::string::npos) << saved;
        EXPECT_EQ(saved.find("unreached"), std::string::npos);
        args[0] = QV_BENCH_SAVE_EXE;
        args.back() = b;
        EXPECT_EQ(run_tool(args).exit_code, 0);
        EXPECT_EQ(quorvant_testkit::read_file(b), saved);
    }
    // Failures: one status line and status 1; a wrong command line, status 2.
    auto r = run_tool({QV_BENCH_EXE, "save", "--full", dir.file("missing.pdf"), dir.file("o.pdf")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, dir.file("missing.pdf") + "\terror\tcannot read the file\n");
    auto junk = dir.file("junk.pdf");
    quorvant_testkit::write_file(junk, "not a document");
    r = run_tool({QV_BENCH_SAVE_EXE, "save", "--full", junk, dir.file("o.pdf")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.rfind(junk + "\terror\t", 0), 0u) << r.out;
    r = run_tool({QV_BENCH_EXE, "save", "--full", in, dir.file("no/such/folder/o.pdf")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, in + "\terror\tcannot write the output\n");
    EXPECT_EQ(run_tool({QV_BENCH_EXE, "save", "--full", in}).exit_code, 2);
    EXPECT_NE(run_tool({QV_BENCH_EXE, "--help"}).out.find("  save --incremental|--full"),
              std::string::npos);
}

}  // namespace

// The scroll subcommand runs the application's page column in a window of the program beside
// qv-bench; its figures are only checked for being there.
TEST(Harness, ScrollRunsInItsOwnProgram) {
    quorvant_testkit::TempDir dir;
    std::string kids, pages;
    for (int i = 0; i < 6; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
        pages += std::to_string(3 + i) +
                 " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    }
    auto pdf = dir.file("six.pdf");
    quorvant_testkit::write_file(pdf, quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count 6 >> endobj\n" + pages +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    auto r = run_tool({QV_BENCH_EXE, "scroll", "--timeout", "300", "--zoom", "100", "--seconds",
                       "0.5", pdf, dir.file("missing.pdf")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(pdf + "\tok\tpaint_med_us="), std::string::npos) << r.out;
    for (const char* field : {" paint_p99_us=", " upload_max_bytes=", " blank_frames=",
                              " sharp_ms=", " frames=", " still_set_queue=", " still_repaints=",
                              " rss_kb="})
        EXPECT_NE(r.out.find(field), std::string::npos) << field << "\n" << r.out;
    EXPECT_NE(r.out.find("missing.pdf\terror\tcannot read the file\n"), std::string::npos);

    r = run_tool({QV_BENCH_EXE, "scroll", "--timeout", "300", "--script", "zoom", "--seconds",
                  "0.25", pdf});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* field : {"\tok\tcpu_med_us=", " cpu_p95_us=", " still_set_queue=", " rss_kb="})
        EXPECT_NE(r.out.find(field), std::string::npos) << field << "\n" << r.out;
    EXPECT_NE(run_tool({QV_BENCH_EXE, "scroll", "--script", "sideways", pdf}).out.find(
                  "\terror\t--script is scroll, end, zoom or still"),
              std::string::npos);
}

// The find subcommand runs the application headless in the program beside qv-bench; its
// figures are only checked for being there.
TEST(Harness, FindRunsInItsOwnProgram) {
    QV_REQUIRE_CORPUS();
    const std::string pdf = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    auto r = run_tool({QV_BENCH_EXE, "find", "--timeout", "300", "--query", "trace", pdf});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(pdf + "\tok\tpages=14 pdftotext_ms="), std::string::npos) << r.out;
    for (const char* field : {" search_ms=", " passes=", " full_passes=", " key_med_ms=",
                              " key_max_ms=", " seq_bytes=", " bytes_per_char=", " hwm_kb=",
                              " rss_kb="})
        EXPECT_NE(r.out.find(field), std::string::npos) << field << "\n" << r.out;
    EXPECT_EQ(r.out.find(" matches=0 "), std::string::npos) << r.out;
    EXPECT_NE(run_tool({QV_BENCH_EXE, "find", pdf}).out.find("\terror\t--query TEXT is required"),
              std::string::npos);
}

// The pool subcommand renders every page, with or without an unmeasured pass first, or the
// pages after the opening ones through a pool that drew those first, and says when a file does
// not parse.
TEST(Harness, PoolRendersEveryPage) {
    QV_REQUIRE_CORPUS();
    const std::string pdf = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const struct {
        const char* option;  // nullptr: none
        const char* pages;   // the pages measured
    } rows[] = {{nullptr, "14"}, {"--warm", "14"}, {"--warm-pool", "6"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.option ? row.option : "cold");
        std::vector<std::string> args{QV_BENCH_EXE, "pool", "--dpi", "36", "--threads", "2"};
        if (row.option) args.push_back(row.option);
        args.push_back(pdf);
        auto r = run_tool(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(pdf + "\tok\tpages=" + row.pages + " ms="), std::string::npos)
            << r.out;
        // The opening pages are named with the time they took, only when drawn apart.
        const bool warm_pool = row.option && std::string_view(row.option) == "--warm-pool";
        EXPECT_EQ(std::regex_search(r.out, std::regex(" warm_pages=8 warm_ms=[0-9]+ ")), warm_pool)
            << r.out;
        EXPECT_NE(r.out.find(" pages_per_s="), std::string::npos) << r.out;
        // One busy share for each of the two workers, and the first page's time.
        EXPECT_TRUE(std::regex_search(r.out, std::regex(" worker_busy=[0-9]+\\.[0-9]{2},[0-9]+\\.[0-9]{2} ")))
            << r.out;
        // Beside each busy share, the share it waited for a processor.
        EXPECT_TRUE(std::regex_search(
            r.out, std::regex(" worker_runnable=[0-9]+\\.[0-9]{2},[0-9]+\\.[0-9]{2} ")))
            << r.out;
        EXPECT_TRUE(std::regex_search(r.out, std::regex(" first_ms=[0-9]+ "))) << r.out;
        // The workers' page faults over the measured pages: a cold pass's workers write their
        // page buffers' fresh memory, so they fault at least once.
        std::smatch faults;
        ASSERT_TRUE(std::regex_search(r.out, faults, std::regex(" worker_faults=([0-9]+) ")))
            << r.out;
        if (!row.option) {
            EXPECT_GT(std::stoull(faults[1].str()), 0u) << r.out;
        }
        // Beside them, what the kernel's side of those faults took, and how many page buffers
        // the measured pages took fresh: a cold pass starts with none in stock.
        EXPECT_TRUE(std::regex_search(r.out, std::regex(" kernel_ms=[0-9]+ "))) << r.out;
        std::smatch fresh;
        ASSERT_TRUE(
            std::regex_search(r.out, fresh, std::regex(" pass_buffers_allocated=([0-9]+) ")))
            << r.out;
        if (!row.option) {
            EXPECT_GT(std::stoull(fresh[1].str()), 0u) << r.out;
        }
    }
    // With --ahead the first job after the parse asked for ahead: every page, and the wait.
    auto ahead =
        run_tool({QV_BENCH_EXE, "pool", "--dpi", "36", "--threads", "2", "--ahead", "20", pdf});
    EXPECT_EQ(ahead.exit_code, 0) << ahead.err;
    EXPECT_NE(ahead.out.find(pdf + "\tok\tpages=14 ms="), std::string::npos) << ahead.out;
    EXPECT_NE(ahead.out.find(" ahead_ms=20 "), std::string::npos) << ahead.out;
    for (const char* bad : {"-1", "x", "60001"}) {
        EXPECT_NE(
            run_tool({QV_BENCH_EXE, "pool", "--ahead", bad, pdf}).out.find("\terror\t--ahead"),
            std::string::npos)
            << bad;
    }
    // With --share K/N, the share of the pages one of N processes takes: every Nth from the Kth,
    // so that the N shares together are the file's 14 pages.
    const std::pair<const char*, const char*> shares[] = {{"1/1", "14"}, {"2/3", "5"}, {"3/3", "4"}};
    for (const auto& [share, pages] : shares) {
        auto r = run_tool(
            {QV_BENCH_EXE, "pool", "--dpi", "36", "--threads", "1", "--share", share, pdf});
        EXPECT_NE(r.out.find(pdf + "\tok\tpages=" + pages + " ms="), std::string::npos)
            << share << r.out;
    }
    for (const char* bad : {"0/3", "4/3", "2/0", "2", "2/3x"}) {
        EXPECT_NE(run_tool({QV_BENCH_EXE, "pool", "--share", bad, pdf})
                      .out.find("\terror\t--share needs K/N"),
                  std::string::npos)
            << bad;
    }
    quorvant_testkit::TempDir dir;
    auto junk = dir.file("junk.pdf");
    quorvant_testkit::write_file(junk, "not a document");
    EXPECT_NE(run_tool({QV_BENCH_EXE, "pool", "--warm", junk})
                  .out.find("\terror\tthe document could not be parsed"),
              std::string::npos);
}

}  // namespace harness_test
