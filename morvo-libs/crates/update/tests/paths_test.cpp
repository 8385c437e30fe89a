// The updater's folders for portable and per-user use, and its atomic writes, with the system
// calls failed one at a time where a real file system can't be made to fail.

#include "morvo_update/paths.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"

#include "file_calls.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace paths_test {

namespace {

namespace fs = std::filesystem;
using morvo_update::AppIdentity;
using morvo_update::paths::Paths;
using morvo_update::paths::write_atomic;

// The id and the name differ in case, and the expected folders carry the name. Code that built a
// folder from the id would fail the tests on a case-sensitive file system.
AppIdentity identity(std::string name) {
    AppIdentity app;
    app.id = "quorvant";
    app.name = std::move(name);
    return app;
}

// Entries of `dir` whose names start with ".tmp".
std::vector<std::string> temporaries(const fs::path& dir) {
    // Returns the names and not a count, so a failed check shows what was left behind. Subfolders
    // aren't searched; callers pass each folder they care about.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(".tmp")) out.push_back(name);
    }
    return out;
}

// Only a view: the text has to outlive the span. The callers here pass literals, which live as
// long as the program.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The working folder belongs to the whole process, so it has to be put back even when a failed
// ASSERT leaves the test early; the destructor does that. Such an object must also end before the
// temporary folder it points into is removed.
class ScopedCwd {
  public:
    explicit ScopedCwd(const fs::path& to) : old_(fs::current_path()) { fs::current_path(to); }
    ~ScopedCwd() { fs::current_path(old_); }

  private:
    fs::path old_;
};

TEST(UpdatePaths, PortableAndPerUserLayouts) {
    struct Row {
        const char* name;
        const char* app;
        // May be null, for rows that need no marker.
        std::function<void(const fs::path& dir)> make; // the executable is dir/bin/quorvant
        std::vector<std::pair<std::string, std::optional<std::string>>> env; // {} values: ${dir}
        // Expected folders relative to the test folder, or the error.
        const char* data;
        const char* cache;
        // Set only when `data` and `cache` are null: a row expects either two folders or an error.
        const char* error;
    };
    // The returned function keeps the pointer, not a copy of the text, so `rel` has to be a string
    // literal or something that lives as long.
    const auto file = [](const char* rel) {
        return [rel](const fs::path& d) { quorvant_testkit::write_file(d / rel, ""); };
    };
    const std::vector<std::pair<std::string, std::optional<std::string>>> home_only = {
        {"HOME", "home"}, {"XDG_DATA_HOME", std::nullopt}, {"XDG_CACHE_HOME", std::nullopt}};
    // A marker counts only as a regular file next to the executable, and then the variables don't
    // matter. Spaces are removed from the name for the marker and for the portable folder: "My
    // App" looks for MyApp.portable and uses MyAppData. Otherwise data and cache are found
    // separately, each from its absolute XDG folder or else from HOME. In the last row data could
    // be found and cache couldn't, and the whole call fails.
    const std::vector<Row> rows = {
        {"portable.txt as a file", "Quorvant", file("bin/portable.txt"), home_only,
         "bin/QuorvantData/data", "bin/QuorvantData/cache", nullptr},
        {"Quorvant.portable as a file", "Quorvant", file("bin/Quorvant.portable"), home_only,
         "bin/QuorvantData/data", "bin/QuorvantData/cache", nullptr},
        {"portable.txt as a folder", "Quorvant",
         [](const fs::path& d) { fs::create_directories(d / "bin/portable.txt"); }, home_only,
         "home/.local/share/Quorvant", "home/.cache/Quorvant", nullptr},
        {"a marker one folder up is not the executable's", "Quorvant", file("portable.txt"),
         home_only, "home/.local/share/Quorvant", "home/.cache/Quorvant", nullptr},
        {"a name with a space", "My App", file("bin/portable.txt"), home_only, "bin/MyAppData/data",
         "bin/MyAppData/cache", nullptr},
        {"the second marker follows the name without spaces", "My App", file("bin/MyApp.portable"),
         home_only, "bin/MyAppData/data", "bin/MyAppData/cache", nullptr},
        {"XDG folders set",
         "Quorvant",
         nullptr,
         {{"HOME", "home"}, {"XDG_DATA_HOME", "xdata"}, {"XDG_CACHE_HOME", "xcache"}},
         "xdata/Quorvant",
         "xcache/Quorvant",
         nullptr},
        {"relative XDG folders are ignored",
         "Quorvant",
         nullptr,
         {{"HOME", "home"}, {"XDG_DATA_HOME", "!rel/data"}, {"XDG_CACHE_HOME", "!rel/cache"}},
         "home/.local/share/Quorvant",
         "home/.cache/Quorvant",
         nullptr},
        {"no home folder",
         "Quorvant",
         nullptr,
         {{"HOME", std::nullopt},
          {"XDG_DATA_HOME", std::nullopt},
          {"XDG_CACHE_HOME", std::nullopt}},
         nullptr,
         nullptr,
         "no per-user data folder on this system"},
        {"an empty home folder",
         "Quorvant",
         nullptr,
         {{"HOME", "!"}, {"XDG_DATA_HOME", std::nullopt}, {"XDG_CACHE_HOME", std::nullopt}},
         nullptr,
         nullptr,
         "no per-user data folder on this system"},
        {"no home folder for the cache",
         "Quorvant",
         nullptr,
         {{"HOME", std::nullopt}, {"XDG_DATA_HOME", "xdata"}, {"XDG_CACHE_HOME", std::nullopt}},
         nullptr,
         nullptr,
         "no per-user cache folder on this system"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        quorvant_testkit::TempDir dir;
        const fs::path d = dir.path();
        // Only the folder is made, not the executable, so for_exe has to work from the path alone.
        fs::create_directories(d / "bin");
        if (r.make) r.make(d);
        quorvant_testkit::ScopedEnv env;
        // A missing value unsets the variable and a plain one becomes an absolute path in the test
        // folder. A leading "!" is cut off and the rest used as it is: "!rel/data" sets the
        // relative "rel/data", and "!" alone sets an empty string, which differs from unset but
        // must lead to the same error for HOME.
        for (const auto& [name, value] : r.env) {
            if (!value) {
                env.unset(name);
            } else if (value->starts_with('!')) {
                env.set(name, value->substr(1)); // as written: relative or empty
            } else {
                env.set(name, (d / *value).string());
            }
        }
        const auto got = Paths::for_exe(identity(r.app), d / "bin" / "quorvant");
        if (r.error) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), r.error);
            continue;
        }
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->data, d / r.data);
        EXPECT_EQ(got->cache, d / r.cache);
        // Nothing is made.
        EXPECT_FALSE(fs::exists(got->data));
        EXPECT_FALSE(fs::exists(got->cache));
    }
}

TEST(UpdatePaths, ExecutablePathsWithoutAFolderOrNotUtf8) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::ScopedEnv env;
    env.set("HOME", dir.file("home")).unset("XDG_DATA_HOME").unset("XDG_CACHE_HOME");
    const fs::path per_user_data = fs::path(dir.path()) / "home/.local/share/Quorvant";
    // None of these names a file inside a folder, so there is no place to look for a marker. That
    // isn't an error: the per-user folders are used.
    for (const char* exe : {"/", "", "//"}) {
        SCOPED_TRACE(exe);
        const auto got = Paths::for_exe(identity("Quorvant"), exe);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->data, per_user_data);
    }
    // A folder name that is not UTF-8 is a folder like any other.
    const fs::path odd = fs::path(dir.path()) / "b\xff\xfein";
    fs::create_directories(odd);
    quorvant_testkit::write_file(odd / "portable.txt", "");
    const auto got = Paths::for_exe(identity("Quorvant"), odd / "quorvant");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->data, odd / "QuorvantData" / "data");
    // The running program's own answer is the one for its executable's path.
    const auto mine = Paths::for_app(identity("Quorvant"));
    // /proc/self/exe links to the running test program. Comparing two answers, and not fixed
    // folders, keeps the test independent of where the program was built and of any marker beside
    // it.
    const auto expected = Paths::for_exe(identity("Quorvant"), fs::read_symlink("/proc/self/exe"));
    ASSERT_TRUE(mine && expected);
    EXPECT_EQ(mine->data, expected->data);
    EXPECT_EQ(mine->cache, expected->cache);
}

TEST(WriteAtomic, WritesWholeFilesWithMode0600) {
    quorvant_testkit::TempDir dir;
    const fs::path d = dir.path();
    struct stat st {};

    // Zero bytes: an empty file, owner-only.
    ASSERT_TRUE(write_atomic(d / "empty", std::string_view()));
    ASSERT_EQ(::stat((d / "empty").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // The mask removes the file type and keeps the permission bits with setuid, setgid and sticky,
    // so the mode has to be exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Missing folders are made; an existing target is replaced and ends with mode 0600.
    const fs::path deep = d / "a" / "b" / "c" / "self-update.txt";
    ASSERT_TRUE(write_atomic(deep, "first"));
    // The old file gets a wider mode first. The 0600 found afterwards shows that the replacement
    // doesn't take over the mode of the file it replaces.
    quorvant_testkit::write_file(d / "old", "old contents");
    ::chmod((d / "old").c_str(), 0644);
    ASSERT_TRUE(write_atomic(d / "old", "new"));
    EXPECT_EQ(quorvant_testkit::read_file(deep), "first");
    EXPECT_EQ(quorvant_testkit::read_file(d / "old"), "new");
    ASSERT_EQ(::stat((d / "old").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A bare name lands in the working folder.
    {
        // A bare name has an empty parent path, which must mean the working folder. An empty
        // target is another case, refused in the next test.
        ScopedCwd cwd(d / "a");
        ASSERT_TRUE(write_atomic("bare.txt", "here"));
    }
    EXPECT_EQ(quorvant_testkit::read_file(d / "a" / "bare.txt"), "here");
    // A temporary file could be left in any folder written to above, so each one is searched.
    for (const fs::path& f : {d, d / "a", d / "a/b/c"})
        EXPECT_THAT(temporaries(f), testing::IsEmpty());
}

TEST(WriteAtomic, FailuresLeaveTheTargetAndNoTemporaryFile) {
    quorvant_testkit::TempDir dir;
    const fs::path d = dir.path();

    // A regular file where the folder should be.
    quorvant_testkit::write_file(d / "blocker", "x");
    // The folder can't be made because its own parent is a regular file. The error names the
    // folder that was to be made, not the target.
    auto r = write_atomic(d / "blocker" / "sub" / "file", "data");
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(),
                testing::StartsWith("couldn't create " + (d / "blocker/sub").string() + " ("));
    // Here the parent exists but is a regular file. Only the failure is checked, not its wording.
    r = write_atomic(d / "blocker" / "file", "data");
    ASSERT_FALSE(r);
    EXPECT_THAT(temporaries(d), testing::IsEmpty());

    // Neither path has a folder to hold a temporary file, so the call is refused with a fixed
    // message that names no path.
    for (const char* p : {"", "/"}) {
        SCOPED_TRACE(p);
        r = write_atomic(p, "data");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "no parent folder");
    }
}

// Fails one call the way a full or failing disk would, and records the temporary file it saw.
struct Failing : morvo_update::paths::detail::FileCalls {
    // One fault for each run. With Nothing, all calls go through to the real ones and are only
    // recorded.
    enum class What { Nothing, WriteZero, WriteError, Sync, Rename } what = What::Nothing;
    std::string temp;
    std::string temp_contents; // what the temporary file held when the rename was asked for
    mode_t temp_mode = 0;
    int open(const char* path, int flags, mode_t mode) override {
        // Folders are opened through the same call, with O_DIRECTORY. Leaving them out keeps
        // `temp` on the temporary file's path, which the expected errors need.
        if (!(flags & O_DIRECTORY)) temp = path;
        return FileCalls::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* buf, std::size_t size) override {
        // A write that returns 0 sets no errno and makes no progress. The caller has to treat it
        // as a failure, as repeating it would never end.
        if (what == What::WriteZero) return 0;
        if (what == What::WriteError) {
            errno = ENOSPC;
            return -1;
        }
        return FileCalls::write(fd, buf, size);
    }
    int fsync(int fd) override {
        if (what == What::Sync) {
            errno = EIO;
            return -1;
        }
        return FileCalls::fsync(fd);
    }
    int rename(const char* from, const char* to) override {
        // Read before the real call, because after a successful rename the temporary name no
        // longer exists.
        temp_contents = quorvant_testkit::read_file(from);
        struct stat st {};
        ::stat(from, &st);
        temp_mode = st.st_mode & 07777;
        if (what == What::Rename) {
            errno = EXDEV;
            return -1;
        }
        return FileCalls::rename(from, to);
    }
};

TEST(WriteAtomic, AFailedWriteSyncOrRenameKeepsTheOldFile) {
    using What = Failing::What;
    struct Row {
        What what;
        const char* verb; // "couldn't {verb} {path} ({e})"
        const char* cause;
        bool names_target;
    };
    // The last three causes are the system's texts for ENOSPC, EIO and EXDEV. The first has no
    // errno behind it, so it has wording of its own. A failed rename names the target, the earlier
    // steps the temporary file.
    const Row rows[] = {
        {What::WriteZero, "write", "failed to write whole buffer", false},
        {What::WriteError, "write", "No space left on device", false},
        {What::Sync, "sync", "Input/output error", false},
        {What::Rename, "replace", "Invalid cross-device link", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.verb + std::string(" ") + row.cause);
        quorvant_testkit::TempDir dir;
        const fs::path target = fs::path(dir.path()) / "self-update.txt";
        // The length is given because the text contains a NUL, at which a plain conversion would
        // stop: 3 + 1 + 5 = 9 bytes.
        const std::string old = std::string("old\0bytes", 9);
        quorvant_testkit::write_file(target, old);
        Failing calls;
        calls.what = row.what;
        const auto r =
            morvo_update::paths::detail::write_atomic_with(calls, target, bytes_of("new contents"));
        ASSERT_FALSE(r);
        // The temporary name is drawn at random, so the expected text can be built only after the
        // call, from the path that was recorded.
        const std::string shown = row.names_target ? target.string() : calls.temp;
        EXPECT_EQ(r.error(), fmt::format("couldn't {} {} ({})", row.verb, shown, row.cause));
        // Every fault strikes before the target's name is moved to the new file, so the old bytes
        // must all be there, and the temporary file has to be removed on the way out.
        EXPECT_EQ(quorvant_testkit::read_file(target), old);
        EXPECT_THAT(temporaries(dir.path()), testing::IsEmpty());
        // The other faults stop the write before the rename, so in those rows nothing was recorded
        // to compare.
        if (row.what == What::Rename) {
            // Just before the rename the whole new file was there, owner-only.
            EXPECT_EQ(calls.temp_contents, "new contents");
            EXPECT_EQ(calls.temp_mode, 0600u);
        }
    }
}

// Every temporary name taken: counts the attempts and the draws from the entropy source.
struct Taken : morvo_update::paths::detail::FileCalls {
    int free_after = -1; // attempts that find the name taken before one is free; -1: never
    int attempts = 0;
    int seeds = 0;
    int flags_seen = 0;
    mode_t mode_seen = 0;
    std::set<std::string> names;
    int open(const char* path, int flags, mode_t mode) override {
        // Opening a folder isn't an attempt at a name, so it goes through uncounted.
        if (flags & O_DIRECTORY) return FileCalls::open(path, flags, mode);
        ++attempts;
        names.insert(fs::path(path).filename().string());
        flags_seen = flags;
        mode_seen = mode;
        if (free_after < 0 || attempts <= free_after) {
            // Odd attempts fail with EEXIST and even ones with EADDRINUSE. Both have to count as a
            // taken name; if either ended the search, the test would see too few attempts.
            errno = attempts % 2 ? EEXIST : EADDRINUSE;
            return -1;
        }
        return FileCalls::open(path, flags, mode);
    }
    bool entropy(void* out, std::size_t size) override {
        ++seeds;
        return FileCalls::entropy(out, size);
    }
};

TEST(WriteAtomic, TakenTemporaryNamesAreDrawnAgain) {
    quorvant_testkit::TempDir dir;
    const fs::path target = fs::path(dir.path()) / "f";
    {
        Taken calls;
        // Attempts 1 to 5 find the name taken and the sixth opens the file, so six names are
        // drawn.
        calls.free_after = 5;
        ASSERT_TRUE(morvo_update::paths::detail::write_atomic_with(calls, target, bytes_of("x")));
        EXPECT_EQ(calls.attempts, 6);
        // Six letters or digits give 62^6, about 57 billion names, so a repeat among six draws
        // would point to a generator that starts over, not to chance.
        EXPECT_EQ(calls.names.size(), 6u);
        // One seed, and a fresh one before the fourth attempt.
        EXPECT_EQ(calls.seeds, 2);
        const std::regex form(R"(\.tmp[A-Za-z0-9]{6})");
        for (const auto& n : calls.names)
            EXPECT_TRUE(std::regex_match(n, form)) << n;
        // The mask includes O_ACCMODE, so the access mode is compared exactly, and flags outside
        // the mask are ignored. O_EXCL is what makes a taken name fail instead of opening somebody
        // else's file, and O_NOFOLLOW refuses a symbolic link.
        EXPECT_EQ(calls.flags_seen & (O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_ACCMODE),
                  O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_RDWR);
        EXPECT_EQ(calls.mode_seen, 0600u);
    }
    // A fresh object with free_after at -1, so no name is ever free and the search has to end by
    // itself, after 65,536 attempts.
    Taken calls;
    const auto r = morvo_update::paths::detail::write_atomic_with(calls, target, bytes_of("y"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "couldn't create a temporary file in " + dir.path() +
                             " (too many temporary files exist)");
    EXPECT_EQ(calls.attempts, 65536);
    // The "x" from the first block: the failed call never touched the target.
    EXPECT_EQ(quorvant_testkit::read_file(target), "x");
}

TEST(WriteAtomic, ConcurrentWritersLeaveOneCompleteFile) {
    quorvant_testkit::TempDir dir;
    const fs::path target = fs::path(dir.path()) / "shared";
    // Each text is 1 MiB of a single letter, so a short or mixed file equals neither of them.
    const std::string a(1 << 20, 'a');
    const std::string b(1 << 20, 'b');
    // Written before the threads start, so the reader finds a complete file from its first pass.
    ASSERT_TRUE(write_atomic(target, a));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // The rename gives the name to another file and leaves the old one's bytes alone, so a
            // reader that already has the file open still gets one whole version.
            const std::string now = quorvant_testkit::read_file(target);
            if (now != a && now != b) ++torn;
        }
    });
    // Each writer has a list of its own, so no lock is needed; the lists are read only after the
    // threads have been joined.
    std::vector<std::string> errors[2];
    std::thread writers[2];
    for (int w = 0; w < 2; ++w) {
        // `w` is captured by value because the loop goes on changing it while the thread runs.
        writers[w] = std::thread([&, w] {
            for (int i = 0; i < 20; ++i) {
                auto r = write_atomic(target, w == 0 ? a : b);
                if (!r) errors[w].push_back(r.error());
            }
        });
    }
    for (auto& t : writers)
        t.join();
    // Set only once both writers are done, so the reader is at work during all 40 writes.
    stop = true;
    reader.join();
    EXPECT_THAT(errors[0], testing::IsEmpty());
    EXPECT_THAT(errors[1], testing::IsEmpty());
    EXPECT_EQ(torn.load(), 0);
    // Which writer comes last isn't fixed, so either text is right as long as it is whole.
    const std::string last = quorvant_testkit::read_file(target);
    EXPECT_TRUE(last == a || last == b);
    EXPECT_THAT(temporaries(dir.path()), testing::IsEmpty());
}

} // namespace

} // namespace paths_test
