// qv-update-probe: runs the update check and then the self-update of its own executable against
// the release service at the given addresses, the way the application's update threads do, and
// prints the outcome. Only the updater's tests run it.
//
//   qv-update-probe API_BASE WEB_BASE REPOSITORY TRUST_FILE [--dpkg-info DIR]
//                   [--check-version V] [--linger-ms N]
//
// Prints "check: TAG" (or "check: none", "check: error: E"), then "update: ok" or
// "update: error: E", and last "exit: SECONDS" (the real-time clock as it returns).

#include "morvo_update/check.hpp"
#include "morvo_update/self_update.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

namespace su = morvo_update::self_update;

int finish(int status) {
    const auto now = std::chrono::duration<double>(
        std::chrono::system_clock::now().time_since_epoch());
    std::printf("exit: %.6f\n", now.count());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: qv-update-probe API_BASE WEB_BASE REPOSITORY TRUST_FILE\n");
        return 2;
    }
    const morvo_update::AppIdentity app{"quorvant", "Quorvant", "PDF workbench", argv[3], {}, {}};
    const morvo_update::release::Service service{argv[1], argv[2]};
    std::string dpkg_info(su::kDpkgInfo);
    std::string check_version;
    long linger_ms = 0;
    for (int i = 5; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--dpkg-info") dpkg_info = argv[i + 1];
        if (flag == "--check-version") check_version = argv[i + 1];
        if (flag == "--linger-ms") linger_ms = std::stol(argv[i + 1]);
    }
    const auto running = su::current_version(app, QV_PROBE_VERSION);
    if (check_version.empty() && running) check_version = running->text();

    morvo_update::http::Http client("Quorvant/Update", {argv[4], {}, {}});
    const auto checked = morvo_update::check_for_update(app, client, check_version, service);
    if (!checked) {
        std::printf("check: error: %s\n", checked.error().c_str());
        return finish(1);
    }
    if (!*checked) {
        std::printf("check: none\n");
        return finish(0);
    }
    std::printf("check: %s\n", (*checked)->tag_name.c_str());

    const auto install = su::classify(app, "/proc/self/exe", dpkg_info);
    if (!install) {
        std::printf("update: error: no installation found\n");
        return finish(1);
    }
    const auto paths = morvo_update::paths::Paths::for_app(app);
    if (!paths) {
        std::printf("update: error: %s\n", paths.error().c_str());
        return finish(1);
    }
    const morvo_update::http::Control control{morvo_update::http::kRun};
    const su::UpdateArgs args{app,     *install, **checked, morvo_update::platform::running(),
                              client,  *paths,   control,   {},
                              {},      std::string(QV_PROBE_VERSION)};
    const auto updated = su::update(args);
    if (updated) {
        std::printf("update: ok\n");
    } else {
        std::printf("update: error: %s\n", updated.error().c_str());
    }
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
    return finish(updated ? 0 : 1);
}
