// Http::download against the test's HTTPS server with a 64 MiB file of random bytes: each case
// is checked through the server's request log and what the folder holds afterwards.

#include "morvo_update/http.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_testkit/http_server.hpp"
#include "quorvant_testkit/tool.hpp"

#include "http_fixture.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace http_test {

namespace {

namespace fs = std::filesystem;
namespace http = morvo_update::http;
namespace tk = quorvant_testkit;
using http::Transfer;
using testing::ElementsAre;
using testing::HasSubstr;
using namespace std::chrono_literals;

// This is 67,108,864 bytes. The number is also part of the partial file's name, so a change here
// changes the name the tests look for.
constexpr std::uint64_t kSize = 64ull << 20;
const Transfer::Phase kReceiving = Transfer::Phase::Receiving;
const Transfer::Phase kWaiting = Transfer::Phase::Waiting;

// The server with the file at /f.bin, a client that trusts it, and a folder to download into.
struct Fixture {
    // The order of the members matters, since they are initialised from top to bottom: server and
    // client are made from tls, the paths from dir, and the client is given the address of sleeps.
    Tls tls;
    std::unique_ptr<tk::HttpServer> server = tls.server();
    tk::TempDir dir;
    std::string source = dir.file("source.bin");
    std::string digest;
    std::string dest = dir.file("downloads/f.bin");
    // The name carries the size that the caller expects, here "f.bin.67108864.part". A download of
    // unknown size uses 0 in its place.
    std::string part = dest + "." + std::to_string(kSize) + ".part";
    std::vector<std::chrono::milliseconds> sleeps;
    // This client's sleeps are recorded in the vector and return at once, so the tests can check
    // long retry waits without spending the time.
    http::Http client = tls.client(&sleeps);
    http::Control control{http::kRun};
    std::vector<Transfer> reports;

    Fixture() {
        // Every case serves the same file: it is made and summed once a process.
        static const std::string bytes = random_bytes(kSize);
        // The file has to be written before the static sum below is first computed from it. Later
        // fixtures write the same bytes to their own folder and reuse the sum.
        tk::write_file(source, bytes);
        static const std::string sum = sha256sum(source);
        digest = sum;
        route({file_reply()});
    }

    tk::HttpReply file_reply() const {
        tk::HttpReply r;
        r.file = source;
        return r;
    }
    void route(std::vector<tk::HttpReply> replies) { server->route("/f.bin", std::move(replies)); }
    std::string url() const { return server->url("/f.bin"); }

    // An empty address means the fixture's own file. Reports pile up over several calls on one
    // fixture, so front() is the first report of the first call.
    quorvant_core::Result<void, std::string> download(std::uint64_t size, std::string_view sha,
                                                      std::string address = {}) {
        return client.download(address.empty() ? url() : address, dest, size, sha, control,
                               [this](const Transfer& t) { reports.push_back(t); });
    }
    quorvant_core::Result<void, std::string> download() { return download(kSize, digest); }

    // The Range header of each request, "-" for none.
    std::vector<std::string> ranges() const {
        std::vector<std::string> out;
        for (const auto& r : server->requests())
            out.push_back(r.header("range").value_or("-"));
        return out;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        // The client makes the folder itself, so before a download it may not exist; that counts
        // as no files, where directory_iterator would throw.
        if (!fs::exists(dir.file("downloads"))) return out;
        for (const auto& e : fs::directory_iterator(dir.file("downloads")))
            out.push_back(e.path().filename().string());
        // A directory is listed in no fixed order, and ElementsAre compares by position.
        std::sort(out.begin(), out.end());
        return out;
    }
    bool complete() const { return fs::exists(dest) && sha256sum(dest) == digest; }
    // The first `n` bytes of the file, or `n` bytes of something else.
    void write_part(std::uint64_t n, bool good = true, std::string path = {}) {
        fs::create_directories(dir.file("downloads"));
        // Good bytes can't be longer than the source, because substr stops at its end. A part of
        // kSize + 10 bytes therefore needs good to be false.
        std::string bytes = good ? tk::read_file(source).substr(0, n) : random_bytes(n, 99);
        if (!good && n == kSize) bytes[n / 2] = static_cast<char>(bytes[n / 2] ^ 1);
        tk::write_file(path.empty() ? part : path, bytes);
    }
};

std::uint64_t sum_ms(const std::vector<std::chrono::milliseconds>& sleeps) {
    std::uint64_t total = 0;
    for (auto s : sleeps)
        total += static_cast<std::uint64_t>(s.count());
    return total;
}

TEST(HttpDownload, FetchesVerifiesAndMovesIntoPlace) {
    Fixture f;
    ASSERT_TRUE(f.download(kSize,
                           [&] {
                               std::string upper = f.digest;
                               for (char& c : upper)
                                   c = static_cast<char>(
                                       std::toupper(static_cast<unsigned char>(c)));
                               return upper;
                           }()))
        << "an upper-case digest is the same digest";
    EXPECT_TRUE(f.complete());
    EXPECT_THAT(f.files(), ElementsAre("f.bin"));
    const auto log = f.server->requests();
    ASSERT_EQ(log.size(), 1u);
    // Without a content coding, lengths and range offsets count the file's own bytes, which
    // resuming and the checksum rely on.
    EXPECT_EQ(log[0].header("accept-encoding"), "identity");
    EXPECT_EQ(log[0].header("user-agent"), "Quorvant/Update");
    EXPECT_FALSE(log[0].header("range"));
    ASSERT_GE(f.reports.size(), 2u);
    EXPECT_EQ(f.reports.front(), (Transfer{kReceiving, 0, kSize}));
    EXPECT_EQ(f.reports.back(), (Transfer{kReceiving, kSize, kSize}));
    for (std::size_t i = 1; i < f.reports.size(); ++i) {
        // Progress comes at least every 256 KiB, so this file takes 256 steps or more. The counts
        // start at 0 and must never go back.
        EXPECT_LE(f.reports[i].done - f.reports[i - 1].done, 262'144u);
        EXPECT_GE(f.reports[i].done, f.reports[i - 1].done);
    }
    EXPECT_TRUE(f.sleeps.empty());
}

TEST(HttpDownload, AnInvalidDigestTouchesNothing) {
    Fixture f;
    // Each row breaks the form in one way: 63 digits, a prefix, 65 digits, 64 characters ending in
    // a letter that isn't hexadecimal, and nothing at all.
    const std::string rows[] = {f.digest.substr(1), "sha256:" + f.digest, f.digest + "0",
                                f.digest.substr(1) + "g", ""};
    for (const std::string& sha : rows) {
        SCOPED_TRACE(sha);
        const auto got = f.download(kSize, sha);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(),
                  "the release publishes no valid checksum for this file, so it wasn't downloaded");
    }
    // The digest is checked before anything else happens: no folder is made, no request is sent
    // and no progress is reported.
    EXPECT_FALSE(fs::exists(f.dir.file("downloads")));
    EXPECT_TRUE(f.server->requests().empty());
    EXPECT_TRUE(f.reports.empty());
}

TEST(HttpDownload, ADestinationThatMatchesIsKeptAndTouched) {
    Fixture f;
    fs::create_directories(f.dir.file("downloads"));
    fs::copy_file(f.source, f.dest);
    // The file starts out 400 days old and must end up more than 300 days younger than that. The
    // wide gap means that only a fresh timestamp passes, however coarse the file system's clock
    // is.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(f.dest, old);
    ASSERT_TRUE(f.download());
    // A file that is kept still gets one report, already at the full size, so a caller's progress
    // display ends at the end.
    EXPECT_THAT(f.reports, ElementsAre(Transfer{kReceiving, kSize, kSize}));
    EXPECT_TRUE(f.server->requests().empty());
    EXPECT_GT(fs::last_write_time(f.dest), old + std::chrono::hours(24 * 300));

    // A destination with other bytes is replaced, and only at the end.
    tk::write_file(f.dest, "old release");
    ASSERT_TRUE(f.download());
    EXPECT_TRUE(f.complete());
    // The one request belongs to the second download, since the first was answered from the disk.
    EXPECT_EQ(f.server->requests().size(), 1u);
    EXPECT_THAT(f.files(), ElementsAre("f.bin"));
}

TEST(HttpDownload, APartialFileOfTheFullSize) {
    // Matching: moved into place without a request.
    {
        Fixture f;
        f.write_part(kSize);
        ASSERT_TRUE(f.download());
        EXPECT_TRUE(f.complete());
        // A partial file of the full size is verified before the server is asked, so a download
        // that was stopped just before the move needs no network.
        EXPECT_TRUE(f.server->requests().empty());
        EXPECT_THAT(f.files(), ElementsAre("f.bin"));
    }
    // Wrong bytes: deleted, fetched again from the start, and then right.
    {
        Fixture f;
        f.write_part(kSize, /*good=*/false);
        quorvant_core::log::Capture log;
        ASSERT_TRUE(f.download());
        EXPECT_TRUE(f.complete());
        // The single request has no Range header: after a mismatch none of the held bytes are used
        // again.
        EXPECT_THAT(f.ranges(), ElementsAre("-"));
        EXPECT_TRUE(log.contains("checksum mismatch for " + f.url() +
                                 "; downloading again from the start"));
    }
    // A digest that the file never matches: one fetch, then the second mismatch is fatal.
    {
        Fixture f;
        f.write_part(kSize);
        quorvant_core::log::Capture log;
        // Sixty-four times 'b' is a well-formed digest, so it gets past the first check and fails
        // only when the bytes are compared.
        const auto got = f.download(kSize, std::string(64, 'b'));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(),
                  "the download doesn't match its published checksum, so it wasn't installed");
        // The held file is the first mismatch and the fetched one the second, so there is just one
        // request. The bad bytes are deleted, and the next call can't pick them up.
        EXPECT_THAT(f.ranges(), ElementsAre("-"));
        EXPECT_TRUE(f.files().empty());
        EXPECT_TRUE(log.contains("download of " + f.url() + " failed: " + got.error()));
    }
}

TEST(HttpDownload, ResumesOrRestartsAsTheServerAnswers) {
    // A partial file larger than the release: deleted before the first request.
    {
        Fixture f;
        // The file is ten bytes too long but has the name for kSize, so the client finds it as its
        // own partial file.
        f.write_part(kSize + 10, /*good=*/false);
        ASSERT_TRUE(f.download());
        EXPECT_TRUE(f.complete());
        EXPECT_THAT(f.ranges(), ElementsAre("-"));
    }
    // Half the file: resumed with a Range request and appended.
    {
        Fixture f;
        f.write_part(kSize / 2);
        ASSERT_TRUE(f.download());
        EXPECT_TRUE(f.complete());
        EXPECT_THAT(f.ranges(), ElementsAre(fmt::format("bytes={}-", kSize / 2)));
        // Progress starts at the 33,554,432 bytes already held, not at 0.
        EXPECT_EQ(f.reports.front(), (Transfer{kReceiving, kSize / 2, kSize}));
    }
    // A server that ignores Range: the whole file from offset 0 over wrong bytes held.
    {
        Fixture f;
        tk::HttpReply whole = f.file_reply();
        whole.ranges = false;
        f.route({whole});
        f.write_part(kSize / 2, /*good=*/false);
        ASSERT_TRUE(f.download());
        EXPECT_TRUE(f.complete());
        EXPECT_THAT(f.ranges(), ElementsAre(fmt::format("bytes={}-", kSize / 2)));
        // The request asked for the second half, yet the first report says 0: progress is reported
        // once the answer shows where the body starts.
        EXPECT_EQ(f.reports.front(), (Transfer{kReceiving, 0, kSize}));
    }
    // Size not known and the whole file held: the server's 416 sends it to verification.
    {
        Fixture f;
        const std::string part0 = f.dest + ".0.part";
        f.write_part(kSize, true, part0);
        // With size 0 the client can't tell that the file is complete, so it asks for the bytes
        // from 67,108,864 on. The last byte is at 67,108,863, and the server has nothing to send.
        ASSERT_TRUE(f.download(0, f.digest));
        EXPECT_TRUE(f.complete());
        EXPECT_THAT(f.ranges(), ElementsAre(fmt::format("bytes={}-", kSize)));
        EXPECT_FALSE(fs::exists(part0));
    }
}

TEST(HttpDownload, AShortBodyIsResumedAndCountsAsProgress) {
    Fixture f;
    tk::HttpReply cut = f.file_reply();
    // The connection drops one byte before the end, which leaves 67,108,863 bytes to resume from.
    cut.drop_after = kSize - 1;
    // Two failed attempts (waits of 1 and 2 s), the short one, then a wait of 1 s again.
    f.route(
        {tk::HttpReply::text("busy", 503), tk::HttpReply::text("busy", 503), cut, f.file_reply()});
    quorvant_core::log::Capture log;
    ASSERT_TRUE(f.download());
    EXPECT_TRUE(f.complete());
    // The two 503 answers and the cut one were asked for from the start; only the fourth request
    // has something to continue.
    EXPECT_THAT(f.ranges(), ElementsAre("-", "-", "-", fmt::format("bytes={}-", kSize - 1)));
    std::vector<Transfer> waits;
    for (const Transfer& t : f.reports) {
        if (t.phase == kWaiting) waits.push_back(t);
    }
    EXPECT_THAT(waits, ElementsAre(Transfer{kWaiting, 0, kSize}, Transfer{kWaiting, 0, kSize},
                                   Transfer{kWaiting, kSize - 1, kSize}));
    // The waits are 1000, 2000 and 1000 ms. If the received bytes didn't reset the count, the
    // third would be 4000 ms and the sum 7000.
    EXPECT_EQ(sum_ms(f.sleeps), 4000u);
    // A wait is slept in steps of 100 ms, so 4 s make 40 sleeps.
    EXPECT_EQ(f.sleeps.size(), 40u);
    EXPECT_TRUE(log.contains(f.url() + ": HTTP 503; retrying"));
    EXPECT_TRUE(log.contains(f.url() + ": the connection dropped: "));
}

TEST(HttpDownload, ABodyThatEndsCleanlyButShortIsResumed) {
    Fixture f;
    const std::string body = random_bytes(1000, 7);
    tk::write_file(f.dir.file("small"), body);
    tk::HttpReply short_body = tk::HttpReply::text(body.substr(0, 999));
    // With no length announced, the body seems to end normally, and only the caller's size of 1000
    // shows that a byte is missing.
    short_body.length = false;
    tk::HttpReply rest;
    rest.file = f.dir.file("small");
    f.route({short_body, rest});
    quorvant_core::log::Capture log;
    ASSERT_TRUE(f.download(1000, sha256sum(f.dir.file("small"))));
    EXPECT_EQ(tk::read_file(f.dest), body);
    EXPECT_THAT(f.ranges(), ElementsAre("-", "bytes=999-"));
    EXPECT_TRUE(
        log.contains(f.url() + ": the connection closed early (999 of 1000 bytes); retrying"));
    // The 999 bytes count as progress, so the wait is the shortest one.
    EXPECT_EQ(sum_ms(f.sleeps), 1000u);
}

TEST(HttpDownload, EightAttemptsWithoutProgressPause) {
    Fixture f;
    // Nothing listens on this port, so each attempt fails at once and none makes progress.
    const std::string nowhere = fmt::format("https://127.0.0.1:{}/f.bin", closed_port());
    f.write_part(1000);
    quorvant_core::log::Capture log;
    // The sleeps taken before each report, to tell the waits apart.
    std::vector<std::size_t> steps_at_report;
    // The client is called directly because this test needs its own report function. It reads
    // f.sleeps, the vector that the same client fills.
    const auto got =
        f.client.download(nowhere, f.dest, kSize, f.digest, f.control, [&](const Transfer& t) {
            f.reports.push_back(t);
            steps_at_report.push_back(f.sleeps.size());
        });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "paused");
    EXPECT_THAT(f.reports, testing::Each(Transfer{kWaiting, 1000, kSize}));
    // The waits: 1, 2, 4, 8, 16, 30 and 30 s, each in 100-ms steps.
    steps_at_report.push_back(f.sleeps.size());
    std::vector<std::size_t> seconds;
    for (std::size_t i = 1; i < steps_at_report.size(); ++i)
        seconds.push_back((steps_at_report[i] - steps_at_report[i - 1]) / 10);
    // Eight attempts have seven waits between them; after the eighth the client pauses without
    // waiting again.
    EXPECT_THAT(seconds, ElementsAre(1, 2, 4, 8, 16, 30, 30));
    EXPECT_THAT(f.sleeps, testing::Each(100ms));
    std::size_t retries = 0;
    // The text in the middle is the reason for the failed connection, which can differ between
    // systems, so only the two ends are compared.
    for (const std::string& m : log.messages())
        retries += m.starts_with(nowhere + ": couldn't connect: ") && m.ends_with("; retrying");
    EXPECT_EQ(retries, 8u);
    EXPECT_TRUE(log.contains(nowhere + ": no progress after 8 attempts; pausing"));
    // A pause isn't a failure, so the line that fatal errors log must be missing.
    EXPECT_FALSE(log.contains("failed:"));
    // The partial file stays for the next call.
    EXPECT_THAT(f.files(), ElementsAre("f.bin." + std::to_string(kSize) + ".part"));
}

TEST(HttpDownload, TheFlagStopsAWait) {
    struct Row {
        std::uint8_t flag;
        const char* want;
        bool part_kept;
    };
    for (const Row row :
         {Row{http::kCancel, "cancelled", false}, Row{http::kPause, "paused", true}}) {
        SCOPED_TRACE(row.want);
        Fixture f;
        f.write_part(1000);
        // The flag goes up after three steps of the first wait: the next step's check sees it.
        std::size_t steps = 0;
        http::Http::Testing t;
        t.trust_file = f.tls.files.ca;
        // The hook replaces the sleep and raises the flag itself on the third step, 300 ms into a
        // wait of 1 s. No second thread is needed and the count of steps is exact.
        t.sleep = [&](std::chrono::milliseconds) {
            if (++steps == 3) f.control = row.flag;
        };
        http::Http client(kAgent, std::move(t));
        const std::string nowhere = fmt::format("https://127.0.0.1:{}/f.bin", closed_port());
        const auto got = client.download(nowhere, f.dest, kSize, f.digest, f.control, {});
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), row.want);
        EXPECT_EQ(steps, 3u);
        // Cancelling deletes the partial file, while pausing keeps it for later.
        EXPECT_EQ(fs::exists(f.part), row.part_kept);
        if (!row.part_kept) continue;
        // The next call resumes it.
        f.control = http::kRun;
        // This call goes through the fixture's client, not the one that was paused, so what it
        // resumes from is the file on disk.
        ASSERT_TRUE(f.download());
        EXPECT_TRUE(f.complete());
        EXPECT_THAT(f.ranges(), ElementsAre("bytes=1000-"));
    }
}

TEST(HttpDownload, TheFlagStopsAWaitOnTheRealClock) {
    Fixture f;
    f.write_part(1000);
    // The sleep hook is left empty, so this client really waits.
    http::Http client(kAgent, http::Http::Testing{f.tls.files.ca, {}});
    std::mutex m;
    std::condition_variable cv;
    bool waiting = false;
    std::chrono::steady_clock::time_point raised;
    std::thread raiser([&] {
        std::unique_lock lock(m);
        // The condition is tested under the lock, so a wait that began before this thread got here
        // isn't missed.
        cv.wait(lock, [&] { return waiting; });
        // A quarter of a second falls inside the first wait of 1 s, so the flag goes up while the
        // client is sleeping.
        std::this_thread::sleep_for(250ms);
        raised = std::chrono::steady_clock::now();
        f.control = http::kCancel;
    });
    const std::string nowhere = fmt::format("https://127.0.0.1:{}/f.bin", closed_port());
    const auto got =
        client.download(nowhere, f.dest, kSize, f.digest, f.control, [&](const Transfer& t) {
            if (t.phase != kWaiting) return;
            std::lock_guard lock(m);
            waiting = true;
            cv.notify_one();
        });
    // The time is taken before the join, so ending the thread doesn't count as latency. raised is
    // read only after the join, when the other thread can no longer write it.
    const auto returned = std::chrono::steady_clock::now();
    raiser.join();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "cancelled");
    EXPECT_FALSE(fs::exists(f.part));
    // The latency is recorded and not checked, since it depends on how busy the machine is.
    testing::Test::RecordProperty(
        "cancel_latency_ms",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(returned - raised).count()));
}

TEST(HttpDownload, TheFlagStopsATransfer) {
    struct Row {
        std::uint8_t flag;
        const char* want;
    };
    for (const Row row : {Row{http::kCancel, "cancelled"}, Row{http::kPause, "paused"}}) {
        SCOPED_TRACE(row.want);
        Fixture f;
        // The server stalls after 1 MiB until the client goes away: only the flag ends this.
        tk::HttpReply stalls = f.file_reply();
        stalls.stall_after = 1 << 20;
        // The second reply serves the resumed download of the pause row; the cancel row never asks
        // for it.
        f.route({stalls, f.file_reply()});
        std::mutex m;
        std::condition_variable cv;
        bool stalled = false;
        std::chrono::steady_clock::time_point raised;
        std::thread raiser([&] {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return stalled; });
            raised = std::chrono::steady_clock::now();
            f.control = row.flag;
        });
        const auto got =
            f.client.download(f.url(), f.dest, kSize, f.digest, f.control, [&](const Transfer& t) {
                // The thread is woken only when the whole first MiB has been reported, so the flag
                // can't go up while bytes are still on their way. The exact file size checked
                // below depends on this.
                if (t.done < (1u << 20)) return;
                std::lock_guard lock(m);
                stalled = true;
                cv.notify_one();
            });
        const auto returned = std::chrono::steady_clock::now();
        raiser.join();
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), row.want);
        testing::Test::RecordProperty(
            std::string(row.want) + "_latency_ms",
            static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(returned - raised).count()));
        if (row.flag == http::kCancel) {
            EXPECT_TRUE(f.files().empty());
            continue;
        }
        ASSERT_TRUE(fs::exists(f.part));
        // Everything received before the pause has reached the disk, so the next request can start
        // at byte 1,048,576.
        EXPECT_EQ(fs::file_size(f.part), 1u << 20);
        f.control = http::kRun;
        ASSERT_TRUE(f.download());
        EXPECT_TRUE(f.complete());
        EXPECT_THAT(f.ranges(), ElementsAre("-", fmt::format("bytes={}-", 1 << 20)));
    }
}

TEST(HttpDownload, FatalAnswers) {
    struct Row {
        const char* name;
        tk::HttpReply reply;
        // With 0 the size is unknown, and a limit can then come only from the server's answer.
        std::uint64_t size;
        std::uint64_t held; // a partial file of this many bytes first
        std::string want;
    };
    tk::HttpReply zipped;
    zipped.body = "release";
    zipped.gzip = true;
    tk::HttpReply other_size = tk::HttpReply::text(std::string(100, 'x'));
    tk::HttpReply empty_coding = tk::HttpReply::text("x");
    // A coding header that is present but empty is refused like a named one.
    empty_coding.headers.emplace_back("Content-Encoding", "");
    tk::HttpReply too_much = tk::HttpReply::text(std::string(90, 'x'), 206);
    // The range starts at the 10 bytes held, as it should, but its total of 50 leaves room for 40
    // more and the body brings 90.
    too_much.content_range = "bytes 10-99/50";
    tk::HttpReply held_too_much = tk::HttpReply::text(std::string(10, 'x'), 206);
    // Here the 100 bytes already held are more than the total of 50, so the download fails
    // whatever the body holds.
    held_too_much.content_range = "bytes 100-109/50";
    const std::vector<Row> rows = {
        {"gzip", zipped, 0, 0, "unexpected Content-Encoding 'gzip' on binary artifact download"},
        {"an empty coding", empty_coding, 0, 0,
         "unexpected Content-Encoding '' on binary artifact download"},
        {"another length", other_size, kSize, 0,
         fmt::format("the server offered 100 bytes, but the release lists {}", kSize)},
        {"404", tk::HttpReply::text("gone", 404), kSize, 0,
         "the file is no longer on the release page"},
        {"410", tk::HttpReply::text("gone", 410), kSize, 0,
         "the file is no longer on the release page"},
        {"more body than the range's total", too_much, 0, 10,
         "the server sent more than the permitted size of 50 bytes"},
        {"more held than the range's total", held_too_much, 0, 100,
         "the download exceeds the permitted size of 50 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.route({row.reply});
        // The name is built from the row's size, because f.part is named for kSize and a call with
        // size 0 wouldn't look at it.
        if (row.held > 0)
            f.write_part(row.held, true, f.dest + "." + std::to_string(row.size) + ".part");
        quorvant_core::log::Capture log;
        const auto got = f.download(row.size, f.digest);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), row.want);
        // One request means that the answer was final and wasn't tried again.
        EXPECT_EQ(f.server->requests().size(), 1u);
        EXPECT_FALSE(fs::exists(f.dest));
        EXPECT_TRUE(log.contains("download of " + f.url() + " failed: " + row.want));
    }
}

TEST(HttpDownload, RetryableAnswers) {
    struct Row {
        const char* name;
        tk::HttpReply reply;
        std::uint64_t held;
        std::string message;
    };
    tk::HttpReply unreadable = tk::HttpReply::text("x", 206);
    // The total after a slash is missing, so the header can't be read as a range.
    unreadable.content_range = "bytes 10-20";
    // A 416 leads to verification when bytes are held, as in the resume test. With nothing held
    // there is nothing to verify, and it is retried like a server error.
    const std::vector<Row> rows = {
        {"401", tk::HttpReply::text("no", 401), 0, "the server refused the download (HTTP 401)"},
        {"403", tk::HttpReply::text("no", 403), 0, "the server refused the download (HTTP 403)"},
        {"416 with nothing held", tk::HttpReply::text("", 416), 0, "HTTP 416"},
        {"500", tk::HttpReply::text("", 500), 0, "HTTP 500"},
        {"an unreadable Content-Range", unreadable, 10,
         "the server sent an unreadable partial response"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        // The bad answer comes first and the file second, so the download succeeds only if the
        // client tries again.
        f.route({row.reply, f.file_reply()});
        if (row.held > 0) f.write_part(row.held);
        quorvant_core::log::Capture log;
        ASSERT_TRUE(f.download());
        EXPECT_TRUE(f.complete());
        EXPECT_EQ(f.server->requests().size(), 2u);
        EXPECT_TRUE(log.contains(f.url() + ": " + row.message + "; retrying"));
    }
}

TEST(HttpDownload, AnAnswerThatNeverComesIsRetried) {
    Fixture f;
    // A port whose connections the system takes but nobody ever reads or answers.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system choose a free one; getsockname reads the choice
    // back.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // Listening is enough for the system to complete connections by itself. Without an accept the
    // client connects, sends its request and hears nothing.
    ASSERT_EQ(::listen(fd, 16), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    const std::string silent = fmt::format("http://127.0.0.1:{}/f.bin", ntohs(sa.sin_port));
    http::Http::Testing t;
    // The waits between attempts cost nothing here, so the test takes about eight times the 200 ms
    // limit, or 1.6 s.
    t.sleep = [](std::chrono::milliseconds) {};
    t.head_limit = 200ms;
    http::Http client(kAgent, std::move(t));
    quorvant_core::log::Capture log;
    const auto got = client.download(silent, f.dest, kSize, f.digest, f.control, {});
    ::close(fd);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "paused");
    EXPECT_TRUE(log.contains(silent + ": couldn't connect: no answer within 200 ms; retrying"));
}

TEST(HttpDownload, AnUnknownSizeTakesAnyLength) {
    Fixture f;
    tk::HttpReply no_length = f.file_reply();
    no_length.length = false;
    f.route({no_length});
    ASSERT_TRUE(f.download(0, f.digest));
    EXPECT_TRUE(f.complete());
    // An unknown size is reported as a total of 0 throughout, even when the last byte is in.
    EXPECT_EQ(f.reports.front(), (Transfer{kReceiving, 0, 0}));
    EXPECT_EQ(f.reports.back(), (Transfer{kReceiving, kSize, 0}));
    EXPECT_THAT(f.files(), ElementsAre("f.bin"));
}

TEST(HttpDownload, PlainHttpOnlyFromLoopbackNames) {
    Fixture f;
    auto plain = plain_server();
    tk::HttpReply r = f.file_reply();
    plain->route("/f.bin", {r});
    const std::string local = fmt::format("http://localhost:{}/f.bin", plain->port());
    ASSERT_TRUE(f.download(kSize, f.digest, local));
    EXPECT_TRUE(f.complete());
    // If the file stayed, the next call would find it matching and succeed without looking at the
    // address.
    fs::remove(f.dest);

    // Refused for good, at once: trying again would be refused the same way.
    auto far = plain_server("127.0.0.2");
    far->route("/f.bin", {r});
    const auto got = f.download(kSize, f.digest, far->url("/f.bin"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "the address isn't https");
    EXPECT_TRUE(far->requests().empty());
    EXPECT_TRUE(f.sleeps.empty());
}

// A redirect the client won't follow ends the download with its reason after one request,
// instead of being tried again until the download pauses.
TEST(HttpDownload, RedirectsThatCanNeverBeFollowedAreFatal) {
    // One plain server serves all the rows, so its empty log at the end shows that no redirect to
    // it was followed.
    auto plain = plain_server();
    struct Row {
        const char* name;
        std::string to;  // where /f.bin redirects; empty: a chain of eleven hops
        std::string want;
    };
    const std::vector<Row> rows = {
        {"to http", plain->url("/f.bin"), "the server redirected to an address that isn't https"},
        {"to a file", "file:///etc/passwd", "the server redirected to an address that isn't https"},
        {"eleven hops", "", "the server redirected more than 10 times"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        if (row.to.empty()) {
            // The first redirect leads from /f.bin to /hop/0, the tenth to /hop/9. The eleventh,
            // to /hop/10, is the one that breaks the limit.
            for (int i = 0; i < 11; ++i) {
                const std::string next = f.server->url(fmt::format("/hop/{}", i + 1));
                f.server->route(fmt::format("/hop/{}", i), {tk::HttpReply::redirect(next)});
            }
            f.route({tk::HttpReply::redirect(f.server->url("/hop/0"))});
        } else {
            f.route({tk::HttpReply::redirect(row.to)});
        }
        quorvant_core::log::Capture log;
        const auto got = f.download();
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), row.want);
        EXPECT_TRUE(f.sleeps.empty()) << "no wait before a retry";
        EXPECT_FALSE(fs::exists(f.dest));
        EXPECT_TRUE(log.contains("download of " + f.url() + " failed: " + row.want));
    }
    EXPECT_TRUE(plain->requests().empty());
}

} // namespace

} // namespace http_test
