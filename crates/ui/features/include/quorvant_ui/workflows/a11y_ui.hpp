#pragma once
// The accessibility records the application keeps between a check and the screens that show
// it (the check settings, the latest reports, the skipped rules and the alternate-text draft),
// and the bodies of the check-options dialog and the alternate-text editor.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_a11y/alt.hpp"
#include "quorvant_a11y/check.hpp"
#include "quorvant_a11y/rules.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/texture.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_ui::services {
class Jobs;
class Tabs;
}  // namespace quorvant_ui::services
namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs
namespace quorvant_ui::tools::tags_ui {
struct State;
}  // namespace quorvant_ui::tools::tags_ui

namespace quorvant_ui::workflows::a11y_ui {

using DocId = quorvant_engine::doc_state::DocId;
using quorvant_a11y::Category;
using quorvant_a11y::Rule;

// What the next check evaluates, edited in place by the options dialog.
struct CheckSettings {
    std::set<Rule> rules = quorvant_a11y::Options::defaults().rules;
    Category category = Category::Document;
    bool all_pages = true;
    std::uint64_t from_page = 1;  // 1-based
    std::uint64_t to_page = 1;    // 1-based, inclusive
    bool create_report = false;
    bool show_at_start = true;
};

// A report with the document it belongs to.
struct DocReport {
    DocId document;
    std::optional<quorvant_a11y::Report> report;
};

// The latest check, the one before it (same document, same options) and what the screen hides
// or shows of them.
struct A11yState {
    std::optional<DocReport> report;
    std::optional<DocReport> previous;
    std::optional<quorvant_a11y::Options> last_options;
    std::set<Category> collapsed;
    std::set<Rule> expanded;
    std::optional<Rule> explained;
};

// A preview image rendered on a worker, handed to the frame once.
struct PreviewSlot;

// The alternate-text editor's draft of one document's figures.
struct AltDraft {
    std::optional<DocId> document;
    std::size_t preview_for = 0;
    std::optional<quorvant_toolkit::TextureHandle> preview;
    std::vector<quorvant_a11y::alt::Figure> figures;
    std::vector<std::string> texts;
    std::vector<bool> decorative;
    std::size_t index = 0;
    // The render asked for (figure index and the document's change count) and its answer;
    // a render that gave nothing is not asked for again until either changes.
    std::optional<std::pair<std::size_t, std::uint64_t>> asked;
    std::shared_ptr<PreviewSlot> rendering;
};

// All of the above, held once by the application.
struct Records {
    CheckSettings settings;
    A11yState state;
    std::set<std::pair<DocId, Rule>> skipped_rules;
    std::optional<AltDraft> alt;
    // The Tags pane's state, made on first use.
    std::shared_ptr<tools::tags_ui::State> tags;
};

// The records `slot` holds, made there on first use.
Records& records(std::shared_ptr<Records>& slot);

// The rules of `category`, in rule order.
std::vector<Rule> rules_of(Category category);

// The zero-based pages a check covers on a document of `page_count` pages: none (all) when
// `all_pages`; else from `from_page` limited to the last page through `to_page` limited to
// the page count, 0 counting as 1 for either.
std::optional<std::vector<std::size_t>> pages_of(const CheckSettings& settings,
                                                 std::uint64_t page_count);

// The check's notice for the counted results.
std::string check_notice(std::size_t failed, std::size_t manual, std::size_t skipped);

// "{stem} Accessibility Report.html" for the document named `name`.
std::string report_file_name(const std::string& name);

// Year-month-day, each part zero-padded ("2027-01-01").
std::string date_text(std::int64_t year, std::uint32_t month, std::uint32_t day);

// The preview's scale and pixel rectangle for a figure's box: `lower` and `size` in displayed
// page points (each side of `size` at least 1), `ppp` pixels per point (at least 1).
struct PreviewClip {
    float scale = 1;
    std::array<std::int32_t, 2> origin{};
    std::array<std::int32_t, 2> size{};
};
PreviewClip preview_clip(quorvant_toolkit::Vec2 lower, quorvant_toolkit::Vec2 size, float ppp);

// The check-options dialog's body over the check settings in `records`, for the current tab's
// document.
void options_body(quorvant_toolkit::Ui& ui, services::Tabs& tabs, Records& records,
                  dialogs::Pending& pending);

// The alternate-text editor's body over the draft in `records`; the figure's preview is made on
// a worker that wakes the window through `jobs`' link.
void alt_body(quorvant_toolkit::Ui& ui, services::Tabs& tabs, services::Jobs& jobs,
              Records& records, dialogs::Pending& pending);

// The edit "Save & Close" issues for `draft`: one batch "Set alternate text", or none when no
// figure changed.
std::optional<quorvant_engine::edit::Edit> alt_edit(const AltDraft& draft);

}  // namespace quorvant_ui::workflows::a11y_ui
