// The accessibility records, the check-options dialog and the alternate-text editor with its
// figure preview, rendered on a worker so that the frame never parses the document.

#include "quorvant_ui/workflows/a11y_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string>

#include "../../dialogs/page_parts.hpp"
#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/accessibility_fix.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/detached_thread.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "quorvant_ui/services/jobs.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::workflows::a11y_ui {

namespace qt = quorvant_toolkit;
namespace raster = quorvant_render::raster;

// One render's hand-over point between the worker and the interface thread. Both hold it through a
// shared pointer, so it outlives whichever side lets go first. The mutex guards the other fields.
struct PreviewSlot {
    std::mutex mutex;
    // Set after a failed render too. A failure leaves the sizes at zero or the pixels empty, and
    // that is how the reader tells it from a finished picture.
    bool done = false;
    std::vector<std::uint8_t> pixels;  // premultiplied RGBA
    std::uint32_t width = 0, height = 0;
};

namespace {

// The box is measured in points. preview_clip multiplies it by the pixels per point, and
// preview_box divides by the same factor when it draws.
constexpr float kBoxWidth = 380;
constexpr float kBoxHeight = 220;
constexpr float kComboWidth = 260;
constexpr std::string_view kPreviewTexture = "alt-figure";

// The position in this list is the numeric value of the Category, because options_body casts in
// both directions. The names are translation keys and are translated where they are drawn.
constexpr std::array<std::string_view, 7> kCategoryNames{
    "Document", "Page Content", "Forms", "Alternate Text", "Tables", "Lists", "Headings"};

// Null when no tab is active, so callers need a fallback for that case.
const quorvant_engine::document::Document* active_doc(const services::Tabs& tabs) {
    const auto current = tabs.active();
    return current ? tabs.document(*current) : nullptr;
}

using dialogs::parts::section;

// `text` without white space at either end.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    // For " a b " the first hit is 1 and the last is 3, giving a length of 3 and the result "a b".
    // Once a first hit exists the backward search must find one too, so only the forward search is
    // tested. The result is a view into the caller's text.
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Writes the new state into `value` and returns true in the frame where it changed.
bool ticked(qt::Ui& ui, bool& value, std::string_view label) {
    return widgets::check_box(ui, value, label).changed();
}

}  // namespace

// Creates the records on first use. The reference is good for as long as some shared pointer keeps
// that object alive.
Records& records(std::shared_ptr<Records>& slot) {
    if (!slot) slot = std::make_shared<Records>();
    return *slot;
}

// Walks the rule numbers from 0 to kRuleCount - 1, so the enumeration has to stay contiguous from
// zero. The result keeps that order, which is also the order of the check boxes.
std::vector<Rule> rules_of(Category category) {
    std::vector<Rule> out;
    for (std::size_t i = 0; i < quorvant_a11y::kRuleCount; ++i) {
        const auto rule = static_cast<Rule>(i);
        if (quorvant_a11y::rule_category(rule) == category) out.push_back(rule);
    }
    return out;
}

// No value means the whole document; otherwise the result holds zero-based indices for a
// one-based, inclusive range. With 10 pages, 3 to 5 gives 2, 3, 4, and 8 to 5 gives just 4,
// because the start is pulled down to the end.
std::optional<std::vector<std::size_t>> pages_of(const CheckSettings& s, std::uint64_t page_count) {
    if (s.all_pages) return std::nullopt;
    // A count of zero is treated as one, which keeps the upper limit at or above the lower one.
    const std::uint64_t n = std::max<std::uint64_t>(page_count, 1);
    // The end is settled before the start because the start is capped by it. A zero in either
    // field reads as page 1, so the loop below runs at least once and `p - 1` can't wrap.
    const std::uint64_t last = s.to_page == 0 ? 1 : std::min(s.to_page, n);
    const std::uint64_t first = s.from_page == 0 ? 1 : std::min(s.from_page, last);
    std::vector<std::size_t> pages;
    for (std::uint64_t p = first; p <= last; ++p) pages.push_back(static_cast<std::size_t>(p - 1));
    return pages;
}

// One message by priority: failures, then manual checks, then skipped rules. With 0 failed, 2
// manual and 5 skipped it reports the 2 manual checks and leaves the skipped ones out.
std::string check_notice(std::size_t failed, std::size_t manual, std::size_t skipped) {
    if (failed == 1)
        return std::string(i18n::t(
            "The checker found 1 problem which may prevent the document from being fully accessible."));
    if (failed > 1)
        return i18n::fmt(i18n::t("The checker found {n} problems which may prevent the document "
                                 "from being fully accessible."),
                         {{"n", std::to_string(failed)}});
    if (manual > 0) return std::string(i18n::t("Needs manual check")) + ": " + std::to_string(manual);
    if (skipped > 0) return std::string(i18n::t("Skipped")) + ": " + std::to_string(skipped);
    return std::string(i18n::t("The checker found no problems in this document."));
}

// The added words are not passed through translation, so the file name doesn't vary with the
// interface language.
std::string report_file_name(const std::string& name) {
    return quorvant_engine::queries::without_pdf_suffixes(name) + " Accessibility Report.html";
}

std::string date_text(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    char buf[32];
    // The cast matches %lld whatever type std::int64_t is on the platform. Year 2031, month 3, day
    // 7 gives "2031-03-07"; snprintf never writes past the buffer.
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
    return buf;
}

// Finds the scale at which the figure just fits the preview box in device pixels, and the tile to
// cut out at that scale. A 190 by 55 figure at (10, 20) with 2 pixels per point allows 4 across
// and 8 down; the smaller wins, giving origin (40, 80) and size 760 by 220.
PreviewClip preview_clip(qt::Vec2 lower, qt::Vec2 size, float ppp) {
    // Non-finite values are replaced before std::max, which would hand a NaN in its first argument
    // straight through. The floor of 1 for the sides also rules out a division by zero below.
    ppp = std::isfinite(ppp) ? std::max(ppp, 1.0f) : 1.0f;
    const float w = std::isfinite(size.x) ? std::max(size.x, 1.0f) : 1.0f;
    const float h = std::isfinite(size.y) ? std::max(size.y, 1.0f) : 1.0f;
    PreviewClip clip;
    // The limits keep extreme figures workable: a 1 by 1 figure would ask for a scale of 220 at
    // one pixel per point and gets 32.
    clip.scale = std::clamp(std::min(kBoxWidth * ppp / w, kBoxHeight * ppp / h), 0.05f, 32.0f);
    // Rounded down so that the pixel holding the figure's corner is included. Negative corners
    // become 0, since the tile's fields are unsigned, and the upper limit keeps the cast within 32
    // bits.
    auto corner = [&](float v) {
        const float f = std::floor(clip.scale * (std::isfinite(v) ? v : 0));
        return static_cast<std::int32_t>(std::clamp(f, 0.0f, 1.0e9f));
    };
    // Rounded up so that a partly covered pixel counts, and at least 1 so that the tile is never
    // empty.
    auto side = [&](float v) {
        return static_cast<std::int32_t>(std::clamp(std::ceil(clip.scale * v), 1.0f, 1.0e9f));
    };
    clip.origin = {corner(lower.x), corner(lower.y)};
    clip.size = {side(w), side(h)};
    return clip;
}

// Gathers the changes for the whole draft into one batch, or returns no value when nothing differs
// from the document. Figures are matched to `texts` and `decorative` by position.
std::optional<quorvant_engine::edit::Edit> alt_edit(const AltDraft& draft) {
    namespace e = quorvant_engine::edit;
    e::Batch batch;
    batch.label = "Set alternate text";
    for (std::size_t i = 0; i < draft.figures.size(); ++i) {
        const auto& figure = draft.figures[i];
        // Both lists may be shorter than the figures until alt_body has sized them, hence the
        // bounds checks. The decorative mark takes precedence: text typed for such a figure is not
        // written.
        if (i < draft.decorative.size() && draft.decorative[i]) {
            batch.edits.emplace_back(e::MarkDecorative{figure.id.num});
            continue;
        }
        const std::string typed = i < draft.texts.size() ? draft.texts[i] : std::string();
        // A figure without alternate text and one with an empty text compare alike here.
        const std::string_view had = figure.alt ? std::string_view(*figure.alt) : std::string_view();
        // White space at the ends is ignored in the comparison only. Changing "cat" to "cat "
        // makes no edit, while changing "dog" to "cat " stores the text as typed, with its final
        // space.
        if (trimmed(typed) == trimmed(had)) continue;
        batch.edits.emplace_back(e::SetAltText{typed, figure.id.num});
    }
    if (batch.edits.empty()) return std::nullopt;
    return e::Edit(std::move(batch));
}

// ---- the check options ----

void options_body(qt::Ui& ui, services::Tabs& tabs, Records& records,
                  dialogs::Pending& pending) {
    // The controls below write straight into the stored settings, so a change holds from the frame
    // in which it is made.
    CheckSettings& s = records.settings;
    // The stored range is brought into the active document before anything is drawn.
    const auto* doc = active_doc(tabs);
    // Without an active document the range is treated as that of a single page.
    const std::uint64_t pages = doc ? std::max<std::uint64_t>(doc->info.pages.size(), 1) : 1;
    // The end comes first, since it limits the start: a stored 5 to 9 in a document of 3 pages
    // becomes 3 to 3. This runs each frame, so a start typed above the end is pulled down the next
    // time the dialog is drawn.
    s.to_page = s.to_page == 0 ? 1 : std::min(s.to_page, pages);
    s.from_page = s.from_page == 0 ? 1 : std::min(s.from_page, s.to_page);

    dialogs::parts::title(ui, i18n::t("Accessibility Checker Options"), 18);
    ui.add_space(8);
    section(ui, i18n::t("Report Options"), 10, [&](qt::Ui& in) {
        (void)ticked(in, s.create_report, i18n::t("Create accessibility report"));
    });
    section(ui, i18n::t("Page Range"), 10, [&](qt::Ui& in) {
        in.horizontal([&](qt::Ui& row) {
            (void)widgets::radio_value(row, s.all_pages, true, i18n::t("All pages in document"));
            row.add_space(12);  // the row's own gap is none: the next ring would touch the text
            (void)widgets::radio_value(row, s.all_pages, false, i18n::t("Pages from"));
            // The range stays visible but can't be edited while the whole document is chosen.
            row.add_enabled_ui(!s.all_pages, [&](qt::Ui& range) {
                (void)dialogs::parts::number_field(range, "a11y-from", i18n::t("Pages from"),
                                                   s.from_page, 1, pages);
                (void)range.label(i18n::t("to"));
                (void)dialogs::parts::number_field(range, "a11y-to", i18n::t("to"), s.to_page, 1,
                                                   pages);
            });
        });
    });
    // The number counts chosen rules across the categories, not just the one listed below.
    const std::string options_title =
        i18n::fmt(i18n::t("Checking Options ({on} of 32 in all categories)"),
                  {{"on", std::to_string(s.rules.size())}});
    section(ui, options_title, 10, [&](qt::Ui& in) {
        in.horizontal([&](qt::Ui& row) {
            (void)row.label(i18n::t("Category:"));
            const auto current = static_cast<std::size_t>(s.category);
            if (auto chosen = dialogs::parts::combo(
                    row, "a11y-category", i18n::t("Category:"),
                    i18n::t(kCategoryNames[current]), kCategoryNames, current, kComboWidth, true)) {
                // The choice is an index into kCategoryNames and becomes a Category by a cast, so
                // it is checked against the list first.
                if (*chosen < kCategoryNames.size()) s.category = static_cast<Category>(*chosen);
            }
        });
        in.add_space(4);
        // Built after the combo box has run, so a newly chosen category shows its own rules in the
        // same frame.
        const std::vector<Rule> listed = rules_of(s.category);
        for (const Rule rule : listed) {
            // The check box works on a local copy, because a set has no flag to bind to.
            // Membership is changed only when the box was toggled.
            bool on = s.rules.contains(rule);
            if (ticked(in, on, i18n::t(quorvant_a11y::rule_description(rule)))) {
                if (on) s.rules.insert(rule);
                else s.rules.erase(rule);
            }
        }
        in.add_space(4);
        // Both buttons act on the listed category alone; rules chosen in other categories stay as
        // they are.
        in.horizontal([&](qt::Ui& row) {
            if (widgets::pill_button_marked(row, i18n::t("Select All"), false, false).clicked())
                s.rules.insert(listed.begin(), listed.end());
            if (widgets::pill_button_marked(row, i18n::t("Clear All"), false, false).clicked())
                for (const Rule rule : listed) s.rules.erase(rule);
        });
    });
    (void)ticked(ui, s.show_at_start, i18n::t("Show this dialog when the Checker starts"));
    ui.add_space(10);
    dialogs::parts::buttons(ui, [&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, i18n::t("Start Checking"), true, false).clicked()) {
            // The dialog only raises flags. The check is left to whoever reads `pending`, and
            // `close` is set with it so that the dialog goes away.
            pending.check_accessibility = true;
            pending.close = true;
        }
        if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked())
            pending.close = true;
    });
}

// ---- the alternate-text editor ----

namespace {

// Asks a worker for the figure's preview when none is held or asked for this figure and this
// state of the document, and takes a finished render in as the texture.
void refresh_preview(qt::Ui& ui, services::Tabs& tabs, services::Jobs& jobs, AltDraft& d) {
    // The draft names its document by id, and that document may have been closed since, so it is
    // looked up afresh each time.
    if (!d.document) return;
    const auto found = tabs.session().find(*d.document);
    if (!found) return;
    const auto& doc = **found;
    // A held picture of this figure ends the work here, before any lock is taken.
    if (d.preview && d.preview_for == d.index) return;

    // One render runs at a time. While it is unfinished nothing new is requested, even if the user
    // has moved on to another figure.
    if (d.rendering) {
        std::lock_guard lock(d.rendering->mutex);
        if (!d.rendering->done) return;
        // A result is used only if it belongs to the figure now shown and its buffer has 4 bytes
        // for each pixel: 760 by 220 needs 668800. Widening to std::size_t first keeps the product
        // from wrapping at 32 bits.
        if (d.asked && d.asked->first == d.index && d.rendering->width > 0 &&
            d.rendering->height > 0 &&
            d.rendering->pixels.size() ==
                std::size_t{d.rendering->width} * d.rendering->height * 4) {
            // The held texture is released as its handle is replaced.
            d.preview = ui.ctx().textures().load(
                std::string(kPreviewTexture),
                qt::ImageData::from_premultiplied(static_cast<int>(d.rendering->width),
                                                  static_cast<int>(d.rendering->height),
                                                  std::move(d.rendering->pixels)));
            d.preview_for = d.index;
        }
    }
    // Dropped after the lock's scope has ended, because the mutex lives inside the slot and this
    // may be its last reference.
    d.rendering.reset();
    // The picture of another figure is let go here, once no render is pending, which clears the
    // way for a new request.
    if (d.preview && d.preview_for != d.index) d.preview.reset();
    if (d.preview) return;

    // The change counter is part of the key, so an edit allows another try: a failure under {2, 7}
    // is asked again as {2, 8}. Only the latest key is kept, so leaving a figure and coming back
    // also asks again.
    const std::pair<std::size_t, std::uint64_t> key{d.index, doc.changes};
    if (d.asked == key) return;  // made nothing for this figure and document: not asked again
    d.asked = key;
    const auto& figure = d.figures[d.index];
    // The key is recorded before this test, so a figure with no page or bounds is turned away once
    // rather than examined again each frame.
    if (!figure.page || !figure.bounds || *figure.page >= doc.info.pages.size()) return;

    // The view is given the page's own size with its corner at zero, so the figure's rectangle
    // comes out unenlarged and preview_clip alone sets the scale.
    canvas::xform::PageXform xf;
    const auto& info = doc.info.pages[*figure.page];
    xf.view_size = {std::max(info.size.first, 1.0f), std::max(info.size.second, 1.0f)};
    xf.screen = qt::Rect{{0, 0}, xf.view_size};
    const auto& b = *figure.bounds;
    const qt::Rect shown = xf.user_rect(
        doc.info.pages, *figure.page,
        {static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2]),
         static_cast<float>(b[3])});
    const PreviewClip clip =
        preview_clip(shown.min, {shown.max.x - shown.min.x, shown.max.y - shown.min.y},
                     ui.ctx().pixels_per_point());

    raster::RenderRequest req;
    req.page_index = static_cast<std::uint32_t>(*figure.page);
    req.kind = raster::RequestKind::Page;
    req.scale = clip.scale;
    req.scale_key = raster::kScaleKeyOwnColors;
    // The unsigned casts lose nothing: preview_clip returns corners of at least 0 and sides of at
    // least 1.
    req.tile = raster::Tile{static_cast<std::uint32_t>(clip.origin[0]),
                            static_cast<std::uint32_t>(clip.origin[1]),
                            static_cast<std::uint32_t>(clip.size[0]),
                            static_cast<std::uint32_t>(clip.size[1])};
    // A copy, so clearing `reading` leaves the document's own configuration alone.
    raster::RenderConfig config = doc.render_config;
    config.reading.reset();
    // Shared by the draft and the worker. If the editor closes first, the worker still has a valid
    // slot to write to.
    auto slot = std::make_shared<PreviewSlot>();
    d.rendering = slot;
    // Taken on this thread and captured by value, so the worker reaches for neither the job
    // service nor the document object.
    auto repaint = jobs.repaint_link();
    auto bytes = doc.display_bytes;
    try {
        platform::run_on_thread([slot, bytes, config, req, repaint] {
            raster::RenderedPage out;
            // An exception leaving a thread's function would end the process. It is turned into an
            // empty page instead, which fails the size test when the result is read.
            try {
                raster::PageRenderer renderer(bytes, config);
                out = renderer.render(req);
            } catch (...) {
                out = {};
            }
            {
                std::lock_guard lock(slot->mutex);
                // A reported error leaves the slot's sizes at zero.
                if (!out.error) {
                    slot->pixels = std::move(out.pixels);
                    slot->width = out.width;
                    slot->height = out.height;
                }
                // Set on success and failure alike; otherwise refresh_preview would wait for this
                // slot without end and request nothing more.
                slot->done = true;
            }
            // Requested after the lock is released, so that the frame it brings about doesn't wait
            // for this thread. That frame is what collects the result.
            if (repaint) repaint->request_repaint();
        });
    } catch (const std::exception&) {
        // If the thread can't be started nobody will finish the slot, so it is dropped. The
        // recorded key stays, which prevents a new attempt every frame.
        d.rendering.reset();
    }
}

// The space is reserved before it is known whether there is a picture, so the dialog keeps its
// layout when one arrives.
void preview_box(qt::Ui& ui, const AltDraft& d) {
    const qt::Rect box = ui.allocate_space({kBoxWidth, kBoxHeight});
    const auto& tokens = theme::Tokens::get(ui.ctx());
    if (d.preview && d.preview_for == d.index && d.preview->width() > 0 && d.preview->height() > 0) {
        // Turns texture pixels back into points, then fits them to the box with at most a
        // doubling. A 760 by 220 texture at 2 pixels per point is 380 by 110 and is drawn
        // unchanged; a 32 by 32 texture at 1 pixel per point grows to 64 by 64.
        const float ppp = std::max(ui.ctx().pixels_per_point(), 1.0f);
        const float w = static_cast<float>(d.preview->width()) / ppp;
        const float h = static_cast<float>(d.preview->height()) / ppp;
        const float k = std::min({kBoxWidth / w, kBoxHeight / h, 2.0f});
        const qt::Vec2 c = box.center();
        const qt::Rect r{{c.x - w * k / 2, c.y - h * k / 2}, {c.x + w * k / 2, c.y + h * k / 2}};
        ui.painter().image(d.preview->id(), r);
        return;
    }
    qt::LabelFont font;
    font.size = 13;
    const std::string_view text = i18n::t("No preview");
    // Measured first because painting starts at the top left corner, while the text is to be
    // centred.
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    ui.ctx().labels().paint(ui.painter(), {box.center().x - ts.x / 2, box.center().y - ts.y / 2},
                            text, font, tokens.text_muted.color(), 0);
}

}  // namespace

void alt_body(qt::Ui& ui, services::Tabs& tabs, services::Jobs& jobs, Records& rec,
              dialogs::Pending& pending) {
    const auto& tokens = theme::Tokens::get(ui.ctx());
    dialogs::parts::title(ui, i18n::t("Set Alternate Text"), 18);
    ui.add_space(8);
    // A missing draft and one without figures end alike. Below this point there is at least one
    // figure, which `n - 1` relies on.
    if (!rec.alt || rec.alt->figures.empty()) {
        (void)ui.label_sized(i18n::t("This document has no tagged figures."), ui.style().body_size,
                             tokens.text_secondary.color());
        ui.add_space(10);
        dialogs::parts::buttons(ui, [&](qt::Ui& row) {
            if (widgets::pill_button_marked(row, i18n::t("Close"), true, false).clicked())
                pending.close = true;
        });
        return;
    }
    AltDraft& d = *rec.alt;
    const std::size_t n = d.figures.size();
    // Brings the parallel lists to the number of figures; entries already present keep their
    // values. They are indexed without checks from here on.
    d.texts.resize(n);
    d.decorative.resize(n, false);
    d.index = std::min(d.index, n - 1);
    // Runs before preview_box so that a render finished since the last frame is drawn in this one.
    refresh_preview(ui, tabs, jobs, d);

    const auto& figure = d.figures[d.index];
    // Page indices start at zero and are shown from one; a figure without a page leaves this part
    // of the line empty.
    const std::string page =
        figure.page ? i18n::fmt(i18n::t(" on page {p}"), {{"p", std::to_string(*figure.page + 1)}})
                    : std::string();
    (void)ui.label_sized(i18n::fmt(i18n::t("Figure {i} of {n}{page}"),
                                   {{"i", std::to_string(d.index + 1)},
                                    {"n", std::to_string(n)},
                                    {"page", page}}),
                         ui.style().body_size, tokens.text_secondary.color());
    ui.add_space(6);
    ui.horizontal([&](qt::Ui& row) {
        dialogs::parts::column(row, kBoxWidth + 16, [&](qt::Ui& col) {
            dialogs::parts::card(col, 8, [&](qt::Ui& in) { preview_box(in, d); });
        });
    });
    ui.add_space(8);
    // Read before the check box below is drawn, so a tick there disables the text field from the
    // next frame. The typed text stays in the draft and returns when the tick is removed.
    const bool decorative = d.decorative[d.index];
    ui.add_enabled_ui(!decorative, [&](qt::Ui& in) {
        const std::string_view label = i18n::t("Alternate text");
        (void)in.label(label);
        // The field edits the draft itself; the document is untouched until alt_edit turns the
        // draft into a batch.
        std::string& text = d.texts[d.index];
        const qt::TextEditOutput out = qt::TextEdit::multi_line(text)
                                           .id_salt("alt-text")
                                           .label(label)
                                           .desired_width(kBoxWidth)
                                           .desired_rows(3)
                                           .show(in);
        const std::string_view hint = i18n::t("Describe the figure");
        // The hint is only painted over the field, so it is also given to the field's
        // accessibility node for screen readers, if that node exists.
        if (qt::AccessNode* node = in.ctx().access().get_mut(out.response.id))
            node->description = std::string(hint);
        if (text.empty()) {
            qt::LabelFont font;
            font.size = in.style().body_size;
            const qt::Rect r = out.response.rect;
            in.ctx().labels().paint(in.painter(), {r.min.x + 4, r.min.y + 4}, hint, font,
                                    tokens.text_muted.color(), 0);
        }
    });
    // The check box needs a plain bool to write to, so the flag goes through a local and is stored
    // back only on a change.
    bool tick = decorative;
    if (ticked(ui, tick, i18n::t("Decorative figure"))) d.decorative[d.index] = tick;
    ui.add_space(10);
    ui.horizontal([&](qt::Ui& row) {
        // Disabling the button at the first figure keeps the unsigned index from wrapping below
        // zero; the test on the next button keeps it below `n`. The rest of the dialog shows the
        // new figure from the next frame.
        row.add_enabled_ui(d.index > 0, [&](qt::Ui& b) {
            if (widgets::icons::button(b, "chevron-left", false, i18n::t("Previous figure"), 28)
                    .clicked())
                --d.index;
        });
        row.add_enabled_ui(d.index + 1 < n, [&](qt::Ui& b) {
            if (widgets::icons::button(b, "chevron-right", false, i18n::t("Next figure"), 28)
                    .clicked())
                ++d.index;
        });
        dialogs::parts::buttons(row, [&](qt::Ui& end) {
            if (widgets::pill_button_marked(end, i18n::t("Save & Close"), true, false).clicked()) {
                // Saving is only requested here, and the draft stays in the records for the reader
                // of this flag.
                pending.alt_text = true;
                pending.close = true;
            }
            if (widgets::pill_button_marked(end, i18n::t("Cancel"), false, false).clicked())
                pending.close = true;
        });
    });
}

}  // namespace quorvant_ui::workflows::a11y_ui
