// The updater in the real window under Xvfb, against a scripted release service on a loopback
// address: a requested check brings up the update prompt (this test program runs from the
// build tree, so it offers a download), "DOWNLOAD" hands the release's page to the web browser
// and Escape dismisses a second one; with the update dialog open, a check shows its progress
// and then that the program is up to date, or why it couldn't check.

#include "morvo_update/identity.hpp"
#include "morvo_update/updater.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_testkit/http_server.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace update_window_test {
namespace {

namespace qt = quorvant_toolkit;
namespace tk = quorvant_testkit;
using quorvant_test::Driver;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::app::Theme;
using namespace std::chrono_literals;

// The identity the window's updater takes for the test: the service's repository is
// owner/name. Static: the updater's threads may read it until the process ends.
const morvo_update::AppIdentity kApp{"quorvant", "Quorvant", "Reading, organizing and protecting PDFs",
                                     "owner/name", {"ferrovista"}, {"Ferrovista"}};

std::optional<qt::AccessNode> node(Driver& d, qt::Role role, std::string_view label,
                                   std::chrono::seconds limit = 60s) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, limit);
}

// Clicks the last node of that role and label: a dialog's button rather than the window's own
// of the same name, which is drawn before it.
void click(Driver& d, qt::Role role, std::string_view label) {
    const auto last = [&] {
        return d.wait_node(
            [&](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
            const qt::AccessNode* found = nullptr;
            for (const auto& one : nodes) {
                if (one.role == role && one.label == label) found = &one;
            }
            return found;
        },
        60s);
    };
    // A window placed once its size is known settles a frame after it first shows.
    ASSERT_TRUE(last());
    d.settle(4);
    const auto n = last();
    ASSERT_TRUE(n) << label << "\n" << d.labels_seen();
    const auto c = n->bounds.center();
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(c.x)),
               std::to_string(static_cast<int>(c.y))});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(3);
}

// A loopback port nothing listens on: a server's, once it has stopped.
std::uint16_t closed_port() {
    tk::HttpServer gone{tk::HttpServer::Options{}};
    return gone.port();
}

struct Service {
    tk::TempDir dir;
    tk::TlsFiles tls = tk::make_tls_files(dir.file("pki"));
    std::unique_ptr<tk::HttpServer> server = [&] {
        tk::HttpServer::Options o;
        o.cert = tls.cert;
        o.key = tls.key;
        return std::make_unique<tk::HttpServer>(std::move(o));
    }();
    std::string base = server->url("");
    std::string page = base + "/owner/name/releases/tag/v0.16.0";

    void list(const std::string& tag) {
        server->route("/repos/owner/name/releases",
                      {tk::HttpReply::text(R"([{"tag_name":")" + tag + R"(","html_url":")" +
                                           base + "/owner/name/releases/tag/" + tag +
                                           R"(","assets":[]}])")});
    }
};

// Points the window's updater at `base` (trusting the test's CA) and asks for a check.
void request_check(Driver& d, const std::string& base, const std::string& ca, bool dialog) {
    ASSERT_TRUE(d.on_main([&](QuorvantApp& app) {
        app.updater->app = &kApp;
        app.updater->network.service = {base, base};
        app.updater->network.trust_file = ca;
        app.update_check_requested = true;
        app.update_dialog_open = dialog;
    }));
}

void shots(Driver& d, const std::string& base) {
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        ASSERT_TRUE(d.on_main([&](QuorvantApp& app) { app.set_theme_preference(theme); }));
        d.settle(6);
        ASSERT_TRUE(d.screenshot(base + (theme == Theme::Dark ? "-dark.png" : ".png")));
    }
    ASSERT_TRUE(d.on_main([](QuorvantApp& app) { app.set_theme_preference(Theme::Light); }));
    d.settle(4);
}

class UpdateWindow : public testing::Test {
protected:
    quorvant_test::XServer x;
    quorvant_test::WindowHome home;
    std::string shots_dir = quorvant_test::screenshot_dir(home.dir.file("shots"), "updates");
    // The web browser: a stand-in that records the address it is given.
    std::string opened = home.dir.file("opened.txt");
    std::string bin = home.dir.file("bin");
    std::string path_value = [&] {
        std::filesystem::create_directories(bin);
        const std::string opener = bin + "/xdg-open";
        tk::write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
        std::filesystem::permissions(opener, std::filesystem::perms(0755));
        return bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    }();
    quorvant_test::EnvVar path{"PATH", path_value.c_str()};

    void SetUp() override { std::filesystem::create_directories(shots_dir); }

    std::string opened_text() {
        return std::filesystem::exists(opened) ? tk::read_file(opened) : std::string();
    }
};

TEST_F(UpdateWindow, PromptOffersTheNewVersionAndDownloadOpensItsPage) {
    QV_REQUIRE_X(x);
    Service service;
    service.list("v0.16.0");
    auto run = quorvant_test::run_program(x.display(), {}, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(node(d, qt::Role::MenuItem, "File")) << d.labels_seen();
        request_check(d, service.base, service.tls.ca, false);
        for (const char* label : {"Quorvant", "UPDATE", "v0.15.0 to 0.16.0",
                                  "Quorvant 0.16.0 is available with the latest features and bug fixes."}) {
            SCOPED_TRACE(label);
            ASSERT_TRUE(node(d, qt::Role::Label, label)) << d.labels_seen();
        }
        ASSERT_TRUE(node(d, qt::Role::Link, "What's new"));
        ASSERT_TRUE(node(d, qt::Role::Button, "LATER"));
        ASSERT_TRUE(node(d, qt::Role::Button, "Close"));
        EXPECT_FALSE(node(d, qt::Role::Button, "UPDATE AND RESTART", 1s));
        EXPECT_TRUE(d.wait_main([](QuorvantApp& app) { return app.updater_prompt_showing; }, 10s));
        shots(d, shots_dir + "/prompt");

        click(d, qt::Role::Button, "DOWNLOAD");
        EXPECT_TRUE(d.wait_main([](QuorvantApp& app) { return !app.updater->prompt; }, 20s));
        EXPECT_TRUE(d.wait([&] { return !opened_text().empty(); }, 20s));
        EXPECT_EQ(opened_text(), service.page + "\n");
        EXPECT_TRUE(d.wait_main([](QuorvantApp& app) { return !app.updater_prompt_showing; }, 10s));

        // A second check's prompt goes with Escape.
        request_check(d, service.base, service.tls.ca, false);
        ASSERT_TRUE(node(d, qt::Role::Button, "DOWNLOAD")) << d.labels_seen();
        d.settle(3);
        d.xdotool({"key", "--window", d.window(), "Escape"});
        EXPECT_TRUE(d.wait_main([](QuorvantApp& app) { return !app.updater->prompt; }, 20s));
        EXPECT_EQ(opened_text(), service.page + "\n");
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

TEST_F(UpdateWindow, DialogShowsTheCheckThenItsOutcome) {
    QV_REQUIRE_X(x);
    Service service;
    service.list("v0.15.0");
    const std::string down = "https://127.0.0.1:" + std::to_string(closed_port());
    auto run = quorvant_test::run_program(x.display(), {}, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(node(d, qt::Role::MenuItem, "File")) << d.labels_seen();
        // The dialog shows the check's progress while the request is still to be taken.
        ASSERT_TRUE(d.on_main([&](QuorvantApp& app) {
            app.updater->app = &kApp;
            app.updater->network.service = {service.base, service.base};
            app.updater->network.trust_file = service.tls.ca;
            app.update_dialog_open = true;
            app.update_check_requested = true;
        }));
        EXPECT_TRUE(d.wait_label_ever(
            [](const std::string& l) { return l == "Checking for a newer version\u2026"; }, 30s))
            << d.labels_seen();
        ASSERT_TRUE(node(d, qt::Role::Label, "Kestrelon PDF 0.15.0 is up to date."))
            << d.labels_seen();
        ASSERT_TRUE(node(d, qt::Role::Label, "Check for updates"));
        shots(d, shots_dir + "/up-to-date");
        click(d, qt::Role::Button, "Close");
        EXPECT_TRUE(d.wait_main(
            [](QuorvantApp& app) { return !app.update_dialog_open && !app.updater->notice; }, 20s));

        request_check(d, down, service.tls.ca, true);
        const auto failed = d.wait_label(
            qt::Role::Label,
            [](const std::string& l) { return l.starts_with("Couldn't check for updates: "); }, 60s);
        ASSERT_TRUE(failed) << d.labels_seen();
        ASSERT_TRUE(node(d, qt::Role::Label,
                         "You have version 0.15.0. All releases are listed at " + down +
                             "/owner/name/releases."))
            << d.labels_seen();
        shots(d, shots_dir + "/failed");
        d.xdotool({"key", "--window", d.window(), "Escape"});
        EXPECT_TRUE(d.wait_main(
            [](QuorvantApp& app) { return !app.update_dialog_open && !app.updater->interactive; },
            20s));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// The longest frame while a check and the download of a 64 MiB release file run on the job
// threads. It prints the figure (a release build's is the one that counts) and asserts only
// that the installation went through the real download and install path.
TEST_F(UpdateWindow, FramesWhileTheCheckAndDownloadRun) {
    QV_REQUIRE_X(x);
    Service service;
    // The archive: a harmless "quorvant" beside 64 MiB that does not compress.
    const std::string top = "quorvant-0.16.0-linux-x86_64";
    const std::string stage = service.dir.file("stage");
    std::filesystem::create_directories(stage + "/" + top);
    tk::write_file(stage + "/" + top + "/quorvant", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(stage + "/" + top + "/quorvant", std::filesystem::perms(0755));
    ASSERT_EQ(tk::run_tool({"sh", "-c", "head -c 67108864 /dev/urandom > '" + stage + "/" + top +
                                            "/payload.bin'"})
                  .exit_code,
              0);
    const std::string tar = service.dir.file("quorvant-0.16.0-linux-x86_64.tar.gz");
    ASSERT_EQ(tk::run_tool({"tar", "-C", stage, "-czf", tar, top}).exit_code, 0);
    const std::string sha = tk::run_tool({"sha256sum", tar}).out.substr(0, 64);
    const std::string file_path = "/owner/name/releases/download/v0.16.0/quorvant-0.16.0-linux-x86_64.tar.gz";
    service.server->route(
        "/repos/owner/name/releases",
        {tk::HttpReply::text(R"([{"tag_name":"v0.16.0","assets":[{"name":"quorvant-0.16.0-linux-x86_64.tar.gz","browser_download_url":")" +
                             service.base + file_path + R"(","size":)" +
                             std::to_string(std::filesystem::file_size(tar)) +
                             R"(,"digest":"sha256:)" + sha + R"("}]}])")});
    tk::HttpReply file;
    file.file = tar;
    service.server->route(file_path, {file});
    // The copy being updated is a stand-in beside the test, never the test program.
    const std::string copy_dir = home.dir.file("installed");
    std::filesystem::create_directories(copy_dir);
    const std::string copy = copy_dir + "/quorvant";
    tk::write_file(copy, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(copy, std::filesystem::perms(0755));

    std::mutex m;
    std::vector<double> frames;
    bool measuring = false;
    (void)quorvant_core::log::set_filter("warn,quorvant*=info,quorvant_toolkit::frame=debug");
    const int sink = quorvant_core::log::add_sink([&](const quorvant_core::log::Record& r) {
        if (r.target != "quorvant_toolkit::frame") return;
        const auto took = r.message.find(" took ");
        if (took == std::string_view::npos) return;
        const double ms = std::strtod(std::string(r.message.substr(took + 6)).c_str(), nullptr);
        std::lock_guard lock(m);
        if (measuring) frames.push_back(ms);
    });
    auto run = quorvant_test::run_program(x.display(), {}, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(node(d, qt::Role::MenuItem, "File")) << d.labels_seen();
        d.settle(10);
        ASSERT_TRUE(d.on_main([&](QuorvantApp& app) {
            auto& u = *app.updater;
            u.app = &kApp;
            u.network.service = {service.base, service.base};
            u.network.trust_file = service.tls.ca;
            u.seams.locate = [copy](const morvo_update::AppIdentity&) {
                return std::optional<morvo_update::self_update::Install>(
                    morvo_update::self_update::Standalone{copy});
            };
            // The real installation; its success is reported as a failure so that the window
            // stays up instead of quitting to finish.
            u.seams.install = [net = u.network](const morvo_update::self_update::Install& where,
                                                const morvo_update::release::Release& release)
                -> morvo_update::updater::InstallResult {
                auto r = morvo_update::updater::install(kApp, where, release, "0.15.0", net);
                if (!r) return r;
                return std::unexpected(std::string("installed"));
            };
            app.update_check_requested = true;
            std::lock_guard lock(m);
            measuring = true;
        }));
        click(d, qt::Role::Button, "UPDATE AND RESTART");
        std::string message;
        ASSERT_TRUE(d.wait_main(
            [&](QuorvantApp& app) {
                auto& u = *app.updater;
                if (u.installing() || !u.prompt || !u.prompt->message) return false;
                message = *u.prompt->message;
                return true;
            },
            90s))
            << d.labels_seen();
        EXPECT_EQ(message, "installed");
        {
            std::lock_guard lock(m);
            measuring = false;
        }
    });
    quorvant_core::log::remove_sink(sink);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    EXPECT_EQ(tk::read_file(copy).substr(0, 9), "#!/bin/sh");
    EXPECT_TRUE(std::filesystem::exists(copy_dir));
    ASSERT_FALSE(frames.empty());
    const double longest = *std::max_element(frames.begin(), frames.end());
    std::printf("frames while the check and the 64 MiB download ran: %zu, longest %.1f ms\n",
                frames.size(), longest);
}

}  // namespace
}  // namespace update_window_test
