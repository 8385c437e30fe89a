// The PDF/A dialog: what the active document declares, the level to check against, the
// findings of the last verification, and conversion. Verification reads every object and
// decodes page contents, which takes seconds on long documents, so it runs as a job that reads
// a copy; conversion is applied on the document's worker and then verified the same way. The
// frame only draws and takes answers in.

#include "quorvant_ui/dialogs/standards_ui.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_preflight/service.hpp"
#include "quorvant_preflight/xmp.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/busy_line.hpp"
#include "quorvant_ui/widgets/rounded_fill.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

#include <morvo_ui/combo.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace quorvant_ui::dialogs::standards_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace pf = quorvant_preflight;
using EngineDoc = quorvant_engine::document::Document;

constexpr std::string_view kHint = "Verify to see what the document needs.";
constexpr std::string_view kNoProblems = "No problems found: the document conforms to {level}.";
constexpr std::string_view kDeclaredLine = "Declared conformance: {shown}";
constexpr std::string_view kNone = "none";
constexpr std::string_view kIntentLine = "Output intent: {list}";
constexpr std::string_view kLevelCaption = "Conformance level:";
constexpr std::string_view kOnPage = " (page {p})";
constexpr std::string_view kNotFixable = "  \u00b7 not fixable here";
constexpr std::string_view kVerifying = "Verifying\u2026";
constexpr std::string_view kConverting = "Converting to PDF/A\u2026";
constexpr std::string_view kLevelSalt = "pdfa-level";

constexpr float kFrameMargin = 8;
constexpr float kListMax = 260;
constexpr float kListMin = 120;
constexpr float kRowGap = 6;  // between one finding's clause line and the next finding

// The message line of a finding: its template translated with the first "{}" filled.
std::string message_line(const pf::Issue& issue) {
    std::string line(i18n::t(issue.template_text));
    if (issue.detail)
        if (const auto at = line.find("{}"); at != std::string::npos) line.replace(at, 2, *issue.detail);
    if (issue.page) line += i18n::fmt(i18n::t(kOnPage), {{"p", std::to_string(*issue.page + 1)}});
    return line;
}

std::string clause_line(const pf::Issue& issue) {
    std::string line = "\nISO 19005 " + std::string(issue.clause);
    if (!issue.fixable) line += i18n::t(kNotFixable);
    return line;
}

// The heights the findings took when last drawn, for the list they belong to: rows out of
// view take their height without being laid out, so a list of thousands of findings costs
// what the rows in view cost.
struct RowHeights {
    std::uint64_t generation = 0;
    std::size_t count = 0;
    float width = 0;
    std::vector<float> heights;  // 0: not drawn yet
};

void findings(qt::Ui& ui, const PdfaFrame& f, const theme::Tokens& t) {
    const PdfaState& s = f.state;
    if (f.converting && f.converting()) {
        widgets::busy_line(ui, kConverting);
        return;
    }
    if (s.job || s.waiting) {
        widgets::busy_line(ui, kVerifying);
        return;
    }
    if (!s.report) {
        parts::wrapped(ui, i18n::t(kHint), t.text_secondary.color());
        return;
    }
    if (s.report->empty()) {
        parts::wrapped(ui, i18n::fmt(i18n::t(kNoProblems), {{"level", std::string(pf::label(pf::level_of(s.level)))}}),
                       t.text.color());
        return;
    }
    const float width = ui.available_size().x;
    RowHeights& cache = ui.ctx().memory().get_temp_mut_or_insert<RowHeights>(ui.make_id("pdfa-row-heights"), {});
    if (cache.generation != s.generation || cache.count != s.report->size() || cache.width != width) {
        cache = RowHeights{s.generation, s.report->size(), width, std::vector<float>(s.report->size(), 0)};
    }
    // Rows not drawn yet count as three lines until they are.
    const float guess = 3 * (ui.style().body_size * 1.4f) + kRowGap;
    const qt::Rect view = ui.clip_rect();
    for (std::size_t i = 0; i < s.report->size(); ++i) {
        const float top = ui.cursor().y;
        const float known = cache.heights[i];
        const float h = known > 0 ? known : guess;
        if (top > view.max.y || top + h < view.min.y) {
            ui.allocate_space({width, h});
            continue;
        }
        const pf::Issue& issue = (*s.report)[i];
        ui.vertical([&](qt::Ui& row) {
            parts::wrapped(row, message_line(issue), t.text.color());
            parts::wrapped(row, clause_line(issue), t.text_secondary.color());
            row.add_space(kRowGap);
        });
        cache.heights[i] = std::max(1.0f, ui.cursor().y - top);
    }
}

// The declaration of the active document, read again only when its state changed.
const pf::Declared* declared_of(const PdfaFrame& f) {
    const EngineDoc* doc = f.doc;
    if (!doc || !doc->editor) return nullptr;
    PdfaState& s = f.state;
    const DeclaredKey key = key_of(*doc);
    if (s.declared_key != key) {
        s.declared = f.services->preflight->declared(doc->editor->doc);
        s.declared_key = key;
    }
    return &s.declared;
}

}  // namespace

bool busy(const PdfaState& state, bool converting) {
    return state.job || state.waiting || converting;
}

bool body(qt::Ui& ui, const PdfaFrame& f, Pending& pending) {
    PdfaState& s = f.state;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());

    // A verification that ended without findings (stopped as unwanted, or failed) leaves the
    // hint; one that waited for the document starts once the document is free.
    if (s.job && !f.job_runs(s.job.get())) {
        s.job.reset();
        s.job_key.reset();
    }
    if (s.waiting && f.tab && !f.doc_busy()) f.verify(std::exchange(s.toast_level, std::nullopt));

    // 1.
    parts::title(ui, "PDF/A", 18);
    ui.add_space(6);

    // 2.-4. What the document declares.
    const pf::Declared* declared = declared_of(f);
    const std::optional<std::string> shown = declared ? pf::shown_conformance(*declared) : std::nullopt;
    const bool declares_pdfa = declared && declared->part;
    std::vector<std::string> intents = declared ? declared->output_intents : std::vector<std::string>{};
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::fmt(i18n::t(kDeclaredLine), {{"shown", shown ? *shown : std::string(i18n::t(kNone))}}));
        if (!declares_pdfa) return;
        row.add_space(8);
        const quorvant_engine::edit::Edit removal(quorvant_engine::edit::RemoveStandardId{0});
        if (widgets::pill_button_marked(row, i18n::edit_label(removal.label()), false, false).clicked()) {
            if (f.apply_edit(removal)) {
                f.drop_job();
                s.report.reset();
            }
        }
    });
    if (!intents.empty()) {
        std::string list;
        for (const auto& i : intents) list += (list.empty() ? "" : ", ") + i;
        parts::wrapped(ui, i18n::fmt(i18n::t(kIntentLine), {{"list", list}}), t.text_secondary.color());
    }
    ui.add_space(6);

    // 6. The level.
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view caption = i18n::t(kLevelCaption);
        row.label(caption);
        const std::uint8_t before = s.level;
        const std::uint8_t current = s.level == 0 ? 0 : 1;
        const qt::Response r =
            morvo_ui::combo::ComboBox::with(kLevelSalt, "")
                .selected_text(pf::label(pf::level_of(current)))
                .show_ui(row,
                         [&](qt::Ui& list) {
                             for (std::uint8_t i = 0; i < 2; ++i) {
                                 if (!workflows::js_ui::choice_entry(list, pf::label(pf::level_of(i)), i == current))
                                     continue;
                                 s.level = i;
                                 workflows::js_ui::close_choices(row, kLevelSalt);
                             }
                         })
                .response;
        workflows::js_ui::labelled_by(row, r, caption);
        if (s.level != before) {
            f.drop_job();
            s.report.reset();
            s.toast_level.reset();
        }
    });
    ui.add_space(6);

    // 8. The findings.
    parts::card(ui, kFrameMargin, [&](qt::Ui& inner) {
        qt::ScrollOptions o;
        o.id = inner.make_id("pdfa-findings");
        o.max_height = kListMax;
        qt::scroll_area(inner, o, [&](qt::Ui& list) {
            const float top = list.cursor().y;
            findings(list, f, t);
            const float used = list.min_rect().max.y - top;
            if (used < kListMin) list.allocate_space({1, kListMin - used});
        });
    });
    ui.add_space(10);

    // 10.-11. The actions, right to left; none while a job of the dialog runs.
    bool verify = false, convert = false;
    const bool idle = !busy(s, f.converting && f.converting());
    parts::buttons(ui, [&](qt::Ui& row) {
        row.add_enabled_ui(idle, [&](qt::Ui& in) {
            const qt::Response save = widgets::pill_button_marked(in, i18n::t("Save as PDF/A"), true, false);
            convert = save.clicked() && save.enabled;
            const qt::Response check = widgets::pill_button_marked(in, i18n::t("Verify"), false, false);
            verify = check.clicked() && check.enabled;
        });
        const qt::Response close = widgets::pill_button_marked(row, i18n::t("Close"), false, false);
        row.ctx().give_initial_focus(close.id);
        if (close.clicked()) pending.close = true;
    });
    if (convert) f.convert();
    else if (verify) f.verify(std::nullopt);
    return false;
}

}  // namespace quorvant_ui::dialogs::standards_ui
