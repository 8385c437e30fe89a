// The field properties panel: opening the properties of one field of a generated 1,000-field
// form (the draft, its look, actions and the other fields' names read once), the comparison
// that turns an edited draft into its change set, and one headless frame of the panel for each
// of its eight tabs.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/document.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/prepare/open.hpp"
#include "quorvant_ui/tools/prepare/properties.hpp"

namespace {

namespace dr = quorvant_ui::tools::prepare::draft;
namespace pp = quorvant_ui::tools::prepare::properties;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::tools::prepare::FieldTab;

// A one-page form of `n` text fields, each a merged field and widget, with its xref worked out.
std::string form(std::size_t n) {
    std::vector<std::string> objects;
    std::string fields, annots;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t id = 4 + i;
        const double x = 20 + static_cast<double>(i % 20) * 29, y = 20 + static_cast<double>(i / 20) * 15;
        fields += std::to_string(id) + " 0 R ";
        objects.push_back("<< /FT /Tx /T (field" + std::to_string(i) + ") /TU (Tip " + std::to_string(i) +
                          ") /DA (/Helv 9 Tf 0 g) /Type /Annot /Subtype /Widget /P 3 0 R /Rect [" +
                          std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 27) + " " +
                          std::to_string(y + 12) + "] /MK << /BC [0 0 1] /BG [1 1 1] >> /BS << /W 1 /S /S >> >>");
    }
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    const auto add = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >> >>");
    add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + fields + "] >>");
    for (const auto& o : objects) add(o);
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t off : offsets) {
        std::string s = std::to_string(off);
        out += std::string(10 - s.size(), '0') + s + " 00000 n \n";
    }
    out += "trailer << /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::unique_ptr<QuorvantApp> app_with_form() {
    const std::string pdf = form(1000);
    auto app = std::make_unique<QuorvantApp>();
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
    if (!app->open_bytes_with_focus("form1000.pdf", bytes, true)) return nullptr;
    const auto* doc = app->tab_document(*app->active);
    if (!doc || !doc->fields || doc->fields->size() != 1000) return nullptr;
    return app;
}

void BM_OpenFieldProps(benchmark::State& state) {
    const auto app = app_with_form();
    if (!app) {
        state.SkipWithError("the generated form did not open");
        return;
    }
    for (auto _ : state) {
        dr::open_field_props(*app, "field500", 0);
        benchmark::DoNotOptimize(dr::field_draft(*app).get());
    }
}
BENCHMARK(BM_OpenFieldProps)->Unit(benchmark::kMicrosecond);

void BM_FieldDraftProps(benchmark::State& state) {
    const auto app = app_with_form();
    if (!app) {
        state.SkipWithError("the generated form did not open");
        return;
    }
    dr::open_field_props(*app, "field500", 0);
    dr::FieldDraft d = *dr::field_draft(*app);
    d.name = "renamed";
    d.tooltip = "";
    d.font_size = 11;
    d.width = 80;
    d.look->border_style = quorvant_forms::author::look::BorderStyle::Dashed;
    d.flags |= 1u << 13;
    for (auto _ : state) benchmark::DoNotOptimize(d.props());
}
BENCHMARK(BM_FieldDraftProps)->Unit(benchmark::kMicrosecond);

void BM_PanelFrame(benchmark::State& state) {
    const auto app = app_with_form();
    if (!app) {
        state.SkipWithError("the generated form did not open");
        return;
    }
    dr::open_field_props(*app, "field500", 0);
    dr::FieldDraft d = *dr::field_draft(*app);
    d.tab = static_cast<FieldTab>(state.range(0));
    // Each tab with its settings shown: the Calculate tab lists the 999 other names.
    d.format = quorvant_forms::af::Format::Number{2, 0, 0, "$", true};
    d.validate = quorvant_forms::af::Validate{0.0, 100.0};
    d.calculate = quorvant_forms::af::Calculate::Simple{0, {"field1", "field2"}};
    d.actions = {{quorvant_forms::actions::Trigger::MouseUp, quorvant_forms::actions::FieldAction::GoToPage{0}}};
    const auto tokens = quorvant_ui::theme::Tokens::light();
    quorvant_toolkit::Harness h([&](quorvant_toolkit::Ui& ui) { (void)pp::body(ui, d, tokens); }, {900, 900});
    h.run(3);
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
}
BENCHMARK(BM_PanelFrame)
    ->ArgName("tab")
    ->Arg(static_cast<int>(FieldTab::General))
    ->Arg(static_cast<int>(FieldTab::Appearance))
    ->Arg(static_cast<int>(FieldTab::Position))
    ->Arg(static_cast<int>(FieldTab::Options))
    ->Arg(static_cast<int>(FieldTab::Format))
    ->Arg(static_cast<int>(FieldTab::Validate))
    ->Arg(static_cast<int>(FieldTab::Calculate))
    ->Arg(static_cast<int>(FieldTab::Actions))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
