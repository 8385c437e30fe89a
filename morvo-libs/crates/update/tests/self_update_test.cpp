// The update check against a scripted release service, the kind of the running installation,
// and whole self-updates of a real portable copy: the probe replaces its own executable from a
// release archive and a detached shell starts the new copy once the probe has ended.

#include "morvo_update/check.hpp"
#include "morvo_update/platform.hpp"
#include "morvo_update/self_update.hpp"

#include "http_fixture.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace tk = quorvant_testkit;
namespace su = morvo_update::self_update;
using morvo_update::release::Release;

// The repository name "owner/app" comes back inside kListPath, so the two constants have to change
// together or the routes below stop matching the request.
const morvo_update::AppIdentity kApp{"quorvant", "Quorvant", "PDF workbench", "owner/app", {}, {}};
constexpr std::string_view kListPath = "/repos/owner/app/releases";

// The extra text is pasted in just before the closing brace and has to bring its own leading
// comma: tag 0.17.0 with ,"draft":true gives {"tag_name":"0.17.0","name":"Quorvant
// 0.17.0","draft":true}.
std::string release_json(const std::string& tag, const std::string& extra = "") {
    return R"({"tag_name":")" + tag + R"(","name":"Quorvant )" + tag + "\"" + extra + "}";
}

// Members are initialized in the order they are declared, and the order matters: server and client
// are both made from tls, and service takes its addresses from the running server. Tests redirect
// the check by changing service.api_base between calls.
class UpdateCheck : public testing::Test {
  protected:
    http_test::Tls tls;
    std::unique_ptr<tk::HttpServer> server = tls.server();
    morvo_update::http::Http client = tls.client();
    morvo_update::release::Service service{server->url(""), server->url("")};

    // Folds the three outcomes of a check into one string, so a test compares a single value:
    // "error: " with the reason, the offered tag exactly as published, or "none" when the check
    // worked but has nothing to offer.
    std::string check(std::string_view running) {
        const auto r = morvo_update::check_for_update(kApp, client, running, service);
        if (!r) return "error: " + r.error();
        return *r ? (*r)->tag_name : "none";
    }
};

TEST_F(UpdateCheck, OffersTheNewestEligibleRelease) {
    // The draft 0.17.0 and the prerelease 0.16.1-rc.1 are both newer than what is expected, so
    // they must be skipped and not merely outranked. v0.16.0 and 0.16.0+build.7 rank the same
    // because build metadata does not count; the one listed first is offered, with its leading v
    // kept.
    const std::string list = "[" + release_json("0.17.0", R"(,"draft":true)") + "," +
                             release_json("0.16.1-rc.1", R"(,"prerelease":true)") + "," +
                             release_json("v0.16.0") + "," + release_json("0.16.0+build.7") +
                             "," + release_json("0.15.1") + "]";
    server->route(std::string(kListPath), {tk::HttpReply::text(list)});
    EXPECT_EQ(check("0.15.0"), "v0.16.0");
    // An equal version is no update. The next call adds build metadata to the running version,
    // which changes nothing in the ordering, and the one after shows that an unreadable running
    // version yields no offer instead of an error.
    EXPECT_EQ(check("0.16.0"), "none");
    EXPECT_EQ(check("0.16.0+other"), "none");
    EXPECT_EQ(check("not a version"), "none");
    const auto requests = server->requests();
    ASSERT_FALSE(requests.empty());
    // The first request is enough to pin the address: the repository path is appended to api_base,
    // and one page of 30 releases is asked for.
    EXPECT_EQ(requests[0].target, std::string(kListPath) + "?per_page=30");
}

TEST_F(UpdateCheck, AnswersThatOfferNothingOrFail) {
    // Valid JSON, but an object where the check expects a list of releases, so this exercises the
    // shape test and not the parser.
    server->route("/repos/owner/app/releases", {tk::HttpReply::text("{\"x\":1}")});
    EXPECT_EQ(check("0.15.0"), "error: unexpected answer from GitHub");
    // A missing repository offers nothing.
    service.api_base = server->url("/elsewhere");
    // Only the base changed; the repository path is still appended to it, so the request no longer
    // matches the route set above.
    EXPECT_EQ(check("0.15.0"), "none");

    // A second server keeps the object routed above for the same path out of the way. It comes
    // from the same tls, so the existing client accepts it too. Status 429 has a message of its
    // own, and the text in the reply body does not appear in it.
    auto limited = tls.server();
    tk::HttpReply reply = tk::HttpReply::text("{\"message\":\"API rate limit exceeded\"}", 429);
    limited->route(std::string(kListPath), {reply});
    service.api_base = limited->url("");
    EXPECT_EQ(check("0.15.0"), "error: GitHub's request limit was reached");

    // Nothing listens on this port, so the connection itself fails before any HTTP answer exists.
    service.api_base = "https://127.0.0.1:" + std::to_string(http_test::closed_port());
    const auto closed = check("0.15.0");
    EXPECT_TRUE(closed.starts_with("error: couldn't reach GitHub (")) << closed;
    // Leaving off the first letter lets the reason match with either "Connect" or "connect", since
    // its wording comes from the network layer.
    EXPECT_NE(closed.find("onnect"), std::string::npos) << closed;
}

// A folder tree with an executable in it.
struct Tree {
    // dir has to be declared before exe, because exe is built from dir.path() in the constructor's
    // initializer list.
    tk::TempDir dir;
    fs::path exe;
    explicit Tree(const std::string& rel) : exe(fs::path(dir.path()) / rel) {
        fs::create_directories(exe.parent_path());
        tk::write_file(exe.string(), "#!/bin/sh\n");
    }
};

TEST(CurrentInstall, KindsOfInstallation) {
    tk::ScopedEnv env;
    // Both variables change the classification, as the blocks further down show, so values
    // inherited from the shell running the tests would spoil the first cases.
    env.unset("MORVO_UPDATE_DEV").unset("APPIMAGE");
    // A package folder that does not exist, so no package list can claim the executable.
    const fs::path no_dpkg = "/nonexistent-dpkg-info";

    Tree build("b/out/apps/quorvant");
    // The cache file lies two folders above the one holding the executable (b, then out, then
    // apps), so finding it takes a walk up through the parents. A build tree has no installation
    // to update, hence the empty result.
    tk::write_file((fs::path(build.dir.path()) / "b/CMakeCache.txt").string(), "");
    EXPECT_EQ(su::classify(kApp, build.exe, no_dpkg), std::nullopt);
    // A folder of that name does not make a build tree.
    Tree folder("c/bin/quorvant");
    fs::create_directories(fs::path(folder.dir.path()) / "c/CMakeCache.txt");
    EXPECT_EQ(su::classify(kApp, folder.exe, no_dpkg), (su::Install{su::Standalone{folder.exe}}));
    {
        tk::ScopedEnv dev;
        // Being set is what counts, even to an empty value: the executable that was just taken for
        // part of a build tree is now a standalone copy.
        dev.set("MORVO_UPDATE_DEV", "");
        EXPECT_EQ(su::classify(kApp, build.exe, no_dpkg), (su::Install{su::Standalone{build.exe}}));
    }

    Tree packaged("usr/bin/quorvant");
    tk::TempDir info;
    // The list holds one path per line, and the executable's full temporary path is one line among
    // folders and other entries. The expected package name, quorvant, is also the list's file name
    // without its extension.
    tk::write_file(info.file("quorvant.list"),
                   "/.\n/usr\n/usr/bin\n" + packaged.exe.string() + "\n/usr/share/doc\n");
    EXPECT_EQ(su::classify(kApp, packaged.exe, info.path()),
              (su::Install{su::SystemPackage{"quorvant", morvo_update::platform::AssetKind::Deb}}));
    // Through a link to the packaged file, too.
    const fs::path link = fs::path(packaged.dir.path()) / "link";
    // The list contains only the target's path, so the link has to be resolved before the
    // comparison; comparing the link's own path would find nothing.
    fs::create_symlink(packaged.exe, link);
    EXPECT_EQ(su::classify(kApp, link, info.path()),
              (su::Install{su::SystemPackage{"quorvant", morvo_update::platform::AssetKind::Deb}}));
    // The same package folder is used here, but its list does not mention this executable. A list
    // bearing the program's name is not enough to make a copy count as packaged.
    Tree other("opt/quorvant");
    EXPECT_EQ(su::classify(kApp, other.exe, info.path()), (su::Install{su::Standalone{other.exe}}));
    {
        tk::ScopedEnv image;
        // The answer carries the path from the variable, not the executable passed in. The same
        // executable was classified as standalone just above, so the variable takes precedence.
        image.set("APPIMAGE", "/home/u/Quorvant.AppImage");
        EXPECT_EQ(su::classify(kApp, other.exe, info.path()),
                  (su::Install{su::AppImage{"/home/u/Quorvant.AppImage"}}));
    }
    EXPECT_EQ(su::classify(kApp, fs::path(other.dir.path()) / "missing", no_dpkg), std::nullopt);
    // This test program lives in a build tree.
    EXPECT_EQ(su::current(kApp), std::nullopt);
}

TEST(CurrentInstall, RunningVersion) {
    tk::ScopedEnv env;
    env.unset("QUORVANT_PRETEND_VERSION").unset("DUNEMILL_LAUNCHER_PRETEND_VERSION");
    auto text = [](std::string_view compiled) {
        const auto v = su::current_version(kApp, compiled);
        return v ? v->text() : "none";
    };
    // The value goes through parsing and back to text, so what comes out is the normalized form
    // and not the string passed in.
    EXPECT_EQ(text("0.15.0"), "0.15.0");
    EXPECT_EQ(text("bad"), "none");
    env.set("DUNEMILL_LAUNCHER_PRETEND_VERSION", "2.0.0");
    EXPECT_EQ(text("0.15.0"), "2.0.0");
    // The variable named after the app beats the shared one, which still holds 2.0.0. The short
    // form v1.0 loses its v and is filled up to 1.0.0.
    env.set("QUORVANT_PRETEND_VERSION", "v1.0");
    EXPECT_EQ(text("0.15.0"), "1.0.0");
    // A value that does not read falls back to the compiled version, not to the second one.
    env.set("QUORVANT_PRETEND_VERSION", "soon");
    EXPECT_EQ(text("0.15.0"), "0.15.0");
}

// The archive's entries: (path, contents), or a symbolic link when the contents start with "->".
fs::path make_archive(const fs::path& folder, std::string_view name,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
    // Files are staged under the folder and packed from there. Clearing the stage first matters
    // because a leftover at the same path would make create_symlink fail.
    const fs::path stage = folder / "stage";
    fs::remove_all(stage);
    fs::create_directories(stage);
    // With -C the entries keep the relative names given by the caller. They are stored in argument
    // order, which the "first wins" rows depend on, and only the listed paths are passed, so
    // parent folders get no entries of their own.
    std::vector<std::string> argv{"tar", "-C", stage.string(), "-czf", (folder / name).string()};
    for (const auto& [path, contents] : entries) {
        const fs::path p = stage / path;
        fs::create_directories(p.parent_path());
        // The link's target is what follows the two characters: "->/etc/passwd" links to
        // /etc/passwd. tar stores the link itself and not the file behind it. A lone "/" as
        // contents makes the path a folder instead.
        if (contents.starts_with("->")) {
            fs::create_symlink(contents.substr(2), p);
        } else if (contents == "/") {
            fs::create_directories(p);
        } else {
            tk::write_file(p.string(), contents);
            fs::permissions(p, fs::perms(0755));
        }
        argv.push_back(path);
    }
    const auto r = tk::run_tool(argv);
    // The ASSERT macros need a function returning void, so a failing tar is recorded here and the
    // caller carries on with the path.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    fs::remove_all(stage);
    return folder / name;
}

TEST(ReplaceStandalone, EntriesThatMatchAndThoseThatDont) {
    struct Row {
        std::string label;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string want; // the new contents, or the error
    };
    // An entry matches when the last part of its path is the whole program name, at any depth, so
    // a/xquorvant does not. The first regular file in archive order wins; folders and links of
    // that name are passed over and the search goes on, as the "symlink then file" row shows.
    const std::vector<Row> rows{
        {"bin/N", {{"x/README", "r"}, {"bin/quorvant", "new"}}, "new"},
        {"nested", {{"a/b/quorvant", "deep"}, {"quorvant", "second"}}, "deep"},
        {"first wins", {{"quorvant", "one"}, {"z/quorvant", "two"}}, "one"},
        {"folder only", {{"d/quorvant", "/"}}, "release archive did not contain binary for quorvant"},
        {"symlink", {{"q/quorvant", "->/etc/passwd"}},
         "release archive did not contain binary for quorvant"},
        {"symlink then file", {{"q/quorvant", "->/etc/passwd"}, {"r/quorvant", "real"}}, "real"},
        {"prefix only", {{"a/xquorvant", "no"}}, "release archive did not contain binary for quorvant"},
    };
    for (const auto& row : rows) {
        tk::TempDir dir;
        const fs::path exe = fs::path(dir.path()) / "quorvant";
        tk::write_file(exe.string(), "old");
        const auto archive = make_archive(dir.path(), "a.tar.gz", row.entries);
        const auto r = su::replace_standalone(kApp, exe, archive);
        // Success and failure share one column: the executable's contents after a replacement, or
        // the error text.
        const auto got = r ? tk::read_file(exe.string()) : r.error();
        EXPECT_EQ(got, row.want) << row.label;
        // A failed replacement must leave the old program in place, byte for byte.
        if (!r) {
            EXPECT_EQ(tk::read_file(exe.string()), "old") << row.label;
        } else {
            EXPECT_EQ(fs::status(exe).permissions() & fs::perms::mask, fs::perms(0755));
        }
        // The new program is written beside the old one under a temporary name, a dot, the file
        // name and ".update". It has to be gone after success and after failure alike.
        EXPECT_FALSE(fs::exists(fs::path(dir.path()) / ".quorvant.update")) << row.label;
    }
}

TEST(ReplaceStandalone, CompanionsAreReplacedWithTheProgram) {
    morvo_update::AppIdentity app = kApp;
    app.companions = {"runner.so"};
    struct Row {
        std::string label;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string want_exe, want_runner;  // the runner's contents after, "" when absent
        bool ok;
    };
    // The program is required and companions are optional. Entry order does not matter, yet a
    // runner found without the program must not be installed: in that row the old runner stays, so
    // new companions cannot be put in place before the program has been found.
    const std::vector<Row> rows{
        {"both, runner first", {{"q/runner.so", "new runner"}, {"q/quorvant", "new"}}, "new", "new runner", true},
        {"both, program first", {{"q/quorvant", "new"}, {"q/runner.so", "new runner"}}, "new", "new runner", true},
        {"first runner wins", {{"runner.so", "one"}, {"quorvant", "new"}, {"x/runner.so", "two"}}, "new", "one", true},
        {"no runner in the archive", {{"quorvant", "new"}}, "new", "old runner", true},
        {"a runner without the program", {{"runner.so", "new runner"}}, "old", "old runner", false},
        {"a linked runner", {{"runner.so", "->/etc/passwd"}, {"quorvant", "new"}}, "new", "old runner", true},
        {"not a companion", {{"other.so", "x"}, {"quorvant", "new"}}, "new", "old runner", true},
    };
    for (const auto& row : rows) {
        tk::TempDir dir;
        const fs::path exe = fs::path(dir.path()) / "quorvant";
        const fs::path runner = fs::path(dir.path()) / "runner.so";
        tk::write_file(exe.string(), "old");
        tk::write_file(runner.string(), "old runner");
        const auto archive = make_archive(dir.path(), "a.tar.gz", row.entries);
        const auto r = su::replace_standalone(app, exe, archive);
        // error() may only be called on a failed result, hence the condition inside the message.
        EXPECT_EQ(bool(r), row.ok) << row.label << ": " << (r ? "" : r.error());
        EXPECT_EQ(tk::read_file(exe.string()), row.want_exe) << row.label;
        EXPECT_EQ(tk::read_file(runner.string()), row.want_runner) << row.label;
        EXPECT_FALSE(fs::exists(fs::path(dir.path()) / ".quorvant.update")) << row.label;
        // A companion gets a temporary name of its own, built the same way as the program's.
        EXPECT_FALSE(fs::exists(fs::path(dir.path()) / ".runner.so.update")) << row.label;
        // A file that is not listed in companions must not land in the program's folder, even when
        // the archive carries it.
        EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "other.so")) << row.label;
    }
    // A copy that had no runner gets the archive's.
    tk::TempDir dir;
    const fs::path exe = fs::path(dir.path()) / "quorvant";
    tk::write_file(exe.string(), "old");
    const auto archive = make_archive(dir.path(), "a.tar.gz", {{"quorvant", "new"}, {"runner.so", "r"}});
    ASSERT_TRUE(su::replace_standalone(app, exe, archive));
    EXPECT_EQ(tk::read_file((fs::path(dir.path()) / "runner.so").string()), "r");
    EXPECT_EQ(fs::status(fs::path(dir.path()) / "runner.so").permissions() & fs::perms::mask,
              fs::perms(0755));
}

TEST(ReplaceStandalone, DamagedArchivesAndPlantedTargets) {
    tk::TempDir dir;
    const fs::path exe = fs::path(dir.path()) / "quorvant";
    tk::write_file(exe.string(), "old");
    // The temporary name the replacement writes to. The blocks below occupy it with a symbolic
    // link, a hard link and a plain leftover, and the first two must be refused.
    const fs::path target = fs::path(dir.path()) / ".quorvant.update";

    const auto missing = su::replace_standalone(kApp, exe, fs::path(dir.path()) / "none.tar.gz");
    EXPECT_EQ(missing.error(), "could not open " + dir.path() + "/none.tar.gz: No such file or directory");

    tk::write_file(dir.file("junk.tar.gz"), "not an archive at all, not even gzip");
    const auto junk = su::replace_standalone(kApp, exe, dir.file("junk.tar.gz"));
    ASSERT_FALSE(junk);
    // Bytes that are not an archive may be noticed on opening it or on reading the first entry, so
    // both messages are accepted.
    EXPECT_TRUE(junk.error().starts_with("could not read archive entries: ") ||
                junk.error().starts_with("archive entry error: "))
        << junk.error();

    // A cut archive whose entry claims more than it holds.
    const auto big = make_archive(dir.path(), "big.tar.gz",
                                  {{"quorvant", http_test::random_bytes(300'000)}});
    // Random bytes hardly compress, so the archive is about 300,000 bytes long and half of it ends
    // in the middle of the entry's data, well past the header. With compressible contents the cut
    // would be less predictable.
    const auto bytes = tk::read_file(big.string());
    tk::write_file(dir.file("cut.tar.gz"), bytes.substr(0, bytes.size() / 2));
    const auto cut = su::replace_standalone(kApp, exe, dir.file("cut.tar.gz"));
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().starts_with("could not extract binary: ") ||
                cut.error().starts_with("archive entry error: "))
        << cut.error();
    // The extraction had already begun when the data ran out, so the partial file has to be
    // removed.
    EXPECT_FALSE(fs::exists(target));

    // A link planted at the temporary name is not followed.
    const fs::path victim = fs::path(dir.path()) / "victim";
    tk::write_file(victim.string(), "keep");
    fs::create_symlink(victim, target);
    const auto ok = make_archive(dir.path(), "ok.tar.gz", {{"quorvant", "new"}});
    const auto planted = su::replace_standalone(kApp, exe, ok);
    ASSERT_FALSE(planted);
    EXPECT_TRUE(planted.error().starts_with("could not create " + target.string() + ": "))
        << planted.error();
    EXPECT_EQ(tk::read_file(victim.string()), "keep");
    EXPECT_EQ(tk::read_file(exe.string()), "old");
    // This removes the link and not the victim behind it, which frees the name for the next case.
    fs::remove(target);

    // Nor is a hard link: the file it shares its data with keeps its bytes.
    fs::create_hard_link(victim, target);
    // The temporary name now shares its data with victim, so truncating or rewriting it in place
    // would destroy victim's contents. An ordinary leftover at the same name is accepted further
    // down, so the mere existence of the file is not the reason for refusing.
    const auto linked = su::replace_standalone(kApp, exe, ok);
    ASSERT_FALSE(linked);
    EXPECT_TRUE(linked.error().starts_with("could not create " + target.string() + ": "))
        << linked.error();
    EXPECT_EQ(tk::read_file(victim.string()), "keep");
    EXPECT_EQ(tk::read_file(exe.string()), "old");
    fs::remove(target);

    // What an update cut short left behind is replaced.
    tk::write_file(target.string(), "half a program");
    ASSERT_TRUE(su::replace_standalone(kApp, exe, ok));
    EXPECT_EQ(tk::read_file(exe.string()), "new");
    EXPECT_FALSE(fs::exists(target));
    tk::write_file(exe.string(), "old");

    // An executable whose name is not UTF-8 is looked for as "app" or by the identifier.
    const fs::path odd = fs::path(dir.path()) / "qv\xff";
    // The byte 0xff does not occur in valid UTF-8, so this name cannot be compared with the
    // archive's entry names as text.
    tk::write_file(odd.string(), "old");
    const auto by_app = make_archive(dir.path(), "app.tar.gz", {{"x/app", "as app"}});
    ASSERT_TRUE(su::replace_standalone(kApp, odd, by_app));
    EXPECT_EQ(tk::read_file(odd.string()), "as app");
}

} // namespace

namespace {

// The command is handed over as separate words and has to arrive that way, although a shell does
// the waiting. The new copy is a small script that writes its first argument and two variables to
// a file, which the test then compares.
TEST(Relaunch, CommandWordsAndEnvironmentReachTheNewCopyUnchanged) {
    tk::TempDir dir;
    const std::string out = dir.file("out");
    // A process that has already ended: the command runs at once.
    const pid_t gone = ::fork();
    // _exit leaves the child without running exit handlers or flushing buffers it shares by copy
    // with the test program.
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    int status = 0;
    // Reaping the child matters: until then it would remain as a zombie whose process id still
    // looks alive, and the relaunch would keep waiting.
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);

    tk::ScopedEnv env;
    env.set("DUNEMILL_LAUNCHER_PRETEND_VERSION", "9.9.9").set("QUORVANT_PRETEND_VERSION", "0.1.0");
    // A space, a semicolon, a command substitution and both kinds of quotes. If a shell evaluated
    // the word at any point, the file "injected" would appear.
    const std::string word = "a b;$(touch " + dir.file("injected") + ")'\"";
    // After -c and the script, "sh" becomes $0 and the word becomes $1. The form ${NAME-unset}
    // prints "unset" only when the variable is missing, so an emptied variable would show up as a
    // difference.
    ASSERT_TRUE(su::relaunch_after_exit(
        static_cast<std::uint32_t>(gone),
        {"/bin/sh", "-c",
         "printf '%s|%s|%s' \"$1\" \"${DUNEMILL_LAUNCHER_PRETEND_VERSION-unset}\" "
         "\"$QUORVANT_PRETEND_VERSION\" > '" + out + "'",
         "sh", word}));
    // The command runs detached, so there is no process to wait for; the loop allows about five
    // seconds (200 times 25 ms) for its file to appear.
    for (int i = 0; i < 200 && !fs::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The redirection creates the file before printf writes to it, so its existence does not yet
    // mean its contents are there.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The shared version variable is removed for the new copy, while the app's own one is passed
    // on.
    EXPECT_EQ(tk::read_file(out), word + "|unset|0.1.0");
    EXPECT_FALSE(fs::exists(dir.file("injected")));
}

} // namespace
