// The catalogue's data, in display order.

#include "quorvant_engine/catalog.hpp"

namespace quorvant_engine::catalog {

namespace {

using Kind = Availability::Kind;

// clang-format off
constexpr std::array<ToolItem, 9> k_export_0{{
    ToolItem{{Kind::Available, ""}, "Document (.docx)", "file-text", "export.docx", {}},
    ToolItem{{Kind::Planned, "M10"}, "Spreadsheet (.xlsx)", "grid-3x3", "export.xlsx", {}},
    ToolItem{{Kind::Available, ""}, "Presentation (.pptx)", "presentation", "export.pptx", {}},
    ToolItem{{Kind::Available, ""}, "Image (PNG)", "file-image", "export.image", {}},
    ToolItem{{Kind::Available, ""}, "Export all images", "images", "export.all_images", {}},
    ToolItem{{Kind::Available, ""}, "HTML web page", "file-code", "export.html", {}},
    ToolItem{{Kind::Available, ""}, "Rich Text Format (.rtf)", "file-type", "export.rtf", {}},
    ToolItem{{Kind::Available, ""}, "Text (plain)", "file-text", "export.text", {}},
    ToolItem{{Kind::Planned, "M10"}, "PostScript / EPS", "file-down", "export.ps", {}},
}};
// The catalogue has three levels: arrays of items, arrays of sections that refer to them, and
// kGroups, which refers to the sections. An array has to be defined before the one that uses it.
// The number in each std::array type is kept by hand: too small a number doesn't compile, while
// too large a number asks for value-initialised entries at the end, so change it along with the
// list.
constexpr std::array<ToolSection, 1> k_export{{
    ToolSection{"Export to", k_export_0},
}};
// "sign.fill.signature.change" and "sign.fill.initials.change" begin with the whole command of
// another item in this list. Commands therefore have to be compared in full, as first_item does,
// and not by their beginning.
constexpr std::array<ToolItem, 10> k_fill_sign_0{{
    ToolItem{{Kind::Available, ""}, "Add text", "type", "sign.fill.text", {}},
    ToolItem{{Kind::Available, ""}, "Checkmark", "check", "sign.fill.check", {}},
    ToolItem{{Kind::Available, ""}, "Cross", "x", "sign.fill.cross", {}},
    ToolItem{{Kind::Available, ""}, "Dot", "dot", "sign.fill.dot", {}},
    ToolItem{{Kind::Available, ""}, "Line", "minus", "sign.fill.line", {}},
    ToolItem{{Kind::Available, ""}, "Date", "calendar", "sign.fill.date", {}},
    ToolItem{{Kind::Available, ""}, "Signature", "signature", "sign.fill.signature", {}},
    ToolItem{{Kind::Available, ""}, "Initials", "pen-line", "sign.fill.initials", {}},
    ToolItem{{Kind::Available, ""}, "Change signature", "pencil", "sign.fill.signature.change", {}},
    ToolItem{{Kind::Available, ""}, "Change initials", "pencil", "sign.fill.initials.change", {}},
}};
constexpr std::array<ToolSection, 1> k_fill_sign{{
    ToolSection{"Fill", k_fill_sign_0},
}};
// The last five commands appear again in k_organize_0 under shorter labels. The edit group stands
// before the organize group, so first_item("page.rotate") returns "Rotate pages" from here and not
// "Rotate" from there.
constexpr std::array<ToolItem, 6> k_edit_0{{
    ToolItem{{Kind::Available, ""}, "Edit text & images", "pencil", "edit.edit_text", {}},
    ToolItem{{Kind::Available, ""}, "Rotate pages", "rotate-cw", "page.rotate", {}},
    ToolItem{{Kind::Available, ""}, "Insert pages", "file-plus-2", "page.insert", {}},
    ToolItem{{Kind::Available, ""}, "Delete pages", "trash-2", "page.delete", {}},
    ToolItem{{Kind::Available, ""}, "Extract pages", "file-output", "page.extract", {}},
    ToolItem{{Kind::Available, ""}, "Organize pages", "layout-grid", "page.organize", {}},
}};
// Belongs to the item at index 2 of k_edit_1, counted from zero, which is where the 2 in the name
// comes from. The list begins with the item's own command, so it is complete by itself. first_item
// doesn't search these lists: "edit.header_footer" is found through the item,
// "edit.header_footer.update" isn't found at all.
constexpr std::array<std::string_view, 3> k_edit_1_v2{"edit.header_footer", "edit.header_footer.update", "edit.header_footer.remove"};
constexpr std::array<std::string_view, 3> k_edit_1_v3{"edit.watermark", "edit.watermark.update", "edit.watermark.remove"};
// Index 6 of k_edit_1. Placing a new item ahead of it leaves the reference intact, since that goes
// by name, but the number no longer matches the position.
constexpr std::array<std::string_view, 3> k_edit_1_v6{"edit.background", "edit.background.update", "edit.background.remove"};
// Three of the items carry a list of related commands; the others leave that member empty.
constexpr std::array<ToolItem, 8> k_edit_1{{
    ToolItem{{Kind::Available, ""}, "Text", "type", "edit.text", {}},
    ToolItem{{Kind::Available, ""}, "Image", "image-plus", "edit.image", {}},
    ToolItem{{Kind::Available, ""}, "Header and footer", "panel-top", "edit.header_footer", k_edit_1_v2},
    ToolItem{{Kind::Available, ""}, "Watermark", "droplet", "edit.watermark", k_edit_1_v3},
    ToolItem{{Kind::Available, ""}, "Link", "link", "edit.link", {}},
    ToolItem{{Kind::Available, ""}, "Bates numbering", "hash", "edit.bates", {}},
    ToolItem{{Kind::Available, ""}, "Background", "paint-bucket", "edit.background", k_edit_1_v6},
    ToolItem{{Kind::Available, ""}, "Attach file", "paperclip", "edit.attach", {}},
}};
// first_item goes through the sections in this order, so a command listed in both would be found
// under "Modify page". At present the two have no command in common.
constexpr std::array<ToolSection, 2> k_edit{{
    ToolSection{"Modify page", k_edit_0},
    ToolSection{"Add content", k_edit_1},
}};
// "create.multiple" is the beginning of "create.multiple_separate", another pair that only a full
// comparison keeps apart. The two also share the icon "files", so an icon doesn't identify an
// item.
constexpr std::array<ToolItem, 6> k_create_0{{
    ToolItem{{Kind::Available, ""}, "Single file", "file-input", "create.file", {}},
    ToolItem{{Kind::Available, ""}, "Multiple files", "files", "create.multiple", {}},
    ToolItem{{Kind::Available, ""}, "Separate PDFs", "files", "create.multiple_separate", {}},
    ToolItem{{Kind::Available, ""}, "Images", "images", "create.images", {}},
    ToolItem{{Kind::Available, ""}, "Clipboard", "clipboard", "create.clipboard", {}},
    ToolItem{{Kind::Available, ""}, "Blank page", "file-plus", "create.blank", {}},
}};
constexpr std::array<ToolSection, 1> k_create{{
    ToolSection{"Create from", k_create_0},
}};
// A single item still needs its array and its section, because groups hold sections and sections
// hold items. The command starts with "page." although the group's id is "combine", so a command's
// prefix doesn't tell which group it is in.
constexpr std::array<ToolItem, 1> k_combine_0{{
    ToolItem{{Kind::Available, ""}, "Add files to combine", "combine", "page.combine", {}},
}};
constexpr std::array<ToolSection, 1> k_combine{{
    ToolSection{"Combine", k_combine_0},
}};
// Of these seven, first_item finds only "page.replace" and "page.split" here; the other five are
// met earlier, in k_edit_0. A change to one of those five usually has to be made in both lists, as
// nothing ties the two entries together.
constexpr std::array<ToolItem, 7> k_organize_0{{
    ToolItem{{Kind::Available, ""}, "Page grid", "layout-grid", "page.organize", {}},
    ToolItem{{Kind::Available, ""}, "Rotate", "rotate-cw", "page.rotate", {}},
    ToolItem{{Kind::Available, ""}, "Delete", "trash-2", "page.delete", {}},
    ToolItem{{Kind::Available, ""}, "Extract", "file-output", "page.extract", {}},
    ToolItem{{Kind::Available, ""}, "Insert", "file-plus-2", "page.insert", {}},
    ToolItem{{Kind::Available, ""}, "Replace", "replace", "page.replace", {}},
    ToolItem{{Kind::Available, ""}, "Split", "split", "page.split", {}},
}};
// "page.boxes" is listed again in k_print_production_0, and this entry is the one first_item
// returns. The label "Page labels" goes with the command "page.number", so neither can be worked
// out from the other.
constexpr std::array<ToolItem, 6> k_organize_1{{
    ToolItem{{Kind::Available, ""}, "Set page boxes", "frame", "page.boxes", {}},
    ToolItem{{Kind::Available, ""}, "Crop pages", "crop", "page.crop", {}},
    ToolItem{{Kind::Available, ""}, "Duplicate pages", "copy-plus", "page.duplicate", {}},
    ToolItem{{Kind::Available, ""}, "Reverse pages", "arrow-up-down", "page.reverse", {}},
    ToolItem{{Kind::Available, ""}, "Page labels", "tag", "page.number", {}},
    ToolItem{{Kind::Planned, "M4"}, "Page transitions", "presentation", "page.transitions", {}},
}};
constexpr std::array<ToolSection, 2> k_organize{{
    ToolSection{"Page options", k_organize_0},
    ToolSection{"More", k_organize_1},
}};
// Labels and commands are independent here too: "Strikethrough" has "comment.strikeout" and "Text
// box" has "comment.freetext". Rewording a label doesn't affect first_item, while changing a
// command does.
constexpr std::array<ToolItem, 6> k_comment_0{{
    ToolItem{{Kind::Available, ""}, "Sticky note", "sticky-note", "comment.note", {}},
    ToolItem{{Kind::Available, ""}, "Highlight text", "highlighter", "comment.highlight", {}},
    ToolItem{{Kind::Available, ""}, "Underline", "underline", "comment.underline", {}},
    ToolItem{{Kind::Available, ""}, "Strikethrough", "strikethrough", "comment.strikeout", {}},
    ToolItem{{Kind::Available, ""}, "Squiggly underline", "spell-check", "comment.squiggly", {}},
    ToolItem{{Kind::Available, ""}, "Text box", "type", "comment.freetext", {}},
}};
// "comment.stamp" is also the sole item of the stamp group. The comment group comes first, so
// first_item returns this entry, labelled "Stamp", and not "Stamp palette".
constexpr std::array<ToolItem, 7> k_comment_1{{
    ToolItem{{Kind::Available, ""}, "Draw freehand", "pen-tool", "comment.ink", {}},
    ToolItem{{Kind::Available, ""}, "Rectangle", "square", "comment.square", {}},
    ToolItem{{Kind::Available, ""}, "Oval", "circle", "comment.circle", {}},
    ToolItem{{Kind::Available, ""}, "Line", "minus", "comment.line", {}},
    ToolItem{{Kind::Available, ""}, "Arrow", "move-up-right", "comment.arrow", {}},
    ToolItem{{Kind::Available, ""}, "Cloud", "cloud", "comment.cloud", {}},
    ToolItem{{Kind::Available, ""}, "Stamp", "stamp", "comment.stamp", {}},
}};
constexpr std::array<ToolItem, 2> k_comment_2{{
    ToolItem{{Kind::Available, ""}, "Comment list", "messages-square", "comment.list", {}},
    ToolItem{{Kind::Available, ""}, "Flatten comments", "layers", "comment.flatten", {}},
}};
constexpr std::array<ToolSection, 3> k_comment{{
    ToolSection{"Markup", k_comment_0},
    ToolSection{"Drawing", k_comment_1},
    ToolSection{"Review", k_comment_2},
}};
// The labels "In this file" and "In multiple files" make sense only below the section title
// "Recognize text", so a caller that shows an item without its section loses their meaning.
// "ocr.enhance" is planned while "ocr.enhance_camera" is available: two separate entries, although
// one command begins with the other.
constexpr std::array<ToolItem, 5> k_scan_0{{
    ToolItem{{Kind::Available, ""}, "In this file", "scan-text", "ocr.recognize", {}},
    ToolItem{{Kind::Available, ""}, "In multiple files", "scan-text", "ocr.recognize_batch", {}},
    ToolItem{{Kind::Planned, "M10"}, "Enhance scanned file", "sparkles", "ocr.enhance", {}},
    ToolItem{{Kind::Available, ""}, "Enhance camera image", "camera", "ocr.enhance_camera", {}},
    ToolItem{{Kind::Planned, "M10"}, "Correct recognized text", "text-select", "ocr.correct", {}},
}};
constexpr std::array<ToolSection, 1> k_scan{{
    ToolSection{"Recognize text", k_scan_0},
}};
constexpr std::array<ToolItem, 2> k_protect_0{{
    ToolItem{{Kind::Available, ""}, "Protect with password", "lock", "protect.password", {}},
    ToolItem{{Kind::Available, ""}, "Remove hidden information", "eye-off", "protect.remove_hidden", {}},
}};
// "protect.remove" here and "protect.remove_hidden" in k_protect_0 are different tools whose
// commands share a beginning. The one planned item carries the tag "M8", the same as its group's,
// but the two are written separately and have to be changed separately.
constexpr std::array<ToolItem, 3> k_protect_1{{
    ToolItem{{Kind::Planned, "M8"}, "Encrypt with certificate", "file-lock-2", "protect.certificate", {}},
    ToolItem{{Kind::Available, ""}, "Security properties", "shield", "protect.properties", {}},
    ToolItem{{Kind::Available, ""}, "Remove security", "lock-open", "protect.remove", {}},
}};
constexpr std::array<ToolSection, 2> k_protect{{
    ToolSection{"Protect", k_protect_0},
    ToolSection{"Advanced options", k_protect_1},
}};
// The commands for marking, whole pages and searching are separate items, so each can have its own
// availability.
constexpr std::array<ToolItem, 5> k_redact_0{{
    ToolItem{{Kind::Available, ""}, "Redact text and images", "eraser", "redact.mark", {}},
    ToolItem{{Kind::Available, ""}, "Redact pages", "file-x", "redact.pages", {}},
    ToolItem{{Kind::Available, ""}, "Find text and redact", "text-search", "redact.search", {}},
    ToolItem{{Kind::Available, ""}, "Set properties", "sliders-horizontal", "redact.properties", {}},
    ToolItem{{Kind::Available, ""}, "Sanitize document", "shield-check", "redact.sanitize", {}},
}};
constexpr std::array<ToolSection, 1> k_redact{{
    ToolSection{"Redact", k_redact_0},
}};
// The group's id is "compress" but its commands start with "optimize.". Use the tables to get from
// a command to its group, not the text before the dot.
constexpr std::array<ToolItem, 3> k_compress_0{{
    ToolItem{{Kind::Available, ""}, "Reduce file size", "minimize-2", "optimize.reduce", {}},
    ToolItem{{Kind::Available, ""}, "Advanced optimization", "gauge", "optimize.advanced", {}},
    ToolItem{{Kind::Available, ""}, "Audit space usage", "gauge", "optimize.audit", {}},
}};
constexpr std::array<ToolSection, 1> k_compress{{
    ToolSection{"Optimize", k_compress_0},
}};
// The tab order has one item for rows and one for columns, each with a command of its own, so the
// choice is carried by the command alone.
constexpr std::array<ToolItem, 10> k_form_0{{
    ToolItem{{Kind::Available, ""}, "Field list", "text-cursor-input", "form.fields", {}},
    ToolItem{{Kind::Available, ""}, "Detect form fields", "scan-search", "form.detect", {}},
    ToolItem{{Kind::Available, ""}, "Clear form", "brush-cleaning", "form.clear", {}},
    ToolItem{{Kind::Available, ""}, "Field properties", "sliders-horizontal", "form.field.properties", {}},
    ToolItem{{Kind::Available, ""}, "Tab order by rows", "arrow-right-to-line", "form.tab_order.row", {}},
    ToolItem{{Kind::Available, ""}, "Tab order by columns", "arrow-down-to-line", "form.tab_order.column", {}},
    ToolItem{{Kind::Available, ""}, "Calculation order", "calculator", "form.calculation_order", {}},
    ToolItem{{Kind::Available, ""}, "Flatten form fields", "layers", "form.flatten", {}},
    ToolItem{{Kind::Available, ""}, "Import data", "import", "form.import_data", {}},
    ToolItem{{Kind::Available, ""}, "Export data", "file-output", "form.export_data", {}},
}};
// All of these commands start with "form.add.", which sets them apart from the field tools in
// k_form_0. "form.add.text" is also the beginning of "form.add.text_table".
constexpr std::array<ToolItem, 10> k_form_1{{
    ToolItem{{Kind::Available, ""}, "Text field", "text-cursor-input", "form.add.text", {}},
    ToolItem{{Kind::Available, ""}, "Text field table", "table", "form.add.text_table", {}},
    ToolItem{{Kind::Available, ""}, "Checkbox", "square-check", "form.add.checkbox", {}},
    ToolItem{{Kind::Available, ""}, "Radio button", "circle-dot", "form.add.radio", {}},
    ToolItem{{Kind::Available, ""}, "Drop-down list", "chevrons-up-down", "form.add.combo", {}},
    ToolItem{{Kind::Available, ""}, "List box", "list", "form.add.list", {}},
    ToolItem{{Kind::Available, ""}, "Button", "square-mouse-pointer", "form.add.button", {}},
    ToolItem{{Kind::Available, ""}, "Image field", "image", "form.add.image", {}},
    ToolItem{{Kind::Available, ""}, "Date field", "calendar", "form.add.date", {}},
    ToolItem{{Kind::Available, ""}, "Digital signature", "signature", "form.add.signature", {}},
}};
constexpr std::array<ToolSection, 2> k_form{{
    ToolSection{"Fields", k_form_0},
    ToolSection{"Add form components", k_form_1},
}};
// Repeats a command of k_comment_1 with another label, so that the stamp group has an entry of its
// own. Walking the groups reaches this item; first_item doesn't, because it stops at the earlier
// one.
constexpr std::array<ToolItem, 1> k_stamp_0{{
    ToolItem{{Kind::Available, ""}, "Stamp palette", "stamp", "comment.stamp", {}},
}};
constexpr std::array<ToolSection, 1> k_stamp{{
    ToolSection{"Stamps", k_stamp_0},
}};
// The prefix "sign." is shared with the fill-and-sign group, whose commands continue with "fill.".
// "sign.certify" and "sign.certify_invisible" are one more pair in which the shorter command
// begins the longer.
constexpr std::array<ToolItem, 5> k_certificate_0{{
    ToolItem{{Kind::Available, ""}, "Digitally sign", "pen-line", "sign.digital", {}},
    ToolItem{{Kind::Planned, "M9"}, "Timestamp", "clock-3", "sign.timestamp", {}},
    ToolItem{{Kind::Available, ""}, "Validate all signatures", "check-check", "sign.validate", {}},
    ToolItem{{Kind::Available, ""}, "Certify (visible signature)", "badge-check", "sign.certify", {}},
    ToolItem{{Kind::Available, ""}, "Certify (invisible signature)", "shield-check", "sign.certify_invisible", {}},
}};
constexpr std::array<ToolSection, 1> k_certificate{{
    ToolSection{"Certificates", k_certificate_0},
}};
// Setting the page boxes is the only available item in a group that is itself marked as planned.
// first_item("page.boxes") returns the entry in k_organize_1, so this one is reached only by
// walking the group.
constexpr std::array<ToolItem, 6> k_print_production_0{{
    ToolItem{{Kind::Planned, "M11"}, "Output preview", "layers", "prepress.output_preview", {}},
    ToolItem{{Kind::Planned, "M11"}, "Preflight", "file-check", "preflight.run", {}},
    ToolItem{{Kind::Planned, "M11"}, "Convert colors", "palette", "prepress.convert_colors", {}},
    ToolItem{{Kind::Available, ""}, "Set page boxes", "frame", "page.boxes", {}},
    ToolItem{{Kind::Planned, "M11"}, "Add printer marks", "ruler", "prepress.marks", {}},
    ToolItem{{Kind::Planned, "M11"}, "Fix hairlines", "minus", "prepress.hairlines", {}},
}};
constexpr std::array<ToolSection, 1> k_print_production{{
    ToolSection{"Print production", k_print_production_0},
}};
// Seven of the eight items are available, and the planned one has its own tag, "M12". The group as
// a whole is marked available, so one unfinished item doesn't hold the group back.
constexpr std::array<ToolItem, 8> k_measure_0{{
    ToolItem{{Kind::Available, ""}, "Distance", "ruler", "measure.distance", {}},
    ToolItem{{Kind::Available, ""}, "Perimeter", "ruler-dimension-line", "measure.perimeter", {}},
    ToolItem{{Kind::Available, ""}, "Area", "square-dashed", "measure.area", {}},
    ToolItem{{Kind::Available, ""}, "Drawing scale", "scaling", "measure.scale", {}},
    ToolItem{{Kind::Available, ""}, "Measurement information", "info", "measure.info", {}},
    ToolItem{{Kind::Available, ""}, "Snapping", "magnet", "measure.snap", {}},
    ToolItem{{Kind::Available, ""}, "Export measurements", "file-spreadsheet", "measure.export", {}},
    ToolItem{{Kind::Planned, "M12"}, "Geospatial location", "compass", "measure.geo", {}},
}};
constexpr std::array<ToolSection, 1> k_measure{{
    ToolSection{"Measure", k_measure_0},
}};
constexpr std::array<ToolItem, 1> k_compare_0{{
    ToolItem{{Kind::Available, ""}, "Select files to compare", "git-compare", "doc.compare", {}},
}};
constexpr std::array<ToolSection, 1> k_compare{{
    ToolSection{"Compare", k_compare_0},
}};
// The planned items sit between available ones, since position means display order and not
// readiness.
constexpr std::array<ToolItem, 5> k_actions_0{{
    ToolItem{{Kind::Available, ""}, "Action Wizard", "wand-sparkles", "actions.wizard", {}},
    ToolItem{{Kind::Planned, "M13"}, "Make accessible", "accessibility", "actions.make_accessible", {}},
    ToolItem{{Kind::Available, ""}, "Prepare for distribution", "send", "actions.distribution", {}},
    ToolItem{{Kind::Available, ""}, "Optimize scanned documents", "scan-line", "actions.optimize_scans", {}},
    ToolItem{{Kind::Planned, "M13"}, "Archive documents", "file-check", "actions.archive", {}},
}};
constexpr std::array<ToolSection, 1> k_actions{{
    ToolSection{"Actions list", k_actions_0},
}};
// Here the prefix is "a11y." while the group's id is "accessibility"; a search by one of them
// won't match the other.
constexpr std::array<ToolItem, 9> k_accessibility_0{{
    ToolItem{{Kind::Available, ""}, "Automatically tag PDF", "tags", "a11y.autotag", {}},
    ToolItem{{Kind::Available, ""}, "Tag form fields", "tag", "a11y.autotag_fields", {}},
    ToolItem{{Kind::Available, ""}, "Change reading options", "book-open-text", "a11y.reading_options", {}},
    ToolItem{{Kind::Available, ""}, "Check for accessibility", "accessibility", "a11y.check", {}},
    ToolItem{{Kind::Available, ""}, "Find untagged content", "tag", "a11y.find_untagged", {}},
    ToolItem{{Kind::Available, ""}, "Open accessibility report", "clipboard-list", "a11y.report", {}},
    ToolItem{{Kind::Available, ""}, "Add alternate text", "message-square-text", "a11y.alt_text", {}},
    ToolItem{{Kind::Available, ""}, "Tags panel", "tags", "a11y.tags", {}},
    ToolItem{{Kind::Planned, "M12"}, "Fix reading order", "list-ordered", "a11y.reading_order", {}},
}};
constexpr std::array<ToolSection, 1> k_accessibility{{
    ToolSection{"Accessibility", k_accessibility_0},
}};
// "preflight.run" also stands in k_print_production_0, which comes earlier in kGroups and is the
// one first_item finds. Both entries have the same status, tag, label and icon; when the tool's
// status changes, both need the edit.
constexpr std::array<ToolItem, 4> k_standards_0{{
    ToolItem{{Kind::Available, ""}, "Save as PDF/A", "archive", "standards.pdfa", {}},
    ToolItem{{Kind::Planned, "M11"}, "Save as PDF/X", "file-check", "standards.pdfx", {}},
    ToolItem{{Kind::Planned, "M11"}, "Save as PDF/UA", "accessibility", "standards.pdfua", {}},
    ToolItem{{Kind::Planned, "M11"}, "Preflight", "file-check", "preflight.run", {}},
}};
constexpr std::array<ToolSection, 1> k_standards{{
    ToolSection{"Standards", k_standards_0},
}};
constexpr std::array<ToolItem, 1> k_search_index_0{{
    ToolItem{{Kind::Planned, "M12"}, "Manage embedded index", "file-search", "search.index", {}},
}};
constexpr std::array<ToolSection, 1> k_search_index{{
    ToolSection{"Index", k_search_index_0},
}};
// These commands use two prefixes, "tools." and "js.", within one section.
constexpr std::array<ToolItem, 3> k_javascript_0{{
    ToolItem{{Kind::Available, ""}, "Console", "square-terminal", "tools.js_console", {}},
    ToolItem{{Kind::Available, ""}, "Document JavaScripts", "file-code", "tools.document_js", {}},
    ToolItem{{Kind::Planned, "M6"}, "Document actions", "list-checks", "js.actions", {}},
}};
constexpr std::array<ToolSection, 1> k_javascript{{
    ToolSection{"JavaScript", k_javascript_0},
}};
// The items and their group have a third status, NeedsAi, which is used nowhere else in the
// tables. Code that tests only for Available or Planned would miss it.
constexpr std::array<ToolItem, 3> k_ai_0{{
    ToolItem{{Kind::NeedsAi, ""}, "Summarize", "sparkles", "ai.summary", {}},
    ToolItem{{Kind::NeedsAi, ""}, "Ask about this document", "message-circle-reply", "ai.ask", {}},
    ToolItem{{Kind::NeedsAi, ""}, "Translate", "languages", "ai.translate", {}},
}};
constexpr std::array<ToolSection, 1> k_ai{{
    ToolSection{"Bring your own model (off by default)", k_ai_0},
}};
// The order here is both the display order and the order in which first_item searches, so moving a
// group can change which entry a repeated command resolves to. A group's status is stated for
// itself and not worked out from its items: "edit" is planned although all its items are
// available. Ids have to stay unique, as `group` returns the first match. The closing three bytes
// repeat between groups, for example in "export" and "combine", so they don't identify one. Only
// "ai" fills in the optional text.
constexpr std::array<ToolGroup, 23> kGroups{{
    ToolGroup{{Kind::Available, ""}, "export", "Export a PDF", "file-output", k_export, std::nullopt, {0x3A, 0x6F, 0xE8}},
    ToolGroup{{Kind::Available, ""}, "fill_sign", "Fill & Sign", "pen-line", k_fill_sign, std::nullopt, {0x8E, 0x4E, 0xE6}},
    ToolGroup{{Kind::Planned, "M7"}, "edit", "Edit a PDF", "file-pen-line", k_edit, std::nullopt, {0xD6, 0x3B, 0x8F}},
    ToolGroup{{Kind::Available, ""}, "create", "Create a PDF", "file-plus-2", k_create, std::nullopt, {0xE0, 0x3E, 0x3E}},
    ToolGroup{{Kind::Available, ""}, "combine", "Combine files", "files", k_combine, std::nullopt, {0x3A, 0x6F, 0xE8}},
    ToolGroup{{Kind::Available, ""}, "organize", "Organize pages", "layout-grid", k_organize, std::nullopt, {0x2D, 0x9D, 0x5B}},
    ToolGroup{{Kind::Available, ""}, "comment", "Add comments", "message-square-text", k_comment, std::nullopt, {0xE8, 0x8A, 0x1A}},
    ToolGroup{{Kind::Available, ""}, "scan", "Scan & OCR", "scan-text", k_scan, std::nullopt, {0x2D, 0x9D, 0x5B}},
    ToolGroup{{Kind::Planned, "M8"}, "protect", "Protect a PDF", "shield-check", k_protect, std::nullopt, {0x3A, 0x6F, 0xE8}},
    ToolGroup{{Kind::Available, ""}, "redact", "Redact a PDF", "rectangle-horizontal", k_redact, std::nullopt, {0xE0, 0x3E, 0x3E}},
    ToolGroup{{Kind::Available, ""}, "compress", "Compress a PDF", "file-down", k_compress, std::nullopt, {0xE0, 0x3E, 0x3E}},
    ToolGroup{{Kind::Available, ""}, "form", "Prepare a form", "text-cursor-input", k_form, std::nullopt, {0x8E, 0x4E, 0xE6}},
    ToolGroup{{Kind::Available, ""}, "stamp", "Add a stamp", "stamp", k_stamp, std::nullopt, {0x8E, 0x4E, 0xE6}},
    ToolGroup{{Kind::Available, ""}, "certificate", "Use a certificate", "badge-check", k_certificate, std::nullopt, {0x14, 0x9C, 0xA8}},
    ToolGroup{{Kind::Planned, "M11"}, "print_production", "Use print production", "printer", k_print_production, std::nullopt, {0x8E, 0x4E, 0xE6}},
    ToolGroup{{Kind::Available, ""}, "measure", "Measure objects", "ruler", k_measure, std::nullopt, {0xD6, 0x3B, 0x8F}},
    ToolGroup{{Kind::Available, ""}, "compare", "Compare files", "git-compare", k_compare, std::nullopt, {0xD6, 0x3B, 0x8F}},
    ToolGroup{{Kind::Available, ""}, "actions", "Use guided actions", "list-checks", k_actions, std::nullopt, {0x8E, 0x4E, 0xE6}},
    ToolGroup{{Kind::Available, ""}, "accessibility", "Prepare for accessibility", "accessibility", k_accessibility, std::nullopt, {0x8E, 0x4E, 0xE6}},
    ToolGroup{{Kind::Available, ""}, "standards", "Apply PDF standards", "file-check", k_standards, std::nullopt, {0xE0, 0x3E, 0x3E}},
    ToolGroup{{Kind::Planned, "M12"}, "search_index", "Add search index", "file-search", k_search_index, std::nullopt, {0x2D, 0x9D, 0x5B}},
    ToolGroup{{Kind::Planned, "M6"}, "javascript", "Use JavaScript", "braces", k_javascript, std::nullopt, {0x3A, 0x6F, 0xE8}},
    ToolGroup{{Kind::NeedsAi, ""}, "ai", "AI assistant", "sparkles", k_ai, "Optional", {0xD6, 0x3B, 0x8F}},
}};
// clang-format on

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run of the program
// and copies nothing.
std::span<const ToolGroup> groups() { return kGroups; }

// The id has to match exactly, including case: "edit" is found, "Edit" isn't. The result points
// into kGroups, so the caller must not free it, and it is null for an unknown id.
const ToolGroup* group(std::string_view id) {
    for (const ToolGroup& g : kGroups) {
        if (g.id.size() == id.size() && g.id == id) return &g;
    }
    return nullptr;
}

// Searches groups, then sections, then items, and stops at the first match, which settles the
// commands that are listed twice. Status isn't considered, so a planned item is returned like any
// other and the caller has to check it. The pointer leads into the constant item arrays and
// doesn't say which group the item came from. Null means that no item has this as its main
// command.
const ToolItem* first_item(std::string_view command) {
    for (const ToolGroup& g : kGroups) {
        for (const ToolSection& s : g.sections) {
            for (const ToolItem& item : s.items) {
                if (item.command == command) return &item;
            }
        }
    }
    return nullptr;
}

}  // namespace quorvant_engine::catalog
