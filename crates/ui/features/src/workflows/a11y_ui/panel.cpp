// The Accessibility pane: the invitation before a document's first check, then the summary, the
// comparison with the check before and the results by category. Only the pane's own view state
// changes here; what the user asks of the document goes back to the host as one action.

#include "quorvant_ui/workflows/a11y_panel.hpp"

#include <array>
#include <string>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::workflows::a11y_ui {

namespace qt = quorvant_toolkit;
using quorvant_a11y::Report;
using quorvant_a11y::RuleResult;
using quorvant_a11y::Status;

namespace {

// Shared by the icon of a failed rule and the header of a category with failures, so the two
// match.
constexpr qt::Color kRed = qt::Color::rgb(215, 55, 63);
constexpr float kMenuWidth = 170;

// Indexed by the numeric value of Rule, so the order must follow that enumeration. The array's
// length is tied to kRuleCount: an extra text won't compile, but a missing one compiles and leaves
// an empty string at the end. The texts double as translation keys, so rewording one also changes
// its key.
constexpr std::array<std::string_view, quorvant_a11y::kRuleCount> kExplanations{
    "Security settings must allow assistive technology to read the content (\"Enable text access "
    "for screen reader devices\"). Change the document's security to allow it.",
    "Pages that are only pictures of text can't be read aloud or searched. Recognize text (OCR) "
    "to add a text layer.",
    "Tags give the document a logical structure that assistive technology follows. Tag the "
    "document (Automatically tag PDF).",
    "Check that the tags read in the order a sighted reader would. Use the Reading Order tool or "
    "the Tags panel to correct it.",
    "Screen readers choose their voice from the document's language. Set it in Document "
    "Properties > Advanced > Language.",
    "The window should show a meaningful title rather than the file name. Set a title and "
    "Initial View > Show: Document Title.",
    "Documents of more than 20 pages need bookmarks for navigation. Add bookmarks for the main "
    "sections.",
    "Text must contrast enough with its background for people with low vision. Check the "
    "colours by eye or with a contrast tool.",
    "Everything on a page must be tagged or marked as an artifact (decoration, headers, "
    "footers). Tag the untagged content.",
    "Comments, links and fields must be in the tag tree to be announced. Tag the annotations.",
    "Pages with links, comments or fields should tab in structure order. The fix sets each "
    "page's tab order to Use Document Structure.",
    "Fonts must map their characters to Unicode so text can be read and copied. Fix the fonts "
    "or recreate the PDF.",
    "Video, sound and rich media must be tagged to be announced. Tag the multimedia "
    "annotations.",
    "Animation that flashes can cause seizures. Check scripts and media for flicker.",
    "Scripted content must be usable with a keyboard and assistive technology. Check the "
    "document's scripts.",
    "People may need more time to respond. Check that nothing has a time limit.",
    "Repeated navigation links should be skippable. Check links that appear on every page.",
    "Form fields must be in the tag tree (Form tags) to be announced. Tag the form fields.",
    "Each field needs a tooltip that says what to enter. Add one in Field Properties > General "
    "> Tooltip.",
    "Pictures need alternate text that describes them, or must be marked decorative. Add "
    "alternate text to each figure.",
    "Alternate text inside an element that already has alternate text is never read. Remove "
    "the inner alternate text.",
    "Alternate text on an element without page content is never reached. Remove it or attach "
    "the element to content.",
    "Alternate text on an element that contains a link or field hides that annotation from "
    "assistive technology. Move the alternate text.",
    "Formulas and similar non-text elements need alternate text. Add alternate text to them.",
    "Table rows belong directly in a table or its head, body or foot. Fix the table's tags.",
    "Table cells belong in a row. Fix the table's tags.",
    "Header cells (TH) tell listeners what each column or row holds. Mark the header cells.",
    "Irregular tables confuse cell navigation. Give every row the same number of cells "
    "(counting spans).",
    "A summary describes the table's purpose and layout. Add a Summary attribute to each table.",
    "List items belong in a list. Fix the list's tags.",
    "List labels and bodies belong in a list item. Fix the list's tags.",
    "Heading levels shouldn't skip (an H1 followed by an H3). Retag the headings.",
};

// The icon's name is a view, so it must refer to text that outlives the value, as the literals in
// look_of do.
struct StatusLook {
    std::string_view icon;
    qt::Color colour;
};

StatusLook look_of(Status status, const theme::Tokens& tokens) {
    switch (status) {
    case Status::Passed: return {"circle-check", qt::Color::rgb(45, 157, 79)};
    case Status::Failed: return {"circle-x", kRed};
    case Status::Manual: return {"circle-help", qt::Color::rgb(217, 142, 4)};
    // Leaves the switch for the return below it, so a value outside the enumeration gets the muted
    // look as well.
    case Status::Skipped: break;
    }
    return {"circle-dashed", tokens.text_muted.color()};
}

std::string_view status_of(Status status) { return i18n::t(quorvant_a11y::status_text(status)); }

// Passed rules have no field; compare_section derives their number by subtraction.
struct Counts {
    std::size_t failed = 0, manual = 0, skipped = 0;
};

Counts count(const Report& report) {
    Counts c;
    for (const RuleResult& r : report.results) {
        // Each comparison adds 0 or 1.
        c.failed += r.status == Status::Failed;
        c.manual += r.status == Status::Manual;
        c.skipped += r.status == Status::Skipped;
    }
    return c;
}

// Names the most pressing kind only: failures, then manual checks, then skipped rules. With 0
// failed, 3 manual and 1 skipped it gives the 3 manual checks. summary_rows adds the manual count
// on a line of its own when failures have taken this one.
std::string summary(const Counts& c) {
    if (c.failed == 1) return std::string(i18n::t("1 issue"));
    if (c.failed > 1) return i18n::fmt(i18n::t("{n} issues"), {{"n", std::to_string(c.failed)}});
    if (c.manual > 0) return std::string(i18n::t("Needs manual check")) + ": " + std::to_string(c.manual);
    if (c.skipped > 0) return std::string(i18n::t("Skipped")) + ": " + std::to_string(c.skipped);
    return std::string(i18n::t("No issues found"));
}

void secondary_text(qt::Ui& ui, std::string_view text, const theme::Tokens& tokens) {
    (void)widgets::wrapped_text(ui, text, qt::LabelFont{}, tokens.text_secondary.color(), false);
}

// Each item is centred in the same way: a band of the full width is reserved, then the item is
// placed half its own width to the left of the band's middle. In a column 300 wide, a text of 200
// starts 50 in.
void invitation(qt::Ui& ui, const theme::Tokens& tokens, std::optional<A11yAction>& action) {
    ui.add_space(24);
    ui.vertical([&](qt::Ui& col) {
        const float w = col.available_size().x;
        const qt::Rect band = col.allocate_space({w, 32});
        widgets::icons::paint(col, qt::Rect::from_min_size({band.center().x - 16, band.min.y}, {32, 32}),
                              "accessibility", tokens.text_muted.color(), 32);
        col.add_space(6);
        const std::string_view text = i18n::t("This document hasn't been checked yet.");
        const qt::LabelFont font;
        // Limited to the column, since a longer text would otherwise start to the left of it in a
        // narrow pane.
        const float tw = std::min(widgets::text_width(col.ctx(), text, font), w);
        const qt::Rect line = col.allocate_space({w, 18});
        col.put(qt::Rect::from_min_size({line.center().x - tw / 2, line.min.y}, {tw, 18}),
                [&](qt::Ui& u) { u.label_sized(text, u.style().body_size, tokens.text_secondary.color()); });
        col.add_space(6);
        const std::string_view label = i18n::t("Check for accessibility");
        // The text's width plus 32 for the button's ends; a label 120 wide gives a pill of 152.
        const float pw = widgets::text_width(col.ctx(), label, widgets::kit::font("medium", 13)) + 32;
        const qt::Rect pill = col.allocate_space({w, 28});
        col.put(qt::Rect::from_min_size({pill.center().x - pw / 2, pill.min.y}, {pw, 28}), [&](qt::Ui& u) {
            if (widgets::pill_button_marked(u, label, true, false).clicked())
                action = A11yAction{A11yAction::OpenOptions{}};
        });
    });
}

void summary_rows(qt::Ui& ui, const theme::Tokens& tokens, const Counts& c,
                  std::optional<A11yAction>& action) {
    ui.horizontal([&](qt::Ui& row) {
        row.label_sized(summary(c), row.style().body_size, tokens.text_secondary.color());
        // This part is laid out from the right, so the first button added ends up at the right
        // edge and the report button to its left.
        row.horizontal_rtl([&](qt::Ui& end) {
            if (widgets::pill_button_marked(end, i18n::t("Check again"), false, false).clicked())
                action = A11yAction{A11yAction::CheckAgain{}};
            const qt::Response report = widgets::pill_button_marked(end, i18n::t("Report"), false, false);
            qt::tooltip(end, report, i18n::t("Show the accessibility report"));
            if (report.clicked()) action = A11yAction{A11yAction::ShowReport{}};
        });
    });
    // Without failures the summary line already gives the manual count, and this row would repeat
    // it.
    if (c.failed > 0 && c.manual > 0)
        secondary_text(ui, std::string(i18n::t("Needs manual check")) + ": " + std::to_string(c.manual), tokens);
}

// Returns a pointer into the report, so it is valid only while the report lives, or null when the
// report has no result for the rule.
const RuleResult* result_of(const Report& report, Rule rule) {
    for (const RuleResult& r : report.results) {
        if (r.rule == rule) return &r;
    }
    return nullptr;
}

// Shows the totals of both reports side by side, then the rules whose outcome differs. Both
// reports are expected to concern the same document, which results checks before the call.
void compare_section(qt::Ui& ui, const theme::Tokens& tokens, const Report& before, const Report& now) {
    const qt::Id id = ui.id().with("a11y-compare-open");
    // Whether the section is open is kept in the context's temporary memory rather than in
    // A11yState, and starts as open.
    bool& open = ui.ctx().memory().get_temp_mut_or_insert<bool>(id, true);
    ui.horizontal([&](qt::Ui& row) {
        // The chevron and the title are two separate targets. Their clicks are gathered into one
        // flag, so the state flips once at most per frame.
        bool toggle = widgets::icons::button(row, open ? "chevron-down" : "chevron-right", false,
                                             i18n::t(open ? "Collapse" : "Expand"), 20)
                          .clicked();
        const std::string_view title = i18n::t("Compare");
        const qt::LabelFont font = widgets::kit::font("semibold", 13);
        const float tw = widgets::text_width(row.ctx(), title, font);
        const qt::Response r = row.allocate_with_id(row.make_id("compare-title"), {tw, 20}, qt::Sense::clicks());
        widgets::paint_left(row, r.rect.min.x, r.rect.center().y, title, font, tokens.text.color(), tw + 1);
        row.access_node(r, qt::Role::Button, title).expanded = open;
        toggle |= r.clicked();
        if (toggle) open = !open;
    });
    // Tested after the header has handled its click, so opening or closing takes effect in the
    // same frame.
    if (!open) return;
    constexpr std::string_view kArrow = " \u2192 ";
    const Counts b = count(before), n = count(now);
    // Whatever is not failed, manual or skipped counts as passed: 32 results with 3 failed, 2
    // manual and 1 skipped leave 26. A new status would be counted as passed here until it is
    // subtracted too.
    auto passed = [](const Report& r) {
        return r.results.size() - count(r).failed - count(r).manual - count(r).skipped;
    };
    // Each entry pairs a status with its count before and its count now, in the order of the lines
    // on screen.
    const std::array<std::pair<Status, std::pair<std::size_t, std::size_t>>, 4> lines{{
        {Status::Passed, {passed(before), passed(now)}},
        {Status::Failed, {b.failed, n.failed}},
        {Status::Manual, {b.manual, n.manual}},
        {Status::Skipped, {b.skipped, n.skipped}},
    }};
    for (const auto& [status, numbers] : lines) {
        secondary_text(ui, std::string(status_of(status)) + ": " + std::to_string(numbers.first) +
                               std::string(kArrow) + std::to_string(numbers.second),
                       tokens);
    }
    for (const RuleResult& r : now.results) {
        // The current report leads, so a rule found only in the earlier one is not listed, and one
        // found only in the current one is passed over for want of a counterpart. A change in the
        // number of findings is enough: a rule that fails both times, first with 4 findings and
        // then with 2, appears.
        const RuleResult* was = result_of(before, r.rule);
        if (!was || (was->status == r.status && was->findings.size() == r.findings.size())) continue;
        secondary_text(ui, std::string(i18n::t(quorvant_a11y::rule_name(r.rule))) + ": " +
                               std::string(status_of(was->status)) + " (" +
                               std::to_string(was->findings.size()) + ")" + std::string(kArrow) +
                               std::string(status_of(r.status)) + " (" +
                               std::to_string(r.findings.size()) + ")",
                       tokens);
    }
}

// A category's header; true when clicked.
bool category_header(qt::Ui& ui, const theme::Tokens& tokens, Category category, std::size_t failed,
                     bool folded) {
    bool toggle = false;
    // Each header names its title area "title", so the scope is what keeps the ids of the
    // categories apart. It uses the untranslated name, which doesn't vary with the language.
    ui.push_id(quorvant_a11y::category_name(category), [&](qt::Ui& scoped) {
        scoped.horizontal([&](qt::Ui& row) {
            toggle |= widgets::icons::button(row, folded ? "chevron-right" : "chevron-down", false,
                                             i18n::t(folded ? "Expand" : "Collapse"), 20)
                          .clicked();
            const std::string name(i18n::t(quorvant_a11y::category_name(category)));
            // One failure has its own text because the general one is worded in the plural.
            // Without failures the bare name is shown.
            const std::string text =
                failed == 0   ? name
                : failed == 1 ? i18n::fmt(i18n::t("{label} (1 issue)"), {{"label", name}})
                              : i18n::fmt(i18n::t("{label} ({n} issues)"),
                                          {{"label", name}, {"n", std::to_string(failed)}});
            const qt::LabelFont font = widgets::kit::font("semibold", 13);
            const float tw = widgets::text_width(row.ctx(), text, font);
            const qt::Response r = row.allocate_with_id(row.make_id("title"), {tw, 20}, qt::Sense::clicks());
            widgets::paint_left(row, r.rect.min.x, r.rect.center().y, text, font,
                                failed > 0 ? kRed : tokens.text.color(), tw + 1);
            // Assistive technology is told whether the category is open, which is the opposite of
            // `folded`.
            row.access_node(r, qt::Role::Button, text).expanded = !folded;
            toggle |= r.clicked();
        });
    });
    return toggle;
}

// The entries that concern the document put a request in `action`; Explain alone changes the
// pane's own state.
void rule_menu(qt::Ui& menu, const RuleResult& result, A11yState& state, std::optional<A11yAction>& action) {
    (void)menu.allocate_space({kMenuWidth, 0});
    // The entry stays visible but disabled where no automatic fix is offered, and `fixable` holds
    // that decision.
    menu.add_enabled_ui(fixable(result.rule, result.status), [&](qt::Ui& m) {
        if (qt::menu_item(m, i18n::t("Fix")).clicked()) action = A11yAction{A11yAction::Fix{result.rule}};
    });
    // A rule that was skipped can't be skipped again.
    menu.add_enabled_ui(result.status != Status::Skipped, [&](qt::Ui& m) {
        if (qt::menu_item(m, i18n::t("Skip Rule")).clicked())
            action = A11yAction{A11yAction::SkipRule{result.rule}};
    });
    if (qt::menu_item(menu, i18n::t("Explain")).clicked()) {
        // One rule is explained at a time. Choosing Explain on the same rule again hides the text,
        // and choosing it on another moves it there.
        if (state.explained == result.rule) state.explained.reset();
        else state.explained = result.rule;
    }
    menu.separator();
    // From here on the entries concern the whole report, not the rule that was clicked.
    if (qt::menu_item(menu, i18n::t("Check Again")).clicked()) action = A11yAction{A11yAction::CheckAgain{}};
    if (qt::menu_item(menu, i18n::t("Show Report")).clicked()) action = A11yAction{A11yAction::ShowReport{}};
    if (qt::menu_item(menu, i18n::t("Options\u2026")).clicked()) action = A11yAction{A11yAction::OpenOptions{}};
}

// The frame under a rule row that holds its explanation or its findings: 46 points in from the
// left, 4 from the right, 6 below.
void indented(qt::Ui& ui, float spacing, const std::function<void(qt::Ui&)>& contents) {
    const qt::Rect m = ui.max_rect();
    const qt::Vec2 at = ui.cursor();
    // The frame is at least 1 wide however narrow the pane, and its height is practically
    // unlimited because the contents decide it. With the cursor at 0 and the right edge at 300 it
    // spans 46 to 296.
    const qt::Rect inner{{at.x + 46, at.y}, {std::max(at.x + 47, m.max.x - 4), at.y + 1e9f}};
    qt::Ui child = ui.child_ui(inner, qt::Flow::TopDown, ui.next_auto_id());
    // A negative value means that the inherited line spacing is kept.
    if (spacing >= 0) child.set_spacing({child.spacing().x, spacing});
    contents(child);
    // The child is laid out on its own, so the parent has to be moved past what was used, or the
    // next row would be drawn over it. The maxima keep the rectangle from turning inside out if
    // the contents took no space.
    const qt::Rect used = child.min_rect();
    ui.advance(qt::Rect{{at.x, at.y}, {std::max(used.max.x, at.x), std::max(used.max.y, at.y)}});
    ui.add_space(6);
}

void finding_row(qt::Ui& ui, const theme::Tokens& tokens, const quorvant_a11y::Finding& f, std::size_t i,
                 std::optional<A11yAction>& action) {
    // The finding composes its own sentence and calls back for translation, so the text is formed
    // in the interface language.
    const std::string text = f.said([](std::string_view s) { return std::string(i18n::t(s)); });
    const qt::Response shown = widgets::wrapped_text(ui, text, qt::LabelFont{}, tokens.text_secondary.color(), false);
    // With neither a tag nor a page there is nowhere to go, and the finding stays plain text.
    if (!f.element && !f.page) return;
    // The text is already drawn; this lays a clickable area over it. The index is part of the id
    // because two findings may read the same.
    const qt::Response r = ui.interact(shown.rect, ui.id().with("finding").with(static_cast<std::uint64_t>(i)),
                                       qt::Sense::clicks());
    ui.access_node(r, qt::Role::Link, text);
    if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
    qt::tooltip(ui, r, i18n::t(f.element ? "Tags" : "Go to the page"));
    if (!r.clicked()) return;
    const std::optional<Area> area = f.rect ? std::optional<Area>(*f.rect) : std::nullopt;
    // The tag wins when both are known, and the page goes along as an extra. In the other branch
    // the page must be present, as the early return above has dealt with findings that have
    // neither, so it can be read without a test.
    if (f.element) {
        std::optional<std::uint64_t> page;
        if (f.page) page = *f.page;
        action = A11yAction{A11yAction::ShowTag{page, area, *f.element}};
    } else {
        action = A11yAction{A11yAction::GoToPage{*f.page, area}};
    }
}

// Draws one result and, beneath it, its explanation and its findings, which are shown or hidden
// independently of each other.
void rule_row(qt::Ui& ui, const theme::Tokens& tokens, const RuleResult& result, A11yState& state,
              std::optional<A11yAction>& action) {
    const std::string text = std::string(i18n::t(quorvant_a11y::rule_name(result.rule))) + " - " +
                             std::string(status_of(result.status));
    const StatusLook look = look_of(result.status, tokens);
    const qt::LabelFont font{12.5f, {}, false};
    // Taller text raises the row, but it is never lower than 18, which leaves room for the icon of
    // 15.
    const float h = std::max(ui.ctx().labels().measure(text, font, 0).y, 18.0f);
    // The id comes from the rule's number, not its place in the list, so it stays the same if the
    // results change order.
    const qt::Response r = ui.allocate_with_id(ui.id().with("rule").with(static_cast<std::uint64_t>(result.rule)),
                                               {ui.available_size().x, h}, qt::Sense::clicks());
    widgets::icons::paint(ui, qt::Rect::from_min_size({r.rect.min.x + 24, r.rect.center().y - 7.5f}, {15, 15}),
                          look.icon, look.colour, 15);
    // The text starts 45 in: 24 of indent, 15 of icon and 6 of gap. The same 45 is taken from the
    // width, so these numbers have to change together.
    widgets::paint_left(ui, r.rect.min.x + 24 + 15 + 6, r.rect.center().y, text, font, tokens.text.color(),
                        r.rect.width() - 45);
    // A rule without findings reports no state at all, so it isn't announced as something that can
    // be opened.
    ui.access_node(r, qt::Role::Button, text).expanded =
        result.findings.empty() ? std::nullopt : std::optional<bool>(state.expanded.contains(result.rule));
    if (r.clicked() && !result.findings.empty()) {
        // `erase` returns how many entries it removed. Zero means the rule was closed, so it is
        // inserted, and the two calls together act as a toggle.
        if (!state.expanded.erase(result.rule)) state.expanded.insert(result.rule);
    }
    // Comes before the explanation is drawn, so that a choice of Explain can show in the same
    // frame.
    qt::context_menu(ui, r, [&](qt::Ui& menu) { rule_menu(menu, result, state, action); });
    if (state.explained == result.rule) {
        indented(ui, -1, [&](qt::Ui& in) { secondary_text(in, i18n::t(explanation(result.rule)), tokens); });
    }
    // The findings are tested again because the set of open rules is kept apart from the report: a
    // rule opened under one report may have no findings in the next.
    if (state.expanded.contains(result.rule) && !result.findings.empty()) {
        indented(ui, 2, [&](qt::Ui& in) {
            for (std::size_t i = 0; i < result.findings.size(); ++i)
                finding_row(in, tokens, result.findings[i], i, action);
        });
    }
}

// Requires a report that is present and belongs to the active document; `panel` checks this before
// the call, and the pointers are followed here without a test.
void results(qt::Ui& ui, const theme::Tokens& tokens, A11yState& state, DocId active,
             std::optional<A11yAction>& action) {
    const Report& report = *state.report->report;
    const Counts c = count(report);
    summary_rows(ui, tokens, c, action);
    // The earlier report is compared only if it belongs to the document now shown, so two
    // documents are never set against each other.
    if (state.previous && state.previous->document == active && state.previous->report)
        compare_section(ui, tokens, *state.previous->report, report);
    ui.add_space(6);
    // Goes through the categories by number, and each one gets a header even if the report has no
    // result in it.
    for (std::size_t k = 0; k < quorvant_a11y::kCategoryCount; ++k) {
        const auto category = static_cast<Category>(k);
        // Counted before the folding is looked at, because the header shows the number for a
        // folded category too.
        std::size_t failed = 0;
        for (const RuleResult& r : report.results) {
            failed += quorvant_a11y::rule_category(r.rule) == category && r.status == Status::Failed;
        }
        // Read before the header is drawn. A click changes the set at once, but the rows below
        // follow this value and change with the next frame.
        const bool folded = state.collapsed.contains(category);
        if (category_header(ui, tokens, category, failed, folded)) {
            if (folded) state.collapsed.erase(category);
            else state.collapsed.insert(category);
        }
        if (folded) continue;
        for (const RuleResult& r : report.results) {
            if (quorvant_a11y::rule_category(r.rule) == category) rule_row(ui, tokens, r, state, action);
        }
    }
}

}  // namespace

// Returns the untranslated text, which rule_row passes through translation, or an empty view for a
// number beyond the table.
std::string_view explanation(Rule rule) {
    const auto i = static_cast<std::size_t>(rule);
    return i < kExplanations.size() ? kExplanations[i] : std::string_view();
}

// Offers a fix for three rules, and only while they fail; a passed, manual or skipped result keeps
// the entry disabled. Another rule added here also needs whoever handles A11yAction::Fix to deal
// with it.
bool fixable(Rule rule, Status status) {
    return status == Status::Failed &&
           (rule == Rule::PrimaryLanguage || rule == Rule::Title || rule == Rule::TabOrder);
}

// Draws the pane for one frame and returns what the user asked for, or no value in a frame without
// a request. The parts share one optional, so a later request in the same frame replaces an
// earlier one.
std::optional<A11yAction> panel(qt::Ui& ui, const theme::Tokens& tokens, A11yState& state, DocId active) {
    std::optional<A11yAction> action;
    // The invitation also appears when the held report belongs to another document, or when the
    // entry exists without a report in it.
    if (!state.report || state.report->document != active || !state.report->report) {
        invitation(ui, tokens, action);
        return action;
    }
    results(ui, tokens, state, active, action);
    return action;
}

}  // namespace quorvant_ui::workflows::a11y_ui
