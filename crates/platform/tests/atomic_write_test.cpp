/*
 * Tests the replacing write (write_atomically) and the write that refuses a taken name
 * (write_new), mostly against real files. The parameterised tests run once on disk and once on a
 * tmpfs, each in a fresh folder that goes away with the test. Subclasses of FileCalls stand
 * between the code under test and the system, to fix the temporary names, fail chosen calls or cut
 * writes short. After a failure the tests look for two things: the target keeps its old bytes or
 * stays absent, and no temporary file remains. The last tests kill child processes in the middle
 * of a save.
 */
#include "quorvant_platform/atomic_write.hpp"
#include "quorvant_platform/atomic_write_calls.hpp"
#include "quorvant_testkit/tool.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace atomic_write_test {

namespace {

namespace fs = std::filesystem;
using quorvant_platform::staging::FileCalls;
using quorvant_platform::staging::IoError;
using quorvant_platform::staging::temporary_name;
using quorvant_platform::staging::write_atomically;
using quorvant_platform::staging::write_atomically_with;
using quorvant_platform::staging::write_new;
using quorvant_platform::staging::write_new_with;
using quorvant_platform::staging::WriteError;
using quorvant_testkit::read_file;
using quorvant_testkit::write_file;

// A view, not a copy: the text must outlive the span. String literals do, and the named strings
// here last past the write.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A fresh folder under `base`, removed with everything in it.
class Folder {
  public:
    // mkdtemp writes the chosen letters over the six X in place, so it needs a modifiable string
    // of its own. A failure throws, because the ASSERT macros cannot be used in a constructor.
    explicit Folder(const std::string& base) {
        std::string tmpl = base + "/qv-atomic-XXXXXX";
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~Folder() {
        // The error_code form does not throw for a file system error, which would end the program
        // if it left a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    // Names in the folder that look like our temporary files.
    std::vector<std::string> temporaries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path_)) {
            const std::string n = e.path().filename().string();
            // This pattern has to follow the format of temporary_name. If the two drift apart, the
            // checks for an empty list pass without looking at anything.
            if (n.find(".quorvant-") != std::string::npos && n.ends_with(".tmp")) out.push_back(n);
        }
        return out;
    }

  private:
    std::string path_;
};

// Numbers 1, 2, 3, ... for the temporary names, and the names opened, for checking.
class CountingCalls : public FileCalls {
  public:
    std::uint64_t random() override { return ++next_; }
    int open(const char* path, int flags, mode_t mode) override {
        // Only opens that create a file are noted, so opening a folder to flush it does not
        // disturb the counts the tests compare.
        if (flags & O_CREAT) opened.emplace_back(fs::path(path).filename().string());
        return FileCalls::open(path, flags, mode);
    }
    std::vector<std::string> opened;

  private:
    std::uint64_t next_ = 0;
};

// Asks for the size, then reads exactly that much. An empty value gives an empty string, while a
// missing attribute or a size that changed in between gives nullopt.
std::optional<std::string> get_xattr(const std::string& path, const std::string& name) {
    const ssize_t n = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (n < 0) return std::nullopt;
    std::string v(static_cast<std::size_t>(n), '\0');
    if (::getxattr(path.c_str(), name.c_str(), v.data(), v.size()) != n) return std::nullopt;
    return v;
}

// Uses lstat, so for a symbolic link the result describes the link itself. The S_ISLNK checks
// depend on that.
struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Each test runs on the build machine's disk and on a tmpfs.
class AtomicWrite : public testing::TestWithParam<std::string> {
  protected:
    // An empty parameter stands for the system's temporary folder. The member is built anew for
    // each test, so no test sees the files of another.
    Folder dir{GetParam().empty() ? fs::temp_directory_path().string() : GetParam()};
};

INSTANTIATE_TEST_SUITE_P(FileSystems, AtomicWrite, testing::Values("", "/dev/shm"),
                         [](const auto& param_info) {
                             return param_info.param.empty() ? "Disk" : "Tmpfs";
                         });

TEST_P(AtomicWrite, ReplacesContentAndLeavesNoTemporary) {
    const std::string target = dir.file("doc.pdf");
    // The old text is the longer one, so a tail left over from writing in place would show in the
    // comparison.
    write_file(target, "old bytes, longer than the new ones");
    ASSERT_TRUE(write_atomically(target, as_bytes("new")));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_TRUE(dir.temporaries().empty());
    // An empty file is a file too.
    ASSERT_TRUE(write_atomically(target, {}));
    EXPECT_EQ(read_file(target), "");
}

TEST_P(AtomicWrite, ReadOnlyTargetIsRefused) {
    const std::string target = dir.file("ro.pdf");
    write_file(target, "old");
    // A rename needs write permission on the folder, not on the file it replaces, so the refusal
    // has to come from a look at the target's own mode.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const auto r = write_atomically(target, as_bytes("new"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the file is read-only; save a copy with Save As");
    EXPECT_EQ(r.error().kind, WriteError::Kind::PermissionDenied);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_TRUE(dir.temporaries().empty());
}

TEST_P(AtomicWrite, TakenTemporaryNamesAreSkippedUpToSixteen) {
    const std::string target = dir.file("doc.pdf");
    write_file(target, "old");
    // CountingCalls hands out 1, 2, 3 and so on, so these files occupy its first five names. The
    // sixth open succeeds, and the rename then frees that name again.
    for (std::uint64_t i = 1; i <= 5; ++i) write_file(dir.file(temporary_name("doc.pdf", i)), "x");
    CountingCalls calls;
    ASSERT_TRUE(write_atomically_with(calls, target, as_bytes("new")));
    EXPECT_EQ(read_file(target), "new");
    ASSERT_EQ(calls.opened.size(), 6u);
    EXPECT_EQ(calls.opened.back(), ".doc.pdf.quorvant-0000000000000006.tmp");
    EXPECT_EQ(dir.temporaries().size(), 5u); // only the ones the test made

    // Together with the first five this takes names 1 to 16. A new CountingCalls starts at 1
    // again, so all sixteen tries collide and the write gives up without a seventeenth.
    for (std::uint64_t i = 6; i <= 16; ++i) write_file(dir.file(temporary_name("doc.pdf", i)), "x");
    CountingCalls again;
    const auto r = write_atomically_with(again, target, as_bytes("newer"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "every temporary file name tried is taken");
    EXPECT_EQ(r.error().kind, WriteError::Kind::AlreadyExists);
    EXPECT_EQ(again.opened.size(), 16u);
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(dir.temporaries().size(), 16u);
    // The files in the way belong to someone else as far as the writer knows: they must be neither
    // overwritten nor removed.
    for (const auto& n : dir.temporaries()) EXPECT_EQ(read_file(dir.file(n)), "x");
}

TEST_P(AtomicWrite, KeepsModeGroupAndUserAttributes) {
    const std::string target = dir.file("kept.pdf");
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A group other than ours: the temporary file is created with our group and must be moved.
    const gid_t group = ::getegid() + 4242;
    // An owner of -1 leaves the owner as it is. An ordinary user may not give a file to a group
    // they are not in, so the result decides whether the group is checked below.
    const bool can_chown = ::chown(target.c_str(), static_cast<uid_t>(-1), group) == 0;
    const bool has_xattrs = ::setxattr(target.c_str(), "user.qv.tag", "blue", 4, 0) == 0;

    ASSERT_TRUE(write_atomically(target, as_bytes("new")));
    const struct stat st = stat_of(target);
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (can_chown) {
        EXPECT_EQ(st.st_gid, group);
    }
    if (has_xattrs) {
        EXPECT_EQ(get_xattr(target, "user.qv.tag"), "blue");
    }
    // The skip comes last, so that whatever this machine does support has been checked by then.
    if (!can_chown || !has_xattrs) {
        GTEST_SKIP() << "group change or user attributes not available here";
    }
}

// With the group lost, the old group bits would open the file to the members of a different group.
// The save still succeeds, but 0664 shrinks to 0600, which drops the bits for others as well.
TEST_P(AtomicWrite, GroupThatCannotBeKeptNarrowsTheMode) {
    struct NoChown : FileCalls {
        int fchown(int, uid_t, gid_t) override {
            errno = EPERM;
            return -1;
        }
    } calls;
    const std::string target = dir.file("shared.pdf");
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    if (::chown(target.c_str(), static_cast<uid_t>(-1), ::getegid() + 4242) != 0) {
        GTEST_SKIP() << "cannot give the file another group";
    }
    ASSERT_TRUE(write_atomically_with(calls, target, as_bytes("new")));
    EXPECT_EQ(stat_of(target).st_mode & 07777, 0600u);
}

TEST_P(AtomicWrite, NewFileGetsDefaultModeLessTheMask) {
    // A mask of 027 takes away group write and everything for others, so 0666 would become 0640.
    // The mask belongs to the whole process and is put back before the first ASSERT, which could
    // leave the test early and pass it on to later tests.
    const mode_t before = ::umask(027);
    const std::string target = dir.file("new.pdf");
    const auto r = write_atomically(target, as_bytes("fresh"));
    ::umask(before);
    ASSERT_TRUE(r);
    EXPECT_EQ(stat_of(target).st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(target), "fresh");
}

TEST_P(AtomicWrite, LongAndNonUtf8NamesGiveSafeTemporaryNames) {
    // 'a' then 99 two-byte characters: byte 128 is the second half of a character.
    std::string long_name = "a";
    for (int i = 0; i < 99; ++i) long_name += "\xc3\xa9";
    long_name += ".p";
    // 1 + 99 * 2 + 2 = 201 bytes. The pairs start at odd offsets, so one covers bytes 127 and 128,
    // and a cut after 128 bytes would split it. The expected base therefore stops at 127 bytes:
    // the 'a' and 63 whole pairs.
    ASSERT_EQ(long_name.size(), 201u);
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the temporary name falls back to
    // "save". The target itself keeps its odd name.
    const std::string bad_name = "\xff\xfe-doc.pdf";

    struct Row {
        std::string name;
        std::string temp_base;
    } rows[] = {
        {long_name, long_name.substr(0, 127)},
        {bad_name, "save"},
        {"plain.pdf", "plain.pdf"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.temp_base);
        CountingCalls calls;
        const std::string target = dir.file(row.name);
        write_file(target, "old");
        ASSERT_TRUE(write_atomically_with(calls, target, as_bytes("new")));
        EXPECT_EQ(read_file(target), "new");
        ASSERT_EQ(calls.opened.size(), 1u);
        EXPECT_EQ(calls.opened[0], "." + row.temp_base + ".quorvant-0000000000000001.tmp");
    }
    // All sixteen hex digits are in use here, which shows that the number is neither shortened nor
    // reordered.
    EXPECT_EQ(temporary_name("x", 0xfedcba9876543210u), ".x.quorvant-fedcba9876543210.tmp");
}

TEST_P(AtomicWrite, SymbolicLinkTargetReceivesTheBytesAndTheLinkStays) {
    ::mkdir(dir.file("real").c_str(), 0755);
    const std::string real = dir.file("real/doc.pdf");
    write_file(real, "old");
    // An unusual mode, so that finding it again after the save shows it was taken from the real
    // file and not from a default.
    ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
    // A relative link is resolved from the folder that holds it, not from the working folder.
    // chain.pdf leads to relative.pdf and from there to real/doc.pdf, so both an absolute and a
    // relative step are followed.
    ASSERT_EQ(::symlink("real/doc.pdf", dir.file("relative.pdf").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("relative.pdf").c_str(), dir.file("chain.pdf").c_str()), 0);
    ASSERT_EQ(::symlink("real/missing.pdf", dir.file("dangling.pdf").c_str()), 0);

    ASSERT_TRUE(write_atomically(dir.file("chain.pdf"), as_bytes("through two links")));
    EXPECT_EQ(read_file(real), "through two links");
    EXPECT_EQ(stat_of(real).st_mode & 07777, 0604u);
    EXPECT_TRUE(S_ISLNK(stat_of(dir.file("chain.pdf")).st_mode));
    EXPECT_TRUE(S_ISLNK(stat_of(dir.file("relative.pdf")).st_mode));

    // A link to nothing is followed too: the file is created where the link points, and the link
    // stays a link.
    ASSERT_TRUE(write_atomically(dir.file("dangling.pdf"), as_bytes("created")));
    EXPECT_EQ(read_file(dir.file("real/missing.pdf")), "created");
    EXPECT_TRUE(S_ISLNK(stat_of(dir.file("dangling.pdf")).st_mode));
    EXPECT_TRUE(dir.temporaries().empty());

    // The two links point at each other, so following them never reaches a file. The write has to
    // end with ELOOP instead of going round.
    ASSERT_EQ(::symlink("loop-b", dir.file("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", dir.file("loop-b").c_str()), 0);
    const auto r = write_atomically(dir.file("loop-a"), as_bytes("x"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, ELOOP);
}

// Fails the n-th system call (1-based) with EIO; the rest run for real.
class FailingCalls : public FileCalls {
  public:
    explicit FailingCalls(int fail_at) : fail_at_(fail_at) {}
    bool fired() const { return fired_; }
    std::string failed_call;

    int lstat(const char* p, struct stat* st) override {
        return fail("lstat") ? -1 : FileCalls::lstat(p, st);
    }
    int stat(const char* p, struct stat* st) override {
        return fail("stat") ? -1 : FileCalls::stat(p, st);
    }
    ssize_t readlink(const char* p, char* b, std::size_t n) override {
        return fail("readlink") ? -1 : FileCalls::readlink(p, b, n);
    }
    int open(const char* p, int f, mode_t m) override {
        return fail("open") ? -1 : FileCalls::open(p, f, m);
    }
    int fstat(int fd, struct stat* st) override {
        return fail("fstat") ? -1 : FileCalls::fstat(fd, st);
    }
    int fchown(int fd, uid_t u, gid_t g) override {
        return fail("fchown") ? -1 : FileCalls::fchown(fd, u, g);
    }
    int fchmod(int fd, mode_t m) override { return fail("fchmod") ? -1 : FileCalls::fchmod(fd, m); }
    // Small pieces let a failure land between two writes: 30,000 bytes in steps of 4096 take eight
    // calls.
    ssize_t write(int fd, const void* b, std::size_t n) override {
        // Small pieces, so that a failure can land in the middle of the data.
        return fail("write") ? -1 : FileCalls::write(fd, b, std::min<std::size_t>(n, 4096));
    }
    int fsync(int fd) override { return fail("fsync") ? -1 : FileCalls::fsync(fd); }
    int close(int fd) override {
        // Linux releases the descriptor even when close reports an error.
        const bool f = fail("close");
        // The real close runs in either case. Otherwise each run with a failed close would leave a
        // descriptor open in the test process.
        const int r = FileCalls::close(fd);
        return f ? -1 : r;
    }
    int rename(const char* a, const char* b) override {
        return fail("rename") ? -1 : FileCalls::rename(a, b);
    }
    quorvant_core::Result<void, IoError> preserve_xattrs(const fs::path& t, int fd) override {
        if (fail("preserve_xattrs")) return std::unexpected(IoError::system(EIO));
        return FileCalls::preserve_xattrs(t, fd);
    }
    // Cleanup is never failed: a failing unlink could not keep its promise anyway.

  private:
    bool fail(const char* name) {
        // The count goes on after the failure, so exactly one call fails in a run. If fail_at_
        // lies beyond the last call, none does and fired() stays false, which is how the loop
        // below knows it has covered them all.
        if (++count_ != fail_at_) return false;
        fired_ = true;
        failed_call = name;
        errno = EIO;
        return true;
    }
    int fail_at_;
    int count_ = 0;
    bool fired_ = false;
};

TEST_P(AtomicWrite, FailureAtEverySystemCallLeavesTargetWholeAndNoTemporary) {
    std::string old_bytes(20'000, 'o');
    std::string new_bytes(30'000, 'n');
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing target" : "new target");
        const std::string target = dir.file(existing ? "doc.pdf" : "fresh.pdf");
        bool reached_end = false;
        std::vector<std::string> failed;
        // Each round fails one call later than the round before, until a run gets through without
        // meeting its failure. The bound of 200 only keeps a fault from looping for ever;
        // reached_end is checked afterwards.
        for (int n = 1; n < 200 && !reached_end; ++n) {
            // The start state is rebuilt every round, because a round that succeeded has left the
            // new bytes in place.
            if (existing) write_file(target, old_bytes);
            else ::unlink(target.c_str());
            FailingCalls calls(n);
            const auto r = write_atomically_with(calls, target, as_bytes(new_bytes));
            reached_end = !calls.fired();
            SCOPED_TRACE(calls.failed_call);
            if (calls.fired()) failed.push_back(calls.failed_call);
            EXPECT_TRUE(dir.temporaries().empty());
            // A failed call need not fail the save, as with a group that cannot be kept. Success
            // must then mean the new bytes in full, and an error must mean the target is as it was
            // before.
            if (r) {
                EXPECT_EQ(read_file(target), new_bytes);
            } else if (existing) {
                EXPECT_EQ(read_file(target), old_bytes);
            } else {
                EXPECT_FALSE(fs::exists(target));
            }
            if (!calls.fired()) {
                EXPECT_TRUE(r);
            }
        }
        EXPECT_TRUE(reached_end);
        // Every kind of call was failed once at least.
        for (const char* call : {"stat", "open", "write", "fsync", "close", "rename",
                                 "preserve_xattrs"}) {
            EXPECT_NE(std::find(failed.begin(), failed.end(), call), failed.end()) << call;
        }
    }
}

TEST_P(AtomicWrite, ShortInterruptedAndEmptyWrites) {
    struct Stuttering : FileCalls {
        int calls = 0;
        bool zero = false;
        ssize_t write(int fd, const void* b, std::size_t n) override {
            ++calls;
            if (zero && calls == 3) return 0;
            // Odd calls write at most 3 bytes and even ones are interrupted. The ten bytes go out
            // as 3, 3, 3 and 1 in calls 1, 3, 5 and 7, with EINTR in calls 2, 4 and 6.
            if (calls % 2 == 0) {
                errno = EINTR;
                return -1;
            }
            return FileCalls::write(fd, b, std::min<std::size_t>(n, 3));
        }
        // The save is expected to succeed in spite of this error, which only says that syncing is
        // not supported here.
        int fsync(int) override {
            errno = EINVAL; // a file system that cannot sync
            return -1;
        }
    };
    const std::string target = dir.file("doc.pdf");
    write_file(target, "old");
    Stuttering ok;
    ASSERT_TRUE(write_atomically_with(ok, target, as_bytes("ten bytes!")));
    EXPECT_EQ(read_file(target), "ten bytes!");

    Stuttering stuck;
    // Call 1 writes 3 bytes, call 2 is interrupted and call 3 returns 0. Treating 0 as progress
    // would loop without end, so it has to become an error of its own.
    stuck.zero = true;
    const auto r = write_atomically_with(stuck, target, as_bytes("never written"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "failed to write whole buffer");
    EXPECT_EQ(r.error().kind, WriteError::Kind::WriteZero);
    EXPECT_EQ(read_file(target), "ten bytes!");
    EXPECT_TRUE(dir.temporaries().empty());
}

TEST_P(AtomicWrite, AttributeFailureNamesItsCause) {
    struct NoAttrs : FileCalls {
        quorvant_core::Result<void, IoError> preserve_xattrs(const fs::path&, int) override {
            // No system error lies behind this kind, so its code is 0. The tail of the message
            // expected below is the text IoError gives for it.
            return std::unexpected(IoError{IoError::Kind::TooManyNames, 0});
        }
    } calls;
    const std::string target = dir.file("doc.pdf");
    write_file(target, "old");
    const auto r = write_atomically_with(calls, target, as_bytes("new"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "could not preserve the file's extended attributes; save a copy with Save As: "
              "extended attribute count exceeds 1024");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_TRUE(dir.temporaries().empty());
}

// ---- a new file that never replaces anything ----

// The file system refuses the no-replace rename, as some network and FUSE file systems do; the
// write then goes through a hard link.
class NoRenameFlagCalls : public FileCalls {
  public:
    // EINVAL is the kernel's answer to a rename flag that the file system does not support.
    int rename_noreplace(const char*, const char*) override {
        errno = EINVAL;
        return -1;
    }
    // Making a hard link fails with EEXIST when the name is taken, even by a link to nothing, so
    // this route also refuses to replace. The real call runs; only the count is added.
    int link(const char* from, const char* to) override {
        ++links;
        return FileCalls::link(from, to);
    }
    int links = 0;
};

// What holds a name another program may put there between a name test and the write: a file,
// a folder, a link to a file elsewhere, a link to nothing. None of them is touched.
void expect_taken_names_left_alone(const Folder& dir, FileCalls& calls) {
    ::mkdir(dir.file("elsewhere").c_str(), 0755);
    write_file(dir.file("elsewhere/theirs.pdf"), "theirs");
    write_file(dir.file("file.pdf"), "old");
    ::mkdir(dir.file("folder.pdf").c_str(), 0755);
    ASSERT_EQ(::symlink(dir.file("elsewhere/theirs.pdf").c_str(), dir.file("link.pdf").c_str()), 0);
    ASSERT_EQ(::symlink("elsewhere/none.pdf", dir.file("dangling.pdf").c_str()), 0);
    // One name for each kind of thing in the way. A plain existence test that follows links would
    // report dangling.pdf as free, yet the name is taken and must be refused like the others.
    for (const char* name : {"file.pdf", "folder.pdf", "link.pdf", "dangling.pdf"}) {
        SCOPED_TRACE(name);
        const auto r = write_new_with(calls, dir.file(name), as_bytes("result"));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, WriteError::Kind::AlreadyExists);
        EXPECT_EQ(r.error().code, EEXIST);
        EXPECT_EQ(r.error().message(), "File exists");
    }
    EXPECT_EQ(read_file(dir.file("file.pdf")), "old");
    EXPECT_EQ(read_file(dir.file("elsewhere/theirs.pdf")), "theirs");
    EXPECT_TRUE(S_ISLNK(stat_of(dir.file("link.pdf")).st_mode));
    EXPECT_TRUE(S_ISLNK(stat_of(dir.file("dangling.pdf")).st_mode));
    // The write must not go through the dangling link and create the file it points to.
    EXPECT_FALSE(fs::exists(dir.file("elsewhere/none.pdf")));
    EXPECT_TRUE(dir.temporaries().empty());

    ASSERT_TRUE(write_new_with(calls, dir.file("free.pdf"), as_bytes("result")));
    EXPECT_EQ(read_file(dir.file("free.pdf")), "result");
    EXPECT_TRUE(S_ISREG(stat_of(dir.file("free.pdf")).st_mode));
    // After a hard link the file has two names until the temporary one is removed. A count of 1
    // shows that only the final name is left.
    EXPECT_EQ(stat_of(dir.file("free.pdf")).st_nlink, 1u);
    EXPECT_TRUE(dir.temporaries().empty());
}

TEST_P(AtomicWrite, NewFileNeverReplacesWhatHoldsItsName) {
    FileCalls calls;
    expect_taken_names_left_alone(dir, calls);
    // The replacing write, by contrast, goes through the link and overwrites the file it
    // points to: the fault a result writer that tests names first and then renames would have.
    ASSERT_TRUE(write_atomically(dir.file("link.pdf"), as_bytes("replaced")));
    EXPECT_EQ(read_file(dir.file("elsewhere/theirs.pdf")), "replaced");
}

TEST_P(AtomicWrite, NewFileFallsBackToAHardLinkWhereTheRenameFlagIsRefused) {
    NoRenameFlagCalls calls;
    expect_taken_names_left_alone(dir, calls);
    // One link for each of the four taken names, which fails, and one for free.pdf, which
    // succeeds.
    EXPECT_EQ(calls.links, 5);
}

TEST_P(AtomicWrite, NewFileFailuresLeaveNothingBehind) {
    // The folder does not exist, so there is no place even for the temporary file.
    const auto missing = write_new(dir.file("no-folder/a.pdf"), as_bytes("x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, WriteError::Kind::NotFound);

    // Failing the n-th call in turn (open, write, fsync, the rename): the temporary file never
    // stays and nothing else appears. The 5th call opens the folder to flush it: its failure
    // is only logged, the file is in place.
    class Failing : public FileCalls {
      public:
        explicit Failing(int at) : at_(at) {}
        int open(const char* p, int f, mode_t m) override { return hit() ? -1 : FileCalls::open(p, f, m); }
        ssize_t write(int fd, const void* b, std::size_t s) override {
            return hit() ? -1 : FileCalls::write(fd, b, s);
        }
        int fsync(int fd) override { return hit() ? -1 : FileCalls::fsync(fd); }
        int rename_noreplace(const char* a, const char* b) override {
            return hit() ? -1 : FileCalls::rename_noreplace(a, b);
        }

      private:
        bool hit() {
            // Only the calls overridden in this class are counted, so their numbers stay 1 to 5
            // whatever else the writer calls. The single byte of data takes one write.
            if (++count_ != at_) return false;
            errno = EIO;
            return true;
        }
        int at_, count_ = 0;
    };
    // Each round uses the same name: had one left a.pdf behind, the next would meet a taken name
    // and report EEXIST instead of EIO.
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        Failing calls(n);
        const auto r = write_new_with(calls, dir.file("a.pdf"), as_bytes("x"));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, EIO);
        EXPECT_FALSE(fs::exists(dir.file("a.pdf")));
        EXPECT_TRUE(dir.temporaries().empty());
    }
    Failing folder_flush(5);
    ASSERT_TRUE(write_new_with(folder_flush, dir.file("a.pdf"), as_bytes("x")));
    EXPECT_EQ(read_file(dir.file("a.pdf")), "x");
    EXPECT_TRUE(dir.temporaries().empty());
}

TEST(AtomicWriteErrors, SystemErrorsCarryKindAndText) {
    const std::string missing = "/nonexistent-qv-folder/doc.pdf";
    const auto r = write_atomically(missing, as_bytes("x"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, WriteError::Kind::NotFound);
    EXPECT_EQ(r.error().code, ENOENT);
    EXPECT_EQ(r.error().message(), "No such file or directory");
}

// Whether the file at `path` holds exactly `a` or exactly `b`, read in pieces so that a large
// file is compared without a copy of it.
bool holds_one_of(const std::string& path, const std::string& a, const std::string& b) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One buffer of 1 MiB serves every call, so two threads must not run this at the same time.
    static std::vector<char> buf(1 << 20);
    bool is_a = true, is_b = true;
    std::size_t at = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            is_a = is_b = false;
            break;
        }
        if (n == 0) break;
        const auto len = static_cast<std::size_t>(n);
        // The length test comes first and keeps memcmp from reading past the end of a shorter
        // string. Once a piece differs, the flag stays false for the rest of the file.
        is_a = is_a && at + len <= a.size() && std::memcmp(buf.data(), a.data() + at, len) == 0;
        is_b = is_b && at + len <= b.size() && std::memcmp(buf.data(), b.data() + at, len) == 0;
        at += len;
        if (!is_a && !is_b) break;
    }
    ::close(fd);
    // The pieces alone would also accept a file cut short, since its bytes match as far as they
    // go. Comparing the total length rules that out. An empty file matches only an empty string.
    return (is_a && at == a.size()) || (is_b && at == b.size());
}

// Children killed at random moments while replacing a 50 MB file: the target always holds the
// old or the new bytes, whole.
void killed_writers_leave_old_or_new_bytes(const std::string& base, int children) {
    constexpr std::size_t kSize = 50 * 1024 * 1024;
    Folder dir(base);
    const std::string target = dir.file("big.pdf");
    std::vector<std::string> versions(2, std::string(kSize, '\0'));
    for (std::size_t i = 0; i < kSize; ++i) {
        // The two versions differ at every offset: equal bytes would need 6 * i + 1 to be a
        // multiple of 256, but that number is odd. Any mixture of old and new therefore matches
        // neither.
        versions[0][i] = static_cast<char>(i * 7);
        versions[1][i] = static_cast<char>(i * 13 + 1);
    }
    write_file(target, versions[0]);

    const auto run_child = [&](int version) {
        const pid_t pid = ::fork();
        // The child leaves through _exit, which runs no destructors and no exit handlers. A normal
        // return would carry on with the test in a second process and remove the folder the parent
        // still uses.
        if (pid == 0) {
            const auto r = write_atomically(target, as_bytes(versions[static_cast<std::size_t>(version)]));
            ::_exit(r ? 0 : 1);
        }
        return pid;
    };
    // One undisturbed save tells how long a whole one takes.
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t first = run_child(1);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::steady_clock::now() - t0;
    // The same version passed twice asks for exactly that one: the undisturbed save must have put
    // the new bytes in place.
    ASSERT_TRUE(holds_one_of(target, versions[1], versions[1]));

    std::mt19937 rng(1234);
    int killed = 0;
    for (int i = 0; i < children; ++i) {
        // The versions alternate, beginning with 0 because the timed save left version 1 behind.
        const pid_t pid = run_child(i % 2);
        // The delay runs from nothing to a quarter more than a whole save. If that took 80 ms, the
        // kill falls between 0 and 100 ms, so it can hit the start, the middle or a child that has
        // finished.
        std::uniform_int_distribution<long long> when(
            0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 5 / 4);
        std::this_thread::sleep_for(std::chrono::microseconds(when(rng)));
        ::kill(pid, SIGKILL);
        // The child must be gone before the file is looked at, or it could still be changing the
        // folder during the check.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that finished before the signal exits normally and is not counted.
        if (WIFSIGNALED(status)) ++killed;
        ASSERT_TRUE(holds_one_of(target, versions[0], versions[1])) << "child " << i;
        // What a killed child left behind is removed here, so that the disk does not fill.
        for (const auto& n : dir.temporaries()) ::unlink(dir.file(n).c_str());
    }
    // Counts everything but the target, so a leftover whose name does not fit the temporary
    // pattern is found as well.
    std::size_t others = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.path().filename() != "big.pdf") ++others;
    }
    EXPECT_EQ(others, 0u);
    // The number is recorded and not checked, because it depends on how the timing falls on the
    // machine.
    testing::Test::RecordProperty("killed", killed);
}

TEST(AtomicWriteCrash, KilledWritersLeaveOldOrNewBytesOnDisk) {
    killed_writers_leave_old_or_new_bytes(fs::temp_directory_path().string(), 24);
}

TEST(AtomicWriteCrash, KilledWritersLeaveOldOrNewBytesOnTmpfs) {
    killed_writers_leave_old_or_new_bytes("/dev/shm", 80);
}

} // namespace

}  // namespace atomic_write_test
