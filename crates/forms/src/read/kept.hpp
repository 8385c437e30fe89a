#pragma once
// What a read of every field records for the kept field list (kept_fields.cpp): the objects
// each terminal field's walk read, apart from those the rest of the read depends on.

#include "quorvant_cos/document/read_trace.hpp"
#include "quorvant_forms/kept_read.hpp"
#include "quorvant_forms/read.hpp"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace quorvant_forms::read {

// One terminal field's walk, enough to make it again alone.
struct LeafWalk {
    quorvant_cos::ObjRef node;
    Inherited parent;
    unsigned depth = 0;
    std::size_t field = 0;              // its record's position in the read's fields
    std::vector<std::uint32_t> objects; // what the walk read, each once
};

struct LeafLog {
    quorvant_cos::document::ReadTrace* trace = nullptr;
    std::vector<LeafWalk> leaves;
    // Nodes a parent told apart from its widgets by their /T: a change of one may move it
    // from field to widget, which only a whole read follows.
    std::unordered_set<std::uint32_t> titled;
    // Left by the read for walks made later.
    PageOfWidget pages;
    std::vector<quorvant_cos::ObjRef> page_list;
    bool budget_used = false;
};

// The whole read with every walk logged into `log` (whose trace is open on this thread).
Fields fields_logged(const Doc& doc, NonWidgets* known, LeafLog& log);

} // namespace quorvant_forms::read
