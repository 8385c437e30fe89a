#pragma once
// Making optional-content groups (layers) that a copy brought over known to the destination:
// listed in the catalog's /OCProperties, in its layer order, and on or off as the source's
// default configuration had them (ISO 32000-1 §8.11.4).

#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::import {

// Adds each copied group, (source, destination) in copy order as the copier lists them, that the
// destination's /OCGs does not list yet: to /OCGs, to the end of the default configuration's
// /Order as a plain reference, and to its /OFF when the source's default /OFF lists the source
// group, else to its /ON. Groups are told apart by reference only, never by /Name. Nothing is
// read or written for an empty list. Fails with NoPageTree, before writing anything, when the
// destination has no catalog; malformed optional-content data counts as empty.
quorvant_core::Result<void, OrganizeError> register_layers(
    quorvant_cos::document::Document& dest, const quorvant_cos::document::Document& source,
    const std::vector<std::pair<quorvant_cos::ObjRef, quorvant_cos::ObjRef>>& layers);

}  // namespace quorvant_organize::import
