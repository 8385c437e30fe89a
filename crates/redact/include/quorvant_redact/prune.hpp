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
#include <vector>

#include "quorvant_content/op.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"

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

// Keeps only the /Properties entries some BDC or DP still names; returns the removed values in
// removal order. A /Properties left with entries is stored as a direct copy.
CosResult<std::vector<Object>> prune_properties(
    const quorvant_cos::document::Document& doc, Dict& resources,
    std::span<const std::vector<std::uint8_t>> content);

}  // namespace quorvant_redact::interp::prune
