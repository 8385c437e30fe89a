// quorvant-update-window: the real program, made through the application creator's factory
// seam, whose updater checks at start against the release service its own command line names.
// Only the window tests run it; the quorvant executable has no such option.
//
//   quorvant-update-window --update-api BASE --update-web BASE --update-repo OWNER/NAME
//                          --update-trust PEM [the program's own arguments…]

#include "morvo_update/identity.hpp"
#include "morvo_update/updater.hpp"
#include "quorvant/app_creator.hpp"
#include "quorvant/shell_app.hpp"
#include "quorvant/startup.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace {

struct Options {
    std::string api, web, repository, trust;
};

// The identity lives for the process: the updater's threads may read it until the end.
morvo_update::AppIdentity& identity() {
    static morvo_update::AppIdentity app{"quorvant",   "Quorvant", "Reading, organizing and protecting PDFs",
                                         "",           {"ferrovista"}, {"Ferrovista"}};
    return app;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        std::string* into = a == "--update-api"     ? &o.api
                            : a == "--update-web"   ? &o.web
                            : a == "--update-repo"  ? &o.repository
                            : a == "--update-trust" ? &o.trust
                                                    : nullptr;
        if (into != nullptr && i + 1 < argc) {
            *into = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    identity().repository = o.repository;
    quorvant::CreatorDeps deps;
    deps.make_app = [o] {
        auto shell = quorvant::make_app();
        if (auto* app = dynamic_cast<quorvant_ui::app::QuorvantApp*>(shell.get())) {
            app->updater->app = &identity();
            app->updater->network.service = {o.api, o.web};
            app->updater->network.trust_file = o.trust;
            app->update_check_requested = true;
        }
        return shell;
    };
    return quorvant::run_process(static_cast<int>(rest.size()), rest.data(), deps);
}
