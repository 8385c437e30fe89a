// Whole self-updates of a real portable copy: the probe, copied as "quorvant" into a portable
// folder, checks a scripted release service, replaces its own executable from the release
// archive and schedules the new copy, which a detached shell starts once the probe has ended.

#include "morvo_update/platform.hpp"

#include "http_fixture.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace tk = quorvant_testkit;

// The name must have the form that the asset name reader accepts, with the version of the release
// and the platform of the machine running the test.
constexpr std::string_view kTar = "quorvant-0.16.0-linux-x86_64.tar.gz";
const std::string kDownload = "/owner/app/releases/download/";

// Uses the wall clock because its values are compared with those that the started script takes
// from date, in another process.
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The defaults describe an update that succeeds by way of a checksum file. A test names just the
// field that departs from this, so each refusal has one cause.
struct Variant {
    // Also takes the checksum file out of the release, so the digest is the sole source for the
    // hash.
    bool digest_in_feed = false;
    bool wrong_sum = false;
    bool no_sum = false;
    bool without_binary = false;
    // The version the probe is told to be. Any value but the default also makes run() pass 0.15.0
    // as the version for the check, so the release is still found and the refusal comes from the
    // update step.
    std::string pretend = "0.15.0";
    // Changes the tag in the archive's address alone; the release's own tag stays v0.16.0, so the
    // two disagree.
    std::string tag_segment = "v0.16.0";
    // Puts a directory where the update wants to create its new file, which makes that creation
    // fail.
    bool update_folder = false;
    bool packaged = false;
};

// Members are built in the order they are declared: the server needs tls, and all the paths need
// root. Keep that order when adding fields; destruction runs the other way, so the server goes
// before the certificates it was made from.
class SelfUpdateRun : public testing::Test {
  protected:
    http_test::Tls tls;
    std::unique_ptr<tk::HttpServer> server = tls.server();
    tk::TempDir root;
    fs::path folder = fs::path(root.path()) / "Quorvant";
    fs::path exe = folder / "quorvant";
    fs::path marker = fs::path(root.path()) / "marker";
    fs::path stubs = fs::path(root.path()) / "stubs";
    fs::path stub_log = fs::path(root.path()) / "stub-log";
    std::string old_bytes;
    std::string script;
    // Set by run() from the archive it has just packed.
    std::string archive_sha;

    void SetUp() override {
        fs::create_directories(folder);
        fs::copy_file(QV_UPDATE_PROBE, exe);
        fs::permissions(exe, fs::perms(0755));
        // The release archive carries the same file beside the program.
        tk::write_file((folder / "portable.txt").string(), "");
        old_bytes = tk::read_file(exe.string());
        // This script plays the new version. It writes its process id, the wall-clock time and its
        // session id, the sixth field of the stat file in /proc, so the test can tell when and in
        // which session it was started.
        script = "#!/bin/sh\necho \"$$ $(date +%s.%N) $(cut -d' ' -f6 /proc/$$/stat)\" > '" +
                 marker.string() + "'\n";
        // Package tools and privilege helpers that only record that they ran.
        fs::create_directories(stubs);
        for (const char* tool : {"dpkg", "apt", "apt-get", "sudo", "pkexec"}) {
            const auto path = stubs / tool;
            tk::write_file(path.string(), "#!/bin/sh\necho " + std::string(tool) + " >> '" +
                                              stub_log.string() + "'\n");
            fs::permissions(path, fs::perms(0755));
        }
    }

    // Packs the script as the release archive. Without the binary the same content goes in under
    // the name README, so only the file name differs from a good archive.
    fs::path make_archive(bool with_binary) {
        const fs::path stage = fs::path(root.path()) / "stage";
        const std::string top = "quorvant-0.16.0-linux-x86_64";
        // One test packs several archives in a row; a program file left from an earlier round
        // would otherwise end up in the archive that must lack it.
        fs::remove_all(stage);
        fs::create_directories(stage / top);
        const auto inner = stage / top / (with_binary ? "quorvant" : "README");
        tk::write_file(inner.string(), script);
        fs::permissions(inner, fs::perms(0755));
        const auto out = fs::path(root.path()) / kTar;
        // Changing into the stage first makes the entries start with the versioned folder and not
        // with an absolute path.
        const auto r = tk::run_tool({"tar", "-C", stage.string(), "-czf", out.string(), top});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return out;
    }

    struct Outcome {
        std::string out;
        double exit_time = 0;
    };

    // Packs the archive, scripts the service for the variant and then runs the copied probe to its
    // end. The archive must come first, because its hash and size go into the answers.
    Outcome run(const Variant& v) {
        const auto archive = make_archive(!v.without_binary);
        archive_sha = http_test::sha256sum(archive.string());
        const std::string sums_hash = v.wrong_sum ? std::string(64, '0') : archive_sha;
        const auto size = fs::file_size(archive);
        // The object is left open here so that the digest can be added before the closing brace.
        std::string assets = R"({"name":")" + std::string(kTar) + R"(","browser_download_url":")" +
                             server->url(kDownload + v.tag_segment + "/" + std::string(kTar)) +
                             R"(","size":)" + std::to_string(size);
        if (v.digest_in_feed) assets += R"(,"digest":"sha256:)" + archive_sha + "\"";
        assets += "}";
        if (!v.no_sum && !v.digest_in_feed) {
            assets += R"(,{"name":"SHA256SUMS.txt","browser_download_url":")" +
                      server->url(kDownload + "v0.16.0/SHA256SUMS.txt") + "\"}";
        }
        const std::string list = R"([{"tag_name":"v0.16.0","assets":[)" + assets + "]}]";
        server->route("/repos/owner/app/releases", {tk::HttpReply::text(list)});
        // The checksum file is served even when the release doesn't list it, so an unneeded
        // request would show up in targets(). Its first line belongs to another file, which means
        // the hash has to be found by name and not by position.
        server->route(kDownload + "v0.16.0/SHA256SUMS.txt",
                      {tk::HttpReply::text(std::string(64, 'f') + "  other.tar.gz\n" + sums_hash +
                                           "  " + std::string(kTar) + "\n")});
        tk::HttpReply file;
        file.file = archive.string();
        server->route(kDownload + v.tag_segment + "/" + std::string(kTar), {file});
        if (v.update_folder) fs::create_directories(folder / ".quorvant.update");

        tk::ScopedEnv env;
        // Clearing the other two variables keeps the settings of the machine running the test from
        // changing the outcome.
        env.set("QUORVANT_PRETEND_VERSION", v.pretend).unset("MORVO_UPDATE_DEV").unset("APPIMAGE");
        // The stubs come first on the search path, so a call to a package tool by name would reach
        // them and leave a trace in the log.
        env.prepend_path(stubs.string());
        std::vector<std::string> argv{exe.string(), server->url(""), server->url(""), "owner/app",
                                      tls.files.ca, "--linger-ms", "300"};
        // Declared outside the condition so that the folder still exists while the probe runs.
        tk::TempDir info;
        if (v.packaged) {
            tk::write_file(info.file("quorvant.list"), "/usr\n" + exe.string() + "\n");
            argv.insert(argv.end(), {"--dpkg-info", info.path()});
        }
        if (v.pretend != "0.15.0") argv.insert(argv.end(), {"--check-version", "0.15.0"});
        const auto r = tk::run_tool(argv);
        Outcome o{r.out, 0};
        // Takes the last match, so earlier output can't be mistaken for the time of exit. The
        // offset of 6 skips the mark itself; without a mark the time stays 0.
        const auto at = r.out.rfind("exit: ");
        if (at != std::string::npos) o.exit_time = std::stod(r.out.substr(at + 6));
        return o;
    }

    // Gives the request targets with their queries in the order the server lists them, so tests
    // can check both the number of fetches and their sequence.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : server->requests()) out.push_back(r.target);
        return out;
    }

    fs::path record() const { return folder / "QuorvantData" / "data" / "self-update.txt"; }
    fs::path downloads() const { return folder / "QuorvantData" / "cache" / "downloads"; }

    // Everything the failed run left as it was.
    void expect_untouched() {
        EXPECT_EQ(tk::read_file(exe.string()), old_bytes);
        // A new copy would be started by a detached shell after the probe has ended, so looking
        // for the marker at once could miss a late start.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_FALSE(fs::exists(record()));
        EXPECT_FALSE(fs::exists(stub_log));
    }
};

TEST_F(SelfUpdateRun, ReplacesTheCopyAndStartsItAfterExit) {
    // Taken before the run, as the lower bound for the time in the record.
    const double started = now_seconds();
    const auto o = run({});
    EXPECT_NE(o.out.find("check: v0.16.0\nupdate: ok\n"), std::string::npos) << o.out;

    // The executable now holds exactly the file from the archive, and the next lines check that it
    // can be run and that neither the temporary file nor the download stayed behind.
    EXPECT_EQ(tk::read_file(exe.string()), script);
    EXPECT_EQ(fs::status(exe).permissions() & fs::perms::mask, fs::perms(0755));
    EXPECT_FALSE(fs::exists(folder / ".quorvant.update"));
    EXPECT_TRUE(fs::is_empty(downloads()));

    const auto rec = tk::read_file(record().string());
    // The tag and its line break take 8 characters, which is where the number is read from below,
    // so the test must stop if they aren't there.
    ASSERT_TRUE(rec.starts_with("v0.16.0\n")) << rec;
    const double written = std::stod(rec.substr(8));
    EXPECT_TRUE(rec.ends_with("\n"));
    // Rounded down so that a record in whole seconds passes: a start at 100.7 may be recorded as
    // 100.
    EXPECT_GE(written, std::floor(started));
    EXPECT_LE(written, now_seconds());

    // Waits up to 5 seconds, 100 rounds of 50 ms, and goes on as soon as the marker appears.
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The shell creates the marker before it writes to it, so a short pause avoids reading an
    // empty file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::istringstream in(tk::read_file(marker.string()));
    long pid = 0;
    double when = 0;
    long session = 0;
    in >> pid >> when >> session;
    ASSERT_GT(pid, 0) << "no marker";
    EXPECT_GE(when, o.exit_time);       // the waiter waited for the probe to end
    EXPECT_LE(when, o.exit_time + 2.0); // and did not wait much longer
    // A different session shows that the new copy was detached and doesn't hang on the terminal
    // session of the test.
    EXPECT_NE(session, static_cast<long>(::getsid(0)));

    // The checksum is fetched before the archive, so a release without a usable one is refused
    // before the larger download starts.
    EXPECT_EQ(targets(),
              (std::vector<std::string>{"/repos/owner/app/releases?per_page=30",
                                        kDownload + "v0.16.0/SHA256SUMS.txt",
                                        kDownload + "v0.16.0/" + std::string(kTar)}));
    EXPECT_FALSE(fs::exists(stub_log));
}

TEST_F(SelfUpdateRun, DigestInTheFeedNeedsNoChecksumFile) {
    const auto o = run({.digest_in_feed = true});
    EXPECT_NE(o.out.find("update: ok\n"), std::string::npos) << o.out;
    EXPECT_EQ(targets(), (std::vector<std::string>{"/repos/owner/app/releases?per_page=30",
                                                   kDownload + "v0.16.0/" + std::string(kTar)}));
    EXPECT_EQ(tk::read_file(exe.string()), script);
}

TEST_F(SelfUpdateRun, RefusalsLeaveTheCopyUntouched) {
    struct Row {
        std::string label;
        Variant variant;
        std::string message;
        // The list first, then the others; a download whose checksum fails is fetched once more.
        std::size_t requests;
    };
    const std::string tar(kTar);
    // The counts follow from where each run stops. A wrong checksum takes the list, the checksum
    // file and the archive twice, so 4. A failure during the install comes after one fetch of
    // each, so 3. The others are refused on the list alone, so 1.
    const std::vector<Row> rows{
        {"wrong checksum", {.wrong_sum = true},
         "the download doesn't match its published checksum, so it wasn't installed", 4},
        {"no checksum", {.no_sum = true},
         "the release publishes no checksum for " + tar +
             ", so it can't be verified and wasn't installed. Try again later, or report it on "
             "GitHub.",
         1},
        {"no binary", {.without_binary = true},
         "release archive did not contain binary for quorvant", 3},
        {"not newer", {.pretend = "0.16.0"},
         "Quorvant 0.16.0 is not newer than currently running version 0.16.0", 1},
        {"tag segment", {.tag_segment = "v0.15.9"},
         "Quorvant's download does not match the advertised version 0.16.0.", 1},
        {"update folder", {.update_folder = true}, "could not create ", 3},
        {"packaged", {.packaged = true},
         "this copy of Quorvant can't update itself; download the new version instead", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A new server starts with no recorded requests, so each row is counted by itself. The
        // executable isn't copied again; the rows rely on expect_untouched() having confirmed it
        // after the row before.
        server = tls.server();
        fs::remove_all(folder / "QuorvantData");
        // The row with the update folder leaves a directory here that would make the next row fail
        // for the wrong reason.
        fs::remove_all(folder / ".quorvant.update");
        const auto o = run(row.variant);
        const auto at = o.out.find("update: error: ");
        ASSERT_NE(at, std::string::npos) << o.out;
        // The mark is 15 characters long, and the message runs from there to the end of its line.
        const auto message = o.out.substr(at + 15, o.out.find('\n', at) - at - 15);
        EXPECT_TRUE(message.starts_with(row.message)) << message;
        if (row.variant.update_folder) {
            // The message has to name the full path and not a shortened one, so the user can find
            // what is in the way.
            EXPECT_EQ(message.find(" …/"), std::string::npos);
            EXPECT_NE(message.find((folder / ".quorvant.update").string() + ": "),
                      std::string::npos)
                << message;
        }
        EXPECT_EQ(targets().size(), row.requests) << testing::PrintToString(targets());
        // An attempt that reached the install removes its download; one stopped before keeps it.
        if (row.variant.without_binary || row.variant.update_folder) {
            EXPECT_TRUE(fs::is_empty(downloads()));
        }
        expect_untouched();
    }
}

TEST(PortableArchive, TheReleaseArchiveHoldsTheProgram) {
    tk::TempDir dir;
    // Any file stands in for the text recognizer's network runner, which goes beside the program.
    tk::write_file(dir.file("quorvant_ocr_onnx.so"), "runner");
    // Runs the packaging script itself, with the probe in the place of the program. The
    // definitions must stand before -P, or the script wouldn't see them.
    const auto r = tk::run_tool({"cmake", "-DEXE=" + std::string(QV_UPDATE_PROBE),
                                 "-DMODULE=" + dir.file("quorvant_ocr_onnx.so"),
                                 "-DVERSION=" QV_PROJECT_VERSION, "-DARCH=x86_64",
                                 "-DLICENSE=" QV_SOURCE_DIR "/LICENSE", "-DOUT_DIR=" + dir.path(),
                                 "-P", QV_SOURCE_DIR "/cmake/portable_archive.cmake"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string name = "quorvant-" QV_PROJECT_VERSION "-linux-x86_64.tar.gz";
    const auto list = tk::run_tool({"tar", "-tzf", dir.file(name)});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    const std::string top = "quorvant-" QV_PROJECT_VERSION "-linux-x86_64/";
    // The line break in the search text makes the entry end there; without it, the runner's longer
    // name would match as well.
    EXPECT_NE(list.out.find(top + "quorvant\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(top + "portable.txt\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(top + "LICENSE\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(top + "quorvant_ocr_onnx.so\n"), std::string::npos) << list.out;
    const std::vector<std::string> ids{"quorvant"};
    // Ties packaging to updating: the name the script gives the archive must be one that the
    // updater can read back, or a published release would offer nothing to install.
    EXPECT_EQ(morvo_update::platform::parse_asset_name(name, ids),
              (morvo_update::platform::AssetName{"quorvant", QV_PROJECT_VERSION, "linux-x86_64",
                                                 morvo_update::platform::AssetKind::Tarball}));
    // The stage it was made in is gone: the archive and the runner stand there alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
}

} // namespace
