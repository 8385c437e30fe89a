// The file watch on real files in a temporary folder: stamps, the polling rule that reads a file
// only once it has settled and ends like a PDF, and the thread with its list channel.

#include "app/app_fixture.hpp"

#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/platform/file_watch.hpp"
#include "quorvant_ui/platform/open_worker.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

namespace file_watch_test {

namespace {

namespace fw = quorvant_ui::platform::file_watch;
using quorvant_testkit::TempDir;
using quorvant_ui::app::DocId;

// Exercises the watch at two levels: a Watcher ticked by hand, and a WatchThread that takes its
// lists from a ListChannel and leaves its findings in a ChangeList. A new version is reported once
// two looks in a row find the same stamp and its bytes hold the PDF end marker; until then the
// tick says busy. A change carries back the document id and generation of its list entry. The
// thread tests wait with deadlines, as they cannot control when a look happens.
std::string pdf(int pages) { return app_test::pdf_with_pages(pages); }

// Writes the whole file under another name and moves it into place, as most programs save.
void replace_file(const std::string& path, const std::string& bytes) {
    // The rename swaps in a complete file in one step, so a look finds either the old version or
    // the new one. The new file has an inode of its own, which changes the stamp even if size and
    // time agree.
    quorvant_testkit::write_file(path + ".tmp", bytes);
    ASSERT_EQ(std::rename((path + ".tmp").c_str(), path.c_str()), 0);
}

// Null bytes give an empty string, so a comparison fails instead of crashing.
std::string text_of(const fw::Bytes& b) { return b ? std::string(b->begin(), b->end()) : ""; }

// The known stamp is the one the file has at this moment, so call this after the write that should
// count as seen. Whatever is written later is a change.
fw::Watched watched(const std::string& path, std::uint64_t doc = 1, std::uint64_t gen = 3) {
    return fw::Watched{path, fw::Stamp::at(path), DocId{doc}, gen};
}

// Ticks until the watcher settles (not busy), collecting every change; at most `limit` ticks.
std::vector<fw::Changed> settle(fw::Watcher& w, int limit = 10) {
    std::vector<fw::Changed> all;
    // A replaced file needs two ticks, one to notice it and one to confirm it. The limit ends the
    // loop if the watcher stays busy.
    for (int i = 0; i < limit; ++i) {
        auto t = w.tick();
        for (auto& c : t.changes) all.push_back(std::move(c));
        if (!t.busy) break;
    }
    return all;
}

TEST(Stamp, OnlyRegularFilesHaveOneAndEveryFieldCounts) {
    TempDir dir;
    const std::string file = dir.file("a.pdf");
    quorvant_testkit::write_file(file, "12345");
    // Opening a pipe that has no writer blocks, so the look-up has to tell the kind of file
    // without opening it for reading.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(file, dir.file("link.pdf"));

    EXPECT_FALSE(fw::Stamp::at(dir.path()));
    EXPECT_FALSE(fw::Stamp::at(dir.file("pipe")));
    EXPECT_FALSE(fw::Stamp::at(dir.file("missing.pdf")));
    const auto s = fw::Stamp::at(file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size, 5u);
    EXPECT_NE(s->modified_ns, fw::Stamp::kNoTime);
    EXPECT_EQ(fw::Stamp::at(dir.file("link.pdf")), s) << "links are followed";

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(s->inode, st.st_ino);
    EXPECT_EQ(s->modified_s, st.st_mtim.tv_sec);
    EXPECT_EQ(s->modified_ns, st.st_mtim.tv_nsec);
    EXPECT_EQ(s->changed_ns, st.st_ctim.tv_nsec);

    // A change of permissions moves only the status-change time.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // The stamp is compared with a fresh stat and not required to differ from the first one, since
    // both changes may fall within one step of the file system's clock.
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const auto after = fw::Stamp::at(file);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->changed_s, st.st_ctim.tv_sec);
    EXPECT_EQ(after->changed_ns, st.st_ctim.tv_nsec);

    // Without a modification time two stamps are equal only to each other.
    fw::Stamp none = *s, other = *s;
    // Both stamps have 0 seconds and differ just in the nanoseconds, so a missing time is not
    // mistaken for a real time of zero.
    none.modified_s = 0;
    none.modified_ns = fw::Stamp::kNoTime;
    other.modified_s = 0;
    other.modified_ns = 0;
    EXPECT_EQ(none, none);
    EXPECT_NE(none, other);
}

TEST(EndsLikePdf, LooksForTheMarkerAnywhereInTheTail) {
    struct Row {
        std::string_view tail;
        bool passes;
    };
    // The five bytes must stand together, which rules out "%% EOF", but they need not start a line
    // or end the tail, so "x%%EOFy" passes.
    const Row rows[] = {{"", false},          {"%%EO", false},      {"%%EOF", true},
                        {"%%EOF\r\n", true},  {"x%%EOFy", true},    {"%EOF\n", false},
                        {"%% EOF", false},    {"trailer\n%%EOF\n\n\n", true}};
    for (const auto& r : rows) {
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(r.tail.data()), r.tail.size());
        EXPECT_EQ(fw::ends_like_pdf(bytes), r.passes) << r.tail;
    }
}

TEST(Watcher, ARewriteIsReportedOnceOnTheSecondEqualObservation) {
    TempDir dir;
    const std::string path = dir.file("a.pdf");
    quorvant_testkit::write_file(path, pdf(1));
    fw::Watcher w;
    w.set({watched(path, 7, 4)});
    // The file still has the stamp it was listed with, so there is nothing to wait for.
    EXPECT_FALSE(w.tick().busy);

    const std::string next = pdf(2);
    replace_file(path, next);
    auto first = w.tick();
    EXPECT_TRUE(first.busy) << "seen once: pending";
    EXPECT_TRUE(first.changes.empty());
    auto second = w.tick();
    ASSERT_EQ(second.changes.size(), 1u);
    const fw::Changed& c = second.changes[0];
    EXPECT_EQ(c.path, path);
    EXPECT_EQ(text_of(c.bytes), next);
    // The change carries the stamp its bytes were read under, which here still matches the file on
    // disk.
    EXPECT_EQ(c.stamp, fw::Stamp::at(path));
    EXPECT_EQ(c.doc, DocId{7});
    EXPECT_EQ(c.generation, 4u);
    EXPECT_TRUE(settle(w).empty()) << "reported once";

    // The same size written in place is a change too.
    std::string same = next;
    // Replacing the slash by a space keeps the length and the end marker. The page is then
    // malformed, but the watcher looks for the marker and does not parse the file.
    same[same.find("/MediaBox [0 0 612 792]")] = ' ';
    // Writing in place keeps the inode and here the size too, which leaves the times as the sole
    // difference. Without the pause both writes could get the same time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later time stamp
    quorvant_testkit::write_file(path, same);
    auto again = settle(w);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(text_of(again[0].bytes), same);
}

TEST(Watcher, AWriteCutBeforeTheEndIsAcceptedSilentlyAndTheNextOneReported) {
    TempDir dir;
    const std::string path = dir.file("a.pdf");
    quorvant_testkit::write_file(path, pdf(1));
    fw::Watcher w;
    w.set({watched(path)});
    const std::string whole = pdf(3);
    // Cut just before the last marker, so the file is stable on disk but fails the check of its
    // end.
    replace_file(path, whole.substr(0, whole.rfind("%%EOF")));
    EXPECT_TRUE(settle(w).empty());
    EXPECT_FALSE(w.tick().busy) << "the cut version counts as seen";
    replace_file(path, whole);
    auto got = settle(w);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(text_of(got[0].bytes), whole);

    // Not a PDF at all, and shorter than the marker: nothing either.
    replace_file(path, "%%EO");
    EXPECT_TRUE(settle(w).empty());
}

TEST(Watcher, ADeletedFileIsSkippedAndComesBackWhenRecreated) {
    TempDir dir;
    const std::string path = dir.file("a.pdf");
    quorvant_testkit::write_file(path, pdf(1));
    fw::Watcher w;
    w.set({watched(path)});
    // With no file there is no stamp to compare, and the watcher must not stay busy waiting for
    // one.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_TRUE(settle(w).empty());
    EXPECT_FALSE(w.tick().busy);
    const std::string back = pdf(2);
    quorvant_testkit::write_file(path, back);
    auto got = settle(w);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(text_of(got[0].bytes), back);
}

TEST(Watcher, ANewListKeepsWhatItKnewOfTheSameFileAndTakesANewKnownStamp) {
    TempDir dir;
    const std::string a = dir.file("a.pdf"), b = dir.file("b.pdf");
    quorvant_testkit::write_file(a, pdf(1));
    quorvant_testkit::write_file(b, pdf(1));
    fw::Watcher w;
    w.set({watched(a, 1), watched(b, 2)});
    replace_file(a, pdf(2));
    replace_file(b, pdf(2));
    // One tick makes the new versions of both files pending, one look short of a report.
    EXPECT_TRUE(w.tick().busy);
    // A list without a known stamp for `a` keeps its pending version, which settles at once;
    // `b`'s new known stamp is the window's own write, so it is no change at all.
    w.set({fw::Watched{a, std::nullopt, DocId{1}, 0}, watched(b, 2)});
    // A single tick is enough for `a` because its first look survived the new list. Had it been
    // lost, this tick would have been the first look again and reported nothing.
    auto t = w.tick();
    ASSERT_EQ(t.changes.size(), 1u);
    EXPECT_EQ(t.changes[0].path, a);
    EXPECT_FALSE(t.busy);

    // Another document on the same path starts afresh.
    replace_file(a, pdf(3));
    EXPECT_TRUE(w.tick().busy);
    // Document 9 inherits neither the pending version nor the earlier stamp of document 1. With no
    // known stamp to compare, the version on disk becomes its starting point.
    w.set({fw::Watched{a, std::nullopt, DocId{9}, 0}});
    EXPECT_FALSE(w.tick().busy) << "its first look only records the version";
    EXPECT_TRUE(settle(w).empty());
}

// A counting stamp look-up over the real one.
struct Counting {
    // The mutex and the list are held by shared pointers because the function from fn() runs on
    // the watch thread and takes its own share of both, so it does not depend on this object's
    // lifetime.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
    fw::StampAt fn() const {
        return [m = mutex, a = asked](const std::string& path) {
            std::lock_guard lock(*m);
            a->push_back(path);
            return fw::Stamp::at(path);
        };
    }
    std::vector<std::string> seen() const {
        std::lock_guard lock(*mutex);
        // Returns a copy made under the lock, so the caller can walk it while the thread goes on
        // adding.
        return *asked;
    }
};

template <class Pred>
bool wait_until(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // The steady clock keeps the deadline right if the system time is changed.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last try after the deadline, in case the condition came true during the final sleep.
    return pred();
}

std::vector<fw::Changed> take(fw::ChangeList& list) {
    // Emptying the list under its lock means that a change arriving meanwhile is either in this
    // result or left for the next call.
    return list.with_lock([](std::vector<fw::Changed>& v) { return std::exchange(v, {}); });
}

TEST(WatchThread, OnlyTheNewestQueuedListIsPolled) {
    TempDir dir;
    std::vector<std::string> files;
    for (const char* n : {"a.pdf", "b.pdf", "c.pdf"}) {
        files.push_back(dir.file(n));
        quorvant_testkit::write_file(files.back(), pdf(1));
    }
    auto lists = std::make_shared<fw::ListChannel>();
    auto changes = std::make_shared<fw::ChangeList>();
    // Three lists arrive before the thread looks.
    for (const auto& f : files) lists->send({watched(f)});
    Counting count;
    // The thread starts after the lists are queued, so it finds three of them at its first look.
    // watched() reads its stamps directly, which keeps the count to the thread's own look-ups.
    auto thread = fw::WatchThread::start(lists, changes, nullptr, count.fn());
    ASSERT_TRUE(thread);
    ASSERT_TRUE(wait_until([&] { return count.seen().size() >= 2; }));
    // A single look-up of a.pdf or b.pdf would show that an outdated list had been polled.
    for (const auto& p : count.seen()) EXPECT_EQ(p, files[2]);
}

TEST(WatchThread, AnEmptyListStopsThePolling) {
    TempDir dir;
    const std::string path = dir.file("a.pdf");
    quorvant_testkit::write_file(path, pdf(1));
    auto lists = std::make_shared<fw::ListChannel>();
    auto changes = std::make_shared<fw::ChangeList>();
    Counting count;
    auto thread = fw::WatchThread::start(lists, changes, nullptr, count.fn());
    ASSERT_TRUE(thread);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(count.seen().empty()) << "nothing is polled before a list comes";
    lists->send({watched(path)});
    ASSERT_TRUE(wait_until([&] { return count.seen().size() >= 2; }));
    lists->send({});
    // Once the count has held still for a second the thread is waiting for a list; it then
    // stays still.
    std::size_t last = count.seen().size();
    auto still_since = std::chrono::steady_clock::now();
    // A round already under way may still add look-ups after the empty list is sent, so the count
    // is not compared at once. Each new look-up restarts the one-second wait, and wait_until gives
    // up after 20 seconds.
    ASSERT_TRUE(wait_until([&] {
        const std::size_t now = count.seen().size();
        if (now != last) {
            last = now;
            still_since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - still_since > std::chrono::seconds(1);
    }));
    // A longer silence confirms that polling has stopped and was not just between two rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(count.seen().size(), last);
}

TEST(WatchThread, ASlowWriterIsReportedOnceAfterItStops) {
    TempDir dir;
    const std::string path = dir.file("a.pdf");
    quorvant_testkit::write_file(path, pdf(1));
    auto lists = std::make_shared<fw::ListChannel>();
    auto changes = std::make_shared<fw::ChangeList>();
    auto thread = fw::WatchThread::start(lists, changes, nullptr);
    ASSERT_TRUE(thread);
    lists->send({watched(path)});

    // The new version grows a piece every 20 ms; only its last piece holds "%%EOF".
    const std::string next = pdf(40);
    {
        // Opening with "wb" empties the file in place, so the thread can meet it empty and at many
        // sizes in between.
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(out);
        for (std::size_t at = 0; at < next.size(); at += 256) {
            const std::size_t n = std::min<std::size_t>(256, next.size() - at);
            ASSERT_EQ(std::fwrite(next.data() + at, 1, n, out), n);
            // Without the flush stdio would hold back several pieces and the file would grow in
            // fewer, larger steps.
            std::fflush(out);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::fclose(out);
    }
    ASSERT_TRUE(wait_until([&] {
        return changes->with_lock([](auto& v) { return !v.empty(); });
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // room for a second report
    auto got = take(*changes);
    // Two equal looks may also fall between two writes. Such a partial version lacks the marker
    // and is passed over silently, so it adds no report here.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(text_of(got[0].bytes), next);
}

// The application's entries and its start of the thread, end to end.
TEST(WatchThread, TheApplicationWatchesItsTabsFiles) {
    TempDir dir;
    const std::string a = dir.file("a.pdf"), b = dir.file("b.pdf");
    quorvant_testkit::write_file(a, pdf(1));
    quorvant_testkit::write_file(b, pdf(1));
    app_test::Fixture f;
    auto bytes = [](const std::string& s) { return app_test::bytes_of(s); };
    ASSERT_TRUE(f.app->open_bytes_with_focus("a.pdf", bytes(pdf(1)), a, true));
    ASSERT_TRUE(f.app->open_bytes_with_focus("mem.pdf", bytes(pdf(1)), std::nullopt, true));
    ASSERT_TRUE(f.app->open_bytes_with_focus("b.pdf", bytes(pdf(1)), b, true));
    f.settle();
    // docs[1] is mem.pdf, opened without a path, so the two documents with files are at 0 and 2.
    const DocId da = f.app->docs[0].doc, db = f.app->docs[2].doc;
    // `b` gets a known stamp and a generation by hand while `a` gets neither. Its entry below
    // therefore has no stamp and generation 0.
    f.app->file_watch.watching[db] = *fw::Stamp::at(b);
    f.app->file_watch.generations[db] = 5;

    auto list = f.app->watched();
    ASSERT_EQ(list.size(), 2u) << "a document without a file is not watched";
    EXPECT_EQ(list[0], (fw::Watched{a, std::nullopt, da, 0}));
    EXPECT_EQ(list[1], (fw::Watched{b, fw::Stamp::at(b), db, 5}));
    f.app->reload_changed_files = false;
    // Turning the setting off gives an empty list, the same thing that stops the thread's polling.
    EXPECT_TRUE(f.app->watched().empty());
    f.app->reload_changed_files = true;

    f.app->send_to_watcher(list);
    ASSERT_TRUE(f.app->file_watch.thread);
    // The pause lets the thread pick up the list, but the result does not hang on it: the entry
    // for `b` carries its old stamp, so even a first look after the replacement sees a change.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string next = pdf(2);
    replace_file(b, next);
    ASSERT_TRUE(wait_until([&] {
        return f.app->file_watch.changes->with_lock([](auto& v) { return !v.empty(); });
    }));
    auto got = take(*f.app->file_watch.changes);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].doc, db);
    EXPECT_EQ(got[0].generation, 5u);
    EXPECT_EQ(text_of(got[0].bytes), next);
}

}  // namespace

}  // namespace file_watch_test
