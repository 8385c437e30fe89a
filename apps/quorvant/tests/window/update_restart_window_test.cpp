// A whole self-update through the real window: the test-only program, copied as "quorvant" into
// a portable folder, finds a newer release on a scripted service at start; driven through
// quorvant-cli, the prompt refuses while a document has unsaved work, and once it is saved
// "UPDATE AND RESTART" replaces the copy from the release archive and the program ends by
// itself, so that the new copy (a script that leaves a marker) starts after it.

#include "quorvant_testkit/gate.hpp"
#include "quorvant_testkit/http_server.hpp"
#include "quorvant_testkit/tool.hpp"

#include "control_driver.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace update_restart_window_test {
namespace {

namespace fs = std::filesystem;
namespace tk = quorvant_testkit;
using nlohmann::json;
using quorvant_test::ControlledProgram;
using namespace std::chrono_literals;

constexpr std::string_view kTar = "quorvant-0.16.0-linux-x86_64.tar.gz";
const std::string kDownload = "/owner/name/releases/download/v0.16.0/";

// Opens the gate when the test ends, however it ends, so that the server can stop.
struct Opener {
    std::shared_ptr<tk::Gate> gate;
    ~Opener() { gate->open(); }
};

bool shows(ControlledProgram& p, const std::string& label) {
    const json found = p.inspect({"--query", label});
    for (const auto& w : found) {
        if (w.value("label", "") == label) return true;
    }
    return false;
}

bool wait_shows(ControlledProgram& p, const std::string& label, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (shows(p, label)) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

TEST(UpdateRestartWindow, UpdateAndRestartReplacesThePortableCopy) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    tk::TempDir root;
    const fs::path folder = fs::path(root.path()) / "Quorvant";
    const fs::path exe = folder / "quorvant";
    const fs::path marker = fs::path(root.path()) / "marker";
    fs::create_directories(folder);
    fs::copy_file(QV_UPDATE_WINDOW_EXE, exe);
    fs::permissions(exe, fs::perms(0755));
    tk::write_file((folder / "portable.txt").string(), "");

    // The release archive: its "quorvant" is a script that leaves a marker.
    const std::string script = "#!/bin/sh\necho started > '" + marker.string() + "'\n";
    const fs::path stage = fs::path(root.path()) / "stage";
    const std::string top = "quorvant-0.16.0-linux-x86_64";
    fs::create_directories(stage / top);
    tk::write_file((stage / top / "quorvant").string(), script);
    fs::permissions(stage / top / "quorvant", fs::perms(0755));
    const fs::path archive = fs::path(root.path()) / kTar;
    ASSERT_EQ(tk::run_tool({"tar", "-C", stage.string(), "-czf", archive.string(), top}).exit_code, 0);
    const auto sum = tk::run_tool({"sha256sum", archive.string()});
    ASSERT_EQ(sum.exit_code, 0);
    const std::string sha = sum.out.substr(0, 64);

    tk::TempDir pki;
    const tk::TlsFiles tls = tk::make_tls_files(pki.file("pki"));
    tk::HttpServer::Options o;
    o.cert = tls.cert;
    o.key = tls.key;
    tk::HttpServer server(std::move(o));
    const std::string base = server.url("");
    // The release list is held back until the document is open and changed: the prompt holds
    // back files still opening.
    auto gate = std::make_shared<tk::Gate>();
    const Opener opener{gate};  // before the server stops, whatever happens
    tk::HttpReply list = tk::HttpReply::text(R"([{"tag_name":"v0.16.0","assets":[{"name":")" +
                                      std::string(kTar) + R"(","browser_download_url":")" + base +
                                      kDownload + std::string(kTar) + R"(","size":)" +
                                      std::to_string(fs::file_size(archive)) + R"(,"digest":"sha256:)" +
                                      sha + R"("}]}])");
    list.before = [gate] { gate->wait(); };
    server.route("/repos/owner/name/releases", {list});
    tk::HttpReply file;
    file.file = archive.string();
    server.route(kDownload + std::string(kTar), {file});

    ControlledProgram p(x.display(),
                        {"--update-api", base, "--update-web", base, "--update-repo", "owner/name",
                         "--update-trust", tls.ca},
                        120s,
                        {{"QUORVANT_PRETEND_VERSION", "0.15.0"}, {"MORVO_UPDATE_DEV", ""}},
                        exe.string());
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string copy = quorvant_test::corpus_copy(p, "pdfjs/tracemonkey.pdf", "tracemonkey.pdf");
    const auto opened = p.run("open", {copy});
    ASSERT_EQ(opened.status, 0) << opened.out << opened.err;
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["active"].is_object(); }, 120s).is_null())
        << p.state().dump() << "\n" << p.log();
    ASSERT_EQ(p.run("command", {"page.rotate"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) {
                     return s["documents"].is_array() && !s["documents"].empty() &&
                            s["documents"][0].value("dirty", false);
                 }).is_null());
    gate->open();
    ASSERT_TRUE(wait_shows(p, "UPDATE AND RESTART", 60s)) << p.log();

    ASSERT_EQ(p.run("click", {"--label", "UPDATE AND RESTART"}).status, 0);
    EXPECT_TRUE(wait_shows(p, "Save or close your open work first; the update restarts the app.", 30s));
    EXPECT_EQ(tk::read_file(exe.string()).substr(0, 2), "\x7f" "E");  // still the program

    const auto saved = p.run("command", {"file.save"});
    ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
    ASSERT_FALSE(
        p.wait_state([](const json& s) { return !s["documents"][0].value("dirty", true); }).is_null());
    ASSERT_EQ(p.run("click", {"--label", "UPDATE AND RESTART"}).status, 0);
    const auto status = p.child().wait(30s);
    ASSERT_TRUE(status) << "the program did not end by itself\n" << p.log();
    EXPECT_EQ(*status, 0) << p.log();

    EXPECT_EQ(tk::read_file(exe.string()), script);
    EXPECT_EQ(fs::status(exe).permissions() & fs::perms::mask, fs::perms(0755));
    for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(marker)) << "the new copy did not start";

    const auto check = tk::run_tool({"qpdf", "--check", copy});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    // Page 1 turned by the saved rotation, as Poppler reads it.
    const auto info = tk::run_tool({"pdfinfo", "-f", "1", "-l", "1", copy});
    EXPECT_NE(info.out.find("rot:   90"), std::string::npos) << info.out;
    const auto record = tk::read_file((folder / "QuorvantData" / "data" / "self-update.txt").string());
    EXPECT_TRUE(record.starts_with("v0.16.0\n")) << record;
}

}  // namespace
}  // namespace update_restart_window_test
