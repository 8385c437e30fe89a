#pragma once
// Reading an array item by item without building it: the full rewrite copies a large array
// straight from its bytes to the new file, so a hostile or merely huge array never takes a
// value slot per item in memory.

#include "quorvant_cos/parser.hpp"

namespace quorvant_cos::parser {

// What walk_object hands on, in the order of the bytes.
class ArrayEvents {
  public:
    virtual ~ArrayEvents() = default;
    virtual void open() = 0;
    // One value that is not an array (dictionaries and strings come whole).
    virtual void item(Object&& value) = 0;
    virtual void close() = 0;
};

// Reads the object at lx.pos at nesting depth `depth` exactly as lx.object_depth(depth) reads
// it — same bytes accepted and skipped, same bounds on nesting and object count, same end
// position — but an array (and every array nested in it) goes to `events` as open, items and
// close instead of being built. Another value goes to `events.item` whole. On failure the
// events already given mean nothing.
quorvant_core::Result<void, CosError> walk_object(Lexer& lx, unsigned depth, ArrayEvents& events);

} // namespace quorvant_cos::parser
