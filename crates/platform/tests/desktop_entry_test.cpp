/*
 * Checks how an installed desktop entry is found, how helper programs are run, and how the default
 * application is read and changed. The first two tests work with a temporary folder and small
 * command-line programs, while the fixture tests drive xdg-mime itself through query_default and
 * make_default. The fixture writes two entries into a fresh data folder and points the XDG
 * variables there before each test body. Those variables belong to the whole process, so these
 * cases must not run on parallel threads.
 */
#include "quorvant_platform/desktop_entry.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace desktop_entry_test {

namespace {

namespace fs = std::filesystem;
namespace de = quorvant_platform::desktop_entry;
using quorvant_testkit::TempDir;
using quorvant_testkit::write_file;

// This id has no .desktop suffix, which is the form installed_entry takes. The association calls
// are given the full file name instead.
constexpr std::string_view kId = "org.example.viewer";

// Sets or clears an environment variable for the scope and restores it afterwards.
class EnvVar {
public:
    // A null value unsets the variable, which is not the same as setting it to an empty string.
    EnvVar(const char* name, const std::string* value) : name_(name) {
        // The text is copied before anything changes, because setenv and unsetenv may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        // An empty old_ means the variable did not exist before, so it is removed again rather
        // than left behind as an empty string.
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    // A copy would restore the variable twice. Deleting the copy operations also leaves the class
    // without a move, which is why the fixture holds its instances through unique_ptr.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; callers here pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// For the executable <prefix>/bin/quorvant, the entry is expected in <prefix>/share/applications.
// The executable is never created, so the answer has to come from its path and the entry alone.
TEST(DesktopEntry, InstalledOnlyBesideAnEntryInThePrefix) {
    TempDir dir;
    const fs::path prefix = dir.path();
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/applications");
    fs::create_directories(prefix / "build/apps/quorvant");
    write_file((prefix / "share/applications/org.example.viewer.desktop").string(), "[Desktop Entry]\n");
    // A folder with an entry's name makes a plain existence check give the wrong answer.
    fs::create_directories(prefix / "share/applications/org.example.folder.desktop");

    struct Row {
        fs::path exe;
        std::string_view id;
        std::optional<std::string> want;
    };
    const Row rows[] = {
        {prefix / "bin/quorvant", kId, "org.example.viewer.desktop"},
        {prefix / "build/apps/quorvant/quorvant", kId, std::nullopt},  // a build tree
        {prefix / "bin/quorvant", "org.example.other", std::nullopt},   // no entry of that name
        {prefix / "bin/quorvant", "org.example.folder", std::nullopt},  // not a regular file
        {"bin/quorvant", kId, std::nullopt},                            // relative
        {prefix / "bin/quorvant", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exe.string() + " " + std::string(row.id));
        EXPECT_EQ(de::installed_entry(row.id, row.exe), row.want);
    }
}

TEST(DesktopEntry, RunPassesArgumentsAsTheyAreAndReportsFailures) {
    // Words a shell would act on reach the program untouched.
    const std::string literal = "a;b $(touch x) `id` | c > d";
    // printf with %s echoes its argument without a newline, so the output must equal the literal
    // exactly. A shell would have split it at the semicolon and run the substitutions.
    const std::string argv[] = {"printf", "%s", literal};
    de::Ran r = de::run(argv, std::chrono::seconds(10));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, literal);
    EXPECT_TRUE(r.failure.empty());

    // A program that starts and exits with a non-zero code is a normal result: the code is passed
    // on and failure stays empty.
    const std::string fails[] = {"false"};
    r = de::run(fails, std::chrono::seconds(10));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.failure.empty());

    const std::string missing[] = {"qv-no-such-program-anywhere"};
    r = de::run(missing, std::chrono::seconds(10));
    // Either code is accepted, as 127 is the usual sign of a command that was not found and -1
    // also stands for no exit code, as in the timeout below. The message must be the same both
    // ways.
    EXPECT_EQ(r.exit_code == 127 || r.exit_code == -1, true);
    EXPECT_EQ(r.failure, "qv-no-such-program-anywhere isn't installed");

    const std::string slow[] = {"sleep", "30"};
    r = de::run(slow, std::chrono::milliseconds(300));
    EXPECT_EQ(r.exit_code, -1);
    // The limit of 300 ms is worded as 1 s, so a limit below one second does not read as 0 s.
    EXPECT_EQ(r.failure, "sleep didn't answer within 1 s");
}

// Each case gets fresh desktop folders of its own, so the user's real association is never read
// or changed.
class Association : public ::testing::Test {
protected:
    void SetUp() override {
        if (!quorvant_testkit::tool_exists("xdg-mime")) {
            // FAIL and GTEST_SKIP both return from SetUp and keep the test body from running. In
            // CI a missing tool therefore counts as an error instead of a silent skip.
            if (std::getenv("CI")) FAIL() << "xdg-mime is missing (scripts/setup installs xdg-utils)";
            GTEST_SKIP() << "xdg-mime is not installed";
        }
        config_ = dir_.file("config");
        data_ = dir_.file("data");
        dirs_ = dir_.file("system");
        fs::create_directories(config_);
        fs::create_directories(fs::path(data_) / "applications");
        fs::create_directories(fs::path(dirs_) / "applications");
        for (const char* name : {"org.example.viewer", "org.example.other"}) {
            // The names differ so a test can tell which entry was read, and the Name[de] line
            // would show up if a localized key were taken for the plain one.
            const std::string shown = name == std::string_view("org.example.other") ? "Other Viewer" : "Viewer";
            write_file((fs::path(data_) / "applications" / (std::string(name) + ".desktop")).string(),
                       "[Desktop Entry]\nType=Application\nName=" + shown +
                           "\nName[de]=Betrachter\nExec=true %U\n"
                           "MimeType=application/pdf;application/x-pdf;\n");
        }
        env_.emplace_back(std::make_unique<EnvVar>("XDG_CONFIG_HOME", &config_));
        env_.emplace_back(std::make_unique<EnvVar>("XDG_DATA_HOME", &data_));
        env_.emplace_back(std::make_unique<EnvVar>("XDG_DATA_DIRS", &dirs_));
        env_.emplace_back(std::make_unique<EnvVar>("XDG_CONFIG_DIRS", &dirs_));
        // xdg-mime consults these variables to detect the desktop, so clearing them keeps the
        // developer's session from choosing a desktop-specific route.
        env_.emplace_back(std::make_unique<EnvVar>("XDG_CURRENT_DESKTOP", nullptr));
        env_.emplace_back(std::make_unique<EnvVar>("DE", nullptr));
    }

    TempDir dir_;
    std::string config_, data_, dirs_;
    // Declared last, so it is destroyed first: the variables are restored before the folders they
    // point to go away.
    std::vector<std::unique_ptr<EnvVar>> env_;
};

TEST_F(Association, MakeDefaultIsWhatTheDesktopThenAnswers) {
    de::Association a = de::query_default("org.example.viewer.desktop");
    EXPECT_NE(a.state, de::State::Ours) << a.current << a.error;

    // make_default returns nullopt on success and a message on failure. Choosing the other entry
    // first proves that the later Ours comes from a real change.
    ASSERT_EQ(de::make_default("org.example.other.desktop"), std::nullopt);
    a = de::query_default("org.example.viewer.desktop");
    EXPECT_EQ(a.state, de::State::Other);
    EXPECT_EQ(a.current, "org.example.other.desktop");
    EXPECT_EQ(a.current_name, "Other Viewer");

    ASSERT_EQ(de::make_default("org.example.viewer.desktop"), std::nullopt);
    a = de::query_default("org.example.viewer.desktop");
    EXPECT_EQ(a.state, de::State::Ours) << a.error;
    EXPECT_EQ(a.current, "org.example.viewer.desktop");
    // Both declared types follow, in the user's own list and nowhere else.
    const std::string list = quorvant_testkit::read_file(config_ + "/mimeapps.list");
    EXPECT_NE(list.find("application/pdf=org.example.viewer.desktop"), std::string::npos) << list;
    EXPECT_NE(list.find("application/x-pdf=org.example.viewer.desktop"), std::string::npos) << list;
}

TEST_F(Association, EntryNamesComeFromTheFirstFolderThatHoldsTheEntry) {
    // The system folder's copy is shadowed by the user's own.
    write_file(dirs_ + "/applications/org.example.viewer.desktop",
               "[Desktop Entry]\nName=System Viewer\n");
    // An action group with its own Name comes first, so taking the first Name line in the file
    // would give the wrong answer. The spaces around the value must be trimmed.
    write_file(dirs_ + "/applications/org.example.system.desktop",
               "[Desktop Action x]\nName=Not this\n[Desktop Entry]\nName= Spaced Name \n");
    write_file(dirs_ + "/applications/org.example.bare.desktop", "[Desktop Entry]\nType=Application\n");
    EXPECT_EQ(de::entry_name("org.example.viewer.desktop"), "Viewer");
    EXPECT_EQ(de::entry_name("org.example.system.desktop"), "Spaced Name");
    EXPECT_EQ(de::entry_name("org.example.bare.desktop"), "org.example.bare");
    EXPECT_EQ(de::entry_name("org.example.gone.desktop"), "org.example.gone");
    // Joined to the applications folder, this path would reach the real viewer entry and give
    // "Viewer". The expected fallback, the name minus its suffix, shows it is not followed.
    EXPECT_EQ(de::entry_name("../applications/org.example.viewer.desktop"),
              "../applications/org.example.viewer");
}

TEST_F(Association, NamesThatAreNotEntriesAreRefusedBeforeAnythingRuns) {
    for (std::string_view bad : {"", "../x.desktop", "viewer", "/usr/share/applications/a.desktop"}) {
        SCOPED_TRACE(std::string(bad));
        auto failure = de::make_default(bad);
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->find("isn't a desktop entry name"), std::string::npos);
    }
    // The config folder starts out empty, so a missing list shows that no association was written.
    EXPECT_FALSE(fs::exists(config_ + "/mimeapps.list"));
}

TEST_F(Association, AMissingToolIsReportedNotTakenForAnAnswer) {
    const std::string empty_path = dir_.file("nothing");
    fs::create_directories(empty_path);
    // With PATH naming only an empty folder, the xdg-mime that SetUp found can no longer be
    // located. Unknown keeps this apart from Other, which would claim that another application is
    // the default.
    EnvVar path("PATH", &empty_path);
    const de::Association a = de::query_default("org.example.viewer.desktop");
    EXPECT_EQ(a.state, de::State::Unknown);
    EXPECT_EQ(a.error, "xdg-mime isn't installed");
    EXPECT_EQ(de::make_default("org.example.viewer.desktop"), "xdg-mime isn't installed");
}

}  // namespace

}  // namespace desktop_entry_test
