#pragma once
// The JavaScript a user attaches to a field event or to the document, and the listing of the
// document-level scripts. Every script is stored as a JavaScript action object of its own.
// Apart from scripting.hpp (the runner interface, included widely) so that a change here
// recompiles only its callers.

#include "quorvant_core/result.hpp"
#include "quorvant_forms/types.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms::scripting {

// The listing stops after this many tree nodes, keeping what it found.
inline constexpr std::size_t kMaxScriptNodes = 10'000;

// Sets (or, without a script, removes) the script of one event of the first field bearing
// `field`: "keystroke", "format", "validate" and "calculate" go into the field's /AA (/K, /F,
// /V, /C), written directly and removed when it ends empty; "mouse_up" goes into the /A of
// every widget. A calculate script keeps the field's place in /AcroForm /CO in step. Errors:
// no such field, an unknown event name, an object to rewrite that is no dictionary. The
// document may be partly written on failure; the caller works on a copy.
quorvant_core::Result<void, FormError>
set_field_script(quorvant_cos::document::Document& doc, std::string_view field,
                 std::string_view event, const std::optional<std::string>& script);

// Sets, replaces or (without a script) removes the document-level script `name` in
// /Root /Names /JavaScript: every pair of that name goes, the new one is added, and the pairs
// are sorted by name. The name dictionary and the tree are written directly into the catalog.
// A tree with /Kids is refused before anything changes.
quorvant_core::Result<void, FormError>
set_document_script(quorvant_cos::document::Document& doc, std::string_view name,
                    const std::optional<std::string>& script);

// Every document-level script as (name, script), sorted by name then script. Never fails: a
// broken tree gives fewer scripts, loops end at the visited set, the walk stops after
// kMaxScriptNodes nodes, and script streams share one 64 MiB decode budget.
std::vector<std::pair<std::string, std::string>>
document_scripts_named(const quorvant_cos::document::Document& doc);

// A script this program never runs: the event's name ("page open", "page close", "will close",
// "will save", "did save", "will print", "did print") and, for a page event, the page's index.
struct UnrunScript {
    std::string event;
    std::optional<std::size_t> page;
    friend bool operator==(const UnrunScript&, const UnrunScript&) = default;
};

// The JavaScript actions of the catalog's /AA (WC, WS, DS, WP, DP) and of each page's /AA
// (O, C), in that order, pages in page order; an action counts when it or one in its /Next
// chain is JavaScript. Never fails: the walks are bounded like the form read's.
std::vector<UnrunScript> unrun_scripts(const quorvant_cos::document::Document& doc);

} // namespace quorvant_forms::scripting
