// Tab through the fields of a real three-page form (qpdf/form-document-defaults.pdf: its radio
// group r2 and Text Box 2 are on page 3) and the arrow-key steps through a radio group.

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "forms_window.hpp"
#include "quorvant_engine/edit.hpp"

namespace tab_test {

namespace {

using namespace forms_test;
namespace ed = quorvant_engine::edit;
using quorvant_forms::FieldKind;

constexpr const char* kForm = "qpdf/form-document-defaults.pdf";

struct Stop {
    std::string name;
    std::uint64_t widget;
    std::uint64_t page;
    friend bool operator==(const Stop&, const Stop&) = default;
};

// The fillable widgets in tab order, worked out here from the reader's tab positions.
std::vector<Stop> tab_stops(const fu::Fields& fields) {
    struct Keyed {
        std::size_t tab;
        Stop stop;
    };
    std::vector<Keyed> all;
    for (const auto& f : fields) {
        if ((f.flags & 1) || f.kind == FieldKind::PushButton || f.kind == FieldKind::Signature) continue;
        for (std::size_t i = 0; i < f.widgets.size(); ++i) {
            const auto& w = f.widgets[i];
            if (w.page && !w.hidden) all.push_back({w.tab_index, {f.name, i, *w.page}});
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const Keyed& a, const Keyed& b) { return a.tab < b.tab; });
    std::vector<Stop> out;
    for (const auto& k : all) out.push_back(k.stop);
    return out;
}

Stop stop_of(Window& w) {
    const auto& f = *w.view().forms.focus;
    return {f.field_name, f.widget, *w.field(f.field_name).widgets.at(f.widget).page};
}

TEST(FormTab, WalksTheTabOrderAcrossPagesAndWraps) {
    QV_REQUIRE_CORPUS();
    Window w(kForm);
    const std::vector<Stop> stops = tab_stops(w.fields());
    ASSERT_GE(stops.size(), 8u);
    // The last stop of page 1, then the first of page 3.
    std::size_t last_p1 = 0;
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i].page == 0) last_p1 = i;
    ASSERT_EQ(stops.at(last_p1 + 1).page, 2u);
    ASSERT_EQ(stops.back().page, 2u);
    const bool page3_shown = std::any_of(w.view().page_xforms.begin(), w.view().page_xforms.end(),
                                         [](const auto& e) { return e.first == 2; });
    ASSERT_FALSE(page3_shown) << "page 3 starts out of view";

    auto& view = w.view();
    view.forms.focus = fu::open_focus(w.field(stops[last_p1].name), stops[last_p1].widget);
    const std::size_t history = view.back.size();
    fu::tab_to_next_field(view, w.fields(), true);
    ASSERT_TRUE(view.forms.focus);
    EXPECT_EQ(stop_of(w), stops[last_p1 + 1]);
    EXPECT_TRUE(view.forms.focus->select_on_open);
    EXPECT_TRUE(view.forms.focus->wants_focus);
    EXPECT_EQ(view.page, 2u);
    EXPECT_EQ(view.back.size(), history + 1) << "one entry back to page 1";
    w.settle();

    // From the last stop of page 3 the walk wraps to the first one, back on page 1.
    view.forms.focus = fu::open_focus(w.field(stops.back().name), stops.back().widget);
    fu::tab_to_next_field(view, w.fields(), true);
    EXPECT_EQ(stop_of(w), stops.front());
    EXPECT_EQ(view.page, 0u);
    w.settle();
    // Shift+Tab from the first goes to the last.
    fu::tab_to_next_field(view, w.fields(), false);
    EXPECT_EQ(stop_of(w), stops.back());
    w.settle();

    // Every widget is a stop of its own: as many Tabs as stops come back to the start.
    view.forms.focus = fu::open_focus(w.field(stops.front().name), stops.front().widget);
    std::vector<Stop> walked;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        fu::tab_to_next_field(view, w.fields(), true);
        walked.push_back(stop_of(w));
    }
    std::vector<Stop> want(stops.begin() + 1, stops.end());
    want.push_back(stops.front());
    EXPECT_EQ(walked, want);
}

TEST(FormTab, TabCommitsTheTypingAndSkipsWhatCannotBeFilled) {
    QV_REQUIRE_CORPUS();
    Window w(kForm);
    auto& view = w.view();
    view.forms.focus = fu::open_focus(w.field("Text Box 1"), 0);
    view.forms.focus->text = "typed";
    fu::tab_to_next_field(view, w.fields(), true);
    ASSERT_TRUE(view.pending_edit);
    EXPECT_EQ(std::get<ed::FillIn>(view.pending_edit->value).field, "Text Box 1");
    ASSERT_TRUE(view.forms.committed);
    EXPECT_EQ(view.forms.committed->text, "typed");

    // Read-only fields, hidden widgets and widgets without a page are no stops.
    fu::Fields fields = w.fields();
    std::vector<std::string> skipped;
    for (auto& f : fields) {
        if (f.name == "Check Box 1") f.flags |= fu::flag::kReadOnly;
        if (f.name == "Check Box 2") f.widgets[0].hidden = true;
        if (f.name == "Check Box 3") f.widgets[0].page.reset();
    }
    const std::vector<Stop> stops = tab_stops(fields);
    view.forms.focus = fu::open_focus(w.field(stops.front().name), stops.front().widget);
    for (std::size_t i = 0; i < stops.size() + 1; ++i) {
        fu::tab_to_next_field(view, fields, true);
        ASSERT_TRUE(view.forms.focus);
        const std::string& name = view.forms.focus->field_name;
        EXPECT_TRUE(name != "Check Box 1" && name != "Check Box 2" && name != "Check Box 3") << name;
    }

    // A focus on a field that is gone opens nothing.
    view.forms.focus = fu::Focus{.field_name = "gone", .text = ""};
    fu::tab_to_next_field(view, fields, true);
    EXPECT_FALSE(view.forms.focus);
}

TEST(FormTab, ArrowStepsThroughTheShownButtonsOfARadioGroup) {
    QV_REQUIRE_CORPUS();
    Window w(kForm);
    auto& view = w.view();
    fu::Field r2 = w.field("r2");
    ASSERT_EQ(r2.widgets.size(), 3u);
    for (const auto& b : r2.widgets) ASSERT_TRUE(b.on_state);
    const auto picks = [&](const std::optional<ed::Edit>& e) -> std::optional<std::string> {
        if (!e) return std::nullopt;
        return std::get<quorvant_forms::FieldValue::Radio>(std::get<ed::FillIn>(e->value).value)
            .export_value;
    };
    r2.value = {*r2.widgets[0].on_state};
    view.forms.focus = fu::open_focus(r2, 0);
    view.forms.focus->text = "kept apart";
    EXPECT_EQ(picks(fu::step_radio(view, r2, 0, true)), r2.widgets[1].on_state);
    EXPECT_EQ(view.forms.focus->widget, 1u);
    EXPECT_FALSE(view.pending_edit) << "the step replaces the focus without committing";
    EXPECT_EQ(view.page, 2u) << "the button's page comes into view";
    EXPECT_EQ(picks(fu::step_radio(view, r2, 0, false)), r2.widgets[2].on_state) << "wraps";
    EXPECT_EQ(view.forms.focus->widget, 2u);
    // The selected button steps to nothing new.
    EXPECT_EQ(picks(fu::step_radio(view, r2, 2, true)), std::nullopt);
    EXPECT_EQ(view.forms.focus->widget, 0u);

    r2.widgets[1].hidden = true;
    EXPECT_EQ(picks(fu::step_radio(view, r2, 0, true)), r2.widgets[2].on_state) << "skips hidden";
    EXPECT_EQ(fu::step_radio(view, r2, 1, true), std::nullopt) << "a hidden button steps nowhere";
}

}  // namespace

}  // namespace tab_test
