// Pinning, unpinning and the rescan cycle on the application, with the scan's thread replaced
// by one the test runs when it chooses (or on the calling thread).

#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace pinned_test {

namespace {

namespace fu = quorvant_ui::home::folders_ui;
using quorvant_testkit::TempDir;
using quorvant_testkit::write_file;
using quorvant_ui::app::QuorvantApp;

std::vector<std::string> listed(const QuorvantApp& app) {
    std::vector<std::string> out;
    for (const auto& l : app.folder_listings) out.push_back(l.path);
    return out;
}

// Holds the scan jobs the application starts instead of giving them threads.
struct HeldScans {
    std::vector<std::function<void()>> jobs;
    void install(QuorvantApp& app) {
        app.start_folder_scan = [this](std::function<void()> job) {
            jobs.push_back(std::move(job));
            return true;
        };
    }
};

TEST(PinFolder, ToastsForEveryOutcome) {
    QuorvantApp app;
    app.pin_folder("  Scans ");
    EXPECT_EQ(app.toast, "Choose a folder on this computer to pin");
    EXPECT_TRUE(app.pinned_folders.empty());
    EXPECT_FALSE(app.force_pinned_refresh);

    app.pin_folder("/Users/a/Scans");
    EXPECT_EQ(app.toast, "Pinned the folder \u201cScans\u201d to Home");
    EXPECT_TRUE(app.force_pinned_refresh);
    app.force_pinned_refresh = false;
    app.pin_folder("/Users/a/Scans/");
    EXPECT_EQ(app.toast, "The folder \u201cScans\u201d is already pinned to Home");
    EXPECT_FALSE(app.force_pinned_refresh);
    // A folder whose name is a common word still reads as a folder.
    app.pin_folder("/Users/a/files");
    EXPECT_EQ(app.toast, "Pinned the folder \u201cfiles\u201d to Home");

    for (int i = 3; i <= 8; ++i) app.pin_folder("/f" + std::to_string(i));
    ASSERT_EQ(app.pinned_folders.size(), 8u);
    app.pin_folder("/ninth");
    EXPECT_EQ(app.toast, "You can pin up to 8 folders. Unpin one first.");
    EXPECT_EQ(app.pinned_folders.size(), 8u);
    EXPECT_EQ(app.pinned_folders.front(), "/Users/a/Scans");
}

TEST(PinFolder, UnpinRemovesEveryTrace) {
    QuorvantApp app;
    app.pinned_folders = {"/a", "/b", "/a"};
    app.folder_listings = {{"/a", {}, 0, false}, {"/b", {}, 0, false}};
    app.expanded_folders = {"/a", "/b"};
    app.unpin_folder("/a");
    EXPECT_THAT(app.pinned_folders, testing::ElementsAre("/b"));
    EXPECT_THAT(listed(app), testing::ElementsAre("/b"));
    EXPECT_THAT(app.expanded_folders, testing::ElementsAre("/b"));
}

TEST(PinnedScan, APinScansAtOnceThenAtMostEveryFiveSeconds) {
    TempDir dir;
    write_file(dir.file("one.pdf"), "x");
    QuorvantApp app;
    app.inline_jobs = true;
    app.refresh_pinned(100);
    EXPECT_TRUE(app.folder_listings.empty()) << "nothing pinned, nothing scanned";
    app.pin_folder(dir.path());
    app.refresh_pinned(100.5);
    ASSERT_EQ(app.folder_listings.size(), 1u);
    EXPECT_EQ(app.folder_listings[0].total, 1u);
    EXPECT_FALSE(app.pinned_scan) << "an inline scan is collected at once";

    write_file(dir.file("two.pdf"), "x");
    app.refresh_pinned(104);  // within 5 s of the last scan
    EXPECT_EQ(app.folder_listings[0].total, 1u);
    app.refresh_pinned(105.5);
    EXPECT_EQ(app.folder_listings[0].total, 2u);

    // A last scan time later than now (the clock went back) counts as due.
    write_file(dir.file("three.pdf"), "x");
    app.refresh_pinned(50);
    EXPECT_EQ(app.folder_listings[0].total, 3u);
    EXPECT_EQ(app.last_pinned_scan, 50);

    // A second pin scans at once even within the five seconds.
    TempDir other;
    app.pin_folder(other.path());
    app.refresh_pinned(51);
    EXPECT_THAT(listed(app), testing::ElementsAre(dir.path(), other.path()));

    // With nothing pinned the listings go.
    app.unpin_folder(dir.path());
    app.unpin_folder(other.path());
    app.folder_listings = {{"/stale", {}, 0, false}};
    app.refresh_pinned(200);
    EXPECT_TRUE(app.folder_listings.empty());
}

TEST(PinnedScan, OneScanInFlightAndUnpinnedFoldersDropped) {
    TempDir a, b;
    QuorvantApp app;
    HeldScans held;
    held.install(app);
    app.pin_folder(a.path());
    app.pin_folder(b.path());
    app.refresh_pinned(10);
    ASSERT_EQ(held.jobs.size(), 1u);
    ASSERT_TRUE(app.pinned_scan);
    app.force_pinned_refresh = true;
    app.refresh_pinned(20);
    EXPECT_EQ(held.jobs.size(), 1u) << "a second scan never starts while one is in flight";

    app.unpin_folder(a.path());
    held.jobs[0]();  // the worker stores listings of both folders
    app.poll_pinned();
    EXPECT_FALSE(app.pinned_scan);
    EXPECT_THAT(listed(app), testing::ElementsAre(b.path()));
}

TEST(PinnedScan, AScanThatEndsWithoutAResultOrNeverStartsLeavesNoneInFlight) {
    QuorvantApp app;
    app.pinned_folders = {"/x"};
    app.force_pinned_refresh = true;
    // A thread that ends without storing anything: its job is dropped unrun.
    app.start_folder_scan = [](std::function<void()>) { return true; };
    app.refresh_pinned(10);
    EXPECT_FALSE(app.pinned_scan);
    EXPECT_TRUE(app.folder_listings.empty());

    // A thread that cannot start: nothing in flight, and the next try waits five seconds.
    int tries = 0;
    app.start_folder_scan = [&](std::function<void()>) {
        ++tries;
        return false;
    };
    app.force_pinned_refresh = true;
    app.refresh_pinned(20);
    EXPECT_FALSE(app.pinned_scan);
    EXPECT_FALSE(app.force_pinned_refresh);
    app.refresh_pinned(22);
    EXPECT_EQ(tries, 1);
    app.refresh_pinned(25);
    EXPECT_EQ(tries, 2);
}

TEST(PinnedScan, TheRealThreadDeliversTheListing) {
    TempDir dir;
    write_file(dir.file("a.pdf"), "x");
    QuorvantApp app;
    app.pin_folder(dir.path());
    app.refresh_pinned(1);
    for (int i = 0; i < 500 && app.pinned_scan; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app.poll_pinned();
    }
    EXPECT_FALSE(app.pinned_scan);
    ASSERT_EQ(app.folder_listings.size(), 1u);
    EXPECT_EQ(app.folder_listings[0].files.at(0).name, "a.pdf");
}

}  // namespace

}  // namespace pinned_test
