// The association repair after an open or a save leaves the file exactly as it was.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/platform/macos_association.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>

namespace association_test {

namespace {

// Records a file's bytes, lstat data, attribute names and the value of user.opener, so that a Look
// taken before the repair can be compared with one taken after it. The test runs the repair on the
// file and on its folder between the two.
struct Look {
    std::string bytes;
    struct stat st {};
    std::string names;  // the extended attributes' names
    std::string value;

    explicit Look(const std::string& path) : bytes(quorvant_testkit::read_file(path)) {
        EXPECT_EQ(::lstat(path.c_str(), &st), 0);
        names.resize(4096);
        // A failed call returns -1 and leaves an empty string. The names come back as one block
        // separated by NUL bytes.
        const ssize_t n = ::listxattr(path.c_str(), names.data(), names.size());
        names.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        value.resize(256);
        const ssize_t v = ::getxattr(path.c_str(), "user.opener", value.data(), value.size());
        value.resize(v > 0 ? static_cast<std::size_t>(v) : 0);
    }
};

TEST(AssociationRepair, LeavesTheFileItsTimesAndAttributesAlone) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    const std::string path = dir.file("downloaded.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/Test-plusminus.pdf", path);
    const std::string opener = "quorvant";
    if (::setxattr(path.c_str(), "user.opener", opener.data(), opener.size(), 0) != 0) {
        GTEST_SKIP() << "the temporary folder keeps no extended attributes";
    }
    // Taken after the attribute is set, because setting it moves the status-change time.
    const Look before(path);
    quorvant_ui::platform::macos_association::repair(path);
    quorvant_ui::platform::macos_association::repair(dir.path());
    const Look after(path);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.names, before.names);
    EXPECT_EQ(after.value, opener);
    EXPECT_EQ(after.st.st_mtim.tv_sec, before.st.st_mtim.tv_sec);
    EXPECT_EQ(after.st.st_mtim.tv_nsec, before.st.st_mtim.tv_nsec);
    // Writing an attribute back with the same value would still move this time, so it catches
    // changes that the comparisons of content miss.
    EXPECT_EQ(after.st.st_ctim.tv_nsec, before.st.st_ctim.tv_nsec);
    EXPECT_EQ(after.st.st_mode, before.st.st_mode);
}

}  // namespace

}  // namespace association_test
