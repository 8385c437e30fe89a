#pragma once
// Pruning the resources of rewritten content: once redaction has rewritten a page or a form,
// the resource entries its operators no longer name are taken out, so the objects behind them
// (which may hold the very text or pixels removed) are no longer reachable from it. Use is
// decided by operator names only. Every change goes into the caller's resources dictionary as
// a direct copy: a shared or indirect category dictionary is never changed in place.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quorvant_content/op.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_redact::interp::prune {

using quorvant_content::Op;
using quorvant_cos::Dict;
using quorvant_cos::Object;
template <class T>
using CosResult = quorvant_core::Result<T, quorvant_cos::CosError>;

// Inclusive bounds of one operator list: operators (content plus inheriting forms) and the
// distinct XObject references visited.
inline constexpr std::size_t kMaxOps = 2'000'000;
inline constexpr std::size_t kMaxVisited = 2'000'000;
inline constexpr std::size_t kFormDecodeLimit = std::size_t{1} << 30;

// The operators that the resources serve: the content's own, then those of every form it draws
// (directly or through such forms) that takes its names from the same resources because it has
// none of its own, each form once. Refuses content it cannot read whole.
CosResult<std::vector<Op>> resource_ops(const quorvant_cos::document::Document& doc,
                                        const Dict& resources,
                                        std::span<const std::vector<std::uint8_t>> content);

// Removes each candidate name that no Do of the content itself draws any more (forms are not
// descended into). Never fails.
void prune(Dict& xobjects, std::span<const std::string> names,
           std::span<const std::vector<std::uint8_t>> content);

// Keeps only the XObject names the rewritten form's operators (and its inheriting forms') still
// draw; always stores /XObject as a direct dictionary, empty if need be.
CosResult<void> prune_form_resources(const quorvant_cos::document::Document& doc,
                                     Dict& resources, std::span<const std::uint8_t> content);

// Keeps only the /ExtGState entries some gs still names and the /Pattern entries some scn or SCN
// still names: a graphics state's soft mask or a tiling pattern's cell may show what a mark
// removed. Left alone when a Type 3 font without resources of its own may name them from its
// glyphs. A category left empty goes.
CosResult<void> prune_unused_states(const quorvant_cos::document::Document& doc, Dict& resources,
                                    std::span<const std::vector<std::uint8_t>> content);

// Keeps only the /Properties entries some BDC or DP still names; returns the removed values in
// removal order. A /Properties left with entries is stored as a direct copy.
CosResult<std::vector<Object>> prune_properties(
    const quorvant_cos::document::Document& doc, Dict& resources,
    std::span<const std::vector<std::uint8_t>> content);

// ---- unlinking what redaction removed, document-wide ----

// Page-tree nodes examined (more are skipped), XObject references the form walk examines (more
// fail), and the nesting of inheriting forms followed below one content.
inline constexpr std::size_t kMaxTreeNodes = 1'000'000;
inline constexpr std::size_t kMaxFormReferences = 1'000'000;
inline constexpr std::uint64_t kMaxInheritingDepth = 50;

enum class Draws : std::uint8_t { NotDrawn, Drawn, Undecided };

// Whether the content draws `name`, itself or through forms that take their names from the
// same XObject dictionary because they have no /Resources key at all.
Draws content_draws(const quorvant_cos::document::Document& doc,
                    std::span<const std::vector<std::uint8_t>> content, const Dict& xobjects,
                    std::string_view name, std::uint64_t depth,
                    std::unordered_set<quorvant_cos::ObjRef>& visited);

// Removes the listed /Properties keys that no BDC or DP of the contents names; whether the
// resources changed.
CosResult<bool> prune_retired_properties(
    const quorvant_cos::document::Document& doc, Dict& resources, std::span<const std::string> keys,
    std::span<const std::vector<std::vector<std::uint8_t>>> contents);

// After every page was rewritten: the removed objects and retired property values lose the
// names that shared page-tree resources and form resources still give them, wherever no content
// using those resources draws or names them any more. Runs the Type 3 clean-up first.
quorvant_core::Result<void, RedactError> unlink_doomed(quorvant_cos::document::Document& doc,
                                                       std::span<const quorvant_cos::ObjRef> doomed,
                                                       std::span<const Object> retired);

// The form part of it: every form reachable from the given resources, each once, loses the
// doomed names and retired keys its own content no longer uses; the form object is rewritten.
quorvant_core::Result<void, RedactError> unlink_from_forms(
    quorvant_cos::document::Document& doc, std::vector<Dict> resources,
    const std::unordered_set<quorvant_cos::ObjRef>& doomed, std::span<const Object> retired);

}  // namespace quorvant_redact::interp::prune
