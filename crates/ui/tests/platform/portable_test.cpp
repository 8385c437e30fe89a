// Portable mode's marker and data folder, in temporary folders that stand for the program's.

#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/platform/portable.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace portable_test {

namespace {

namespace fs = std::filesystem;
namespace pt = quorvant_ui::platform::portable;
using testing::HasSubstr;

// Each row builds one program folder and puts it to both find_marker and resolve, so the two must
// agree on what counts as a marker. The order of the names is portable.txt, then
// Quorvant.portable.
TEST(Portable, TheMarkerIsTheFirstRegularFileOfTheTwoNames) {
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* want;  // the marker's file name; null: none
    };
    const Row rows[] = {
        {"nothing", [](const fs::path&) {}, nullptr},
        {"portable.txt", [](const fs::path& d) { quorvant_testkit::write_file(d / "portable.txt", ""); },
         "portable.txt"},
        {"both: the first name wins",
         [](const fs::path& d) {
             quorvant_testkit::write_file(d / "portable.txt", "");
             quorvant_testkit::write_file(d / "Quorvant.portable", "");
         },
         "portable.txt"},
        {"portable.txt as a folder, Quorvant.portable as a file",
         [](const fs::path& d) {
             // A folder under the first name must not end the search: the second name is still
             // tried and wins.
             fs::create_directory(d / "portable.txt");
             quorvant_testkit::write_file(d / "Quorvant.portable", "");
         },
         "Quorvant.portable"},
        {"a link to a file counts",
         [](const fs::path& d) {
             quorvant_testkit::write_file(d / "elsewhere", "");
             fs::create_symlink(d / "elsewhere", d / "portable.txt");
         },
         "portable.txt"},
        {"a link to a folder and a dangling link do not",
         [](const fs::path& d) {
             // Both names exist here, but neither leads to a regular file. The first link resolves
             // to a folder and the second to a path that was never made, so a check for mere
             // existence would give the wrong answer.
             fs::create_directory(d / "folder");
             fs::create_symlink(d / "folder", d / "portable.txt");
             fs::create_symlink(d / "missing", d / "Quorvant.portable");
         },
         nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Declared inside the loop, so a marker or data folder made for one row can't change the
        // result of the next.
        quorvant_testkit::TempDir dir;
        const fs::path d = dir.path();
        r.make(d);
        const auto marker = pt::find_marker(d);
        if (r.want) {
            // An ASSERT, because the next line dereferences the optional.
            ASSERT_TRUE(marker);
            EXPECT_EQ(*marker, d / r.want);
        } else {
            EXPECT_FALSE(marker);
        }
        // Without a marker nothing is made; with one the data folder is ready and clean.
        const pt::Portable p = pt::resolve(d);
        EXPECT_FALSE(p.unwritable);
        EXPECT_EQ(p.data.has_value(), r.want != nullptr);
        EXPECT_EQ(fs::exists(d / "QuorvantData"), r.want != nullptr);
        if (p.data) {
            EXPECT_EQ(*p.data, d / "QuorvantData");
            EXPECT_TRUE(fs::is_directory(*p.data));
            // The write check leaves its probe file behind in no case; the same name is blocked in
            // the next test to make that check fail.
            EXPECT_FALSE(fs::exists(*p.data / ".write-test"));
        }
    }
    // With no program folder known at all there is nowhere to look, and portable mode stays off.
    EXPECT_FALSE(pt::resolve(std::nullopt).data);
}

TEST(Portable, ADataFolderThatCannotBeWrittenTurnsPortableModeOff) {
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> block;
        bool needs_permissions;  // the block is only a permission, which root passes
    };
    const Row rows[] = {
        {"a file where the folder goes",
         [](const fs::path& d) { quorvant_testkit::write_file(d / "QuorvantData", "x"); }, false},
        {"a folder where the test file goes",
         [](const fs::path& d) { fs::create_directories(d / "QuorvantData" / ".write-test"); },
         false},
        {"a read-only program folder", [](const fs::path& d) { ::chmod(d.c_str(), 0555); }, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Root could create the folder in spite of mode 0555, so resolve would succeed and the row
        // would fail for no reason.
        if (r.needs_permissions && ::geteuid() == 0) continue;
        quorvant_testkit::TempDir dir;
        const fs::path d = dir.path();
        // The marker has to be written before the block: the read-only row's folder takes no new
        // files afterwards.
        quorvant_testkit::write_file(d / "Quorvant.portable", "");
        r.block(d);
        // Resolved while the block stands. The mode goes back to 0755 before the first check, so
        // an ASSERT that leaves early can't leave a read-only folder behind.
        const pt::Portable p = pt::resolve(d);
        ::chmod(d.c_str(), 0755);
        EXPECT_FALSE(p.data);
        ASSERT_TRUE(p.unwritable);
        EXPECT_EQ(p.unwritable->marker, d / "Quorvant.portable");
        EXPECT_EQ(p.unwritable->data, d / "QuorvantData");
        // The error's wording may differ between systems, so it is only required to be there, and
        // is then spliced into the expected message below.
        EXPECT_FALSE(p.unwritable->error.empty());
        EXPECT_EQ(p.unwritable->message(),
                  "portable mode is off: " + (d / "Quorvant.portable").string() + " was found, but " +
                      (d / "QuorvantData").string() + " can't be written (" + p.unwritable->error +
                      "); settings are kept in the user folder instead");
    }
}

}  // namespace

}  // namespace portable_test
