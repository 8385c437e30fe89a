// The registry table, in the order menus and the palette list it.

#include <algorithm>
#include <array>
#include <string_view>

#include "quorvant_engine/commands.hpp"

namespace quorvant_engine::commands {

namespace {

// clang-format off
constexpr std::array<CommandSpec, 203> kTable{{
    {"File", "file.open", "Open…", "folder-open", Shortcut{"O", true, false, false}, {Enable::Always, {}}, true},
    {"File", "file.open_recent", "Open Recent", "history", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "file.clear_recent", "Clear Recent Files", "history", std::nullopt, {Enable::Always, {}}, true},
    {"File", "file.pin_folder", "Pin folder to Home…", "pin", std::nullopt, {Enable::Always, {}}, true},
    {"File", "create.blank", "New blank PDF", "file-plus", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "measure.distance", "Measure distance", "ruler", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "measure.perimeter", "Measure perimeter", "ruler-dimension-line", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "measure.area", "Measure area", "square-dashed", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "measure.scale", "Set measurement scale", "scaling", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "measure.info", "Measurement information", "info", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "measure.snap", "Measurement snapping", "magnet", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "measure.export", "Export measurements as CSV", "file-spreadsheet", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "page.copy", "Copy pages", "copy", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "page.cut", "Cut pages", "scissors", std::nullopt, {Enable::Assemble, {}}, true},
    {std::nullopt, "page.paste", "Paste pages", "clipboard-paste", std::nullopt, {Enable::Assemble, {}}, true},
    {"File", "create.file", "Create PDF from file…", "file-input", std::nullopt, {Enable::Always, {}}, true},
    {"File", "create.multiple", "Create PDF from multiple files…", "files", std::nullopt, {Enable::Always, {}}, true},
    {"File", "create.multiple_separate", "Create separate PDFs…", "files", std::nullopt, {Enable::Always, {}}, true},
    {"File", "create.images", "Create PDF from images…", "images", std::nullopt, {Enable::Always, {}}, true},
    {"File", "create.clipboard", "Create PDF from clipboard", "clipboard", std::nullopt, {Enable::Always, {}}, true},
    {"File", "page.combine", "Combine files…", "combine", std::nullopt, {Enable::Always, {}}, true},
    {"File", "file.save", "Save", "save", Shortcut{"S", true, false, false}, {Enable::HasDocument, {}}, true},
    {"File", "file.save_as", "Save as…", "save", Shortcut{"S", true, true, false}, {Enable::HasDocument, {}}, true},
    {"File", "file.close", "Close file", "x", Shortcut{"W", true, false, false}, {Enable::HasDocument, {}}, true},
    {"File", "file.close_all", "Close all", "x", Shortcut{"W", true, true, false}, {Enable::HasDocument, {}}, true},
    {"File", "file.revert", "Revert", "rotate-ccw", std::nullopt, {Enable::Undo, {}}, true},
    {"File", "print.dialog", "Print…", "printer", Shortcut{"P", true, false, false}, {Enable::Print, {}}, true},
    {"File", "file.properties", "Document properties…", "info", Shortcut{"D", true, false, false}, {Enable::HasDocument, {}}, true},
    {"File", "file.word_count", "Word count…", "whole-word", std::nullopt, {Enable::Copy, {}}, true},
    {"Edit", "edit.undo", "Undo", "undo-2", Shortcut{"Z", true, false, false}, {Enable::Undo, {}}, false},
    {"Edit", "edit.redo", "Redo", "redo-2", Shortcut{"Z", true, true, false}, {Enable::Redo, {}}, false},
    {"Edit", "edit.find", "Find…", "search", Shortcut{"F", true, false, false}, {Enable::HasDocument, {}}, true},
    {"Edit", "edit.advanced_search", "Advanced search…", "search", Shortcut{"F", true, true, false}, {Enable::HasDocument, {}}, true},
    {"View", "view.palette", "Find tools and commands…", "search", Shortcut{"K", true, false, false}, {Enable::Always, {}}, true},
    {std::nullopt, "view.layout.single", "Single page", "file", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "view.layout.two_up", "Two-page view", "book-open", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "view.continuous", "Continuous scrolling", "scroll", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "view.page_gaps", "Show gaps between pages", "separator-horizontal", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "view.layout.cover", "Show cover page in two-page view", "book", std::nullopt, {Enable::TwoPageLayout, {}}, true},
    {std::nullopt, "view.fit_width_scrolling", "Fit to width scrolling", "move-horizontal", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "view.fit_one_page", "Fit one full page", "expand", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "view.fit_visible", "Fit visible", "scan", Shortcut{"3", true, false, false}, {Enable::HasDocument, {}}, true},
    {"View", "view.marquee_zoom", "Marquee zoom", "zoom-in", std::nullopt, {Enable::HasDocument, {}}, true},
    {"Edit", "edit.copy", "Copy", "copy", std::nullopt, {Enable::Copy, {}}, true},
    {"Edit", "edit.column_select", "Column select", "columns-2", std::nullopt, {Enable::HasDocument, {}}, true},
    {"Edit", "edit.snapshot", "Take a snapshot", "camera", std::nullopt, {Enable::Copy, {}}, true},
    {"View", "view.full_screen", "Full screen mode", "maximize", Shortcut{"L", true, false, false}, {Enable::HasDocument, {}}, true},
    {"View", "view.read_mode", "Read mode", "book-open", Shortcut{"H", true, false, true}, {Enable::HasDocument, {}}, true},
    {"View", "view.next_tab", "Next tab", "chevron-right", Shortcut{"Tab", false, false, true}, {Enable::Always, {}}, true},
    {"View", "view.previous_tab", "Previous tab", "chevron-left", Shortcut{"Tab", false, true, true}, {Enable::Always, {}}, true},
    {std::nullopt, "view.previous_view", "Previous view", "chevron-left", Shortcut{"[", true, false, false}, {Enable::HasDocument, {}}, true},
    {std::nullopt, "view.next_view", "Next view", "chevron-right", Shortcut{"]", true, false, false}, {Enable::HasDocument, {}}, true},
    {"View", "view.focus_page_input", "Go to page…", "text-cursor-input", Shortcut{"N", true, true, false}, {Enable::HasDocument, {}}, true},
    {"View", "view.side_panel", "Show or hide the side panel", "panel-right", Shortcut{"F4", false, false, false}, {Enable::Always, {}}, true},
    {"View", "view.tools_pane", "Show or hide the Tools panel", "panel-left", Shortcut{"F4", false, true, false}, {Enable::Always, {}}, true},
    {"View", "ui.dock.reset", "Reset side panels", "layout-panel-left", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "view.theme", "Switch light / dark theme", "sun-moon", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "view.theme.system", "Use system setting", "monitor", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "view.theme.light", "Light gray", "sun", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "view.theme.dark", "Dark gray", "moon", std::nullopt, {Enable::Always, {}}, true},
    {"View", "comment.list", "Comments panel", "messages-square", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "comment.note", "Add a sticky note", "sticky-note", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.freetext", "Add a text box", "type", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.highlight", "Highlight text", "highlighter", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.underline", "Underline text", "underline", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.strikeout", "Strikethrough text", "strikethrough", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.squiggly", "Squiggly underline text", "spell-check", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.ink", "Draw freehand", "pen-tool", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.line", "Draw a line", "minus", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.arrow", "Draw an arrow", "move-up-right", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.square", "Draw a rectangle", "square", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.circle", "Draw an oval", "circle", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.polygon", "Draw a polygon", "pentagon", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.polyline", "Draw connected lines", "spline", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.cloud", "Draw a cloud", "cloud", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.callout", "Add a callout", "message-square-quote", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.caret", "Insert text", "text-cursor", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.replace", "Replace text", "replace", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.attach", "Attach a file", "paperclip", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.eraser", "Erase drawings", "eraser", std::nullopt, {Enable::Annotate, {}}, true},
    {"View", "form.fields", "Form fields panel", "text-cursor-input", std::nullopt, {Enable::HasDocument, {}}, true},
    {"Edit", "form.clear", "Clear form", "brush-cleaning", std::nullopt, {Enable::FillForm, {}}, true},
    {std::nullopt, "comment.flatten", "Flatten comments", "layers", std::nullopt, {Enable::Comments, {}}, true},
    {std::nullopt, "comment.import", "Import comments…", "import", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "comment.stamp", "Add a stamp", "stamp", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "comment.export", "Export all comments to data file…", "file-output", std::nullopt, {Enable::Comments, {}}, true},
    {std::nullopt, "comment.hide_all", "Hide all comments", "eye-off", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "comment.summarize", "Summarize comments", "list", std::nullopt, {Enable::Comments, {}}, true},
    {std::nullopt, "form.import_data", "Import form data…", "import", std::nullopt, {Enable::Fields, {}}, true},
    {std::nullopt, "form.export_data", "Export form data…", "file-output", std::nullopt, {Enable::Fields, {}}, true},
    {std::nullopt, "standards.pdfa", "PDF/A…", "archive", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "actions.wizard", "Action Wizard…", "wand-sparkles", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "actions.distribution", "Prepare for distribution…", "send", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "actions.optimize_scans", "Optimize scanned documents…", "scan-line", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "doc.compare", "Compare files…", "git-compare", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "form.detect", "Detect form fields", "scan-search", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.merge_data", "Merge data files into spreadsheet…", "sheet", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "form.flatten", "Flatten form fields", "layers", std::nullopt, {Enable::Fields, {}}, true},
    {std::nullopt, "form.prepare", "Prepare a form", "clipboard-list", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.tab_order.row", "Tab order: by rows", "arrow-right-to-line", std::nullopt, {Enable::Fields, {}}, true},
    {std::nullopt, "form.tab_order.column", "Tab order: by columns", "arrow-down-to-line", std::nullopt, {Enable::Fields, {}}, true},
    {std::nullopt, "form.tab_order.structure", "Tab order: by document structure", "list-tree", std::nullopt, {Enable::Fields, {}}, true},
    {std::nullopt, "form.calculation_order", "Calculation order", "calculator", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "edit.text", "Add text", "type", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "edit.edit_text", "Edit text & images", "pencil", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "edit.link", "Add or edit links", "link", std::nullopt, {Enable::Modify, {}}, true},
    {"Edit", "edit.attach", "Attach a file…", "paperclip", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "edit.links_from_urls", "Create links from URLs", "link-2", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "edit.remove_links", "Remove all links", "unlink", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "edit.bates", "Add Bates numbering…", "hash", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "edit.image", "Add image…", "image-plus", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "redact.mark", "Redact text and images", "eraser", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "redact.pages", "Redact pages…", "file-x", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "redact.search", "Find text and redact…", "text-search", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "redact.properties", "Redaction properties…", "sliders-horizontal", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "redact.apply", "Apply redactions…", "check-check", std::nullopt, {Enable::Redactions, {}}, true},
    {std::nullopt, "redact.clear", "Clear redaction marks", "x-circle", std::nullopt, {Enable::Redactions, {}}, true},
    {std::nullopt, "protect.remove_hidden", "Remove hidden information…", "eye-off", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "redact.sanitize", "Sanitize document…", "shield-check", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.field.properties", "Field properties…", "sliders-horizontal", std::nullopt, {Enable::Fields, {}}, true},
    {std::nullopt, "form.add.text", "Add a text field", "text-cursor-input", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.add.text_table", "Add text field table", "table", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.add.checkbox", "Add a checkbox", "square-check", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.add.radio", "Add a radio button", "circle-dot", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.add.combo", "Add a drop-down list", "chevrons-up-down", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.add.list", "Add a list box", "list", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.add.button", "Add a button", "square-mouse-pointer", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.add.image", "Add an image field", "image", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.add.date", "Add a date field", "calendar", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "form.add.signature", "Add a digital signature field", "signature", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "sign.digital", "Digitally sign", "pen-line", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "sign.certify", "Certify (visible signature)", "badge-check", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "sign.certify_invisible", "Certify (invisible signature)", "shield-check", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "sign.validate", "Validate all signatures", "check-check", std::nullopt, {Enable::HasDocument, {}}, true},
    {"View", "sign.panel", "Signatures panel", "signature", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "sign.fill.text", "Fill & Sign: add text", "type", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "sign.fill.check", "Fill & Sign: checkmark", "check", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "sign.fill.cross", "Fill & Sign: cross", "x", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "sign.fill.dot", "Fill & Sign: dot", "dot", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "sign.fill.line", "Fill & Sign: line", "minus", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "sign.fill.date", "Fill & Sign: date", "calendar", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "sign.fill.signature", "Fill & Sign: sign", "signature", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "sign.fill.initials", "Fill & Sign: initials", "pen-line", std::nullopt, {Enable::Annotate, {}}, true},
    {std::nullopt, "sign.fill.signature.change", "Fill & Sign: change signature", "pencil", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "sign.fill.signature.remove", "Fill & Sign: remove saved signature", "trash-2", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "sign.fill.initials.remove", "Fill & Sign: remove saved initials", "trash-2", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "sign.fill.initials.change", "Fill & Sign: change initials", "pencil", std::nullopt, {Enable::Always, {}}, true},
    {"File", "export.image", "Export to image…", "file-image", std::nullopt, {Enable::Copy, {}}, true},
    {"File", "optimize.reduce", "Reduce file size…", "minimize-2", std::nullopt, {Enable::HasDocument, {}}, true},
    {"File", "optimize.advanced", "Optimize PDF…", "gauge", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "optimize.audit", "Audit space usage…", "gauge", std::nullopt, {Enable::HasDocument, {}}, true},
    {"File", "export.text", "Export to text…", "file-text", std::nullopt, {Enable::Copy, {}}, true},
    {"File", "export.docx", "Export to DOCX…", "file-text", std::nullopt, {Enable::Copy, {}}, true},
    {"File", "export.pptx", "Export to PPTX…", "presentation", std::nullopt, {Enable::Copy, {}}, true},
    {"File", "export.html", "Export to HTML…", "file-code", std::nullopt, {Enable::Copy, {}}, true},
    {"File", "export.rtf", "Export to RTF…", "file-type", std::nullopt, {Enable::Copy, {}}, true},
    {"Edit", "app.preferences", "Preferences…", "settings", Shortcut{",", true, false, false}, {Enable::Always, {}}, true},
    {std::nullopt, "tools.js_console", "JavaScript console…", "square-terminal", Shortcut{"J", true, false, false}, {Enable::HasDocument, {}}, true},
    {std::nullopt, "tools.document_js", "Document JavaScripts…", "file-code", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "ocr.recognize", "Recognize text…", "scan-text", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "ocr.enhance_camera", "Enhance camera image", "camera", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "ocr.recognize_batch", "Recognize text in multiple files…", "scan-text", std::nullopt, {Enable::Always, {}}, true},
    {std::nullopt, "a11y.check", "Check for accessibility…", "accessibility", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "a11y.find_untagged", "Find untagged content", "tag", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "a11y.autotag", "Automatically tag PDF", "tags", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "a11y.report", "Open accessibility report", "clipboard-list", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "a11y.reading_options", "Change reading options…", "book-open-text", std::nullopt, {Enable::HasDocument, {}}, true},
    {std::nullopt, "a11y.alt_text", "Add alternate text…", "message-square-text", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "a11y.autotag_fields", "Tag form fields", "tag", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "a11y.tags", "Tags panel", "tags", std::nullopt, {Enable::HasDocument, {}}, true},
    {"File", "export.all_images", "Export all images…", "images", std::nullopt, {Enable::Copy, {}}, true},
    {std::nullopt, "edit.header_footer", "Add header & footer…", "panel-top", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "edit.header_footer.update", "Update header & footer…", "panel-top", std::nullopt, {Enable::Marks, MarkKind::HeaderFooter}, true},
    {std::nullopt, "edit.header_footer.remove", "Remove header & footer", "panel-top-close", std::nullopt, {Enable::Marks, MarkKind::HeaderFooter}, true},
    {std::nullopt, "edit.watermark", "Add watermark…", "droplet", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "edit.watermark.update", "Update watermark…", "droplet", std::nullopt, {Enable::Marks, MarkKind::Watermark}, true},
    {std::nullopt, "edit.watermark.remove", "Remove watermark", "droplet-off", std::nullopt, {Enable::Marks, MarkKind::Watermark}, true},
    {std::nullopt, "edit.background", "Add background…", "paint-bucket", std::nullopt, {Enable::Modify, {}}, true},
    {std::nullopt, "edit.background.update", "Update background…", "paint-bucket", std::nullopt, {Enable::Marks, MarkKind::Background}, true},
    {std::nullopt, "edit.background.remove", "Remove background", "paint-bucket", std::nullopt, {Enable::Marks, MarkKind::Background}, true},
    {"File", "protect.password", "Protect using password…", "lock", std::nullopt, {Enable::Protect, {}}, true},
    {"File", "protect.remove", "Remove security", "lock-open", std::nullopt, {Enable::RemoveSecurity, {}}, true},
    {std::nullopt, "protect.unlock", "Enter permissions password…", "key-round", std::nullopt, {Enable::Unlock, {}}, true},
    {"File", "protect.properties", "Security properties…", "shield", std::nullopt, {Enable::HasDocument, {}}, true},
    {"Pages", "page.organize", "Organize pages", "layout-grid", std::nullopt, {Enable::HasDocument, {}}, true},
    {"Pages", "bookmark.add", "New bookmark", "bookmark-plus", Shortcut{"B", true, false, false}, {Enable::Assemble, {}}, true},
    {"Pages", "bookmark.from_structure", "New bookmarks from structure", "bookmark", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.rotate", "Rotate pages clockwise", "rotate-cw", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.rotate_ccw", "Rotate pages counterclockwise", "rotate-ccw", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.delete", "Delete pages", "trash-2", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.insert_blank", "Insert blank page", "file-plus", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.rotate_dialog", "Rotate pages…", "rotate-cw", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.duplicate", "Duplicate pages", "copy-plus", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.reverse", "Reverse pages", "arrow-up-down", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.crop", "Crop pages", "crop", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.boxes", "Set page boxes…", "frame", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.insert", "Insert pages from file…", "file-input", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.replace", "Replace pages…", "replace", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.extract", "Extract pages…", "file-output", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.split", "Split document…", "split", std::nullopt, {Enable::Assemble, {}}, true},
    {"Pages", "page.number", "Number pages…", "list-ordered", std::nullopt, {Enable::Assemble, {}}, true},
    {"Help", "help.shortcuts", "Keyboard shortcuts", "keyboard", std::nullopt, {Enable::Always, {}}, true},
    {"Help", "help.about", "About Kestrelon PDF", "info", std::nullopt, {Enable::Always, {}}, true},
}};
// clang-format on

}  // namespace

// Gives read access to the whole table in its written order, without copying. The span and the
// rows have static storage, so pointers into them stay valid for the whole run. kTable states its
// size: a row beyond 203 fails to compile, while too few rows would leave value-initialized ones
// at the end, so the number must change with each row added or removed. The second value in a
// row's enable braces matters to is_enabled only for the Marks kind, and the other kinds ignore
// it.
std::span<const CommandSpec> table() { return kTable; }

// Looked up by every tool row and menu entry on every frame: a binary search over the ids sorted
// when compiling, instead of a walk of the table. It allocates nothing, not even on first use.
// Equal ids are ordered by their place, so the first entry of an id wins, as the walk did.
constexpr auto kById = [] {
    // Holds places in kTable, not copies of the rows, so the ids are stored once. The length is
    // taken from kTable, so a new row needs no change here. The braces give the array a value from
    // the start, and the loop then overwrites all of it.
    std::array<std::size_t, kTable.size()> out{};
    // Starts with each place at its own position: 0, 1, 2 and so on. The sort only swaps these
    // numbers, so every row stays listed exactly once and kTable keeps the order that table()
    // hands out.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
    // The parameters are values from out, which means places in kTable; they are not positions in
    // the array being sorted. That is why the ids are fetched through kTable[a] and kTable[b].
    // std::sort can run while compiling from C++20 on.
    std::sort(out.begin(), out.end(), [](std::size_t a, std::size_t b) {
        // The first five rows are file.open, file.open_recent, file.clear_recent, file.pin_folder
        // and create.blank, at places 0 to 4. Sorted by id, those places come in the order 4, 2,
        // 0, 1, 3, with other rows between them. The comparison goes byte by byte, and an id that
        // is a prefix of another comes first, so file.open precedes file.open_recent. std::sort
        // does not keep equal elements in order, so without the test on a and b it would be open
        // which of two equal ids a lookup finds.
        return kTable[a].id != kTable[b].id ? kTable[a].id < kTable[b].id : a < b;
    });
    // The finished array is a compile-time constant, like kTable. No start-up code fills it, so
    // command() also works when called while another source file's globals are being initialized,
    // and threads can share it without a lock.
    return out;
}();

// Finds a row by its exact id, or returns null if there is none, so a caller with an id from
// outside the table must test the result. The search runs over kById and the place found there
// leads back to the row in kTable. The pointer goes to the same object that table() lists, so
// subtracting table().data() from it gives the row's place, and it must not be freed. The id is
// only read during the call, so it may view a temporary string or part of a longer one.
const CommandSpec* command(std::string_view id) {
    // Finds the first entry whose id is not less than the key. With 203 entries that takes at most
    // eight comparisons. The comparator gets a place on the left and the key on the right, because
    // lower_bound passes the element first. It has to order ids just as the sort above does: if
    // one of them began to ignore case, say, the search could miss ids that are in the table. The
    // sort's second rule, by place, needs no counterpart, since it only orders entries with equal
    // ids. The auto* form needs the array's iterators to be plain pointers.
    const auto* it =
        std::lower_bound(kById.begin(), kById.end(), id,
                         [](std::size_t i, std::string_view key) { return kTable[i].id < key; });
    // lower_bound gives the spot where the key would belong, which is not yet a match, so the id
    // is compared again. A search for "page.rotate_c" stops at page.rotate_ccw and is turned down
    // here, and "File.Open" fails as well because case counts. A key that sorts after every id,
    // such as "zoom", gives end(). That test must stay first, as end() can't be dereferenced. *it
    // is the place in kTable, so the result is the address of the row and not of the kById entry.
    return it != kById.end() && kTable[*it].id == id ? &kTable[*it] : nullptr;
}

// Builds the text that shows a shortcut to the user, in Mac glyphs or in words. The caller picks
// the style through mac and nothing here asks which system is running, so both forms can be
// produced anywhere. The key S with command and shift reads "⇧⌘S" in one style and "Ctrl+Shift+S"
// in the other. The result is meant for reading: the second style does not tell command from
// control, so the text can't be turned back into the flags.
std::string Shortcut::label(bool mac) const {
    // Grows from left to right, with modifiers first and the key last, so the order of the appends
    // below is the order on screen. With no modifier set, the result is the key alone, as in "F4".
    std::string out;
    // The Mac style returns from inside this block, so the two styles never mix. A new modifier
    // flag would have to be added to both halves, or it would go missing from one style without
    // any error.
    if (mac) {
        // Control, Shift, Command is the order in which Mac menus show these modifiers. The glyphs
        // follow each other without a separator. Command and control are kept apart here, so H
        // with both gives "⌃⌘H".
        if (control) out += "⌃";
        // In UTF-8 each of the three glyphs takes three bytes, so "⇧⌘S" has a size() of 7 although
        // it shows three characters. Code that lays out or cuts the label must not treat bytes as
        // characters.
        if (shift) out += "⇧";
        if (command) out += "⌘";
        // The key is added just as it is stored, and it can be longer than one character: Tab with
        // control gives "⌃Tab". Its case is not changed, so a row has to spell the key the way it
        // should be shown.
        out += key;
        return out;
    }
    // Both flags lead to the same prefix, and the single test adds it once even if both are set: H
    // with command and control gives "Ctrl+H", not "Ctrl+Ctrl+H". Two shortcuts that share a key
    // and differ only in these two flags therefore look alike in this style, which matters when
    // choosing keys for new rows.
    if (command || control) out += "Ctrl+";
    // Each prefix brings its own plus sign, so no separator has to be worked out afterwards: F4
    // with shift gives "Shift+F4", and no sign is left hanging when a modifier is absent.
    if (shift) out += "Shift+";
    // Punctuation keys go in unchanged too, so a comma with command reads "Ctrl+,".
    out += key;
    return out;
}

}  // namespace quorvant_engine::commands
