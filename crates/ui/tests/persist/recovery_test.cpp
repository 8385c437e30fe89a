// The recovery folder's instance lock between real processes, the liveness filter and the order
// in which snapshots are offered.

#include "quorvant_core/log.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/persist/recovery.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

// POSIX leaves it to the program to declare this variable. The spawn helper walks it to hand this
// process's environment on to the processes it starts.
extern char** environ;

namespace recovery_test {

namespace {

namespace rc = quorvant_ui::persist::recovery;
namespace fs = std::filesystem;
using quorvant_testkit::TempDir;

// Carries the folder from the lock test to its helper process. Without it the helper test skips
// itself, so a run that includes disabled tests doesn't sit holding a lock.
constexpr const char* kHelperDir = "QV_RECOVERY_HELPER_DIR";

// Leaving out the instance gives a snapshot that names no lock file, which the tests below expect
// to be offered without a probe.
rc::RecoveryMeta meta(std::string key, std::uint64_t saved_at,
                      std::optional<std::string> instance = std::nullopt) {
    rc::RecoveryMeta m;
    m.key = std::move(key);
    m.saved_at = saved_at;
    m.instance = std::move(instance);
    return m;
}

// Reduces a list to its keys, so one comparison checks both which snapshots are offered and in
// what order.
std::vector<std::string> keys(const std::vector<rc::RecoveryMeta>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.key);
    return out;
}

// Signal 0 delivers nothing and just checks that the process exists and may be signalled. A
// process that has ended but has not been reaped still counts as alive.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// Ends a process the test started, whatever way the test ends.
struct Killed {
    // Values of zero or less are skipped by the destructor, because kill would take 0 as the
    // caller's process group and -1 as every process it may signal. Setting -1 therefore also
    // disarms the guard.
    pid_t pid = -1;
    // Must be false for a process that isn't a direct child, since waitpid can't wait for one.
    bool reap = true;
    ~Killed() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        if (reap) ::waitpid(pid, nullptr, 0);
    }
};

// Starts args[0], which must be a path because posix_spawn doesn't search PATH, and returns its
// pid or -1. The extra variables go in front of the inherited ones, so a lookup that takes the
// first match finds them even if the name was already set.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_store(extra_env);
    for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
    // The pointers are taken after env_store has its final size. Growing it later could move the
    // strings and leave these pointers dangling.
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // Passing no file actions lets the child inherit each descriptor that isn't marked
    // close-on-exec, which is what the lock test depends on.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// Run only as the helper process of the test below: claims the lock of the folder it is given,
// starts a child process that would inherit the lock file if it were not closed on exec, says
// so in "ready" and waits to be killed.
TEST(RecoveryHelper, DISABLED_HoldTheLock) {
    const char* dir = std::getenv(kHelperDir);
    if (!dir) GTEST_SKIP();
    rc::RecoveryStore store(dir);
    // The claim belongs to the store, so the store has to stay in scope through the sleep below
    // for the lock to remain held.
    const rc::InstanceLock* lock = store.claim();
    ASSERT_TRUE(lock);
    const pid_t child = spawn({"/bin/sleep", "120"}, {});
    ASSERT_GT(child, 0);
    {
        std::ofstream out(fs::path(dir) / "ready.tmp");
        out << lock->name() << "\n" << child << "\n";
    }
    // The stream is closed by the end of its scope, then the finished file is renamed within the
    // same folder. The rename is atomic, so the parent polling for "ready" can't read a
    // half-written file.
    fs::rename(fs::path(dir) / "ready.tmp", fs::path(dir) / "ready");
    // Bounds the helper's life if the parent ends without killing it.
    std::this_thread::sleep_for(std::chrono::seconds(120));
}

TEST(InstanceLock, ALiveCopysSnapshotsAreLeftOutUntilItDies) {
    TempDir dir;
    // Runs this same test binary again, narrowed to the helper test. A separate process is needed
    // because the test has to kill the lock's owner without any of its cleanup running.
    const pid_t helper = spawn({fs::read_symlink("/proc/self/exe").string(),
                                "--gtest_filter=RecoveryHelper.DISABLED_HoldTheLock",
                                "--gtest_also_run_disabled_tests"},
                               {std::string(kHelperDir) + "=" + dir.path()});
    ASSERT_GT(helper, 0);
    Killed helper_guard{helper};
    const fs::path ready = fs::path(dir.path()) / "ready";
    // Waits up to 3000 × 10 ms, about 30 seconds, and leaves the loop as soon as the file appears.
    for (int i = 0; i < 3000 && !fs::exists(ready); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(ready)) << "the helper did not start";
    std::string theirs;
    pid_t grandchild = -1;
    {
        std::ifstream in(ready);
        in >> theirs >> grandchild;
    }
    // Not this process's child: it is reaped by whoever adopts it.
    Killed grandchild_guard{grandchild, false};
    ASSERT_TRUE(rc::plausible_lock_name(theirs)) << theirs;
    // A result of 0 from find means the name starts with this prefix, so the lock's name carries
    // the pid of the process that claimed it.
    EXPECT_EQ(theirs.find("instance-" + std::to_string(helper) + "-"), 0u);

    rc::RecoveryStore store(dir.path());
    const rc::InstanceLock* mine = store.claim();
    ASSERT_TRUE(mine);
    EXPECT_NE(mine->name(), theirs);
    EXPECT_EQ(store.claim(), mine) << "claimed once";
    EXPECT_EQ(rc::RecoveryStore(store).lock(), mine) << "copies share the claim";

    // One snapshot for each situation: a lock held by the helper, this store's own lock, no lock
    // named, and a lock file that doesn't exist.
    const std::vector<rc::RecoveryMeta> found = {
        meta("theirs", 5, theirs), meta("mine", 9, mine->name()), meta("nobody", 7),
        meta("deleted-by-hand", 3, "instance-1-99.lock")};
    // Sorted by time, newest first, the list is 9, 7, 5, 3. The snapshot at 5 drops out while the
    // helper holds its lock.
    EXPECT_EQ(keys(store.offered(found)),
              (std::vector<std::string>{"mine", "nobody", "deleted-by-hand"}));
    EXPECT_TRUE(fs::exists(fs::path(dir.path()) / theirs)) << "probing changes nothing";

    // The helper dies; its child, still running, did not inherit the lock.
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    int status = 0;
    // Waiting until the helper has really ended matters: kill returns before the process is gone,
    // and its lock could still be held at the next probe.
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    // The pid has been reaped and may be reused, so the guard must not signal it again.
    helper_guard.pid = -1;
    // Keeps the next check meaningful. A flock lasts while any inherited copy of its descriptor is
    // open, so "theirs" can appear with this child running just because the child has no copy.
    EXPECT_TRUE(alive(grandchild));
    EXPECT_EQ(keys(store.offered(found)),
              (std::vector<std::string>{"mine", "nobody", "theirs", "deleted-by-hand"}));
    EXPECT_FALSE(fs::exists(fs::path(dir.path()) / theirs)) << "the stale lock file is gone";

    // An orderly end deletes the lock file.
    const fs::path own = mine->path();
    EXPECT_TRUE(fs::exists(own));
    // Replacing the store gives up its claim. The path was copied beforehand, so it can still be
    // checked once the lock is gone.
    store = rc::RecoveryStore(dir.path());
    EXPECT_FALSE(fs::exists(own));
}

// The injected probe answers Held, so the two counts are opposites: a probed name gives one probe
// and no offer, while a rejected name gives no probe and one offer. "instance-12-0.lock" is probed
// and left out; "../x.lock" never reaches the probe and is kept.
TEST(Liveness, OnlyPlausibleNamesAreEverProbed) {
    struct Row {
        std::string_view name;
        bool probed;
    };
    const Row rows[] = {
        {"instance-12-0.lock", true},
        {"instance-a.b-C.lock", true},
        {"../x.lock", false},
        {"instance-1/2.lock", false},
        {"instance-..lock", false},
        {"instance-../../etc.lock", false},
        {"instance-1-0.lock/", false},
        {"Instance-1-0.lock", false},
        {"instance-1-0.LOCK", false},
        {"instance-1 0.lock", false},
        {"instance-caf\xc3\xa9.lock", false},
        {"/tmp/instance-1-0.lock", false},
        {"instance-", false},
        {"", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name));
        TempDir dir;
        std::vector<fs::path> probes;
        rc::RecoveryStore store(dir.path(), [&](const fs::path& p) {
            probes.push_back(p);
            return rc::Probe::Held;
        });
        const auto kept = store.offered({meta("k", 1, std::string(r.name))});
        EXPECT_EQ(probes.size(), r.probed ? 1u : 0u);
        EXPECT_EQ(kept.size(), r.probed ? 0u : 1u) << "a malformed name is offered";
        if (r.probed && !probes.empty()) {
            // The probe gets the store's folder joined with the unchanged name.
            EXPECT_EQ(probes[0], fs::path(dir.path()) / std::string(r.name));
        }
    }
}

// Held is the one answer that hides a snapshot. A probe that fails leaves it on offer, so an error
// can't make recoverable work disappear from the list.
TEST(Liveness, EachProbeAnswerDecides) {
    const std::pair<rc::Probe, bool> rows[] = {{rc::Probe::Missing, true},
                                               {rc::Probe::Held, false},
                                               {rc::Probe::Failed, true},
                                               {rc::Probe::Stale, true}};
    for (const auto& [answer, kept] : rows) {
        // The probe is replaced, so the folder needn't exist. The init-capture gives the stored
        // function its own copy of the answer.
        rc::RecoveryStore store("/nonexistent", [answer = answer](const fs::path&) { return answer; });
        EXPECT_EQ(store.offered({meta("k", 1, "instance-1-0.lock")}).size(), kept ? 1u : 0u);
    }
}

TEST(Liveness, NewestFirstAndEqualTimesKeepTheirOrder) {
    rc::RecoveryStore store("/nonexistent");
    EXPECT_EQ(keys(store.offered({meta("five", 5), meta("nine", 9), meta("seven", 7)})),
              (std::vector<std::string>{"nine", "seven", "five"}));
    // Times 4, 8, 4, 4 put "b" first, then "a", "c" and "d" as they were given. An unstable sort
    // could shuffle those three.
    EXPECT_EQ(keys(store.offered({meta("a", 4), meta("b", 8), meta("c", 4), meta("d", 4)})),
              (std::vector<std::string>{"b", "a", "c", "d"}));
}

TEST(RecoveryFolder, IsMadeWithItsParentsAndEndsOwnerOnly) {
    TempDir dir;
    const fs::path nested = fs::path(dir.path()) / "a" / "b" / "Recovery";
    rc::RecoveryStore store(nested);
    ASSERT_TRUE(store.create_dir());
    struct stat st {};
    ASSERT_EQ(::stat(nested.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const fs::path open = fs::path(dir.path()) / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    // The umask can strip bits from the mode given to mkdir, so chmod sets the starting mode
    // exactly. The check below then shows that an existing folder is tightened from 0750 to 0700.
    ASSERT_EQ(::chmod(open.c_str(), 0750), 0);
    ASSERT_TRUE(rc::RecoveryStore(open).create_dir());
    ASSERT_EQ(::stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A file in the folder's place is an error, and the claim gives no lock.
    quorvant_testkit::write_file(dir.file("file"), "x");
    quorvant_core::log::Capture log;
    // The parent of this path is a regular file, so no directory can be made below it.
    rc::RecoveryStore blocked(fs::path(dir.file("file")) / "Recovery");
    EXPECT_FALSE(blocked.create_dir());
    EXPECT_EQ(blocked.claim(), nullptr);
    EXPECT_TRUE(log.contains("can't be made:")) << ::testing::PrintToString(log.messages());
}

TEST(RecoveryFolder, AFolderThatStaysOpenIsReportedOnce) {
    // The system refuses to change the permissions of /proc/self even for its owner.
    quorvant_core::log::Capture log;
    // A new store is made in each round, so the single warning expected below has to hold across
    // stores and not just within one.
    for (int i = 0; i < 3; ++i) {
        rc::RecoveryStore store("/proc/self");
        EXPECT_TRUE(store.create_dir()) << "not an error";
    }
    int warnings = 0;
    for (const auto& l : log.lines()) {
        if (l.message.find("can't be made owner-only") != std::string::npos) {
            ++warnings;
            EXPECT_EQ(l.target, "quorvant_ui::persist::recovery");
        }
    }
    EXPECT_EQ(warnings, 1);
}

// Every name this process could claim next is taken: by a folder, or by a lock file that is
// held (here through another descriptor of this same process).
TEST(InstanceLock, AFailedClaimIsLoggedNotRetriedAndLeavesAnotherCopysFile) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "folder");
        TempDir dir;
        std::vector<int> fds;
        std::vector<fs::path> names;
        // Takes the numbers 0 to 63 under this process's pid, the same name pattern that the claim
        // uses.
        for (int n = 0; n < 64; ++n) {
            names.push_back(fs::path(dir.path()) / ("instance-" + std::to_string(::getpid()) +
                                                    "-" + std::to_string(n) + ".lock"));
            if (held) {
                // An flock belongs to the open file description. A second open of the same file
                // conflicts with it even inside one process, so no other process is needed here.
                const int fd = ::open(names.back().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
                fds.push_back(fd);
            } else {
                fs::create_directory(names.back());
            }
        }
        quorvant_core::log::Capture log;
        rc::RecoveryStore store(dir.path());
        EXPECT_EQ(store.claim(), nullptr);
        EXPECT_EQ(store.claim(), nullptr) << "not tried again";
        int warnings = 0;
        for (const auto& l : log.lines()) {
            if (l.message.find("can't be claimed") == std::string::npos) continue;
            ++warnings;
            // Compares two truth values: the message must end this way in the held round and must
            // not in the folder round.
            EXPECT_EQ(held, l.message.ends_with(": held by another instance")) << l.message;
        }
        EXPECT_EQ(warnings, 1);
        for (const auto& n : names) EXPECT_TRUE(fs::exists(n)) << n;
        // Closing the descriptors releases the locks, so it waits until the claims and the checks
        // are done.
        for (int fd : fds) ::close(fd);
    }
}

}  // namespace

}  // namespace recovery_test
