// The menus per frame: the application's whole bar built, laid out, stated and drawn in the
// headless harness; the in-window bar's body with the five registry menus, one menu and one
// submenu open; and the shortcut step with nothing pressed. Beside them the side panels of a
// document window: the rail alone, and the rail with both panes open (their bodies empty).

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "morvo_menu/bar.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/keys.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/menu_host.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace mm = morvo_menu::model;
using quorvant_ui::app::QuorvantApp;

void BM_AppMenuBarFrame(benchmark::State& state) {
    QuorvantApp app;
    qt::Harness h([&](qt::Ui& ui) { quorvant_ui::menus::show_bar(ui, app); }, {1400, 800});
    h.run(3);
    for (auto _ : state) h.step();
}
BENCHMARK(BM_AppMenuBarFrame)->Unit(benchmark::kMillisecond);

// The side panels over pdf-spec-1-100.pdf of the corpus; `panes`: the Tools pane and the
// Inspector (Bookmarks) open beside the rail.
void side_panels_frame(benchmark::State& state, bool panes) {
    std::ifstream in(std::string(QV_CORPUS_DIR) + "/perf/pdf-spec-1-100.pdf", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty()) {
        state.SkipWithError("corpus missing");
        return;
    }
    QuorvantApp app;
    auto opened = app.open_bytes_with_focus(
        "pdf-spec-1-100.pdf", std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), true);
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    app.left_panel_open = panes;
    if (panes) {
        app.right_panel = quorvant_ui::state::RightPanel::Bookmarks;
    } else {
        app.right_panel.reset();
    }
    qt::Harness h([&](qt::Ui& ui) { (void)quorvant_ui::panels::side_panels::show(ui, app, ui.max_rect()); },
                  {1400, 800});
    h.run(3);
    for (auto _ : state) h.step();
}
void BM_AppSidePanelsRailOnlyFrame(benchmark::State& state) { side_panels_frame(state, false); }
void BM_AppSidePanelsFrame(benchmark::State& state) { side_panels_frame(state, true); }
BENCHMARK(BM_AppSidePanelsRailOnlyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppSidePanelsFrame)->Unit(benchmark::kMillisecond);

// File, Edit, View, Pages and Help from the registry's rows; File also holds the Pages rows as
// a submenu, which the benchmark keeps open.
std::vector<mm::Menu> registry_menus() {
    std::map<std::string, std::vector<mm::Node>> rows;
    for (const auto& s : quorvant_engine::commands::table()) {
        if (!s.menu) continue;
        mm::Item i;
        i.command = mm::CommandRef{std::string(s.id), nullptr};
        i.label = std::string(s.label);
        if (s.shortcut) {
            if (auto k = morvo_keymap::Key::parse(s.shortcut->key)) {
                i.key = mm::Chord{{s.shortcut->command, s.shortcut->control, false, s.shortcut->shift}, *k};
            }
        }
        rows[std::string(*s.menu)].push_back(mm::Node::item(std::move(i)));
    }
    std::vector<mm::Menu> out;
    for (const char* t : {"File", "Edit", "View", "Pages", "Help"}) out.push_back(mm::Menu{t, rows[t]});
    out[0].items.insert(out[0].items.begin(), mm::Node::submenu("Pages", rows["Pages"]));
    return out;
}

void BM_BarBodyMenuAndSubmenuOpen(benchmark::State& state) {
    std::vector<mm::Menu> menus = registry_menus();
    qt::Harness h(
        [&](qt::Ui& ui) {
            morvo_menu::bar::MenuBarUi bar;
            bar.menus = &menus;
            bar.id = qt::Id::root().with("bench-bar");
            bar.shortcut_style = morvo_menu::bar::ShortcutStyle::Other;
            std::move(bar).show(ui);
        },
        {1440, 900});
    h.run(2);
    h.click(h.get(qt::Role::MenuItem, "File").bounds.center());
    h.run(3);
    h.move_to(h.get(qt::Role::MenuItem, "Pages").bounds.center());
    h.run(3);
    if (!h.tree().find(qt::Role::MenuItem, "Organize pages")) state.SkipWithError("submenu not open");
    for (auto _ : state) h.step();
}
BENCHMARK(BM_BarBodyMenuAndSubmenuOpen)->Unit(benchmark::kMillisecond);

void BM_ShortcutsNothingPressed(benchmark::State& state) {
    QuorvantApp app;
    quorvant_ui::app::keys::Seams seams;
    quorvant_ui::app::keys::State st;
    bool ran = false;
    qt::Harness h([&](qt::Ui& ui) {
        if (ran) return;
        ran = true;
        for (auto _ : state) quorvant_ui::app::keys::shortcuts(app, ui.ctx(), seams, st);
    });
    h.step();
}
BENCHMARK(BM_ShortcutsNothingPressed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
