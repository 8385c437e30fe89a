// The field properties panel: opening the properties of one field of a generated 1,000-field
// form (the draft, its look, actions and the other fields' names read once), the comparison
// that turns an edited draft into its change set, and one headless frame of the panel for each
// of its eight tabs. Several fields at once: the shared-properties draft of 500 selected fields,
// and one frame of the Inspector's Fields list for 5,000 fields over 100 pages.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/document.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/panels/right_panes.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/bulk_fields.hpp"
#include "quorvant_ui/app/field_props.hpp"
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

std::unique_ptr<QuorvantApp> app_with_form(std::size_t n = 1000) {
    const std::string pdf = form(n);
    auto app = std::make_unique<QuorvantApp>();
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
    if (!app->open_bytes_with_focus("form.pdf", bytes, true)) return nullptr;
    const auto* doc = app->tab_document(*app->active);
    if (!doc || !doc->fields || doc->fields->size() != n) return nullptr;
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

// The shared-properties draft of 500 selected text fields: every common value read and
// compared with the first field's.
void BM_SharedDraft(benchmark::State& state) {
    const auto app = app_with_form(500);
    if (!app) {
        state.SkipWithError("the generated form did not open");
        return;
    }
    const auto& doc = *app->tab_document(*app->active);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 500; ++i) names.push_back("field" + std::to_string(i));
    for (auto _ : state) {
        auto d = quorvant_ui::tools::bulk_fields::Draft::make(doc, names);
        if (!d) {
            state.SkipWithError(d.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(d->names.data());
    }
}
BENCHMARK(BM_SharedDraft)->Unit(benchmark::kMillisecond);

// One frame of the Fields list in the Inspector's scroll area: 5,000 fields over 100 pages,
// listed in the inspection's order backwards so that the sort has work to do; every row is
// laid out, only the visible ones are painted. With the tab-order arrows while preparing.
void BM_FieldsPaneFrame(benchmark::State& state) {
    namespace ins = quorvant_render::inspect;
    const bool preparing = state.range(0) != 0;
    ins::DocInfo info;
    std::vector<quorvant_forms::Field> fields;
    for (std::uint64_t p = 0; p < 100; ++p) {
        ins::PageInfo page;
        page.label = std::to_string(p + 1);
        info.pages.push_back(page);
    }
    for (std::size_t i = 5000; i-- > 0;) {
        const std::uint64_t page = i / 50;
        ins::Field rec;
        rec.name = "page" + std::to_string(page) + ".field" + std::to_string(i % 50);
        rec.page = page;
        rec.kind = i % 7 == 0 ? ins::FieldKind::CheckBox : ins::FieldKind::Text;
        rec.value = i % 3 == 0 ? std::optional<std::string>("A value longer than eighteen characters") : std::nullopt;
        rec.tooltip = "Tip";
        rec.rect = ins::Rect{20, 20, 120, 40};
        info.fields.push_back(rec);
        quorvant_forms::Field f;
        f.name = rec.name;
        quorvant_forms::Widget w;
        w.page = page;
        w.tab_index = (i * 7) % 50;
        f.widgets = {w};
        fields.push_back(std::move(f));
    }
    quorvant_ui::canvas::PrepareView view;
    view.current = quorvant_ui::canvas::WidgetRef{fields[10].name, 0};
    std::optional<quorvant_ui::panels::side_panels::NavTarget> navigate;
    std::optional<quorvant_engine::edit::Edit> edit;
    const auto tokens = quorvant_ui::theme::Tokens::light();
    quorvant_toolkit::Harness h(
        [&](quorvant_toolkit::Ui& ui) {
            quorvant_toolkit::ScrollOptions so;
            so.id = quorvant_toolkit::Id::root().with("fields-bench");
            quorvant_toolkit::scroll_area(ui, so, [&](quorvant_toolkit::Ui& inner) {
                benchmark::DoNotOptimize(
                    quorvant_ui::panels::right::fields(inner, tokens, info, fields, view, navigate, edit, preparing));
            });
        },
        {360, 900});
    h.run(3);
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
}
BENCHMARK(BM_FieldsPaneFrame)->ArgName("preparing")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
