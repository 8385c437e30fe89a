#pragma once
// Removal of unused XObject entries: entries of a page's own XObject dictionary naming an image
// or form whose name no reachable stream mentions. Use is decided by name, document-wide and on
// the safe side: any reachable stream that cannot be read with certainty means nothing is
// removed.

#include "quorvant_cos/object.hpp"
#include "quorvant_optimize/service.hpp"

#include <cstdint>
#include <span>

namespace quorvant_optimize::unused {

using quorvant_cos::ObjRef;

// How the reference walk reached a value.
enum class Use : std::uint8_t { XObject, XObjectDict, Other };

// Where an editable XObject dictionary lives.
struct Place {
    enum class Kind : std::uint8_t { XObjects, Resources, Page };
    Kind kind = Kind::XObjects;
    ObjRef ref;
    friend bool operator==(const Place&, const Place&) = default;
};

// The number of XObject entries deleted. Asks `progress` (CleaningUp) at every 64 MiB of data
// scanned; deletes only after the whole scan.
Result<std::uint64_t> remove_unused(Doc& doc, std::span<const ObjRef> pages, Progress& progress);

} // namespace quorvant_optimize::unused
