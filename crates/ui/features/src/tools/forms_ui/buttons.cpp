// A pushed button's standard action, carried out after the frame. What changes the document
// becomes the view's pending edit; the rest calls the application or the view.

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <variant>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/frame_requests.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace quorvant_ui::tools::forms_ui {

namespace ed = quorvant_engine::edit;
namespace ins = quorvant_render::inspect;
using quorvant_forms::af::ButtonAction;

namespace {

// Named placeholders, so a translation may put them in another order; the names must match the
// arguments given to `say`.
constexpr std::string_view kUnsupported = "{name}: the {other} action isn't supported yet";
constexpr std::string_view kSubmit =
    "{name} submits the form to {url}; Kestrelon PDF doesn't send form data. Save the document "
    "to keep your entries.";

// True if at least one listed name covers the field; an empty list covers nothing.
bool covered_by_any(const std::vector<std::string>& listed, std::string_view name) {
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::string& l) { return covers(l, name); });
}

// The view holds a single pending edit, so a second one posted before the first is picked up
// replaces it. Without a view the edit is dropped.
void post(canvas::DocView* view, Edit edit) {
    if (view) view->pending_edit = std::make_shared<const Edit>(std::move(edit));
}

}  // namespace

// A listed name stands for itself and for the fields below it: "address" covers "address" and
// "address.city", but not "address2". The character after the prefix is read only when `name` is
// longer, so the index is in range.
bool covers(std::string_view listed, std::string_view name) {
    if (!name.starts_with(listed)) return false;
    return name.size() == listed.size() || name[listed.size()] == '.';
}

// Carries out one click. The form's own script comes first and, if there is one, nothing else
// runs; otherwise the kind of action picks the branch. The view can be null, so each branch that
// needs it checks first.
void run_button(canvas::FrameHost& host, std::size_t tab, const std::string& name,
                const ButtonAction& action, const Fields& fields) {
    canvas::DocView* view = host.view(tab);
    const std::uint64_t pages = host.document_found(tab) ? host.page_count(tab) : 0;
    // The pages count from 0. A missing or empty document gives 0 here, where a plain `pages - 1`
    // would wrap to a huge number.
    const std::uint64_t last = pages == 0 ? 0 : pages - 1;
    // Translates first and fills in the values afterwards, so the lookup sees the unchanged
    // English text. The format is then known only at run time, hence `fmt::runtime`.
    const auto say = [&](std::string_view english, auto&&... args) {
        host.set_notice(fmt::format(fmt::runtime(host.translate(english)), args...));
    };
    // The live form's own click script, not the layout's stand-in for other viewers: it may
    // reset only some fields, and it runs as one step like every other click of the form.
    if (host.form_runs_click(tab, name)) {
        host.run_button_script(tab, name, {});
        return;
    }

    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, ButtonAction::ResetForm>) {
                // No list and an empty list are different things: it stays unset when the action
                // names no fields, and is empty when the action's names leave no field over.
                std::optional<std::vector<std::string>> names;
                if (!a.fields.empty()) {
                    names.emplace();
                    for (const Field& f : fields) {
                        // With `exclude` the named fields are the ones to spare. If "address" is
                        // listed, "address.city" is covered and left out, while "email" is not
                        // covered and is added; without `exclude` it is the other way round.
                        if (covered_by_any(a.fields, f.name) != a.exclude) names->push_back(f.name);
                    }
                }
                // What was being typed is part of what the reset clears.
                if (view) view->forms.focus.reset();
                post(view, ed::ClearForm{std::move(names)});
            } else if constexpr (std::is_same_v<A, ButtonAction::Named>) {
                if (a.name == "Print") {
                    host.open_print();
                } else if (a.name == "SaveAs") {
                    (void)host.execute("file.save_as");
                } else if (a.name == "NextPage" || a.name == "PrevPage") {
                    if (view) view->step_page(a.name == "NextPage");
                } else if (a.name == "LastPage") {
                    if (view) view->go_to_page(last);
                } else if (a.name == "FirstPage") {
                    if (view) view->go_to_page(0);
                } else {
                    say(kUnsupported, fmt::arg("name", name), fmt::arg("other", a.name));
                }
            } else if constexpr (std::is_same_v<A, ButtonAction::Uri>) {
                host.request_button_url(a.uri);
            } else if constexpr (std::is_same_v<A, ButtonAction::GoToPage>) {
                // A target past the end goes to the last page: page index 40 in a document of 10
                // pages becomes 9.
                if (view) view->go_to_page(std::min<std::uint64_t>(a.page, last));
            } else if constexpr (std::is_same_v<A, ButtonAction::Hide>) {
                std::vector<quorvant_forms::scripting::FieldChange> changes;
                for (const Field& f : fields) {
                    if (!covered_by_any(a.fields, f.name)) continue;
                    // Several entries of `fields` can carry the same name; the change goes by
                    // name, so one is enough.
                    const bool seen = std::any_of(changes.begin(), changes.end(),
                                                  [&](const auto& c) { return c.name == f.name; });
                    if (seen) continue;
                    quorvant_forms::scripting::FieldChange c;
                    c.name = f.name;
                    c.display = a.hide ? 1u : 0u;
                    changes.push_back(std::move(c));
                }
                // Returns before posting, so a button that names no existing field neither makes
                // an empty edit nor displaces a pending one.
                if (changes.empty()) return;
                std::vector<Edit> one;
                // Built with `emplace_back` and then moved into a batch, which gives all the
                // changes of this click one label and one step.
                one.emplace_back(ed::RunJavaScript{std::move(changes)});
                post(view, ed::Batch{a.hide ? "Hide a field" : "Show a field", std::move(one)});
            } else if constexpr (std::is_same_v<A, ButtonAction::SetLayers>) {
                std::vector<std::pair<ins::LayerOp, ins::ObjId>> ops;
                // The operation is carried over by its number, so both enums must keep the same
                // values in the same order.
                for (const auto& [op, ref] : a.ops)
                    ops.emplace_back(static_cast<ins::LayerOp>(std::to_underlying(op)),
                                     ins::ObjId{ref.num, ref.generation});
                // The content is drawn anew only when the host answers true; the call comes first,
                // so the layers are set even without a view.
                if (host.set_layer_state(tab, ops, a.preserve_rb) && view)
                    view->invalidate_content();
            } else if constexpr (std::is_same_v<A, ButtonAction::Alert>) {
                host.set_notice(a.message);
            } else if constexpr (std::is_same_v<A, ButtonAction::SubmitForm>) {
                say(kSubmit, fmt::arg("name", name), fmt::arg("url", a.url));
            } else if constexpr (std::is_same_v<A, ButtonAction::ImportIcon>) {
                host.choose_field_image(tab, name);
            } else if constexpr (std::is_same_v<A, ButtonAction::JavaScript>) {
                host.run_button_script(tab, name, a.script);
            }
        },
        action.base());
}

}  // namespace quorvant_ui::tools::forms_ui
