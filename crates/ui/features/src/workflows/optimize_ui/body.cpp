// The PDF Optimizer dialog: the preset and version row, four sections (images, objects to
// discard, user data to discard, clean-up passes) and the buttons. Every change goes straight
// into the application's draft, which outlives the dialog; what the buttons start is recorded
// for the dialog host to carry out after the frame.

#include "quorvant_ui/workflows/optimize_ui.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_redact/types.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/optimize_run.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>

namespace quorvant_ui::workflows::optimize_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace parts = dialogs::parts;
using quorvant_optimize::Compression;
using quorvant_optimize::ImageSettings;
using quorvant_optimize::OptimizeOptions;
using quorvant_optimize::Preset;
using quorvant_optimize::VersionChoice;

struct Level {
    std::string_view name;
    std::uint8_t quality;
};
// Keep these in ascending order: quality_level settles a tie in favour of the entry it meets
// first. The names are also translation keys and are compared to find the current entry.
constexpr std::array<Level, 5> kLevels{{{"Minimum", 25}, {"Low", 45}, {"Medium", 60}, {"High", 80}, {"Maximum", 95}}};
// The position in this list is the number stored in the draft's section, so the order must agree
// with the section constants that body switches on. Images has no case there and is the default.
constexpr std::array<std::string_view, 4> kSections{"Images", "Discard Objects", "Discard User Data", "Clean Up"};
constexpr float kComboWidth = 150;
// Limits for both resolution fields, the target and the threshold.
constexpr double kMinPpi = 9, kMaxPpi = 2400;

// An empty result means nothing was picked; otherwise it is the index into texts. The shown text
// is passed separately from current, so a value that matches no entry can still be displayed.
std::optional<std::size_t> combo(qt::Ui& row, std::string_view salt, std::string_view caption,
                                 std::span<const std::string> texts, std::optional<std::size_t> current,
                                 const std::string& shown) {
    return js_ui::choice_combo(row, salt, caption, texts, current, shown, kComboWidth);
}

// A choice without a version text of its own is the one that keeps the file's version.
std::string version_label(VersionChoice v) {
    if (auto text = quorvant_optimize::version_text(v)) return fmt::format("PDF {}", *text);
    return std::string(i18n::t("Retain existing"));
}

void settings_row(qt::Ui& ui, OptimizeOptions& options) {
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view settings = i18n::t("Settings");
        row.label(settings);
        // The preset is not stored but derived from the options each time, so changing an option
        // below can change the name shown here. When the options match neither offered preset,
        // current stays empty and the combo shows the derived preset's own label.
        const Preset preset = Preset::of(options);
        const std::array<Preset, 2> offered{Preset{Preset::Kind::Standard}, Preset{Preset::Kind::Mobile}};
        std::vector<std::string> names;
        std::optional<std::size_t> current;
        for (std::size_t i = 0; i < offered.size(); ++i) {
            names.emplace_back(i18n::t(offered[i].label()));
            if (offered[i] == preset) current = i;
        }
        if (auto i = combo(row, "optimize-preset", settings, names, current, std::string(i18n::t(preset.label())))) {
            // Every field of the options; the hidden-information list is the draft's own.
            if (auto values = offered[*i].options()) options = *values;
        }
        row.add_space(16);
        const std::string_view compatibility = i18n::t("Compatibility");
        row.label(compatibility);
        std::vector<std::string> versions;
        // The entry's index is cast to and from VersionChoice, so the list has to start at 0 and
        // leave no gap.
        for (std::uint8_t v = 0; v <= 5; ++v) versions.push_back(version_label(static_cast<VersionChoice>(v)));
        const auto now = static_cast<std::size_t>(options.version);
        // A stored value beyond the list selects no entry instead of giving an index out of range.
        if (auto i = combo(row, "optimize-version", compatibility, versions,
                           now < versions.size() ? std::optional(now) : std::nullopt, version_label(options.version)))
            options.version = static_cast<VersionChoice>(*i);
    });
}

// The English text doubles as the translation key. The box edits the flag in place, so the return
// value has no use here.
void check(qt::Ui& ui, bool& flag, std::string_view english) { (void)widgets::check_box(ui, flag, i18n::t(english)); }

// The two image rows hold the same widgets; the keys "color" and "gray" keep their ids apart.
void images_section(qt::Ui& ui, OptimizeOptions& options, const theme::Tokens& t) {
    check(ui, options.merge_fragments, "Merge image fragments");
    ui.add_space(6);
    image_row(ui, "color", "Color Images", options.color_images);
    ui.add_space(6);
    image_row(ui, "gray", "Grayscale Images", options.gray_images);
    ui.add_space(8);
    qt::LabelFont small;
    small.size = ui.style().body_size - 1.5f;
    widgets::wrapped_text(ui, i18n::t("Each image is measured where pages draw it; an image is replaced only if the result is smaller."),
                          small, t.text_muted.color(), false);
}

// The boxes here have two kinds of storage: check writes a flag in the options, which a preset
// replaces, while discard_box adds to or removes from the draft's hidden list, which a preset
// leaves alone.
void discard_objects_section(qt::Ui& ui, OptimizeDraft& d) {
    OptimizeOptions& o = d.options;
    discard_box(ui, d.hidden, Hidden::LinksActionsScripts, "Discard all links, actions and JavaScript");
    check(ui, o.discard_alternates, "Discard alternate images");
    check(ui, o.discard_thumbnails, "Discard embedded page thumbnails");
    check(ui, o.discard_tags, "Discard document tags");
    check(ui, o.discard_print_settings, "Discard embedded print settings");
    discard_box(ui, d.hidden, Hidden::Bookmarks, "Discard bookmarks");
    discard_box(ui, d.hidden, Hidden::FormFields, "Flatten form fields");
    discard_box(ui, d.hidden, Hidden::HiddenLayers, "Discard hidden layer content");
}

void discard_user_data_section(qt::Ui& ui, OptimizeDraft& d) {
    discard_box(ui, d.hidden, Hidden::Comments, "Discard all comments, forms and multimedia");
    discard_box(ui, d.hidden, Hidden::Metadata, "Discard document information and metadata");
    discard_box(ui, d.hidden, Hidden::FileAttachments, "Discard all object data (file attachments)");
    discard_box(ui, d.hidden, Hidden::PrivateData, "Discard private data of other applications");
    discard_box(ui, d.hidden, Hidden::HiddenText, "Discard hidden text");
}

void clean_up_section(qt::Ui& ui, OptimizeOptions& o) {
    check(ui, o.flate_unencoded, "Use Flate to encode streams that are not encoded");
    check(ui, o.convert_lzw, "In streams that use LZW encoding, use Flate instead");
    check(ui, o.remove_invalid_links, "Remove invalid links and bookmarks");
    check(ui, o.remove_unreferenced_dests, "Remove unreferenced named destinations");
    // PDF 1.4 has no object streams: the box shows unticked and the stored choice waits.
    const bool v14 = o.version == VersionChoice::V1_4;
    ui.add_enabled_ui(!v14, [&](qt::Ui& in) {
        if (v14) {
            // A throwaway flag, so the stored object_streams is neither shown nor changed. If it
            // was on before 1.4 was chosen, it shows ticked again once another version is picked.
            bool off = false;
            check(in, off, "Compress document structure (object streams)");
        } else {
            check(in, o.object_streams, "Compress document structure (object streams)");
        }
    });
    // Every run does this.
    ui.add_enabled_ui(false, [&](qt::Ui& in) {
        // Bound to a local because no option stands behind this box; it is there to inform.
        bool on = true;
        check(in, on, "Remove unused objects and merge identical ones");
    });
}

}  // namespace

// Finds the named level nearest to a stored quality, which need not be one of the five numbers.
// For example, 52 is 7 from Low (45) and 8 from Medium (60), so it gives Low; 70 is 10 from both
// Medium and High and gives Medium.
std::string_view quality_level(std::uint8_t quality) {
    const Level* best = &kLevels.front();
    for (const Level& l : kLevels) {
        // Strictly nearer only: on a tie the lower level, met first, stays.
        if (std::abs(int{l.quality} - int{quality}) < std::abs(int{best->quality} - int{quality})) best = &l;
    }
    return best->name;
}

// Edits one kind of image in place. The key must differ between rows, since it scopes the widget
// ids and forms the combos' salts; the title is also put before each field's accessible name, as
// both rows use the same captions.
void image_row(qt::Ui& ui, std::string_view key, std::string_view title, ImageSettings& s) {
    const std::string shown_title(i18n::t(title));
    ui.push_id(key, [&](qt::Ui& col) {
        parts::title(col, shown_title, 13);
        col.add_space(4);
        col.horizontal([&](qt::Ui& row) {
            (void)widgets::check_box(row, s.downsample, i18n::t("Bicubic downsampling to"));
            row.add_enabled_ui(s.downsample, [&](qt::Ui& in) {
                qt::DragNumber field;
                field.min = kMinPpi;
                field.max = kMaxPpi;
                field.suffix = " ppi";
                const qt::Response target = qt::drag_number(in, s.target_ppi, field);
                js_ui::labelled_by(in, target, fmt::format("{}: {}", shown_title, i18n::t("Bicubic downsampling to")));
                in.label(i18n::t("for images above"));
                const qt::Response threshold = qt::drag_number(in, s.threshold_ppi, field);
                js_ui::labelled_by(in, threshold, fmt::format("{}: {}", shown_title, i18n::t("for images above")));
            });
        });
        // Only images drawn above the threshold are resampled, so it is never below the target.
        if (s.target_ppi > s.threshold_ppi) s.threshold_ppi = s.target_ppi;
        col.add_space(4);
        col.horizontal([&](qt::Ui& row) {
            const std::string_view compression = i18n::t("Compression");
            row.label(compression);
            // The order must follow Compression::Kind, because the kind's number serves as the
            // index of the current entry.
            const std::vector<std::string> kinds{"JPEG", std::string(i18n::t("ZIP")),
                                                 std::string(i18n::t("Retain existing"))};
            const auto now = static_cast<std::size_t>(s.compression.kind);
            // The index is capped at 2, so a kind numbered beyond the list reads as "Retain
            // existing" rather than going past the end.
            if (auto i = combo(row, fmt::format("compression-{}", key), fmt::format("{}: {}", shown_title, compression),
                               kinds, now, kinds[std::min<std::size_t>(now, 2)])) {
                switch (*i) {
                case 0:
                    // Choosing JPEG when it is already set keeps the quality the user had; coming
                    // from another kind starts at 60, which shows as Medium.
                    if (s.compression.kind != Compression::Kind::Jpeg) s.compression = Compression::jpeg(60);
                    break;
                case 1: s.compression = Compression::zip(); break;
                default: s.compression = Compression::retain(); break;
                }
            }
            // Leaves just this row's lambda. It is tested after the combo was handled, so a switch
            // to JPEG brings up the quality choice at once.
            if (s.compression.kind != Compression::Kind::Jpeg) return;
            row.add_space(16);
            const std::string_view quality = i18n::t("Quality");
            row.label(quality);
            std::vector<std::string> names;
            std::optional<std::size_t> current;
            // The level is only for display: a stored 70 reads as Medium and stays 70 until an
            // entry is picked, which then stores that entry's own number.
            const std::string_view level = quality_level(s.compression.quality);
            for (std::size_t i = 0; i < kLevels.size(); ++i) {
                names.emplace_back(i18n::t(kLevels[i].name));
                if (kLevels[i].name == level) current = i;
            }
            if (auto i = combo(row, fmt::format("quality-{}", key), fmt::format("{}: {}", shown_title, quality), names,
                               current, std::string(i18n::t(level))))
                s.compression.quality = kLevels[*i].quality;
        });
    });
}

// Treats the list as a set: being present means ticked. The list changes only when the box does,
// so a kind already present is not added twice.
void discard_box(qt::Ui& ui, std::vector<Hidden>& list, Hidden kind, std::string_view label) {
    const bool was = std::find(list.begin(), list.end(), kind) != list.end();
    bool ticked = was;
    (void)widgets::check_box(ui, ticked, i18n::t(label));
    if (ticked == was) return;
    if (ticked) {
        list.push_back(kind);
    } else {
        // Removes every copy of the kind, so the box shows unticked next time even if the list
        // came in with duplicates.
        std::erase(list, kind);
    }
}

// Builds the dialog in order from top to bottom. The order matters: the tabs set the section
// before the switch reads it, and the buttons set the audit request before it is taken at the end.
bool body(qt::Ui& ui, OptimizeDraft& d, const std::function<void()>& refresh_audit,
          dialogs::Pending& pending) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // 1, 2.
    parts::title(ui, i18n::t("PDF Optimizer"), 18);
    ui.add_space(6);
    settings_row(ui, d.options);
    // 3, 4.
    ui.add_space(6);
    ui.horizontal([&](qt::Ui& row) {
        for (std::size_t i = 0; i < kSections.size(); ++i) {
            // The chosen tab is kept in the draft, so it lasts as long as the draft does and not
            // just while the dialog is open.
            if (widgets::mode_tab(row, i18n::t(kSections[i]), d.section == i).clicked())
                d.section = static_cast<std::uint8_t>(i);
        }
    });
    ui.separator();
    ui.add_space(6);
    ui.push_id("optimize-section", [&](qt::Ui& col) {
        switch (d.section) {
        case kDiscardObjects: discard_objects_section(col, d); break;
        case kDiscardUserData: discard_user_data_section(col, d); break;
        case kCleanUp: clean_up_section(col, d.options); break;
        default: images_section(col, d.options, t); break;
        }
    });
    // 5.
    ui.add_space(12);
    ui.horizontal([&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, i18n::t("Audit space usage\u2026"), false, false).clicked())
            d.audit_requested = true;
        parts::buttons(row, [&](qt::Ui& right) {
            if (widgets::pill_button_marked(right, i18n::t("OK"), true, false).clicked()) {
                // Both flags are needed: one asks for the job, the other closes the dialog. Cancel
                // sets the second alone and does not undo edits already made to the draft.
                pending.optimize = true;
                pending.close = true;
            }
            const qt::Response cancel = widgets::pill_button_marked(right, i18n::t("Cancel"), false, false);
            // Initial focus goes to Cancel, not to the button that starts the job.
            right.ctx().give_initial_focus(cancel.id);
            if (cancel.clicked()) pending.close = true;
        });
    });
    // 6.
    if (std::exchange(d.audit_requested, false)) {
        // The request is cleared as it is read, so one click leads to one refresh. The refresh is
        // called before the audit dialog is queued as the next one.
        refresh_audit();
        pending.next_dialog = state::Dialog(state::DialogKind::AuditSpace);
    }
    return false;
}

}  // namespace quorvant_ui::workflows::optimize_ui
