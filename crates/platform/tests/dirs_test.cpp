/*
 * Checks which folders are chosen for application data and the clipboard, and how a path is made
 * absolute while its links stay unresolved. The folder tests walk tables of environment values,
 * applying each row and undoing it before the next. The path tests compare exact text, using
 * either a given base or the working folder. Environment and working folder are shared by the
 * process, so these cases must not run on parallel threads.
 */
#include "quorvant_platform/dirs.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace dirs_test {

namespace {

namespace fs = std::filesystem;
using quorvant_platform::dirs::app_data_dir;
using quorvant_platform::dirs::clipboard_dir;
using quorvant_platform::dirs::lexical_absolute;

// Sets or clears an environment variable for the scope and restores it afterwards.
class EnvVar {
public:
    // Null unsets the variable while "" sets it to empty; the tables below use both, since the two
    // cases reach the code differently.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // The pointer is not copied, so the name has to outlive the object.
    const char* name_;
    std::optional<std::string> old_;
};

// XDG_DATA_HOME counts only when it is an absolute path. With "relative/data" and home "/home/u"
// the result is /home/u/.local/share/Quorvant, the same as when it is unset or empty.
TEST(Dirs, AppDataDirFollowsXdgThenHome) {
    struct Row {
        const char* xdg;
        const char* home;
        std::optional<std::string> want;
    };
    const Row rows[] = {
        {"/data", "/home/u", "/data/Quorvant"},
        {nullptr, "/home/u", "/home/u/.local/share/Quorvant"},
        {"", "/home/u", "/home/u/.local/share/Quorvant"},
        {"relative/data", "/home/u", "/home/u/.local/share/Quorvant"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
        {"/data", nullptr, "/data/Quorvant"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.xdg ? r.xdg : "(unset)") + " " + (r.home ? r.home : "(unset)"));
        EnvVar xdg("XDG_DATA_HOME", r.xdg);
        EnvVar home("HOME", r.home);
        auto got = app_data_dir("Quorvant");
        // Matching has_value first makes it valid to dereference r.want whenever got holds a path.
        ASSERT_EQ(got.has_value(), r.want.has_value());
        if (got) {
            EXPECT_EQ(got->string(), *r.want);
        }
    }
}

// A portable folder wins and gets only Clipboard appended, while the other choices get
// Quorvant/Clipboard. A relative home such as "home/u" gives no folder at all.
TEST(Dirs, ClipboardDirIsPortableThenXdgCacheThenAnAbsoluteHome) {
    struct Row {
        const char* portable;
        const char* xdg;
        const char* home;
        std::optional<std::string> want;
    };
    const Row rows[] = {
        {"/apps/QuorvantData", "/cache", "/home/u", "/apps/QuorvantData/Clipboard"},
        {nullptr, "/cache", "/home/u", "/cache/Quorvant/Clipboard"},
        {nullptr, "/cache", nullptr, "/cache/Quorvant/Clipboard"},
        {nullptr, nullptr, "/home/u", "/home/u/.cache/Quorvant/Clipboard"},
        {nullptr, "cache", "/home/u", "/home/u/.cache/Quorvant/Clipboard"},
        {nullptr, "", "/home/u", "/home/u/.cache/Quorvant/Clipboard"},
        {nullptr, nullptr, "home/u", std::nullopt},
        {nullptr, nullptr, "", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.portable ? r.portable : "-") + " " + (r.xdg ? r.xdg : "(unset)") +
                     " " + (r.home ? r.home : "(unset)"));
        EnvVar xdg("XDG_CACHE_HOME", r.xdg);
        EnvVar home("HOME", r.home);
        std::optional<std::filesystem::path> portable;
        if (r.portable) portable = r.portable;
        // The pointer refers into the local optional, which outlives the call; null means there is
        // no portable folder.
        auto got = clipboard_dir(portable ? &*portable : nullptr);
        ASSERT_EQ(got.has_value(), r.want.has_value());
        if (got) {
            EXPECT_EQ(got->string(), *r.want);
        }
    }
}

// Single dots, doubled slashes and a trailing slash are dropped, but ".." stays. If x is a link,
// x/.. is the parent of its target, so folding "x/../../a.pdf" as text could name a different
// file.
TEST(Dirs, LexicalAbsoluteDropsDotsButKeepsParentsAndLinks) {
    const fs::path base = "/work/dir";
    struct Row {
        const char* in;
        const char* want;
    };
    const Row rows[] = {
        {"a.pdf", "/work/dir/a.pdf"},
        {"./a.pdf", "/work/dir/a.pdf"},
        {"sub//./x/./a.pdf", "/work/dir/sub/x/a.pdf"},
        {"../a.pdf", "/work/dir/../a.pdf"},
        {"x/../../a.pdf", "/work/dir/x/../../a.pdf"},
        {"/abs//b/./c", "/abs/b/c"},
        {"//abs", "/abs"},
        {"sub/", "/work/dir/sub"},
        {".", "/work/dir"},
        {"/", "/"},
        {"-", "/work/dir/-"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        auto got = lexical_absolute(r.in, &base);
        ASSERT_TRUE(got);
        // The text is compared because fs::path equality works element by element and would accept
        // a doubled slash.
        EXPECT_EQ(got->string(), r.want);
    }
    // Empty input gives no value rather than the base folder itself.
    EXPECT_FALSE(lexical_absolute("", &base));
}

TEST(Dirs, LexicalAbsoluteLeavesSymbolicLinksUnresolved) {
    quorvant_testkit::TempDir dir;
    fs::create_directory(dir.file("real"));
    fs::create_directory_symlink(dir.file("real"), dir.file("link"));
    quorvant_testkit::write_file(dir.file("real/a.pdf"), "x");
    const fs::path base = dir.path();
    auto got = lexical_absolute("link/./a.pdf", &base);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->string(), dir.file("link/a.pdf"));
    // Without a base the process's working folder is used.
    auto old = fs::current_path();
    fs::current_path(dir.path());
    auto from_cwd = lexical_absolute("link/../a.pdf");
    // The working folder is put back before the assertion, since a failing ASSERT_TRUE returns at
    // once and would leave later tests running inside the temporary folder.
    fs::current_path(old);
    ASSERT_TRUE(from_cwd);
    EXPECT_EQ(from_cwd->string(), fs::path(dir.path()).string() + "/link/../a.pdf");
}

}  // namespace

}  // namespace dirs_test
