// Pinned folders without a window: the folder-path check, names and breadcrumbs, size texts,
// how many rows a folder shows, and scans of real temporary folders.

#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/home/folders_ui.hpp"
#include "quorvant_ui/home/home.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace folders_test {

namespace {

namespace fu = quorvant_ui::home::folders_ui;
namespace fs = std::filesystem;
using quorvant_testkit::TempDir;
using quorvant_testkit::write_file;
using testing::ElementsAre;

// Checks the pinned-folder helpers in two ways: tables of inputs and expected results for the
// functions on paths, names, sizes and row counts, and scans with fu::list over temporary folders
// that each test fills. Where order matters, a scan test sets the modification times after writing
// the files, because writing stamps the current time. The listing's names are then compared in the
// order given, newest first, along with totals and paths.
std::vector<std::string> names(const fu::FolderListing& l) {
    std::vector<std::string> out;
    for (const auto& f : l.files) out.push_back(f.name);
    return out;
}

// Sets a file's modification time the way a user would.
void touch(const std::string& path, const std::string& when) {
    ASSERT_EQ(quorvant_testkit::run_tool({"touch", "-d", when, path}).exit_code, 0) << path;
}

// Accepted paths start with a slash. Outer white space goes, and so do slashes and backslashes at
// the end, except where nothing would be left ("///") or a colon comes before them ("/a:/"). A
// zero byte or too great a length refuses the path.
TEST(FolderPath, CleanTable) {
    struct Row {
        std::string in;
        std::optional<std::string> out;
    };
    // One character over the limit. Its first 4,096 characters are used as a row too, and pass
    // unchanged.
    const std::string long_path = "/" + std::string(4096, 'a');  // 4,097 characters
    // The row with a zero byte gives its length of 4, since a plain literal would end at that
    // byte.
    const Row rows[] = {
        {"  /Users/a/Scans/  ", "/Users/a/Scans"},
        {"/", "/"},
        {"///", "///"},
        {"C:\\", std::nullopt},
        {"Scans", std::nullopt},
        {long_path, std::nullopt},
        {long_path.substr(0, 4096), long_path.substr(0, 4096)},
        {"/a:/", "/a:/"},
        {"/a/b\\/", "/a/b"},
        {"\u3000\t/home/a/Scans\u00A0\n", "/home/a/Scans"},  // Unicode white space
        {"", std::nullopt},
        {" \u2003 ", std::nullopt},
        {std::string("/a\0b", 4), std::nullopt},
        {"~/Scans", std::nullopt},
        // Bytes that are not UTF-8 are kept: they name the folder on disk.
        {"/tmp/\xff\xfe/", "/tmp/\xff\xfe"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(fu::clean(r.in), r.out);
    }
}

// The name is the last real component, or the path itself when there is none. A final ".." is
// skipped, not resolved: "/a/b/.." gives "b". Bytes that are not UTF-8 become the replacement
// character, so the result is for display and not for opening the folder.
TEST(FolderPath, NameTable) {
    const std::pair<std::string, std::string> rows[] = {
        {"/Users/a/Scans", "Scans"}, {"/", "/"}, {"///", "///"}, {"/a/b/", "b"},
        {"/a/b/..", "b"},            {"/tmp/\xff", "\xEF\xBF\xBD"},
    };
    for (const auto& [path, name] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fu::folder_name(path), name);
    }
}

// The location describes the parent folder, not the folder itself. Inside home it is written
// relative to home, "~" standing for home itself, and known cloud folders take their service's
// name. The home folder's own parent lies outside home, so it is shown as a full path.
TEST(FolderPath, LocationTable) {
    // Passed in rather than looked up, so the table gives the same results on every machine.
    const std::optional<std::string_view> home = "/home/a";
    const std::pair<std::string, std::string> rows[] = {
        {"/home/a/Scans", "~"},
        {"/home/a/Documents/Scans", "Documents"},
        {"/home/a/Library/CloudStorage/GoogleDrive-Work/My Drive/Scans",
         "Google Drive \u00B7 Work \u203A My Drive"},
        {"/home/a/Library/CloudStorage/Dropbox/Scans", "Dropbox"},
        {"/home/a/Library/Mobile Documents/com~apple~CloudDocs/Scans", "iCloud Drive"},
        {"/home/a/Library/Mobile Documents/com~apple~Pages/Scans",
         "Library \u203A Mobile Documents \u203A com~apple~Pages"},
        {"/home/a/Work/Year/Scans", "Work \u203A Year"},
        {"/Volumes/Disk/Scans", "/Volumes/Disk"},
        {"/home/ab/Scans", "/home/ab"},  // a sibling whose name starts the same is outside
        {"/home/a", "/home"},
        {"/Scans", "/"},
    };
    for (const auto& [path, location] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fu::location_in(path, home), location);
    }
    // With no home folder known, the parent's full path is shown.
    EXPECT_EQ(fu::location_in("/home/a/Documents/Scans", std::nullopt), "/home/a/Documents");
}

// The part before the first hyphen names the service and the next part the account; anything after
// a further hyphen is dropped. "SharedLibraries" followed by a name is the exception and becomes
// SharePoint, but with nothing after it, it is treated as an ordinary account.
TEST(FolderPath, CloudDriveTable) {
    // An account of 40 characters is cut to 31 plus an ellipsis, 32 in all. One of exactly 32 is
    // kept whole.
    const std::string forty(40, 'x');
    const std::pair<std::string, std::string> rows[] = {
        {"OneDrive-Personal", "OneDrive \u00B7 Personal"},
        {"OneDrive-SharedLibraries-Team", "SharePoint \u00B7 Team"},
        {"Dropbox", "Dropbox"},
        {"Box-Box", "Box \u00B7 Box"},
        {"GoogleDrive-me@example.com-extra", "Google Drive \u00B7 me@example.com"},
        {"OneDrive-SharedLibraries", "OneDrive \u00B7 SharedLibraries"},
        {"Dropbox-" + forty, "Dropbox \u00B7 " + std::string(31, 'x') + "\u2026"},
        {"Dropbox-" + std::string(32, 'y'), "Dropbox \u00B7 " + std::string(32, 'y')},
    };
    for (const auto& [name, shown] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fu::cloud_drive(name), shown);
    }
    // Characters, not bytes, are counted: 33 two-byte letters become 31 and "…".
    std::string accented, cut;
    // These 33 letters take 66 bytes. A cut after 31 bytes would fall in the middle of the
    // sixteenth letter.
    for (int i = 0; i < 33; ++i) accented += "\u00E9";
    for (int i = 0; i < 31; ++i) cut += "\u00E9";
    EXPECT_EQ(fu::cloud_drive("Box-" + accented), "Box \u00B7 " + cut + "\u2026");
}

TEST(FolderRows, SizesAndRecentDetails) {
    const std::pair<std::uint64_t, std::string> sizes[] = {
        {0, "0 bytes"},           {1, "1 byte"},           {1023, "1023 bytes"},
        {1024, "1.0 KB"},         {1048575, "1024.0 KB"},  {1048576, "1.0 MB"},
        {5ull << 30, "5120.0 MB"},
    };
    for (const auto& [bytes, text] : sizes) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(fu::size_text(bytes), text);
    }
    using quorvant_ui::home::recent_details;
    // The last two values are the page count and the size in bytes. Only a count of exactly 1
    // takes the singular.
    EXPECT_EQ(recent_details({"a", "/a", 1, 1024}), "1 page  \u00B7  1.0 KB");
    EXPECT_EQ(recent_details({"a", "/a", 0, 1023}), "0 pages  \u00B7  1023 bytes");
}

// A folded folder shows at most 8 rows. The toggle appears when more than 8 files are listed, the
// truncation note when the total exceeds the listed count, and the footer when either does.
TEST(FolderRows, FooterTable) {
    struct Row {
        std::size_t listed;
        std::uint64_t total;
        bool expanded;
        // In the rows below the order is shown, hidden, truncated, footer, toggle. Hidden counts
        // listed files only: 100 listed of 150 hides 100 - 8 = 92, not 142.
        fu::FolderRows want;
    };
    const Row rows[] = {
        {12, 12, false, {8, 4, false, true, true}},
        {12, 12, true, {12, 0, false, true, true}},
        {100, 150, false, {8, 92, true, true, true}},
        {100, 150, true, {100, 0, true, true, true}},
        {5, 5, true, {5, 0, false, false, false}},
        {5, 6, true, {5, 0, true, true, false}},  // only the truncation note
        {8, 8, false, {8, 0, false, false, false}},
        {9, 9, true, {9, 0, false, true, true}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.listed) + "/" + std::to_string(r.total) +
                     (r.expanded ? " expanded" : ""));
        fu::FolderListing l;
        // Empty entries are enough, since only their number is of interest here.
        l.files.resize(r.listed);
        l.total = r.total;
        const fu::FolderRows got = fu::folder_rows(l, r.expanded);
        EXPECT_EQ(got.shown, r.want.shown);
        EXPECT_EQ(got.hidden, r.want.hidden);
        EXPECT_EQ(got.truncated, r.want.truncated);
        EXPECT_EQ(got.footer, r.want.footer);
        EXPECT_EQ(got.toggle, r.want.toggle);
    }
}

// The extension matches in either case, names that start with a dot are left out, and ".pdf" has
// to be the end of the name.
TEST(FolderScan, KeepsVisiblePdfFilesOnly) {
    TempDir dir;
    for (const char* n : {"a.PDF", "b.pdf", ".c.pdf", ".pdf", "d.pdf.txt", "notes.txt", "pdf"}) {
        write_file(dir.file(n), "%PDF-1.4\n");
    }
    // A folder is not a file, whatever its name ends in.
    fs::create_directory(dir.file("e.pdf"));
    // A link to a PDF counts; a dangling one does not.
    write_file(dir.file("target.bin"), "%PDF-1.4 linked\n");
    fs::create_symlink(dir.file("target.bin"), dir.file("link.pdf"));
    fs::create_symlink(dir.file("gone.pdf"), dir.file("dangling.pdf"));
    // Three different times fix the expected order. The link is listed by its target's time, so
    // setting target.bin to the oldest date puts link.pdf last.
    touch(dir.file("a.PDF"), "2024-01-03 00:00:00");
    touch(dir.file("b.pdf"), "2024-01-02 00:00:00");
    touch(dir.file("target.bin"), "2024-01-01 00:00:00");
    const fu::FolderListing l = fu::list(dir.path());
    EXPECT_FALSE(l.unavailable);
    EXPECT_EQ(l.path, dir.path());
    EXPECT_THAT(names(l), ElementsAre("a.PDF", "b.pdf", "link.pdf"));
    EXPECT_EQ(l.total, 3u);
    ASSERT_EQ(l.files.size(), 3u);
    EXPECT_EQ(l.files[0].path, dir.file("a.PDF"));
    // The size is that of the linked file, 16 bytes, not of the link.
    EXPECT_EQ(l.files[2].size, std::string("%PDF-1.4 linked\n").size());
    ASSERT_TRUE(l.files[1].modified);
    EXPECT_GT(*l.files[0].modified, *l.files[1].modified);
}

TEST(FolderScan, KeepsTheNewestHundredAndOrdersTiesByName) {
    TempDir dir;
    for (int i = 0; i < 150; ++i) {
        char name[32];
        // Padding to three digits makes the names sort in the same order as the times.
        std::snprintf(name, sizeof name, "doc-%03d.pdf", i);
        write_file(dir.file(name), "x");
        // doc-149 is the newest; doc-000 … doc-049 fall out.
        touch(dir.file(name), "@" + std::to_string(1714521600 + 60 * i));
    }
    // Two files with the same time list by name, and both come before older ones.
    write_file(dir.file("tie-b.pdf"), "x");
    write_file(dir.file("tie-a.pdf"), "x");
    // The file that sorts second by name was written first, so the order of creation cannot
    // explain the result.
    touch(dir.file("tie-b.pdf"), "@1893456000");
    touch(dir.file("tie-a.pdf"), "@1893456000");
    const fu::FolderListing l = fu::list(dir.path());
    // The total counts every PDF found, 150 + 2, though only 100 entries are kept.
    EXPECT_EQ(l.total, 152u);
    ASSERT_EQ(l.files.size(), 100u);
    EXPECT_EQ(l.files[0].name, "tie-a.pdf");
    EXPECT_EQ(l.files[1].name, "tie-b.pdf");
    EXPECT_EQ(l.files[2].name, "doc-149.pdf");
    // The two ties take two of the 100 places, which leaves 98 for doc-149 down to doc-052.
    EXPECT_EQ(l.files[99].name, "doc-052.pdf");
}

TEST(FolderScan, ReadsAtMostTwentyThousandEntries) {
    TempDir dir;
    // 20,010 entries, 20 of them PDFs: whatever order the folder gives, the last 10 are never
    // read, so between 10 and 20 PDFs are found.
    for (int i = 0; i < 19990; ++i) {
        write_file(dir.file("n" + std::to_string(i)), "");
    }
    for (int i = 0; i < 20; ++i) write_file(dir.file("p" + std::to_string(i) + ".pdf"), "x");
    const fu::FolderListing l = fu::list(dir.path());
    EXPECT_LE(l.total, 20u);
    EXPECT_GE(l.total, 10u);
    // Stopping at the entry limit gives a partial count, not a failed scan.
    EXPECT_FALSE(l.unavailable);
}

TEST(FolderScan, NamesThatAreNotUtf8OpenByTheirOwnBytes) {
    TempDir dir;
    const std::string raw = "scan-\xff.pdf";
    write_file(dir.file(raw), "x");
    const fu::FolderListing l = fu::list(dir.path());
    ASSERT_EQ(l.files.size(), 1u);
    EXPECT_EQ(l.files[0].name, "scan-\xEF\xBF\xBD.pdf");
    // The name has its bad byte replaced for display, while the path keeps the byte as it is on
    // disk. Building a path from the name would miss the file.
    EXPECT_EQ(l.files[0].path, dir.file(raw));
    EXPECT_TRUE(fs::exists(l.files[0].path));
}

TEST(FolderScan, AFolderThatCannotBeReadIsUnavailable) {
    TempDir dir;
    EXPECT_TRUE(fu::list(dir.file("missing")).unavailable);
    write_file(dir.file("plain.pdf"), "x");
    // A path that leads to a file counts as unavailable, just like a missing one.
    EXPECT_TRUE(fu::list(dir.file("plain.pdf")).unavailable);
    fs::create_directory(dir.file("locked"));
    write_file(dir.file("locked/a.pdf"), "x");
    write_file(dir.file("open.pdf"), "x");
    // The scan may run as another user, who has to be able to enter and read this folder.
    // Otherwise both scans would fail and the test could not tell them apart.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0), 0);
    // Root reads a folder of mode 000: the scan then runs in a child as an unprivileged user.
    const auto outcome = [&]() -> int {
        const fu::FolderListing locked = fu::list(dir.file("locked"));
        const fu::FolderListing open = fu::list(dir.path());
        // Packed into 0 or 1 because a child process hands back only an exit code. A folder that
        // merely contains a locked one must still be available.
        return locked.unavailable && locked.files.empty() && !open.unavailable ? 0 : 1;
    };
    int status = 0;
    if (::geteuid() == 0) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, which runs no destructors or exit handlers, so its
        // copies of the temporary folder and the test runner do nothing on the way out.
        if (child == 0) {
            // The group is given up first, since the process may no longer change it once it has
            // stopped being root. Exit code 2 tells this failure from a wrong scan result, 1.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            ::_exit(outcome());
        }
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // From here status holds the plain exit code, so both branches end with the same meaning.
        status = WEXITSTATUS(status);
    } else {
        status = outcome();
    }
    ::chmod(dir.file("locked").c_str(), 0755);
    EXPECT_EQ(status, 0);
}

}  // namespace

}  // namespace folders_test
