// The private print spooler leaves nothing behind: no scheduler running, no file of its own, and
// the machine's printing configuration as it was.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/print_spooler.hpp"
#include "quorvant_testkit/tool.hpp"

namespace print_spooler_test {

namespace {

namespace fs = std::filesystem;

// Names, sizes and change times under /etc/cups, leaving out the instance files of spoolers that
// other tests may be running at the same time.
std::map<std::string, std::string> machine_configuration() {
    std::map<std::string, std::string> seen;
    std::error_code ec;
    // With an error code, a folder that cannot be opened gives an empty walk instead of an
    // exception. The walk does not list /etc/cups itself, so files coming and going directly in it
    // do not show up through its own change time.
    for (const auto& e : fs::recursive_directory_iterator("/etc/cups", ec)) {
        const std::string name = e.path().string();
        if (e.path().filename().string().starts_with("cups-pdf-qvtest")) continue;
        // lstat describes a symbolic link itself, not the file it points to.
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) continue;
        seen[name] = std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                     std::to_string(st.st_mtim.tv_nsec);
    }
    return seen;
}

TEST(PrintSpooler, StartsPrivatelyAndLeavesNothingBehind) {
    using quorvant_testkit::PrintSpooler;
    const std::string missing = PrintSpooler::missing();
    if (!missing.empty()) {
        // On a CI machine a missing requirement fails the test, so a broken setup cannot pass as a
        // skip.
        if (quorvant_testkit::in_ci()) FAIL() << missing;
        GTEST_SKIP() << missing;
    }
    const auto before = machine_configuration();
    // Known outer values, one that the spooler must replace and one that it must remove; both are
    // compared again after it has ended.
    quorvant_testkit::ScopedEnv outer;
    outer.set("LPDEST", "Elsewhere").set("CUPS_SERVER", "192.0.2.1:631");

    // The instance file of a test process that died: a child that has been waited for.
    const pid_t dead = ::fork();
    // _exit skips the exit handlers and the flushing of output buffers that the child copied from
    // the test program.
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    // The name carries the process number, which belongs to no running process once the child has
    // been waited for.
    const std::string stale = "/etc/cups/cups-pdf-qvtest" + std::to_string(dead) + "x0.conf";
    quorvant_testkit::write_file(stale, "Out /nowhere\n");

    pid_t scheduler = -1;
    // Copied out of the inner block, because the checks after it need them when the spooler is
    // already destroyed.
    std::string root, instance_file;
    {
        auto started = PrintSpooler::start();
        ASSERT_TRUE(started.spooler) << started.error;
        const PrintSpooler& sp = *started.spooler;
        scheduler = sp.scheduler_pid();
        root = sp.root();
        instance_file = sp.instance_file();
        // Starting a spooler also clears away the file left by the dead process.
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_TRUE(fs::exists(instance_file));
        EXPECT_EQ(std::string(std::getenv("CUPS_SERVER")), sp.server());
        EXPECT_EQ(std::string(std::getenv("CUPS_SERVERROOT")), sp.server_root());
        EXPECT_EQ(std::string(std::getenv("HOME")), sp.home());
        EXPECT_EQ(std::getenv("LPDEST"), nullptr);
        EXPECT_NE(quorvant_testkit::run_tool({"lpstat", "-r"}).out.find("scheduler is running"),
                  std::string::npos);
        EXPECT_TRUE(fs::exists(sp.server_root() + "/ppd/Office.ppd"));
    }
    // The checked number must be a real one: kill with -1 would address all processes the test may
    // signal.
    ASSERT_GT(scheduler, 0);
    // Signal 0 sends nothing and just tests for existence. An ended process that nobody waited for
    // would still be found, so ESRCH shows that it was reaped too.
    EXPECT_EQ(::kill(scheduler, 0), -1);  // ended and waited for
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(fs::exists(instance_file));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(std::string(std::getenv("CUPS_SERVER")), "192.0.2.1:631");
    EXPECT_EQ(std::string(std::getenv("LPDEST")), "Elsewhere");
    EXPECT_EQ(machine_configuration(), before);
}

// One variable exists beforehand and one does not, so both ways of restoring are covered: putting
// a value back and removing the variable.
TEST(ScopedEnv, RestoresSetAndRemovedVariables) {
    ::setenv("QV_ENV_A", "a", 1);
    ::unsetenv("QV_ENV_B");
    {
        quorvant_testkit::ScopedEnv env;
        // Setting a variable twice must not make "changed" the value to restore: the value from
        // before the first call, "a", has to come back.
        env.set("QV_ENV_A", "changed").set("QV_ENV_A", "twice").set("QV_ENV_B", "b");
        env.unset("QV_ENV_A");
        EXPECT_EQ(std::getenv("QV_ENV_A"), nullptr);
        EXPECT_EQ(std::string(std::getenv("QV_ENV_B")), "b");
    }
    EXPECT_EQ(std::string(std::getenv("QV_ENV_A")), "a");
    EXPECT_EQ(std::getenv("QV_ENV_B"), nullptr);
    ::unsetenv("QV_ENV_A");
}

}  // namespace

}  // namespace print_spooler_test
