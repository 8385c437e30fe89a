/*
 * Checks what happens around the start of the program: the fallback from the GPU renderer to
 * OpenGL, the warm-up of the SVG library, the move of a former settings folder, and the report of
 * an internal failure. The fallback is driven with a fake run function, so no window or graphics
 * context is needed. The folder tests work on real files in a temporary folder and read the log
 * through a capture. The failure tests end a child process on purpose, then read its standard
 * error and the log file it left.
 */
#include "quorvant/logging.hpp"
#include "quorvant/startup.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/image.hpp"

#include "env_var.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace startup_test {

namespace {

namespace fs = std::filesystem;
namespace log = quorvant_core::log;
using quorvant::RendererChoice;
using quorvant::RunError;
using quorvant_testkit::TempDir;

// A second run is made only when the renderer was left at its default, the first failure is
// GpuStart and the application had not yet been created. Missing one of these, the first error is
// the result.
TEST(Startup, OpenGlRetryOnlyForAnEarlyGpuFailureWithoutAChoice) {
    using Kind = RunError::Kind;
    struct Row {
        const char* name;
        RendererChoice choice;
        Kind first_error;
        bool started;                 // the creator ran before the first run failed
        std::vector<bool> want_runs;  // gpu flag of each run
        bool want_ok;
    };
    const Row rows[] = {
        {"early GPU failure", RendererChoice::Default, Kind::GpuStart, false, {true, false}, true},
        {"named GPU", RendererChoice::Gpu, Kind::GpuStart, false, {true}, false},
        {"after the app existed", RendererChoice::Default, Kind::GpuStart, true, {true}, false},
        {"other failure", RendererChoice::Default, Kind::Other, false, {true}, false},
        {"OpenGL asked for", RendererChoice::OpenGl, Kind::GpuStart, false, {false}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        log::Capture capture;
        std::vector<bool> runs;
        // Stands in for the real run: it notes which renderer was asked for, fails the first time
        // with the row's error and succeeds after that. The started flag is set before returning,
        // because the caller judges by it whether a retry is still allowed.
        auto result = quorvant::run_with_retry(r.choice, [&](bool gpu, bool& started) {
            runs.push_back(gpu);
            if (runs.size() == 1) {
                started = r.started;
                return quorvant_core::Result<void, RunError>(
                    std::unexpected(RunError{r.first_error, "no 3.3 context"}));
            }
            return quorvant_core::Result<void, RunError>();
        });
        EXPECT_EQ(runs, r.want_runs);
        EXPECT_EQ(result.has_value(), r.want_ok);
        // Two expected runs mean a retry, and the notice must appear in exactly those rows; for
        // the others the capture must not contain it.
        bool retried = r.want_runs.size() == 2;
        EXPECT_EQ(capture.contains("the GPU renderer (gl3) didn't start: no 3.3 context. Starting "
                                   "with OpenGL instead; set QUORVANT_RENDERER=gl to skip gl3."),
                  retried);
    }
    // A failed retry is the result; there is no third run.
    int runs = 0;
    // Fails on every call, so a loop without a bound would show up as a count above 2.
    auto result = quorvant::run_with_retry(RendererChoice::Default, [&](bool, bool&) {
        ++runs;
        return quorvant_core::Result<void, RunError>(
            std::unexpected(RunError{RunError::Kind::GpuStart, "again"}));
    });
    EXPECT_EQ(runs, 2);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "again");
}

// The warm-up's icon is one the SVG library draws (a broken one would warm up nothing), and
// icons drawn while it runs, on other threads at once, come out exactly as they do alone.
TEST(Startup, SvgWarmUpDrawsAnIconAndLeavesOtherDrawingsAlone) {
    const std::string_view icon = quorvant::SvgWarmUp::icon();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(icon.data()),
                                              icon.size());
    auto alone = quorvant_toolkit::rasterize_svg(bytes, 16, 16);
    ASSERT_TRUE(alone) << alone.error().message();
    std::size_t inked = 0;
    // Pixels are four bytes with alpha last, so starting at 3 and stepping by 4 counts the pixels
    // that are not fully transparent, out of 16 × 16 = 256.
    for (std::size_t i = 3; i < alone->rgba->size(); i += 4) inked += (*alone->rgba)[i] != 0;
    EXPECT_GT(inked, 16u) << "the icon draws strokes";

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // All four slots exist before a thread starts, since each thread writes through a
        // reference to its own slot and growing the vector would invalidate it. They begin as
        // errors, so a drawing that never arrived fails the check.
        std::vector<quorvant_core::Result<quorvant_toolkit::ImageData, quorvant_toolkit::ImageError>>
            drawn(4, std::unexpected(quorvant_toolkit::ImageError{}));
        {
            // The inner scope ends the warm-up's life only after the drawing threads are joined,
            // and the results are compared once both are over.
            quorvant::SvgWarmUp warm;
            std::vector<std::thread> threads;
            for (auto& d : drawn) {
                threads.emplace_back([&d, bytes] { d = quorvant_toolkit::rasterize_svg(bytes, 16, 16); });
            }
            for (auto& t : threads) t.join();
        }
        for (const auto& d : drawn) {
            ASSERT_TRUE(d) << d.error().message();
            EXPECT_EQ(*d->rgba, *alone->rgba);
        }
    }
}

TEST(Startup, FormerSettingsFolderMovesOnce) {
    TempDir dir;
    // The folder "deep" does not exist yet, so the move also has to create the parent of the new
    // path.
    auto former = fs::path(dir.file("Ferrovista")), current = fs::path(dir.file("deep/Quorvant"));
    fs::create_directory(former);
    quorvant_testkit::write_file(dir.file("Ferrovista/prefs"), "x");
    {
        log::Capture capture;
        quorvant::move_former_settings(former, current);
        EXPECT_TRUE(capture.contains(fmt::format("moved {} to {}", former.string(), current.string())));
    }
    EXPECT_FALSE(fs::exists(former));
    EXPECT_EQ(quorvant_testkit::read_file(dir.file("deep/Quorvant/prefs")), "x");

    // Something at the new path: the former folder stays.
    fs::create_directory(former);
    // The first move left a folder at the new path, and it must not be replaced or merged into.
    quorvant::move_former_settings(former, current);
    EXPECT_TRUE(fs::exists(former));
    // A former path that is a file is not moved; missing paths do nothing.
    fs::remove(former);
    quorvant_testkit::write_file(former, "file");
    quorvant::move_former_settings(former, fs::path(dir.file("other")));
    EXPECT_FALSE(fs::exists(dir.file("other")));
    // Either path may be absent, and each case has to return without touching the other one.
    quorvant::move_former_settings(std::nullopt, current);
    quorvant::move_former_settings(former, std::nullopt);
}

TEST(Startup, FormerSettingsFolderThatCannotMoveIsLogged) {
    TempDir dir;
    fs::create_directory(dir.file("Ferrovista"));
    quorvant_testkit::write_file(dir.file("blocker"), "a file where a folder should be");
    log::Capture capture;
    // The parent of the new path is a plain file, so the move fails with the system's "Not a
    // directory"; the failure is logged and not thrown, and the former folder stays where it was.
    quorvant::move_former_settings(fs::path(dir.file("Ferrovista")),
                                   fs::path(dir.file("blocker/Quorvant")));
    EXPECT_TRUE(capture.contains(fmt::format("moving {} to {}: Not a directory",
                                             dir.file("Ferrovista"), dir.file("blocker/Quorvant"))));
    EXPECT_TRUE(fs::exists(dir.file("Ferrovista")));
}

// The failure hook runs in a child process that the exception ends: it leaves a function
// that may not throw, as it would leave the program's entry.
void throw_invariant() { throw std::runtime_error("broken invariant"); }
// An exception that crosses noexcept ends in std::terminate. Thrown plainly, it would be caught by
// the test framework in the child and never reach the hook.
void escape_noexcept() noexcept { throw_invariant(); }

// The filter is handed over only through the environment, so it is set before the logger is
// installed. This runs in the death test's child process, which leaves the parent's environment
// and logger unchanged.
void throw_on_main_thread(const std::string& settings, const char* filter) {
    setenv("QUORVANT_LOG", filter, 1);
    auto& logger = quorvant::logging::install();
    quorvant::install_failure_hook();
    logger.open_file(settings);
    escape_noexcept();
}

TEST(StartupDeathTest, InternalFailureIsLoggedAtErrorWithTargetQuorvant) {
    TempDir dir;
    EXPECT_DEATH(throw_on_main_thread(dir.path(), "warn,quorvant*=info"),
                 R"(Z ERROR \[main\] quorvant: internal error: broken invariant)");
    // The child is dead by now, so finding the line here shows that it reached the file before the
    // process ended.
    EXPECT_THAT(quorvant_testkit::read_file(dir.file("logs/quorvant.log")),
                testing::HasSubstr("ERROR [main] quorvant: internal error: broken invariant"));
}

TEST(StartupDeathTest, InternalFailureWithLoggingOffGoesToStandardErrorOnly) {
    TempDir dir;
    // The anchors make the pattern cover the whole of standard error, so a second copy of the
    // message in log format would fail the test.
    EXPECT_DEATH(throw_on_main_thread(dir.path(), "off"),
                 "^quorvant: internal error: broken invariant\n$");
    // With the filter off, not even the version line is written.
    EXPECT_EQ(quorvant_testkit::read_file(dir.file("logs/quorvant.log")), "");
}

}  // namespace

}  // namespace startup_test
