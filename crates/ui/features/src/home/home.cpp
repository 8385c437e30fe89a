// The home screen's page: the hero card, the recommended tools, the pinned folders, the recent
// files and the privacy note, top to bottom; and the lifted-card shadow the tiles share.

#include "quorvant_ui/home/home.hpp"

#include "draw.hpp"
#include "quorvant_engine/catalog.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/services/commands.hpp"
#include "quorvant_ui/services/documents.hpp"
#include "quorvant_ui/services/file_dialogs.hpp"
#include "quorvant_ui/services/notices.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/i18n/time_ago.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace quorvant_ui::home {
namespace {

namespace qt = quorvant_toolkit;

constexpr std::string_view kTitle = "Welcome to Kestrelon PDF";
constexpr std::string_view kTagline =
    "An open-source PDF workbench \u2014 local, private, and scriptable.";
constexpr std::string_view kPrivacy =
    "Kestrelon PDF works offline. No telemetry, no account, and no cloud processing unless you "
    "add a provider.";
// Points per quarter circle of the hero's outline.
constexpr int kArcSteps = 8;
// Each corner has kArcSteps + 1 points because both ends of its arc are included: 4 * 9 = 36.
constexpr int kOutlinePoints = 4 * (kArcSteps + 1);

// The hero card: the mark and the greeting over the gradient, which is filled in once the
// card's rectangle is known, into a place kept beneath it.
void hero(qt::Ui& ui, const theme::Tokens& t) {
    qt::Context& ctx = ui.ctx();
    // Reserved before anything else is drawn so that the gradient lies under the mark and the
    // text. The sizes must match hero_mesh: 36 outline points and the centre make 37 vertices, and
    // 36 triangles make 108 indices.
    const qt::ShapeSlot slot =
        ui.painter().reserve_slot(qt::kWhiteTexture, kOutlinePoints + 1, 3 * kOutlinePoints);
    const float width = ui.available_size().x;
    // 56 is the padding of 28 on both sides; 74 is the mark's 64 and a gap of 10. A card 600 wide
    // leaves 544 inside and 470 for text. The floor of 1 keeps the wrap width positive in a very
    // narrow window.
    const float inner_w = std::max(width - 56, 1.0f);
    const float text_w = std::max(inner_w - 74, 1.0f);
    const qt::LabelFont title_font = draw::font("semibold", 28);
    const qt::LabelFont tagline_font = draw::font("", 14.5f);
    const std::string_view title = i18n::t(kTitle);
    const std::string_view tagline = i18n::t(kTagline);
    // The height has to be known before the card is allocated, so this sum repeats the layout
    // below: title, 2, tagline, 8, credit line. A change to those gaps or fonts must be made here
    // as well. "Ag" stands in for the credit's line height.
    const float column_h = ctx.labels().measure(title, title_font, text_w).y + 2 +
                           ctx.labels().measure(tagline, tagline_font, text_w).y + 8 +
                           ctx.labels().measure("Ag", draw::font("", 12.5f), 0).y;
    // Never lower than the mark. A text column 50 high still gives 64, and with 26 above and below
    // the card becomes 116 high.
    const float content_h = std::max(column_h, 64.0f);
    const qt::Rect card = ui.allocate_space({width, content_h + 52});
    const qt::Vec2 origin{card.min.x + 28, card.min.y + 26};
    const bool rtl = ui.style().right_to_left;
    // Mirrored for right-to-left. In a card 600 wide starting at 0, the mark spans 28 to 92 and
    // the text 102 to 572; mirrored, the text spans 28 to 498 and the mark 508 to 572.
    const float mark_x = rtl ? card.max.x - 28 - 64 : origin.x;
    const qt::Rect mark_rect = qt::Rect::from_min_size({mark_x, origin.y + (content_h - 64) / 2},
                                                       {64, 64});
    ui.put(mark_rect, [&](qt::Ui& m) { widgets::kestrelon_mark(m, 64); });
    const float text_x = rtl ? card.min.x + 28 : origin.x + 74;
    const qt::Rect column = qt::Rect::from_min_size(
        {text_x, origin.y + (content_h - column_h) / 2}, {text_w, column_h + 4});
    ui.put(column, [&](qt::Ui& c) {
        c.set_spacing({0, 0});
        widgets::wrapped_text(c, title, title_font, t.text.color(), false);
        c.add_space(2);
        widgets::wrapped_text(c, tagline, tagline_font, t.text_secondary.color(), false);
        c.add_space(8);
        widgets::maker_credit(c, 12.5f);
    });
    ui.painter().rect_stroke(card, qt::CornerRadius::same(18), {1, t.border.color()},
                             qt::StrokeKind::Inside);
    (void)ui.painter().fill_slot(slot, hero_mesh(t, card));
}

void privacy(qt::Ui& ui, const theme::Tokens& t) {
    widgets::section_title(ui, "Privacy");
    draw::note(ui, i18n::t(kPrivacy), t.text_secondary);
}

// The start-up notice (a slow renderer), on a strip of its own at the page's foot.
void start_notice(qt::Ui& ui, const std::string& notice) {
    const auto& style = ui.style();
    ui.add_space(16);
    // The text is measured at the strip's width less 12 and the strip is made 12 higher than the
    // text. Both match the inset of 6 on every side used for the label below, so a wrapped notice
    // fits.
    const qt::Rect strip = ui.allocate_space(
        {ui.available_size().x,
         ui.ctx().labels().measure(notice, {}, ui.available_size().x - 12).y + 12});
    ui.painter().rect_filled(strip, qt::CornerRadius::same(8), style.visuals.faint_bg);
    ui.put(strip.expand(-6), [&](qt::Ui& inner) { inner.label(notice); });
}

}  // namespace

// Builds a rounded rectangle as a fan of triangles around its centre, with the gradient carried by
// the vertex colours. hero() relies on the vertex and index counts staying fixed whatever the size
// of the rectangle.
qt::Mesh hero_mesh(const theme::Tokens& tokens, qt::Rect rect) {
    const float w = rect.width(), h = rect.height();
    // At most 18, and at most half the shorter side, so that opposite corners cannot overlap: a
    // card 20 high gets 10. An empty rectangle gets 0.
    const float radius = std::clamp(std::min(w, h) / 2, 0.0f, 18.0f);
    const auto colour_at = [&](float x) {
        // The factor 1.6 reaches the plain surface colour at 62.5% of the width. The left edge
        // gets 0, the centre vertex 0.8 and the right edge 1. A zero width takes 0 and avoids the
        // division.
        const float t = w > 0 ? std::clamp(1.6f * (x - rect.min.x) / w, 0.0f, 1.0f) : 0.0f;
        return theme::blend(tokens.accent_wash, tokens.surface, t).color();
    };
    qt::Mesh mesh;
    mesh.vertices.reserve(kOutlinePoints + 1);
    const qt::Vec2 centre = rect.center();
    mesh.vertices.push_back({centre, {0, 0}, colour_at(centre.x)});
    // Corners clockwise from the top left, each a quarter circle.
    const std::array<qt::Vec2, 4> corners{
        qt::Vec2{rect.min.x + radius, rect.min.y + radius},
        qt::Vec2{rect.max.x - radius, rect.min.y + radius},
        qt::Vec2{rect.max.x - radius, rect.max.y - radius},
        qt::Vec2{rect.min.x + radius, rect.max.y - radius}};
    constexpr float kPi = std::numbers::pi_v<float>;
    for (int c = 0; c < 4; ++c) {
        // y grows downwards, so rising angles run clockwise on screen. The first corner goes from
        // pi, its leftmost point, to 3 pi / 2, its topmost, and each later corner starts a quarter
        // turn further on.
        const float start = kPi + static_cast<float>(c) * kPi / 2;
        // Both ends of the arc are included. The straight sides need no points of their own: they
        // join the last point of one corner to the first of the next.
        for (int i = 0; i <= kArcSteps; ++i) {
            const float a = start + static_cast<float>(i) * (kPi / 2) / kArcSteps;
            const qt::Vec2 pos{corners[static_cast<std::size_t>(c)].x + radius * std::cos(a),
                               corners[static_cast<std::size_t>(c)].y + radius * std::sin(a)};
            mesh.vertices.push_back({pos, {0, 0}, colour_at(pos.x)});
        }
    }
    const auto n = static_cast<std::uint32_t>(mesh.vertices.size() - 1);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Vertex 0 is the centre, so outline points start at 1. The modulo closes the ring: with n
        // = 36 the last triangle is 0, 36, 1.
        mesh.indices.insert(mesh.indices.end(), {0u, 1 + i, 1 + (i + 1) % n});
    }
    return mesh;
}

// Each section is drawn first and its requests are applied straight afterwards, so the lists do
// not change under a section that is being drawn.
void show(qt::Ui& ui, const theme::Tokens& tokens, folders_ui::PinnedFolders& folders,
          services::Workbench& bench) {
    const qt::Rect area = ui.max_rect();
    const qt::Rect page_rect{{area.min.x + 36, ui.cursor().y + 28}, {area.max.x - 36, area.max.y}};
    float bottom = page_rect.min.y;
    ui.put(page_rect, [&](qt::Ui& page) {
        page.set_spacing({0, 0});
        // Under a dialog or prompt the page takes no input and no keyboard focus: Tab and the
        // arrows belong to the prompt.
        page.set_enabled(!bench.commands.is_modal());
        // 1–2.
        hero(page, tokens);
        page.add_space(22);
        // 3.
        const ToolsClick click = tools_card(page, tokens, [](std::string_view id) {
            return quorvant_engine::catalog::group(id);
        });
        if (click.open_file) bench.file_dialogs.open_files();
        if (click.group) bench.commands.select_tool(click.group->id);
        // 4.
        page.add_space(26);
        // Runs before the section so that a scan which has finished shows in this same pass.
        // Calling it on every draw is fine, as it returns early while a scan is running or the
        // last one is recent. A pin made below is picked up on the next draw.
        refresh_pinned(folders, bench.jobs, page.ctx().input().time);
        // getenv returns null when the variable is unset, and a string_view must not be built from
        // null, so that case is passed on as no home folder.
        const char* home = std::getenv("HOME");
        const FolderRequests asked = folders_section(
            page, tokens,
            {folders.pinned_folders, folders.folder_listings, folders.expanded_folders},
            [](const folders_ui::FileTime& t) { return i18n::ago(t.seconds, t.nanos); },
            home ? std::optional<std::string_view>(home) : std::nullopt);
        apply(bench, folders, asked);
        // 5.
        page.add_space(26);
        const RecentRequests recent = recent_section(page, tokens, bench.documents.recent());
        apply(bench, recent);
        // 6.
        page.add_space(20);
        privacy(page, tokens);
        if (const auto& notice = bench.notices.start_notice()) start_notice(page, *notice);
        // Records where the content really ended, as the rectangle given to the page reached only
        // to the bottom of the visible area.
        bottom = page.min_rect().max.y;
    });
    // Claims the page's real height in the parent, with the same margin of 28 as at the top. With
    // the cursor at 100 and content ending at 900, that is 828.
    ui.allocate_space({area.width(), bottom + 28 - ui.cursor().y});
}

}  // namespace quorvant_ui::home
