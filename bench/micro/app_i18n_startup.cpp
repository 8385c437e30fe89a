// What the interface's languages and fonts add to start-up: the font set with every borrowed
// face loaded (the first build in a fresh process pays for fontconfig and the font files; the
// later lookups show the cost of asking again), and parsing a catalog of 2,800 lines made from
// the translation template.

#include <benchmark/benchmark.h>

#include "quorvant_toolkit/text.hpp"
#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/platform/system_fonts.hpp"
#include "quorvant_ui/theme/fonts.hpp"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace sf = quorvant_ui::platform::system_fonts;
namespace tx = quorvant_toolkit::text;

// In a fresh process: every slot's fontconfig query and file read, the font set, and the text
// engine over it.
void BM_FontSetFirstBuild(benchmark::State& state) {
    std::size_t faces = 0;
    for (auto _ : state) {
        tx::Fonts fonts(quorvant_ui::theme::installed_font_definitions(0));
        fonts.begin_pass(1);
        faces = quorvant_ui::theme::installed_font_definitions(0).faces.size();
    }
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_FontSetFirstBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

// The slots looked up again, each fontconfig query and file read anew.
void BM_EverySlotLookedUpAgain(benchmark::State& state) {
    const sf::Lookup system = sf::Lookup::system();
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (sf::Script s : sf::kScripts) found += sf::find_face(sf::spec(s), system, nullptr) ? 1 : 0;
        for (std::uint8_t k = 0; k < 3; ++k) found += sf::find_face(sf::fallback_spec(k), system, nullptr) ? 1 : 0;
    }
    state.counters["slots"] = static_cast<double>(found);
}
BENCHMARK(BM_EverySlotLookedUpAgain)->Unit(benchmark::kMillisecond);

std::string template_text() {
    // The checkout holds the build folder: look upwards from the program for the tool.
    std::filesystem::path tool;
    for (auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
         !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        if (std::filesystem::exists(dir / "scripts" / "i18n-template")) {
            tool = dir / "scripts" / "i18n-template";
            break;
        }
    }
    std::string out;
    FILE* pipe = ::popen(("python3 '" + tool.string() + "'").c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    ::pclose(pipe);
    return out;
}

// The template's lines with translations, repeated with numbered sources up to 2,800 lines.
std::string catalog_of(std::size_t lines) {
    const std::string tmpl = template_text();
    std::vector<std::pair<std::string, std::string>> keys;  // context, source
    for (std::size_t at = 0; at < tmpl.size();) {
        const auto end = tmpl.find('\n', at);
        const std::string line = tmpl.substr(at, end - at);
        at = end == std::string::npos ? tmpl.size() : end + 1;
        if (line.empty() || line.front() == '#') continue;
        const auto tab = line.find('\t');
        const std::string context = line.substr(0, tab);
        if (!context.empty() && context.front() == '@') continue;  // plain and contextual texts only
        keys.emplace_back(context, line.substr(tab + 1, line.size() - tab - 2));
    }
    std::string text;
    for (std::size_t i = 0; i < lines && !keys.empty(); ++i) {
        const auto& [context, source] = keys[i % keys.size()];
        std::string round;
        if (i >= keys.size()) round.append(" ").append(std::to_string(i / keys.size()));
        std::string s = source;
        // The copy's number goes before a trailing ellipsis, which both fields keep.
        const std::string ellipsis = "\u2026";
        std::string tail;
        if (s.ends_with(ellipsis)) {
            s.resize(s.size() - ellipsis.size());
            tail = ellipsis;
        }
        const std::string shown = s.append(round).append(tail);
        text.append(context).append("\t").append(shown).append("\tÜbersetzt: ").append(shown).append("\n");
    }
    return text;
}

void BM_CatalogParse2800Lines(benchmark::State& state) {
    const std::string text = catalog_of(2800);
    std::size_t errors = 0, plain = 0;
    for (auto _ : state) {
        const auto parsed = quorvant_ui::i18n::catalog::parse(text, 2);
        errors = parsed.errors.size();
        plain = parsed.catalog.plain_entries.size();
        benchmark::DoNotOptimize(plain);
    }
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["entries"] = static_cast<double>(plain);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CatalogParse2800Lines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
