// Which services each command needs beyond the registry: the command handlers' stand-ins, the
// dialogs the host cannot draw yet with the services their buttons call, and the feature
// libraries whose default service is the unbuilt one. A command not listed needs nothing that
// can be missing.

#include "quorvant_ui/app/readiness.hpp"

#include "quorvant_a11y/available.hpp"
#include "quorvant_edit/available.hpp"
#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_redact/service.hpp"
#include "quorvant_forms/available.hpp"
#include "quorvant_sign/available.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/stand_in.hpp"
#include "quorvant_ui/app/dialog_host.hpp"

#include <array>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvant_ui::app {
namespace {

namespace catalog = quorvant_engine::catalog;
using state::Dialog;
using state::DialogKind;
using Needs = bool (*)(QuorvantApp&);

CommandServices& command_services(QuorvantApp& app) { return app.services().commands; }
dialogs::Services& dialog_services(QuorvantApp& app) { return dialogs::services(app); }
const quorvant_engine::Services& libraries(const QuorvantApp& app) { return app.session.services(); }

bool edit_library(QuorvantApp& app) { return quorvant_edit::available(*libraries(app).edit); }
bool page_marks(QuorvantApp& app) {
    return quorvant_edit::page_marks_available(*libraries(app).edit);
}
bool flattening(QuorvantApp& app) { return quorvant_edit::flatten_available(*libraries(app).edit); }
bool forms_library(QuorvantApp& app) { return quorvant_forms::available(*libraries(app).forms); }
// Each accessibility command asks for the one operation it runs.
template <quorvant_a11y::Operation Op>
bool a11y_operation(QuorvantApp& app) {
    return quorvant_a11y::available(*libraries(app).a11y, Op);
}
// Needs nothing that can be missing: the registry's own condition (an open document, or one
// that may be modified) decides.
bool always_ready(QuorvantApp&) { return true; }
bool sign_library(QuorvantApp& app) { return quorvant_sign::available(*libraries(app).sign); }
// Whether the redaction library scans for hidden information: asked once per service with an
// empty document, which answers "unavailable" only from the stand-in.
bool hidden_scan(QuorvantApp& app) {
    const auto& service = libraries(app).redact;
    if (!service) return false;
    static thread_local std::pair<const void*, bool> known{nullptr, false};
    if (known.first != service.get()) {
        const auto empty = quorvant_cos::document::Document::new_empty();
        const auto counts = service->scan(empty);
        known = {service.get(), counts || !counts.error().is_unavailable()};
    }
    return known.second;
}

template <auto Member>
bool command_service(QuorvantApp& app) {
    return !stands_in(command_services(app).*Member);
}
template <auto Member>
bool dialog_service(QuorvantApp& app) {
    return !stands_in(dialog_services(app).*Member);
}
// A dialog the host can draw, whose buttons reach a built service.
template <DialogKind Kind, std::uint8_t Argument = 0, auto Member = nullptr>
bool dialog(QuorvantApp& app) {
    if (!dialogs::can_show(app, Dialog::with(Kind, Argument))) return false;
    if constexpr (Member != nullptr) return !stands_in(dialog_services(app).*Member);
    return true;
}
// Placing a saved signature or initials needs no dialog: only a missing one opens it.
template <bool Initials>
bool saved_or_dialog(QuorvantApp& app) {
    const auto& saved = Initials ? app.saved_initials : app.saved_signature;
    return saved.has_value() || dialog<DialogKind::Signature>(app);
}
template <Needs First, Needs Second>
bool both(QuorvantApp& app) {
    return First(app) && Second(app);
}
constexpr std::uint8_t arg(state::ExportKind k) { return static_cast<std::uint8_t>(k); }
constexpr std::uint8_t arg(state::MarkKind k) { return static_cast<std::uint8_t>(k); }

using C = CommandServices;
using D = dialogs::Services;
using EK = state::ExportKind;
using MK = state::MarkKind;

struct Row {
    std::string_view command;
    Needs needs;
};

// clang-format off
constexpr Row kRows[] = {
    // Files.
    {"create.blank", command_service<&C::create_blank>},
    {"create.clipboard", command_service<&C::create_from_clipboard>},
    {"create.images", command_service<&C::create_from_images_dialog>},
    {"create.multiple", command_service<&C::pick_files>},
    {"create.multiple_separate", command_service<&C::pick_files>},
    {"print.dialog", both<command_service<&C::open_print>,
                          dialog<DialogKind::Print, 0, &D::print_now>>},
    {"file.word_count", dialog<DialogKind::WordCount>},
    {"export.docx", command_service<&C::export_office_dialog>},
    {"export.pptx", command_service<&C::export_office_dialog>},
    {"export.html", command_service<&C::export_office_dialog>},
    {"export.rtf", command_service<&C::export_office_dialog>},
    {"export.image", dialog<DialogKind::Export, arg(EK::Image), &D::start_export>},
    {"export.text", dialog<DialogKind::Export, arg(EK::Text), &D::start_export>},
    {"export.all_images", dialog<DialogKind::Export, arg(EK::AllImages), &D::start_export>},
    {"optimize.reduce", command_service<&C::reduce_file_size>},
    {"optimize.advanced", dialog<DialogKind::Optimize, 0, &D::start_optimize>},
    {"standards.pdfa", dialog<DialogKind::PdfA>},
    {"protect.password", dialog<DialogKind::Protect>},
    {"protect.remove_hidden", both<both<command_service<&C::open_remove_hidden>,
                                        dialog_service<&D::remove_hidden_edit>>,
                                   hidden_scan>},
    {"actions.wizard", dialog<DialogKind::ActionWizard>},
    {"actions.distribution", dialog<DialogKind::ActionWizard>},
    {"actions.optimize_scans", dialog<DialogKind::ActionWizard>},
    {"tools.js_console", dialog<DialogKind::JsConsole>},
    {"tools.document_js", dialog<DialogKind::DocumentJs>},
    {"doc.compare", dialog<DialogKind::CompareFiles, 0, &D::run_compare>},
    // Pages.
    {"page.insert", command_service<&C::insert_from_file_at>},
    {"page.replace", command_service<&C::replace_pages_dialog>},
    {"page.extract", command_service<&C::open_extract_dialog>},
    {"page.split", dialog<DialogKind::Split, 0, &D::split_active>},
    {"page.boxes", dialog<DialogKind::PageBoxes>},
    {"page.crop", dialog<DialogKind::PageBoxes>},
    // Editing: the page marks and the page content belong to the editing library.
    {"edit.edit_text", edit_library},
    {"edit.text", edit_library},
    {"edit.image", both<command_service<&C::add_image_dialog>, edit_library>},
    {"edit.attach", command_service<&C::attach_file_dialog>},
    {"edit.header_footer", both<dialog<DialogKind::Marks, arg(MK::HeaderFooter)>, page_marks>},
    {"edit.bates", both<dialog<DialogKind::Marks, arg(MK::HeaderFooter)>, page_marks>},
    {"edit.watermark", both<dialog<DialogKind::Marks, arg(MK::Watermark)>, page_marks>},
    {"edit.background", both<dialog<DialogKind::Marks, arg(MK::Background)>, page_marks>},
    {"edit.header_footer.update", both<dialog<DialogKind::Marks, arg(MK::HeaderFooter)>, page_marks>},
    {"edit.header_footer.remove", page_marks},
    {"edit.watermark.update", both<dialog<DialogKind::Marks, arg(MK::Watermark)>, page_marks>},
    {"edit.watermark.remove", page_marks},
    {"edit.background.update", both<dialog<DialogKind::Marks, arg(MK::Background)>, page_marks>},
    {"edit.background.remove", page_marks},
    {"comment.flatten", flattening},
    {"comment.import", command_service<&C::import_data_dialog>},
    {"comment.export", command_service<&C::export_data_dialog>},
    // Redaction.
    {"redact.mark", command_service<&C::redaction_mark>},
    {"redact.pages", dialog<DialogKind::RedactPages, 0, &D::redact_pages>},
    {"redact.search", dialog<DialogKind::RedactSearch, 0, &D::redact_search>},
    {"redact.properties", dialog<DialogKind::RedactProps>},
    {"redact.sanitize", dialog<DialogKind::Sanitize>},
    // Forms: fields are changed by the forms library; the field tools place theirs through the
    // engine's own add-field edit, so they are always ready.
    {"form.clear", forms_library},
    {"form.flatten", flattening},
    {"form.tab_order.row", forms_library},
    {"form.tab_order.column", forms_library},
    {"form.calculation_order", forms_library},
    {"form.field.properties", both<forms_library, command_service<&C::open_field_props>>},
    {"form.import_data", command_service<&C::import_data_dialog>},
    {"form.export_data", command_service<&C::export_data_dialog>},
    {"form.merge_data", command_service<&C::merge_data_dialog>},
    {"form.detect", command_service<&C::detect_fields>},
    {"form.prepare", command_service<&C::detect_fields>},
    // Signing.
    {"sign.digital", sign_library},
    {"sign.certify", sign_library},
    {"sign.certify_invisible", sign_library},
    {"sign.validate", sign_library},
    {"sign.fill.signature", saved_or_dialog<false>},
    {"sign.fill.initials", saved_or_dialog<true>},
    {"sign.fill.signature.change", dialog<DialogKind::Signature>},
    {"sign.fill.initials.change", dialog<DialogKind::Signature>},
    // Accessibility and recognition.
    {"a11y.check", always_ready},
    {"a11y.find_untagged", always_ready},
    {"a11y.autotag", a11y_operation<quorvant_a11y::Operation::AutoTagText>},
    {"a11y.autotag_fields", always_ready},
    {"a11y.alt_text", always_ready},
    {"a11y.report", always_ready},
    {"a11y.tags", always_ready},
    {"a11y.reading_options", always_ready},
    {"ocr.recognize", dialog<DialogKind::RecognizeText, 0, &D::start_ocr>},
    {"ocr.recognize_batch", command_service<&C::ocr_files>},
};
// clang-format on

// What a command's readiness depends on, found from the registry and the table alone.
struct Resolved {
    enum class Kind : std::uint8_t { NotYet, NeedsAi, Check, Ready } kind = Kind::Ready;
    Needs needs = nullptr;
};

Resolved resolve(std::string_view command) {
    if (!quorvant_engine::commands::command(command)) {
        const catalog::ToolItem* item = catalog::first_item(command);
        return {item && item->availability.kind == catalog::Availability::Kind::NeedsAi
                    ? Resolved::Kind::NeedsAi
                    : Resolved::Kind::NotYet};
    }
    // An index of the rows, built once; the first row of a command wins.
    static const std::unordered_map<std::string_view, Needs> index = [] {
        std::unordered_map<std::string_view, Needs> out;
        for (const Row& row : kRows) out.emplace(row.command, row.needs);
        return out;
    }();
    if (const auto it = index.find(command); it != index.end())
        return {Resolved::Kind::Check, it->second};
    return {};
}

Readiness answer(QuorvantApp& app, const Resolved& r) {
    switch (r.kind) {
    case Resolved::Kind::NotYet: return Readiness::NotYet;
    case Resolved::Kind::NeedsAi: return Readiness::NeedsAi;
    case Resolved::Kind::Check: return r.needs(app) ? Readiness::Ready : Readiness::NotYet;
    case Resolved::Kind::Ready: break;
    }
    return Readiness::Ready;
}

}  // namespace

Readiness readiness(QuorvantApp& app, std::string_view command) {
    return answer(app, resolve(command));
}

bool any_ready(QuorvantApp& app, const catalog::ToolGroup& group) {
    // Asked for every group of the Tools list on every frame: the catalog and the registry are
    // fixed, so each group's items are resolved once, in their order, and only the services'
    // answers are asked for again.
    static const std::vector<std::vector<Resolved>> resolved = [] {
        std::vector<std::vector<Resolved>> out;
        for (const catalog::ToolGroup& g : catalog::groups()) {
            std::vector<Resolved>& items = out.emplace_back();
            for (const catalog::ToolSection& section : g.sections) {
                for (const catalog::ToolItem& item : section.items)
                    items.push_back(resolve(item.command));
            }
        }
        return out;
    }();
    const std::span<const catalog::ToolGroup> all = catalog::groups();
    if (&group >= all.data() && &group < all.data() + all.size()) {
        for (const Resolved& r : resolved[static_cast<std::size_t>(&group - all.data())]) {
            if (answer(app, r) == Readiness::Ready) return true;
        }
        return false;
    }
    for (const catalog::ToolSection& section : group.sections) {
        for (const catalog::ToolItem& item : section.items) {
            if (readiness(app, item.command) == Readiness::Ready) return true;
        }
    }
    return false;
}

}  // namespace quorvant_ui::app
