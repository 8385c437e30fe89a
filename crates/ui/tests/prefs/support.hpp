#pragma once
// Applications for the settings tests: defaults only, or with open tabs whose views and
// session come from fakes, so the written text depends on nothing outside the test.

#include "quorvant_ui/app/prefs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace prefs_test {

using quorvant_ui::app::QuorvantApp;
using Json = nlohmann::json;

// The stand-in tabs: the path and page of each, in tab order.
struct Tabs {
    std::vector<std::pair<std::string, std::uint64_t>> files;
    std::optional<std::size_t> active;
};

inline std::unique_ptr<QuorvantApp> make_app(std::shared_ptr<Tabs> tabs = std::make_shared<Tabs>()) {
    quorvant_ui::app::FrameServices s;
    s.open_session = [tabs](const QuorvantApp&) {
        quorvant_ui::app::SessionRecord r;
        for (const auto& [path, page] : tabs->files) {
            if (r.files.size() >= 64) break;
            r.files.push_back(path);
            r.pages.push_back(page);
        }
        r.active = tabs->active;
        return r;
    };
    auto app = std::make_unique<QuorvantApp>(std::move(s));
    app->file_seams.view_to_remember = [tabs](const QuorvantApp&, std::size_t i)
        -> std::optional<quorvant_ui::app::persist::last_view::LastView> {
        if (i >= tabs->files.size()) return std::nullopt;
        return quorvant_ui::app::persist::last_view::LastView{tabs->files[i].first, "125%", "two-up",
                                                             tabs->files[i].second, true};
    };
    app->docs.resize(tabs->files.size());
    return app;
}

inline Json written(const QuorvantApp& app) { return Json::parse(app.persist()); }

}  // namespace prefs_test
