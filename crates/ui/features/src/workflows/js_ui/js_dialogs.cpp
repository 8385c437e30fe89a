// The JavaScript Console and the Document JavaScripts dialog. The console's output has no limit
// until "Clear", so only the rows in view are laid out and painted; the document's scripts are
// read again only when the document or its change count differ from the last read.

#include "quorvant_ui/workflows/js_dialogs.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_forms/script_actions.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/js_state.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::workflows::js_ui {
namespace {

namespace qt = quorvant_toolkit;

constexpr float kTitleSize = 18;
constexpr float kCodeSize = 13;
constexpr float kOutputMax = 220, kOutputMin = 160;
constexpr float kListMax = 120;
constexpr float kPad = 6;

std::string_view trimmed(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

qt::LabelFont mono() {
    qt::LabelFont f;
    f.size = kCodeSize;
    f.family = std::string(qt::text::kMonospace);
    return f;
}

qt::text::FontId mono_id() { return qt::text::FontId{std::string(qt::text::kMonospace), kCodeSize}; }

void title(qt::Ui& ui, std::string_view english) {
    dialogs::parts::title(ui, i18n::t(english), kTitleSize);
    ui.add_space(8);
}

// A frame `height` points tall at the full width, drawn before what goes in it.
qt::Rect frame(qt::Ui& ui, float height) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Vec2 at = ui.cursor();
    const qt::Rect r{at, {at.x + ui.available_size().x, at.y + height}};
    ui.painter().rect(r, qt::CornerRadius::same(4), t.sunken.color(), qt::Stroke{1, t.border.color()},
                      qt::StrokeKind::Inside);
    return r;
}

// The faint hint over an empty field, as the field has no placeholder of its own.
void hint(qt::Ui& ui, qt::Rect field, const std::string& text, std::string_view hint_text) {
    if (!text.empty()) return;
    ui.ctx().labels().paint(ui.painter().with_clip(field), {field.min.x + 6, field.min.y + 5}, hint_text,
                            mono(), theme::Tokens::get(ui.ctx()).text_muted.color(), 0);
}

// A console line cut into the rows it takes at the output's width: each row its byte range.
struct WrappedRow {
    std::size_t line = 0, from = 0, to = 0;
};

// The output's rows, kept between frames: lines are only added until "Clear", so the rows of
// the lines already cut stay while those lines keep their lengths and the first line its
// text; from the first line that does not, and for a new width, the lines are cut again.
struct Wrapped {
    std::size_t columns = 0;
    std::string first;
    std::vector<std::size_t> sizes;  // one per line cut
    std::vector<WrappedRow> rows;
};

// Cuts `text` into rows of at most `columns` characters, at the last space of a row when it
// has one in its second half, else in the middle of a word.
void wrap_line(std::size_t line, std::string_view text, std::size_t columns,
               std::vector<WrappedRow>& rows) {
    std::size_t from = 0;
    while (true) {
        std::size_t at = from, count = 0, space = std::string_view::npos;
        while (at < text.size() && count < columns) {
            if (text[at] == ' ' && count >= columns / 2) space = at + 1;
            ++at;
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
            ++count;
        }
        if (at >= text.size()) {
            rows.push_back({line, from, text.size()});
            return;
        }
        const std::size_t cut = space != std::string_view::npos ? space : at;
        rows.push_back({line, from, cut});
        from = cut;
    }
}

const std::vector<WrappedRow>& wrapped_rows(Wrapped& w, const std::vector<std::string>& lines,
                                            std::size_t columns) {
    std::size_t same = 0;
    if (columns == w.columns && !lines.empty() && lines.front() == w.first) {
        const std::size_t n = std::min(w.sizes.size(), lines.size());
        while (same < n && w.sizes[same] == lines[same].size()) ++same;
    }
    if (same < w.sizes.size()) {
        w.sizes.resize(same);
        while (!w.rows.empty() && w.rows.back().line >= same) w.rows.pop_back();
    }
    w.columns = columns;
    w.first = lines.empty() ? std::string() : lines.front();
    for (std::size_t i = w.sizes.size(); i < lines.size(); ++i) {
        w.sizes.push_back(lines[i].size());
        wrap_line(i, lines[i], columns, w.rows);
    }
    return w.rows;
}

// The console's output: one monospace row per line, a line too long for the width cut into
// rows so that its end can be read, only the rows in view laid out, following the end when
// lines were added since the last frame.
void output_rows(qt::Ui& ui, const JsConsole& console) {
    const auto& lines = console.output;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Vec2 glyph = ui.ctx().labels().measure("M", mono(), 0);
    const float row = std::ceil(ui.ctx().labels().measure("Ag", mono(), 0).y) + 2;
    const qt::Id id = ui.make_id("console-output");
    // Room for the scroll bar beside the rows.
    constexpr float kBar = 14;
    const float text_width = ui.available_size().x - 2 * kPad - kBar;
    const auto columns = static_cast<std::size_t>(
        std::max(8.0f, glyph.x > 0 ? std::floor(text_width / glyph.x) : 80.0f));
    Wrapped& wrap = ui.ctx().memory().get_temp_mut_or_insert<Wrapped>(id.with("wrapped"), {});
    const std::vector<WrappedRow>& rows = wrapped_rows(wrap, lines, columns);
    const float content = std::max(kOutputMin, static_cast<float>(rows.size()) * row + 2 * kPad);
    const float shown = std::min(content, kOutputMax);
    const qt::Rect box = frame(ui, shown);
    std::size_t& seen = ui.ctx().memory().get_temp_mut_or_insert<std::size_t>(id.with("seen"), 0);
    const bool grew = lines.size() > seen;
    seen = lines.size();
    qt::ScrollOptions o;
    o.id = id;
    o.max_height = kOutputMax;
    ui.put(box, [&](qt::Ui& area) {
        qt::scroll_area(area, o, [&](qt::Ui& inner) {
            const qt::Vec2 top = inner.cursor();
            const float width = inner.available_size().x;
            const qt::Rect all = inner.allocate_space({width, content});
            if (lines.empty()) {
                const std::string_view empty = i18n::t("Output appears here.");
                const qt::Rect r{{top.x + kPad, top.y + kPad}, {top.x + width, top.y + kPad + row}};
                inner.ctx().labels().paint(inner.painter(), r.min, empty, mono(), t.text_muted.color(), 0);
                inner.access_node(inner.interact(r, inner.make_id("empty"), qt::Sense::hover()), qt::Role::Label, empty);
                return;
            }
            const qt::Rect visible = inner.clip_rect();
            const float y0 = top.y + kPad;
            const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor((visible.min.y - y0) / row)));
            const auto end = std::min(rows.size(), static_cast<std::size_t>(std::max(0.0f, std::ceil((visible.max.y - y0) / row))) + 1);
            // Each line in view is one node of the accessibility tree, over all its rows.
            std::optional<std::size_t> named;
            for (std::size_t i = first; i < end; ++i) {
                const WrappedRow& w = rows[i];
                const std::string_view text = std::string_view(lines[w.line]).substr(w.from, w.to - w.from);
                const qt::Vec2 at{top.x + kPad, y0 + static_cast<float>(i) * row};
                inner.ctx().labels().paint(inner.painter(), at, text, mono(), t.text.color(), 0);
                if (named == w.line) continue;
                named = w.line;
                std::size_t a = i, b = i + 1;
                while (a > 0 && rows[a - 1].line == w.line) --a;
                while (b < rows.size() && rows[b].line == w.line) ++b;
                const qt::Rect r{{top.x + kPad, y0 + static_cast<float>(a) * row},
                                 {top.x + width - kPad, y0 + static_cast<float>(b) * row}};
                const qt::Response line = inner.interact(r, inner.make_id("line").with(w.line), qt::Sense::hover());
                inner.access_node(line, qt::Role::Label, lines[w.line]);
            }
            if (grew) inner.scroll_to_rect({{all.min.x, all.max.y - row}, all.max}, qt::Align::Max);
        });
    });
    ui.allocate_space({box.width(), shown});
}

const quorvant_engine::document::Document* active_document(services::Tabs& tabs) {
    const auto active = tabs.active();
    if (!active || *active >= tabs.views().size()) return nullptr;
    return tabs.document(*active);
}

// The active document's scripts; empty without one or for a document open read-only.
const std::vector<std::pair<std::string, std::string>>& scripts(DocJsList& list, services::Tabs& tabs) {
    const auto* doc = active_document(tabs);
    if (!doc || !doc->editor) {
        list = {};
        return list.scripts;
    }
    const std::uint64_t id = tabs.views()[*tabs.active()].doc.value;
    if (!list.read || list.doc != id || list.changes != doc->changes) {
        list.doc = id;
        list.changes = doc->changes;
        list.read = true;
        list.scripts = quorvant_forms::scripting::document_scripts_named(doc->editor->doc);
    }
    return list.scripts;
}

// One selectable script name; true when clicked.
bool entry(qt::Ui& ui, const std::string& name, bool selected) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    qt::LabelFont font;
    font.size = ui.style().body_size;
    const float h = std::max(ui.style().spacing.interact_height, 24.0f);
    const qt::Response r = ui.allocate_with_id(ui.make_id("script").with(name), {ui.available_size().x, h},
                                               qt::Sense::clicks());
    if (selected || r.hovered) {
        ui.painter().rect_filled(r.rect, qt::CornerRadius::same(4),
                                 selected ? t.accent_wash.color() : t.hover.color());
    }
    const qt::Vec2 ts = ui.ctx().labels().measure(name, font, 0);
    ui.ctx().labels().paint(ui.painter(), {r.rect.min.x + kPad, r.rect.center().y - ts.y / 2}, name, font,
                            selected ? t.accent_strong.color() : t.text.color(), 0);
    ui.access_node(r, qt::Role::ListItem, name).selected = selected;
    return r.clicked();
}

}  // namespace

std::optional<std::string_view> buttons(qt::Ui& ui, std::string_view primary,
                                        std::initializer_list<std::string_view> others) {
    std::optional<std::string_view> clicked;
    dialogs::parts::buttons(ui, [&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, i18n::t(primary), true, false).clicked()) clicked = primary;
        for (const std::string_view o : others) {
            if (widgets::pill_button_marked(row, i18n::t(o), false, false).clicked()) clicked = o;
        }
    });
    return clicked;
}

bool console_body(qt::Ui& ui, const ConsoleFrame& screen, dialogs::Pending& pending) {
    JsConsole& console = screen.console;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    title(ui, "JavaScript Console");
    if (screen.javascript_off) {
        ui.label_sized(i18n::t("JavaScript is turned off (Preferences \u25B8 JavaScript)."),
                       ui.style().body_size, t.text_muted.color());
        ui.add_space(6);
    }
    output_rows(ui, console);
    ui.add_space(8);
    // Ctrl+Return runs: taken before the field sees it, so it adds no line break.
    const qt::Id field = ui.make_id("console-input");
    bool run = false;
    if (ui.ctx().has_focus(field)) {
        run = ui.ctx().input().consume_key(qt::Modifiers::command_only(), qt::Key::Enter) > 0;
    }
    const qt::TextEditOutput out = qt::TextEdit::multi_line(console.input)
                                       .id_salt("console-input")
                                       .label(i18n::t("JavaScript"))
                                       .desired_width(ui.available_size().x)
                                       .desired_rows(4)
                                       .font(mono_id())
                                       .show(ui);
    hint(ui, out.response.rect, console.input, i18n::t("JavaScript, e.g. getField(\"total\").value"));
    ui.ctx().give_initial_focus(out.response.id);
    ui.add_space(12);
    const auto clicked = buttons(ui, "Run", {"Close", "Clear"});
    if (run || clicked == "Run") screen.run();
    if (clicked == "Clear") console.output.clear();
    if (clicked == "Close") pending.close = true;
    return false;
}

bool document_js_body(qt::Ui& ui, const DocumentJsFrame& screen, dialogs::Pending& pending) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    auto& draft = screen.draft;
    title(ui, "Document JavaScripts");
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view label = i18n::t("Script Name:");
        row.label(label);
        row.add_space(8);
        (void)qt::TextEdit::single_line(draft.name)
            .id_salt("script-name")
            .label(label)
            .desired_width(std::max(120.0f, row.available_size().x))
            .show(row);
    });
    ui.add_space(8);
    const auto& listed = scripts(screen.list, screen.tabs);
    const float h = std::max(ui.style().spacing.interact_height, 24.0f);
    const float content = listed.empty() ? h + 2 * kPad : static_cast<float>(listed.size()) * h + 2 * kPad;
    const float shown = std::min(content, kListMax);
    const qt::Rect box = frame(ui, shown);
    std::optional<std::size_t> picked;
    ui.put(box.expand(-1), [&](qt::Ui& area) {
        qt::ScrollOptions o;
        o.id = area.make_id("scripts");
        o.max_height = kListMax - 2;
        qt::scroll_area(area, o, [&](qt::Ui& inner) {
            inner.add_space(kPad - 1);
            if (listed.empty()) {
                inner.horizontal([&](qt::Ui& r) {
                    r.add_space(kPad);
                    r.label_sized(i18n::t("This document has no document-level scripts."), r.style().body_size,
                                  t.text_muted.color());
                });
                return;
            }
            for (std::size_t i = 0; i < listed.size(); ++i) {
                if (entry(inner, listed[i].first, listed[i].first == draft.name)) picked = i;
            }
        });
    });
    ui.allocate_space({box.width(), shown});
    if (picked) draft = {listed[*picked].first, listed[*picked].second};
    ui.add_space(8);
    (void)qt::TextEdit::multi_line(draft.code)
        .id_salt("script-code")
        .label(i18n::t("Script"))
        .desired_width(ui.available_size().x)
        .desired_rows(8)
        .font(mono_id())
        .show(ui);
    ui.add_space(12);
    const auto clicked = buttons(ui, "Save", {"Close", "Delete"});
    const std::string name(trimmed(draft.name));
    if (clicked == "Save" && !name.empty()) {
        // The draft stays: a failed save keeps what was typed.
        (void)screen.tabs.apply_edit(quorvant_engine::edit::Edit{quorvant_engine::edit::SetDocumentScript{name, draft.code}});
    }
    if (clicked == "Delete") {
        const auto& now = scripts(screen.list, screen.tabs);
        const bool known = std::any_of(now.begin(), now.end(), [&](const auto& s) { return s.first == name; });
        if (known && screen.tabs.apply_edit(quorvant_engine::edit::Edit{quorvant_engine::edit::SetDocumentScript{name, std::nullopt}}))
            draft = {};
    }
    if (clicked == "Close") pending.close = true;
    return false;
}

}  // namespace quorvant_ui::workflows::js_ui
