/*
 * Builds an application for the handler tests in which edits can reach the real engine while the
 * services that would open dialogs or start work just write down that they were called. The
 * constructor fills a set of services, puts recorders in place of the commands and then creates
 * the app from it. A test opens a PDF from memory, runs a command and reads `calls`, `edits`, the
 * message or the undo label. The recorders and lambdas keep a pointer to the Rig, so it must stay
 * at one address for as long as its app is in use.
 */
#include "rig.hpp"

#include "built_surfaces.hpp"

#include <algorithm>

namespace handlers_test {
namespace {

template <class... A>
auto recorder(Rig* r, std::string name) {
    return [r, name](QuorvantApp&, A... args) {
        std::string call = name;
        // A service without arguments is recorded by its bare name, with no empty parentheses.
        if constexpr (sizeof...(A) > 0) {
            std::vector<std::string> parts;
            auto text = [](const auto& v) -> std::string {
                using T = std::decay_t<decltype(v)>;
                // Has to come before the integral branch, since bool is an integral type too and
                // would otherwise be written as 1 or 0.
                if constexpr (std::is_same_v<T, bool>) {
                    return v ? "true" : "false";
                } else if constexpr (std::is_same_v<T, std::string> ||
                                     std::is_same_v<T, std::string_view>) {
                    return std::string(v);
                } else if constexpr (std::is_same_v<T, std::optional<std::string_view>> ||
                                     std::is_same_v<T, std::optional<std::uint64_t>>) {
                    if (!v) return "none";
                    if constexpr (std::is_same_v<T, std::optional<std::string_view>>) {
                        return std::string(*v);
                    } else {
                        return std::to_string(*v);
                    }
                } else if constexpr (std::is_same_v<T, quorvant_ui::app::FilePurpose>) {
                    // A struct and not an enum, so its kind is taken out by hand.
                    return std::to_string(static_cast<int>(v.kind));
                } else if constexpr (std::is_enum_v<T>) {
                    return std::to_string(static_cast<int>(v));
                } else if constexpr (std::is_integral_v<T>) {
                    // std::to_string also writes a std::uint8_t as a number; streaming it would
                    // give a character.
                    return std::to_string(v);
                } else {
                    // Keeps a type with no text form from breaking the build; its value cannot be
                    // told from the recorded call.
                    return "…";
                }
            };
            (parts.push_back(text(args)), ...);
            call += "(";
            for (std::size_t i = 0; i < parts.size(); ++i) call += (i ? ", " : "") + parts[i];
            call += ")";
        }
        r->calls.push_back(std::move(call));
    };
}

}  // namespace

Rig::Rig() {
    quorvant_ui::app::FrameServices s;
    // Must run before the assignments below, so that the recorders have the last word on the
    // commands they replace.
    ui_test::with_built_surfaces(s);
    auto& c = s.commands;
    // Records a copy first and then moves the edit on to the engine, so a refused edit is listed
    // as well. With apply_for_real off the handlers are told that it succeeded and the document
    // stays as it was.
    c.apply_edit = [this](QuorvantApp& a, e::Edit edit) {
        edits.push_back(edit);
        return apply_for_real ? a.apply_edit(std::move(edit)) : true;
    };
    c.open_dialog = recorder<>(this, "open_dialog");
    c.open_recent = recorder<std::string>(this, "open_recent");
    c.save_then = recorder<std::size_t, bool>(this, "save_then");
    c.request_close_tab = recorder<std::size_t>(this, "request_close_tab");
    c.close_all = recorder<>(this, "close_all");
    c.request_unlock = recorder<std::optional<std::string_view>>(this, "request_unlock");
    c.pin_folder_dialog = recorder<>(this, "pin_folder_dialog");
    c.create_blank = recorder<>(this, "create_blank");
    c.create_from_images_dialog = recorder<>(this, "create_from_images_dialog");
    c.create_from_clipboard = recorder<>(this, "create_from_clipboard");
    c.pick_files = recorder<quorvant_ui::app::FilePurpose>(this, "pick_files");
    c.export_office_dialog = recorder<std::string_view>(this, "export_office_dialog");
    c.reduce_file_size = recorder<>(this, "reduce_file_size");
    c.open_print = recorder<>(this, "open_print");
    c.open_remove_hidden = recorder<>(this, "open_remove_hidden");
    c.open_extract_dialog = recorder<>(this, "open_extract_dialog");
    c.replace_pages_dialog = recorder<>(this, "replace_pages_dialog");
    c.insert_from_file_at = recorder<std::optional<std::uint64_t>>(this, "insert_from_file_at");
    c.import_data_dialog = recorder<>(this, "import_data_dialog");
    c.export_data_dialog = recorder<bool>(this, "export_data_dialog");
    c.merge_data_dialog = recorder<>(this, "merge_data_dialog");
    c.set_active_page_gaps = recorder<bool>(this, "set_active_page_gaps");
    c.toggle_side_panel = recorder<>(this, "toggle_side_panel");
    c.put_down_edit_text = recorder<>(this, "put_down_edit_text");
    c.set_theme_preference = recorder<std::uint8_t>(this, "set_theme_preference");
    c.bookmark_action = recorder<quorvant_ui::app::BookmarkAction>(this, "bookmark_action");
    c.measure_command = recorder<std::string_view>(this, "measure_command");
    c.detect_fields = recorder<>(this, "detect_fields");
    c.open_field_props = recorder<std::string, std::uint64_t>(this, "open_field_props");
    c.add_image_dialog = recorder<>(this, "add_image_dialog");
    c.attach_file_dialog = recorder<>(this, "attach_file_dialog");
    c.links_from_urls = recorder<>(this, "links_from_urls");
    c.remove_all_links = recorder<>(this, "remove_all_links");
    c.run_accessibility_check = recorder<>(this, "run_accessibility_check");
    c.find_untagged_content = recorder<>(this, "find_untagged_content");
    c.autotag_form_fields = recorder<>(this, "autotag_form_fields");
    c.start_alt_text = recorder<>(this, "start_alt_text");
    c.show_accessibility_report = recorder<>(this, "show_accessibility_report");
    c.cancel_optimize = recorder<>(this, "cancel_optimize");
    // Switching to read mode keeps what the workspace does there: the shown panel is saved
    // and hidden.
    c.switch_mode = [this](QuorvantApp& a, quorvant_ui::state::Mode m, bool tools) {
        calls.push_back(std::string("switch_mode(") + std::string(m.json_name()) +
                        (tools ? ", true)" : ", false)"));
        // Only entering read mode saves the panel. A repeated switch to Read would otherwise
        // overwrite the saved panel with the empty one.
        if (m == quorvant_ui::state::Mode::Read && a.mode != m) {
            a.right_before_read = a.right_panel;
            a.right_panel.reset();
        }
        // Comes last, because the condition above compares with the mode being left.
        a.mode = m;
    };
    // The services are moved into the app, so each recorder has to be in place by now.
    app = std::make_unique<QuorvantApp>(std::move(s));
}

// ASSERT_TRUE returns from this function and not from the test that called it: after a failed open
// the test goes on with no new document.
void Rig::open(const std::string& name, const std::string& bytes) {
    auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto r = app->open_bytes_with_focus(name, data, true);
    ASSERT_TRUE(r) << r.error();
}

// Checks each step on the way, so that a rig with no active tab, no editor or nothing to undo
// gives an empty string. Tests rely on that to show that an edit was refused.
std::string Rig::undo_label() const {
    if (!app->active) return {};
    const auto* doc = app->tab_document(*app->active);
    if (!doc || !doc->editor || doc->editor->undo.empty()) return {};
    return doc->editor->undo.back().label.text;
}

// Compares the whole recorded text, arguments included: "set_theme_preference" alone does not
// match "set_theme_preference(2)".
bool Rig::ran(std::string_view call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

}  // namespace handlers_test
