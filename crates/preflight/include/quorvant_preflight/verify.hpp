#pragma once
// Verification against PDF/A-2b or PDF/A-3b: a fixed set of targeted checks on the object
// graph, each with its own finding, not a complete validator. Verification only reads the
// document and never fails; every walk is bounded (reference cycles, endless action chains
// and decompression bombs end in bounded time and memory).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_preflight/types.hpp"
#include "quorvant_preflight/xmp.hpp"

namespace quorvant_preflight {

using Doc = quorvant_cos::document::Document;
using ObjectList = std::vector<std::pair<quorvant_cos::ObjRef, quorvant_cos::document::ObjectPtr>>;

// The findings in check order, equal (clause, message, page) findings kept once.
std::vector<Issue> verify(const Doc& doc, PdfaLevel level);

// Every object number the document lists, in that order, with its generation and object (Null
// when it can't be read).
ObjectList objects(const Doc& doc);

// As `verify`, over `all`, which must be what `objects` gives for the document now.
std::vector<Issue> verify(const Doc& doc, PdfaLevel level, const ObjectList& all);

// The device colour spaces used by page contents, Type 3 glyph procedures, form-like streams
// and dictionaries that name a device space directly.
DeviceColour uses_device_colour(const Doc& doc, const ObjectList& objects);

// The profile of the first PDF/A output intent.
struct IntentProfile {
    // Absent: no PDF/A output intent. Present without components: a colour space not
    // recognised. Otherwise the profile's component count (1 grey, 3 RGB, 4 CMYK, ...).
    std::optional<std::int64_t> components;
};
std::optional<IntentProfile> pdfa_intent_profile(const Doc& doc);

// The first forbidden action type in the action and its /Next chain, or "too deeply chained";
// nothing when the chain is clean.
std::optional<std::string> chain_forbidden(const Doc& doc, const quorvant_cos::Dict& action);

// Whether an action type (/S) is one PDF/A forbids.
bool forbidden(std::string_view action_type);

// Whether an action value must go: it resolves to a dictionary whose chain holds a forbidden
// type, or to nothing at all (a missing object).
bool forbidden(const Doc& doc, const quorvant_cos::Object& value);

}  // namespace quorvant_preflight
