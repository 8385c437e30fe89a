// A pushed button's standard action after the frame: resets and show/hide over the fields a
// listed name covers, page steps, named actions, addresses, layers, alerts, submits, scripts.

#include <gtest/gtest.h>

#include <variant>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/frame_requests.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace buttons_test {

namespace {

namespace fu = quorvant_ui::tools::forms_ui;
namespace cv = quorvant_ui::canvas;
namespace ed = quorvant_engine::edit;
namespace ins = quorvant_render::inspect;
using quorvant_forms::af::ButtonAction;

// Runs fu::run_button with a recording host and checks the three places where its effects can
// land: the list of host calls, the page on the view and the pending edit on the view. Host
// answers each query with a fixed value and writes requests down as short strings, so a table row
// can compare the exact sequence. Edits don't pass through the host's methods; run_button leaves
// them in v.pending_edit, where the tests unpack the variant. Calls and view state would carry
// over between runs, so each run_button call gets a host of its own.
struct Host : cv::FrameHost {
    cv::DocView v;
    std::vector<std::string> calls;
    // The answer set_layer_state gives back; a test sets it before the button runs.
    bool layers_change = false;
    std::vector<std::pair<ins::LayerOp, ins::ObjId>> layer_ops;

    // Pages count from 0, so the last of the 12 is 11. Page 4 lies away from both ends, which lets
    // next, previous, first and last land on four different pages: 5, 3, 0 and 11.
    Host() {
        v.page_count = 12;
        v.page = 4;
    }
    cv::DocView* view(std::size_t) override { return &v; }
    bool document_found(std::size_t) override { return true; }
    std::optional<std::string> document_path(std::size_t) override { return std::nullopt; }
    // Has to agree with v.page_count, so that a jump beyond the end stops at page 11 whichever of
    // the two counts is used.
    std::uint64_t page_count(std::size_t) override { return 12; }
    void set_notice(std::string t) override { calls.push_back("notice " + t); }
    bool execute(std::string_view id) override {
        calls.push_back("execute " + std::string(id));
        return true;
    }
    void open_print() override { calls.push_back("print"); }
    void request_button_url(const std::string& a) override { calls.push_back("url " + a); }
    // Keeps the operations of the latest call only and folds the preserve flag into the logged
    // text, so comparing `calls` checks the flag as well.
    bool set_layer_state(std::size_t, const std::vector<std::pair<ins::LayerOp, ins::ObjId>>& ops,
                         bool preserve) override {
        layer_ops = ops;
        calls.push_back(preserve ? "layers keeping radio groups" : "layers");
        return layers_change;
    }
};

// Only the name is filled in, because whether a listed name covers a field depends on names alone.
// The list is taken by value so that its strings can be moved out.
fu::Fields named(std::vector<std::string> names) {
    fu::Fields out;
    for (auto& n : names) {
        fu::Field f;
        f.name = std::move(n);
        out.push_back(std::move(f));
    }
    return out;
}

// "addressline" begins with the same letters as "address" but has no dot after them, so it must
// not count as a descendant. The order matters too: the expected lists and changes[2] below follow
// it.
const fu::Fields kFields = named({"address", "address.street", "address.city", "addressline", "zip"});

// Unpacks the queued reset. Nullopt stands for a reset of every field, while an empty list resets
// none. The failure paths return nullopt as well, but by then an EXPECT has already failed the
// test; ASSERT can't be used here, since it needs a function returning void.
std::optional<std::vector<std::string>> cleared(const Host& h) {
    EXPECT_TRUE(h.v.pending_edit);
    if (!h.v.pending_edit) return {};
    const auto* c = std::get_if<ed::ClearForm>(&h.v.pending_edit->value);
    EXPECT_TRUE(c);
    EXPECT_EQ(h.v.pending_edit->label().text, "Clear form");
    return c ? c->fields : std::nullopt;
}

TEST(FormButtons, ResetCoversTheListedFieldsAndTheirDescendants) {
    using Names = std::vector<std::string>;
    struct Row {
        const char* name;
        ButtonAction::ResetForm reset;
        // Nullopt and Names{} are different expectations: the first is a reset without a list, the
        // second a list that matched nothing.
        std::optional<Names> want;
    };
    const Row rows[] = {
        {"a listed name and what lies below it", {{"address"}, false},
         Names{"address", "address.street", "address.city"}},
        {"everything but those", {{"address"}, true}, Names{"addressline", "zip"}},
        {"no list: every field", {{}, false}, std::nullopt},
        {"no list with exclude: still every field", {{}, true}, std::nullopt},
        {"names that match nothing: an empty list", {{"nothing", "addr"}, false}, Names{}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Host h;
        // The typing sits in "zip", which the first row does not reset, so the row also shows that
        // the focus goes even when its own field isn't covered.
        h.v.forms.focus = fu::Focus{.field_name = "zip", .text = "typed"};
        fu::run_button(h, 0, "Reset", ButtonAction{r.reset}, kFields);
        EXPECT_EQ(cleared(h), r.want);
        EXPECT_FALSE(h.v.forms.focus) << "the typing is dropped, not committed";
        // A commit of changed text would leave its focus here, so an empty slot shows that the
        // typing did not take that path.
        EXPECT_FALSE(h.v.forms.committed);
        EXPECT_TRUE(h.calls.empty());
    }
}

TEST(FormButtons, ShowAndHideSetOnlyTheHiddenState) {
    Host h;
    // The flag after the names picks the direction: true hides, false shows.
    fu::run_button(h, 0, "B", ButtonAction{ButtonAction::Hide{{"address"}, true}}, kFields);
    ASSERT_TRUE(h.v.pending_edit);
    const auto& batch = std::get<ed::Batch>(h.v.pending_edit->value);
    EXPECT_EQ(batch.label, "Hide a field");
    // All three covered fields travel in a single edit of the batch, not in one edit each.
    ASSERT_EQ(batch.edits.size(), 1u);
    const auto& changes = std::get<ed::RunJavaScript>(batch.edits[0].value).changes;
    ASSERT_EQ(changes.size(), 3u);
    // Changes come in field order, so the last of the three is "address.city".
    EXPECT_EQ(changes[2].name, "address.city");
    for (const auto& c : changes) {
        // Display 1 is the hidden state and 0, checked further down, the shown one.
        EXPECT_EQ(c.display, 1u);
        EXPECT_FALSE(c.value);
        EXPECT_FALSE(c.read_only);
        EXPECT_FALSE(c.required);
    }

    Host s;
    fu::run_button(s, 0, "B", ButtonAction{ButtonAction::Hide{{"zip"}, false}}, kFields);
    ASSERT_TRUE(s.v.pending_edit);
    const auto& shown = std::get<ed::Batch>(s.v.pending_edit->value);
    EXPECT_EQ(shown.label, "Show a field");
    EXPECT_EQ(std::get<ed::RunJavaScript>(shown.edits[0].value).changes.at(0).display, 0u);

    // An empty list covers nothing here, unlike in a reset, where it stands for every field.
    for (const std::vector<std::string>& names : {std::vector<std::string>{}, {"nothing"}}) {
        Host n;
        fu::run_button(n, 0, "B", ButtonAction{ButtonAction::Hide{names, true}}, kFields);
        EXPECT_FALSE(n.v.pending_edit) << "nothing covered, no step";
    }
}

TEST(FormButtons, NamedActionsPagesAndNotices) {
    struct Row {
        const char* name;
        ButtonAction action;
        std::vector<std::string> calls;
        // The page after the action; 4 means the button did not move the view.
        std::uint64_t page;
    };
    const Row rows[] = {
        {"print", ButtonAction::Named{"Print"}, {"print"}, 4},
        {"save as", ButtonAction::Named{"SaveAs"}, {"execute file.save_as"}, 4},
        {"next page", ButtonAction::Named{"NextPage"}, {}, 5},
        {"previous page", ButtonAction::Named{"PrevPage"}, {}, 3},
        {"last page", ButtonAction::Named{"LastPage"}, {}, 11},
        {"first page", ButtonAction::Named{"FirstPage"}, {}, 0},
        {"another name", ButtonAction::Named{"GoBack"},
         {"notice Go: the GoBack action isn't supported yet"}, 4},
        {"go to a page", ButtonAction::GoToPage{7}, {}, 7},
        {"beyond the last page", ButtonAction::GoToPage{99}, {}, 11},
        {"an address", ButtonAction::Uri{"https://example.org/"}, {"url https://example.org/"}, 4},
        {"an alert shows its text unchanged", ButtonAction::Alert{"Done {not a placeholder}"},
         {"notice Done {not a placeholder}"}, 4},
        {"a submit sends nothing", ButtonAction::SubmitForm{"https://example.org/in"},
         {"notice Go submits the form to https://example.org/in; Kestrelon PDF doesn't send "
          "form data. Save the document to keep your entries."},
         4},
        {"a script, until scripts run", ButtonAction::JavaScript{"app.alert(1)"},
         {"notice Go: running button scripts isn't available yet"}, 4},
        {"a button image, until its picker", ButtonAction::ImportIcon{},
         {"notice Choosing a button image isn't available yet"}, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Host h;
        fu::run_button(h, 0, "Go", r.action, kFields);
        // The whole list is compared, so an extra call fails a row just as a missing one does.
        EXPECT_EQ(h.calls, r.calls);
        EXPECT_EQ(h.v.page, r.page);
        EXPECT_FALSE(h.v.pending_edit);
    }
    // A page reached by a button is a jump the history keeps.
    Host h;
    // Starts on page 4 and lands on 11; the history then holds the page that was left, once, and
    // not the one reached.
    fu::run_button(h, 0, "Go", ButtonAction::Named{"LastPage"}, kFields);
    EXPECT_EQ(h.v.back, std::vector<std::uint64_t>{4});
}

// A button whose click the live XFA form scripts runs that script whatever standard action the
// layout wrote for other viewers: the form's own script decides, as one step.
TEST(FormButtons, TheLiveFormsClickScriptTakesThePlaceOfTheStandardAction) {
    // Claims the click of the button named "Go" as long as `scripted` is set. The script call is
    // logged by button name only, so the text handed over is not checked.
    struct LiveForm : Host {
        bool scripted = true;
        bool form_runs_click(std::size_t, const std::string& name) override {
            return scripted && name == "Go";
        }
        void run_button_script(std::size_t, const std::string& name, const std::string&) override {
            calls.push_back("script " + name);
        }
    };
    const std::pair<const char*, ButtonAction> rows[] = {
        {"print", ButtonAction::Named{"Print"}},
        {"a reset of every field", ButtonAction::ResetForm{}},
        {"an address", ButtonAction::Uri{"https://example.org/"}},
    };
    for (const auto& [name, action] : rows) {
        SCOPED_TRACE(name);
        LiveForm h;
        fu::run_button(h, 0, "Go", action, kFields);
        EXPECT_EQ(h.calls, std::vector<std::string>{"script Go"});
        // This matters for the reset row, whose standard action would show up as a pending edit
        // and not as a host call.
        EXPECT_FALSE(h.v.pending_edit);
        // Without the form's scripts (another button, scripts off) the standard action runs.
        LiveForm other;
        other.scripted = false;
        fu::run_button(other, 0, "Go", action, kFields);
        // Only inequality is checked, because the standard actions log different things: a print,
        // an address, or nothing at all for the reset.
        EXPECT_NE(other.calls, std::vector<std::string>{"script Go"});
    }
}

TEST(FormButtons, LayersRenderAgainOnlyWhenTheyChanged) {
    const ButtonAction layers = ButtonAction::SetLayers{
        {{quorvant_forms::af::LayerOp::Toggle, {12, 0}}, {quorvant_forms::af::LayerOp::Off, {14, 2}}},
        true};
    // Runs the same action against both answers of the host; the request must be identical, and
    // only what happens to the view afterwards may differ.
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change);
        Host h;
        h.layers_change = change;
        // Needs to be set before the run, so that its loss or survival tells whether the rendered
        // pages were dropped.
        h.v.selection = cv::selection::Selection{cv::selection::Selection::Text{0, 0, 3}};
        fu::run_button(h, 0, "L", layers, kFields);
        EXPECT_EQ(h.calls, std::vector<std::string>{"layers keeping radio groups"});
        ASSERT_EQ(h.layer_ops.size(), 2u);
        // The action uses the forms library's own operation type and the host takes the
        // renderer's, so these two checks see that the kind and the object id come through the
        // conversion.
        EXPECT_EQ(h.layer_ops[0].first, ins::LayerOp::Toggle);
        EXPECT_EQ(h.layer_ops[1].second, (ins::ObjId{14, 2}));
        // Dropping the rendered pages also drops the page's text selection.
        EXPECT_EQ(h.v.selection.has_value(), !change);
    }
}

}  // namespace

}  // namespace buttons_test
