/*
 * Checks how a yes-or-no system setting is read from a helper program, by putting small shell
 * scripts in the helper's place. The answer counts only if the program ends by itself with success
 * and prints an accepted word; every other outcome tested here reads as false.
 */
#include "quorvant/system_prefs.hpp"
#include "quorvant_testkit/tool.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace system_prefs_test {

namespace {

using quorvant_testkit::TempDir;

// The script is run directly as a program, so it needs the execute permission as well as the
// interpreter line.
std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
    auto path = dir.file(name);
    quorvant_testkit::write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(SystemPrefs, KeepWindowsAnswerFromTheProbe) {
    TempDir dir;
    struct Row {
        const char* body;
        bool want;
    };
    const Row rows[] = {
        {R"(test "$1 $2 $3" = "read -g NSQuitAlwaysKeepsWindows" && echo 1)", true},
        {"printf '  true\\n'", true},
        {"echo yes", true},
        {"echo YES", true},
        {"echo TRUE", false},
        {"echo Yes", false},
        {"echo 0", false},
        {"echo 1; exit 1", false},
        {"printf '1\\377'", false},
        {"head -c 300 /dev/zero | tr '\\0' ' '; echo 1", false},  // the 1 lies past 256 bytes
        {"true", false},
    };
    // Gives each row a script file of its own.
    int i = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        EXPECT_EQ(quorvant::system_keeps_windows(script(dir, "p" + std::to_string(i++), r.body)),
                  r.want);
    }
    EXPECT_FALSE(quorvant::system_keeps_windows(dir.file("missing")));
    EXPECT_FALSE(quorvant::system_keeps_windows(quorvant::kDefaultsProgram));  // none on Linux
}

TEST(SystemPrefs, AProbeThatNeverEndsIsKilledAndReaped) {
    TempDir dir;
    // The script prints a valid yes first, so only its failure to end can make the answer false.
    // With exec, sleep takes over the shell's process, so killing that one process leaves nothing
    // running.
    auto hang = script(dir, "hang", "echo 1; exec sleep 60");
    EXPECT_FALSE(quorvant::system_keeps_windows(hang));
    // Reaped: no child is left for this process to wait for.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace

}  // namespace system_prefs_test
