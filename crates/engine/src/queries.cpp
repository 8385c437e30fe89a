// The small read-only questions the window asks one open document while it draws menus,
// panels and dialogs.

#include <cmath>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "quorvant_cos/security.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_organize/view.hpp"

#include "utf8.hpp"

namespace quorvant_engine::queries {

using document::Document;

namespace {

constexpr std::uint32_t kModify = 0x8;
constexpr std::uint32_t kCopy = 0x10;
constexpr std::uint32_t kAnnotate = 0x20;
constexpr std::uint32_t kAssemble = 0x400;
// Covers each of the four masks above as well as 0x4, 0x100, 0x200 and 0x800, so a handler must
// grant the whole set to count as unrestricted.
constexpr std::uint32_t kAllRights = 0xF3C;

// The permissions of the handler the document was opened with; none when it is not encrypted.
std::optional<quorvant_crypt::Permissions> opened_permissions(const history::Editor& editor) {
    // Reads the handler used for opening, not the one for the next save, so a pending password
    // change does not alter what the user may do now.
    const auto& handler = editor.doc.read_handler();
    if (!handler) return std::nullopt;
    return handler->permissions();
}

// Whether the opened handler grants `bits` (any of them when `any`): an unencrypted document
// and owner access grant everything.
bool grants(const Document& doc, std::uint32_t bits, bool any = false) {
    if (!doc.editor) return false;
    const auto p = opened_permissions(*doc.editor);
    if (!p || p->owner) return true;
    // With bits 0x408 and a handler that grants only 0x400, the any form passes, while the strict
    // form fails because 0x8 is missing.
    return any ? (p->bits & bits) != 0 : (p->bits & bits) == bits;
}

std::string method_text(const quorvant_crypt::SecurityHandler& handler) {
    const auto& dict = handler.dict();
    // These versions are judged by key length alone; the later ones name their method in a crypt
    // filter, which the loop below looks up.
    const bool old_revision = dict.v == 1 || dict.v == 2 || dict.v == 3;
    if (old_revision) return dict.length <= 40 ? "RC4, 40-bit" : "RC4, 128-bit";
    for (const auto& [name, method] : dict.cf) {
        if (name != dict.stm_f) continue;
        switch (method) {
        case quorvant_crypt::Method::None: return "Attachments only";
        case quorvant_crypt::Method::V2: return "RC4, 128-bit";
        case quorvant_crypt::Method::AesV2: return "AES, 128-bit";
        case quorvant_crypt::Method::AesV3: return "AES, 256-bit";
        }
    }
    // Reached when no crypt filter carries the name in stm_f, and answered in the same way as a
    // filter whose method is None.
    return "Attachments only";
}

std::string lower(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    u.toLower();
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool has_white_space(std::string_view text) {
    // Works on decoded code points, so white space outside ASCII, such as U+3000, is noticed too.
    for (char32_t c : utf8::decode(text))
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) return true;
    return false;
}

}  // namespace

bool allows_modification(const Document& doc) { return grants(doc, kModify); }

bool allows_copying(const Document& doc) {
    // Without an editor the store could not open the file; the rasteriser's own parse says
    // whether the password in force permits copying, and an encrypted file it cannot judge is
    // refused. The parse is made once, at open (see open::copying_allowed).
    if (!doc.editor) return open::copying_allowed(doc);
    const auto p = opened_permissions(*doc.editor);
    if (!p || p->owner) return true;
    return (p->bits & kCopy) != 0;
}

quorvant_core::Result<void, EditError> check_copying(const Document& doc) {
    if (allows_copying(doc)) return {};
    return std::unexpected(EditError::not_allowed("copying text and images"));
}

bool allows_annotation(const Document& doc) { return grants(doc, kAnnotate); }

// Either right is enough here, unlike the other checks, which need each bit they ask for.
bool allows_assembly(const Document& doc) { return grants(doc, kAssemble | kModify, true); }

bool allows_security_change(const Document& doc) { return grants(doc, kAllRights); }

bool can_unlock(const Document& doc) {
    if (!doc.editor) return false;
    const auto p = opened_permissions(*doc.editor);
    // False for an unencrypted document, for owner access and for a user password that already
    // grants the full set, since the owner password would add nothing in those cases.
    return p && !p->owner && (p->bits & kAllRights) != kAllRights;
}

std::optional<SecuritySummary> security_summary(const Document& doc) {
    if (!doc.editor) return std::nullopt;
    const auto& store = doc.editor->doc;
    const bool pending = store.security_changed();
    // While a change is pending the summary describes the protection the next save will write,
    // otherwise the one the file was opened with. A pending removal leaves no handler and so gives
    // no summary.
    const auto& handler = pending ? store.write_handler() : store.read_handler();
    if (!handler) return std::nullopt;
    SecuritySummary s;
    s.method = method_text(*handler);
    const auto p = handler->permissions();
    s.permissions = p.bits;
    s.pending = pending;
    // Owner access belongs to the way the file was opened, so it is not claimed for a handler that
    // is still pending.
    s.owner = !pending && p.owner;
    s.opened_with_owner_password = !pending && !handler->restricted();
    return s;
}

bool has_info(const Document& doc, std::string_view key) {
    if (!doc.editor) return false;
    const auto& store = doc.editor->doc;
    const auto* entry = store.trailer().get("Info");
    if (!entry) return false;
    const auto value = store.resolve(*entry);
    if (!value) return false;
    const quorvant_cos::object::Dict* dict = value->as_dict();
    // An Info entry that resolves to a stream is accepted through the stream's dictionary.
    if (!dict && value->as_stream()) dict = &value->as_stream()->dict;
    return dict && dict->get(key) != nullptr;
}

std::vector<std::string> repair_log(const Document& doc) {
    if (!doc.editor) return {};
    return doc.editor->doc.repair_notes();
}

std::size_t redaction_marks(const Document& doc) {
    std::size_t n = 0;
    for (const auto& a : doc.info.annotations)
        if (a.subtype == "Redact") ++n;
    return n;
}

bool has_comments(const Document& doc) { return !doc.info.annotations.empty(); }

std::string display_name(const Document& doc) {
    if (doc.editor && quorvant_organize::view::displays_doc_title(doc.editor->doc) && doc.info.title) {
        const std::string_view trimmed = utf8::trim(*doc.info.title);
        if (!trimmed.empty()) {
            const std::string folded = lower(trimmed);
            const bool scheme = folded.starts_with("about:") || folded.starts_with("blob:") ||
                                folded.starts_with("data:");
            // A placeholder title falls back to the file name, but only when it has no white
            // space: "Untitled" and "about:blank" are passed over, while "Untitled report" and
            // "Data: 2020" are kept. The comparison uses the folded text and the title is returned
            // in its own case.
            const bool placeholder = !has_white_space(folded) && (scheme || folded == "untitled");
            if (!placeholder) return std::string(trimmed);
        }
    }
    return doc.name;
}

quorvant_core::Result<std::pair<double, double>, std::string> object_move_offset(const Document& doc, 
    std::uint64_t page, std::pair<double, double> move) {
    if (page >= doc.info.pages.size()) return std::unexpected("the page no longer exists");
    const auto& p = doc.info.pages[page];
    // The floor prevents a division by zero, and fmax also replaces a NaN size with 0.001.
    const double width = std::fmax(static_cast<double>(p.size.first), 0.001);
    const double height = std::fmax(static_cast<double>(p.size.second), 0.001);
    const double fx = move.first / width;
    const double fy = move.second / height;
    double gx = fx, gy = fy;
    // Turns the move, held as fractions of the page size, back into the unrotated page. With size
    // 600 by 800, rotation 90 and a visible box 800 wide and 600 high, a move of (60, 0) gives fx
    // 0.1, then gy -0.1, and in the end the offset (0, 60).
    switch (p.rotation) {
    case 90: gx = fy; gy = -fx; break;
    case 180: gx = -fx; gy = -fy; break;
    case 270: gx = -fy; gy = fx; break;
    default: break;
    }
    const auto& box = p.visible_box;
    const double dx = gx * (static_cast<double>(box.x1) - static_cast<double>(box.x0));
    // The sign flips because the move counts y downwards and the box counts it upwards.
    const double dy = -gy * (static_cast<double>(box.y1) - static_cast<double>(box.y0));
    // Catches NaN or infinity from the move or the box, and a move that would leave the object
    // where it is.
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0))
        return std::unexpected("the move must be finite and non-zero");
    return std::pair{dx, dy};
}

}  // namespace quorvant_engine::queries
