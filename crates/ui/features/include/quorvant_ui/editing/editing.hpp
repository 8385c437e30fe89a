#pragma once
// The one road by which the window changes a document: the calls it makes into the typing
// owners and the other subsystems it reaches (each a slot with a default that answers as an
// unbuilt subsystem would), the page clipboard, and the pure rules that decide how much of a
// view an applied edit refreshes and what it selects afterwards.

#include "quorvant_core/result.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_ui/canvas/tab_work.hpp"
#include "quorvant_ui/canvas/tool_views/form_view.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_ui::tools::content_ui {
struct ContentView;
}  // namespace quorvant_ui::tools::content_ui

namespace quorvant_ui::editing {

using quorvant_engine::doc_state::DocId;
using quorvant_engine::edit::Edit;
using Fields = std::vector<quorvant_forms::Field>;
using Corners = std::array<std::pair<double, double>, 4>;
using WidgetPages = std::vector<std::pair<std::string, std::uint64_t>>;

// Pages copied or cut for pasting. `bytes` shares the source's serialized bytes of the moment
// of the copy, so a paste after a cut or after the source closed still finds the pages.
struct PageClipboard {
    std::string name;
    std::vector<std::uint64_t> pages;  // ascending, without repeats
    quorvant_engine::doc_state::Bytes bytes;
    DocId source;
    // The source's copy permission: pages of a document that forbids copying may be pasted
    // only back into that document.
    bool allows_copying = true;
    // The password that opens `bytes` (they are the document's encrypted serialization).
    std::optional<quorvant_crypt::SecretBytes> password;
};

// The calls into other subsystems. Every default answers as if nothing were typed, asked or
// possible yet; tests and the finished subsystems replace them.
struct Seams {
    // Form filling: the edit a typed value implies against the document's fields (none: the
    // value is unchanged), and the text a field now shows in the editor.
    std::function<std::optional<Edit>(const tools::forms_ui::Focus&, const Fields&)>
        form_draft_edit;
    std::function<std::optional<tools::forms_ui::Focus>(const tools::forms_ui::Focus&,
                                                        const Fields&)>
        form_stored_focus;
    // The (field name, page) pairs whose widgets differ between two field lists; none when
    // the pages cannot be told, which refreshes the whole view.
    std::function<std::optional<WidgetPages>(const Fields& before, const Fields& after)>
        form_edit_pages;
    // Added text: the first character of the view's text box the PDF text fonts cannot draw,
    // and the edit the box ends in (the box is taken out of the view).
    std::function<std::optional<char32_t>(const tools::content_ui::ContentView&)> undrawable;
    std::function<std::optional<Edit>(tools::content_ui::ContentView&,
                                      const quorvant_engine::document::Document&,
                                      const quorvant_engine::Services&)>
        finish_text;
    // Fill & Sign: the text mark for trimmed text on a page of this rotation.
    std::function<std::optional<Edit>(const canvas::FillText&, std::string_view trimmed,
                                      int rotation, std::string_view author)>
        fill_sign_typed;
    // Replaces a page by its enhanced camera image, with one undo entry.
    std::function<quorvant_core::Result<void, quorvant_engine::EditError>(
        quorvant_engine::session::Session&, DocId, std::uint64_t page, const Corners&,
        std::uint8_t mode, std::uint8_t level)>
        enhance_camera_page_at;
    // Whether the enhancement runs as the engine's two halves, the image work on a worker while
    // the frame goes on (the default operation); a replaced operation runs where it is called.
    bool camera_in_background = false;

    static Seams defaults();
};

// ---- the rules of an applied edit ----

// What an applied edit redraws.
struct Refresh {
    enum class Kind : std::uint8_t { Page, FormPages, Whole };
    Kind kind = Kind::Whole;
    std::uint64_t page = 0;  // for Page
    friend bool operator==(const Refresh&, const Refresh&) = default;
};

// The facts about the document before and after the edit that the choice depends on.
struct RefreshFacts {
    bool known_before = true;  // the session held the document before the edit
    std::uint64_t pages_before = 0, pages_after = 0;
    bool xfa_before = false, xfa_after = false;
};

// The page an edit of one page names; none for every other edit.
std::optional<std::uint64_t> one_page_of(const Edit& edit);
// Whether the edit changes form fields only (fill, clear, add, change, duplicate, delete, the
// button image, field scripts, the calculation order, a script run).
bool is_form_edit(const Edit& edit);
// The narrowest refresh that is certain to be right.
Refresh refresh_scope(const Edit& edit, const RefreshFacts& facts);

// The page selection after an applied edit: none leaves it alone, an empty list clears it.
std::optional<std::vector<std::uint64_t>> selection_after(const Edit& edit,
                                                          std::uint64_t page_count);

// The text a failed edit reports after "{label} failed: ": a sentence for users for the
// object move, the engine's own text otherwise.
std::string failure_text(const Edit& edit, std::string_view engine_text);

// "U+00E9" for a character: at least four upper-case hexadecimal digits.
std::string code_point(char32_t c);
// The character as UTF-8.
std::string utf8(char32_t c);

}  // namespace quorvant_ui::editing
