// The brand mark, the credit line and the row of community links.

#include "quorvant_ui/widgets/widgets.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/kit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace quorvant_ui::widgets {

namespace qt = quorvant_toolkit;
namespace tx = quorvant_toolkit::text;

namespace {

// A kestrel's wing over a rounded square: our own drawing in a 256-unit box.
constexpr std::string_view kMarkSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" width="256" height="256">)"
    R"(<rect x="8" y="8" width="240" height="240" rx="56" fill="#D9480F"/>)"
    R"(<path d="M60 176 C92 120 140 84 204 72 C176 100 160 126 152 156 L128 140 L100 176 Z" )"
    R"(fill="#FFFFFF"/>)"
    R"(<path d="M100 176 L128 140 L152 156 C146 176 140 192 132 204 Z" fill="#FFE6D8"/>)"
    R"(<circle cx="176" cy="98" r="8" fill="#D9480F"/>)"
    R"(</svg>)";

// The makers named in the credit line: the program's own, never translated.
constexpr std::string_view kBuilder = "Kestrelon PDF contributors";
constexpr std::string_view kPublisher = "the Kestrelon PDF project";

struct Link {
    std::string_view label;
    std::string_view address;
};
// The community links the row shows. There are none, so the row stays empty and nothing is
// ever opened from it.
constexpr std::array<Link, 0> kCommunityLinks{};

const qt::ImageSource& mark_source() {
    static const qt::ImageSource source{
        "bytes://kestrelon-mark.svg",
        std::make_shared<const std::vector<std::uint8_t>>(kMarkSvg.begin(), kMarkSvg.end())};
    return source;
}

}  // namespace

qt::Response kestrelon_mark(qt::Ui& ui, float size) {
    const float side = std::isfinite(size) ? std::clamp(size, 0.0f, 4096.0f) : 0.0f;
    qt::Response r = ui.image(mark_source(), {side, side});
    if (qt::AccessNode* node = ui.ctx().access().get_mut(r.id)) node->label = "Kestrelon";
    return r;
}

void maker_credit(qt::Ui& ui, float size) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    tx::TextFormat plain;
    plain.font = kit::font_id(kit::font("", size));
    plain.color = qt::to_text_color(t.text_secondary.color());
    tx::TextFormat strong = plain;
    strong.font = kit::font_id(kit::font("semibold", size));
    strong.color = qt::to_text_color(t.text.color());
    const std::string_view built = i18n::t("Built by");
    const std::string_view powered = i18n::t("Powered by");
    tx::LayoutJob job;
    job.append(built, 0, plain);
    job.append(kBuilder, 4, strong);
    job.append("\u00B7", 8, plain);
    job.append(powered, 8, plain);
    job.append(kPublisher, 4, strong);
    const kit::Laid laid = kit::lay_out(ctx, job);
    const qt::Response r = ui.allocate(laid.size, qt::Sense::hover());
    kit::paint(ctx, ui.painter(), r.rect.min, laid, t.text.color());
    std::string label;
    for (std::string_view part : {built, kBuilder, std::string_view("\u00B7"), powered, kPublisher}) {
        if (!label.empty()) label += ' ';
        label += part;
    }
    ui.access_node(r, qt::Role::Label, label);
}

std::optional<std::string> community_links(qt::Ui& ui) {
    std::optional<std::string> clicked;
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({8, 8});
        for (const Link& link : kCommunityLinks) {
            if (row.button(link.label, qt::ButtonClass::Frameless).clicked()) {
                clicked = std::string(link.address);
            }
        }
    });
    return clicked;
}

}  // namespace quorvant_ui::widgets
