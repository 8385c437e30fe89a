// The icon set built from the compiled-in table, icon painting and the square icon button.

#include "quorvant_ui/widgets/icons.hpp"

#include "morvo_ui/icons.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/kit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>

namespace quorvant_ui::widgets::icons {

// Generated at build time from icons.txt and the installed icon folder.
std::span<const morvo_ui::icons::IconEntry> table();

namespace {

namespace qt = quorvant_toolkit;

constexpr std::string_view kFallback = "square";
constexpr float kMaxButton = 4096;
// Icons are rasterised at most this many pixels wide; larger ones are scaled up.
constexpr int kMaxPixels = 4096;

// A filled rounded rectangle as a triangle fan on the white texture, for a reserved slot.
constexpr int kArcSteps = 8;
constexpr int kFanVertices = 1 + 4 * (kArcSteps + 1);
constexpr int kFanIndices = 3 * 4 * (kArcSteps + 1);

qt::Mesh rounded_fan(qt::Rect r, float radius, qt::Color fill) {
    qt::Mesh m;
    m.texture = qt::kWhiteTexture;
    const qt::Vec2 white{0.5f, 0.5f};
    radius = std::clamp(radius, 0.0f, std::min(r.width(), r.height()) * 0.5f);
    m.vertices.push_back({r.center(), white, fill});
    const qt::Vec2 centres[4] = {{r.max.x - radius, r.min.y + radius},
                                 {r.max.x - radius, r.max.y - radius},
                                 {r.min.x + radius, r.max.y - radius},
                                 {r.min.x + radius, r.min.y + radius}};
    constexpr float pi = std::numbers::pi_v<float>;
    for (int c = 0; c < 4; ++c) {
        const float start = -pi / 2 + static_cast<float>(c) * pi / 2;
        for (int s = 0; s <= kArcSteps; ++s) {
            const float a = start + static_cast<float>(s) * (pi / 2) / kArcSteps;
            m.vertices.push_back(
                {{centres[c].x + radius * std::cos(a), centres[c].y + radius * std::sin(a)}, white, fill});
        }
    }
    const auto n = static_cast<std::uint32_t>(m.vertices.size() - 1);
    for (std::uint32_t i = 0; i < n; ++i) {
        m.indices.insert(m.indices.end(), {0, 1 + i, 1 + (i + 1) % n});
    }
    return m;
}

bool usable(float size) { return std::isnormal(size) && size > 0 && size <= kMaxButton; }

// Whether the white set has `name`. The set never changes and the same few dozen names are
// asked for on every pass: a small table of the last answers, its slot chosen by the name's
// bytes and checked against them, answers without the set's lookup; a slot holding another
// name asks the set and keeps the new answer.
bool known_icon(std::string_view name) {
    struct Slot {
        std::string name;
        bool used = false;
        bool known = false;
    };
    thread_local std::array<Slot, 256> slots;
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    Slot& s = slots[h & 255];
    if (s.used && s.name == name) return s.known;
    s.name.assign(name);
    s.used = true;
    s.known = white_icons().contains(name);
    return s.known;
}

}  // namespace

const morvo_ui::icons::SvgIconSet& white_icons() {
    static const morvo_ui::icons::SvgIconSet set(table(), {"#ffffff", "1.75"}, "bytes://icons/",
                                                 std::string(kFallback));
    return set;
}

void paint(qt::Ui& ui, qt::Rect rect, std::string_view icon, qt::Color tint, float size) {
    if (!usable(size)) return;
    const auto& set = white_icons();
    const std::string_view name = known_icon(icon) ? icon : kFallback;
    qt::Context& ctx = ui.ctx();
    const float px = std::round(size * ctx.pixels_per_point());
    const int side = px >= kMaxPixels ? kMaxPixels : std::max(1, static_cast<int>(px));
    // An icon already made at this size is found by its identifier, spelt out here without
    // an allocation; only a new one takes the source (the identifier and the shared bytes).
    std::optional<qt::TextureHandle> texture;
    std::array<char, 128> uri;
    const std::string& prefix = set.uri_prefix();
    constexpr std::string_view kSvg = ".svg";
    if (prefix.size() + name.size() + kSvg.size() <= uri.size()) {
        char* end = std::copy(prefix.begin(), prefix.end(), uri.data());
        end = std::copy(name.begin(), name.end(), end);
        end = std::copy(kSvg.begin(), kSvg.end(), end);
        texture = ctx.images().made_svg({uri.data(), static_cast<std::size_t>(end - uri.data())}, side, side);
    }
    if (!texture) texture = ctx.images().get_deferred(set.source(name), side, side);
    if (!texture) return;
    const qt::Vec2 half{size / 2, size / 2};
    ui.painter().image(texture->id(), {rect.center() - half, rect.center() + half},
                       {{0, 0}, {1, 1}}, tint);
}

qt::Response button(qt::Ui& ui, std::string_view icon, bool selected, std::string_view tooltip,
                    float size) {
    // The background's place comes first so that it lies under everything else of the button.
    const qt::ShapeSlot slot = ui.painter().reserve_slot(qt::kWhiteTexture, kFanVertices, kFanIndices);
    if (!usable(size)) {
        qt::Response r = ui.allocate({0, 0}, qt::Sense::hover());
        if (!tooltip.empty()) qt::tooltip(ui, r, tooltip);
        return r;
    }
    qt::Response r = ui.allocate({size, size}, qt::Sense::clicks());
    qt::AccessNode& node = ui.access_node(r, qt::Role::Button, tooltip.empty() ? icon : tooltip);
    node.selected = selected;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const theme::Press press = theme::Press::track(ui, r);
    const qt::Painter painter = ui.painter();
    const qt::Rect rect = r.rect;
    const auto radius = static_cast<float>(t.radius);
    if (r.has_focus && rect.width() > 4 && rect.height() > 4) {
        const qt::Rect ring = rect.expand(-2);
        const float width = std::min(1.0f, std::min(ring.width(), ring.height()) / 2);
        painter.rect_stroke(ring, qt::CornerRadius::same(radius), {width, t.accent.color()},
                            qt::StrokeKind::Inside);
    }
    const theme::Rgba wash = theme::Press::wash_colour(t, selected, press.hover, press.press);
    if (wash.a > 0) painter.fill_slot(slot, rounded_fan(rect, radius, wash.color()));
    if (selected) {
        painter.rect_stroke(rect.expand(-0.5f), qt::CornerRadius::same(radius),
                            {1, kit::scaled(t.accent, 0.45f).color()}, qt::StrokeKind::Middle);
    }
    const float icon_size = std::round(size / 2) * (1 - 0.08f * press.press);
    paint(ui, rect.translate({0, press.press}), icon,
          (selected ? t.accent_strong : t.icon).color(), icon_size);
    kit::hand_cursor(ui, r);
    if (!tooltip.empty()) qt::tooltip(ui, r, tooltip);
    return r;
}

}  // namespace quorvant_ui::widgets::icons
