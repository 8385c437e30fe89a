#pragma once
// A bounded walk over the AcroForm field tree of the store (ISO 32000-1 §12.7.3), with the
// inheritable /FT, /Ff and /V resolved. Used by the reads that must work before the form
// library does: password values and signature listing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorvant_cos/object.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_forms::store {

struct FieldNode {
    std::string full_name;
    std::optional<quorvant_cos::ObjRef> ref;  // absent when the node is stored inline
    quorvant_cos::Dict dict;
    std::optional<std::string> type;  // /FT, inherited
    std::int64_t flags = 0;           // /Ff, inherited
    quorvant_cos::Object value;       // /V, inherited; null when none
    // The indirect node that holds /V; absent when no node does or the holder is inline.
    std::optional<quorvant_cos::ObjRef> value_holder;
    bool value_inline = false;  // /V sits in a node stored inside another object
    std::vector<quorvant_cos::ObjRef> widgets;
};

// Whether page annotations are widgets, by reference, as `page_widget` answers for the same
// document. Worked out ahead (on several threads, say), it spares a walk over the pages'
// annotations reading each one again; a reference it lacks is read as usual.
using WidgetIndex = std::unordered_map<quorvant_cos::ObjRef, bool>;

// Whether the page's /Annots entry `item` is a widget annotation: the test that picks the
// page annotations a walk adopts when /Fields does not reach them.
bool page_widget(const quorvant_cos::document::Document& doc, const quorvant_cos::Object& item);

// Calls `visit` for every terminal field in tree order, then for fields whose widgets sit on
// pages but that /Fields does not reach. Each node is entered once; the walk
// stops at depth 64 and after 1,000,000 nodes, so a damaged or hostile tree ends it early.
// `known`, when given, must describe `doc` as it is now.
void walk_fields(const quorvant_cos::document::Document& doc,
                 const std::function<void(const FieldNode&)>& visit,
                 const WidgetIndex* known = nullptr);

}  // namespace quorvant_forms::store
