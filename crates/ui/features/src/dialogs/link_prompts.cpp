// The consent prompts before a document leaves the window: a web or mail address, another PDF
// file on this computer, the whole screen. Their cautious button is the primary one.

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/links.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/prompts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::dialogs::prompts {
namespace {

namespace qt = quorvant_toolkit;

// Draws three modal consent prompts and returns one small code per call: refuse, go ahead, or
// still undecided. Each prompt starts a local answer at the undecided code, lets the modal's body
// draw the text and the two buttons, which may overwrite it, and then folds in whether the modal
// was dismissed. Nothing is kept here between calls, so a caller calls again each frame for as
// long as it gets the undecided code.
constexpr float kWidth = 460;
// These values leave the file as the prompts' return codes, so renumbering them changes what
// callers receive.
constexpr std::uint8_t kCancel = 0, kGo = 1, kOpen = 2;

// A button click wins over a dismissal reported in the same frame: kGo with dismissed set still
// returns 1. Closing the modal without a click counts as a refusal, so kOpen with dismissed set
// returns 0.
std::uint8_t answer_of(std::uint8_t decided, bool dismissed) {
    if (decided != kOpen) return decided;
    return dismissed ? kCancel : kOpen;
}

// The cautious button at the right edge (primary), the confirming one to its left.
void cautious_row(qt::Ui& col, std::string_view cancel, std::string_view go,
                  std::uint8_t& decided) {
    // The answer is written only on a click; a frame without one leaves the caller's kOpen in
    // place, which is how the prompt stays open.
    parts::buttons(col, [&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, cancel, true, false).clicked()) decided = kCancel;
        if (widgets::pill_button_marked(row, go, false, false).clicked()) decided = kGo;
    });
}

// The path as text, each byte that is not part of valid UTF-8 shown as U+FFFD.
std::string invalid_replaced(std::string_view s) {
    std::string out;
    // The loop header has no step: a good sequence advances by its length and a bad byte by one,
    // so every pass moves forward.
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0x82 matches no case and gets 0, which marks it invalid.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length is checked before the loop below reads s[i + k]; a sequence cut off by the
        // end of the path would otherwise be read past it. A path ending in 0xE2 0x82 becomes two
        // U+FFFD.
        bool ok = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        }
        // Only the one byte is skipped, so a good character right after a broken lead byte
        // survives: 0xE2 followed by "A" gives U+FFFD and then "A".
        if (!ok) {
            out += "\uFFFD";
            ++i;
            continue;
        }
        out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

// Compares just the scheme, in any letter case: "MAILTO:x" matches, "mailto" without the colon
// does not, and a bare "mailto:" does. The answer picks the wording and decides whether a host is
// shown.
bool is_mail_address(std::string_view address) {
    constexpr std::string_view kMail = "mailto:";
    // Keeps address[i] in range in the loop below.
    if (address.size() < kMail.size()) return false;
    for (std::size_t i = 0; i < kMail.size(); ++i) {
        char c = address[i];
        // Folds ASCII letters by hand, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kMail[i]) return false;
    }
    return true;
}

// The address is shown in full in both variants; only a web address also gets its host on a line
// of its own, with a warning where the host calls for one.
std::uint8_t link_prompt(qt::Context& ctx, std::string_view address, std::string_view who) {
    const bool mail = is_mail_address(address);
    const std::string_view title =
        mail ? i18n::t("Write this email?") : i18n::t("Open this web page?");
    const std::string_view confirm = mail ? i18n::t("Open email app") : i18n::t("Open link");
    const std::string message = i18n::fmt(
        mail ? i18n::t("{who} in this document wants to open your email app with this address:")
             : i18n::t("{who} in this document wants to open this address in your browser:"),
        {{"who", who}});
    // Declared outside the modal's lambda, which captures it by reference, so that the click is
    // still there when answer_of reads it.
    std::uint8_t decided = kOpen;
    const bool dismissed = widgets::show_modal(ctx, "link_prompt", [&](qt::Ui& ui) {
        parts::column(ui, kWidth, [&](qt::Ui& col) {
            const theme::Tokens t = theme::Tokens::get(ctx);
            parts::header(col, "external-link", title, 16);
            col.add_space(6);
            parts::wrapped(col, message, t.text.color());
            col.add_space(6);
            if (!mail) {
                // With no host to show, this part is left out and the full address below stands
                // alone.
                if (auto host = quorvant_engine::links::display_host(address)) {
                    qt::LabelFont strong;
                    strong.size = 14;
                    strong.family = "semibold";
                    widgets::label_ltr(col, host->host_text, strong, t.text.color());
                    // Mixed scripts are tested first, so a host with both flags gets only the
                    // stronger, red warning.
                    if (host->mixed_scripts) {
                        parts::wrapped(col,
                                       i18n::t("This web address mixes letters from different "
                                               "alphabets, a common way to imitate another "
                                               "site's name."),
                                       parts::kRed);
                    } else if (host->idn) {
                        parts::wrapped(col,
                                       i18n::t("This web address uses letters from another "
                                               "alphabet, which can look like familiar ones."),
                                       t.text.color());
                    }
                }
            }
            qt::ScrollOptions scroll;
            scroll.id = col.make_id("address");
            // A longer address scrolls inside this height instead of stretching the dialog.
            scroll.max_height = 120;
            qt::scroll_area(col, scroll, [&](qt::Ui& inner) {
                qt::LabelFont font;
                font.size = ctx.style().body_size;
                widgets::label_ltr(inner, address, font, t.text.color());
            });
            col.add_space(8);
            parts::wrapped(col,
                           i18n::t("Only continue if you trust this document. An address can "
                                   "carry information from the document, such as what you typed "
                                   "into its form."),
                           t.text_muted.color());
            col.add_space(14);
            cautious_row(col, i18n::t("Cancel"), confirm, decided);
        });
    });
    return answer_of(decided, dismissed);
}

// Works like link_prompt, with the path in place of the address and no host line.
std::uint8_t remote_link_prompt(qt::Context& ctx, std::string_view path) {
    std::uint8_t decided = kOpen;
    const bool dismissed = widgets::show_modal(ctx, "remote_link_prompt", [&](qt::Ui& ui) {
        parts::column(ui, kWidth, [&](qt::Ui& col) {
            const theme::Tokens t = theme::Tokens::get(ctx);
            parts::title(col, i18n::t("Open this local PDF?"), 16);
            col.add_space(6);
            parts::wrapped(col, i18n::t("This document is trying to open a local file:"),
                           t.text.color());
            qt::ScrollOptions scroll;
            scroll.id = col.make_id("path");
            scroll.max_height = 160;
            // A path need not be valid UTF-8, so the label draws this repaired copy. It is made
            // before the scroll area, whose lambda holds it by reference.
            const std::string shown = invalid_replaced(path);
            qt::scroll_area(col, scroll, [&](qt::Ui& inner) {
                qt::LabelFont mono;
                mono.size = 13;
                mono.family = std::string(qt::text::kMonospace);
                widgets::label_ltr(inner, shown, mono, t.text.color());
            });
            col.add_space(8);
            parts::wrapped(col, i18n::t("Only allow this if you trust the source document."),
                           t.text.color());
            col.add_space(14);
            cautious_row(col, i18n::t("Cancel"), i18n::t("Allow"), decided);
        });
    });
    return answer_of(decided, dismissed);
}

// The only prompt that takes nothing from the document to show; its text is fixed.
std::uint8_t full_screen_prompt(qt::Context& ctx) {
    std::uint8_t decided = kOpen;
    const bool dismissed = widgets::show_modal(ctx, "full_screen_prompt", [&](qt::Ui& ui) {
        parts::column(ui, kWidth, [&](qt::Ui& col) {
            const theme::Tokens t = theme::Tokens::get(ctx);
            parts::header(col, "maximize", i18n::t("Open in Full Screen mode?"), 16);
            col.add_space(6);
            parts::wrapped(col,
                           i18n::t("This document asks to open in Full Screen mode: the page "
                                   "fills the screen and nothing else shows. Press Esc at any "
                                   "time to leave it."),
                           t.text.color());
            col.add_space(14);
            // "Not now" takes the cautious place and so yields kCancel, just as dismissing the
            // dialog does.
            cautious_row(col, i18n::t("Not now"), i18n::t("Full Screen"), decided);
        });
    });
    return answer_of(decided, dismissed);
}

}  // namespace quorvant_ui::dialogs::prompts
