// The desktop's opener runs with the address as its one argument and no shell between, and its
// exit status comes back: the window reports an opener that could not open a link.

#include "app/link_opener.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quorvant_testkit/tool.hpp"

namespace link_opener_test {

namespace {

namespace tk = quorvant_testkit;

// PATH set to `dir` alone for the life of the object.
struct OnlyPath {
    std::string kept;
    bool had = false;
    explicit OnlyPath(const std::string& dir) {
        if (const char* p = std::getenv("PATH")) {
            kept = p;
            had = true;
        }
        ::setenv("PATH", dir.c_str(), 1);
    }
    ~OnlyPath() {
        if (had) ::setenv("PATH", kept.c_str(), 1);
        else ::unsetenv("PATH");
    }
};

// A stand-in opener that writes each argument on a line of its own to `log` and exits with
// `status`.
void fake_opener(const tk::TempDir& dir, const std::string& log, int status) {
    const std::string path = dir.file("opener");
    tk::write_file(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log +
                             "'\nexit " + std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0700);
}

TEST(Opener, TheAddressIsOneArgumentAndTheExitStatusComesBack) {
    if (!std::filesystem::exists("/bin/sh")) GTEST_SKIP() << "/bin/sh missing";
    tk::TempDir dir;
    const std::string log = dir.file("args.txt");
    const std::string planted = dir.file("planted");
    // Spaces, quotes, a command substitution and a second command: none may split the address
    // or run anything.
    const std::string address = "https://example.com/a b?q='x'\";$(touch " + planted + ")&`touch " +
                                planted + "`";
    struct Row {
        int exits;
        int status;
    };
    for (const Row row : {Row{0, 0}, Row{4, 4}, Row{3, 3}}) {
        SCOPED_TRACE(row.exits);
        fake_opener(dir, log, row.exits);
        OnlyPath only(dir.path());
        EXPECT_EQ(quorvant_ui::app::link_opener::run_opener("opener", address), row.status);
        EXPECT_EQ(tk::read_file(log), address + "\n");
        EXPECT_FALSE(std::filesystem::exists(planted));
    }
}

TEST(Opener, AnOpenerThatCannotRunOrIsKilledIsNoSuccess) {
    tk::TempDir dir;
    {
        OnlyPath only(dir.path());
        EXPECT_EQ(quorvant_ui::app::link_opener::run_opener("no-such-opener", "https://example.com"), 127);
    }
    if (!std::filesystem::exists("/bin/sh")) GTEST_SKIP() << "/bin/sh missing";
    const std::string path = dir.file("opener");
    tk::write_file(path, "#!/bin/sh\nkill -TERM $$\n");
    ::chmod(path.c_str(), 0700);
    OnlyPath only(dir.path() + ":/bin:/usr/bin");
    EXPECT_EQ(quorvant_ui::app::link_opener::run_opener("opener", "https://example.com"), 128 + 15);
}

}  // namespace

}  // namespace link_opener_test
