#pragma once
// Where one object of a document reads from, taken without parsing it: the object a copy's
// edits hold, or, for an object the copy never changed, the file image it is parsed from. A
// reader that keeps what it made of an object (a list row, a verdict) can tell later, again
// without parsing, whether the object still reads as it did.

#include <cstdint>
#include <memory>
#include <vector>

#include "quorvant_cos/document/document.hpp"

namespace quorvant_cos::document {

class ObjectOrigin {
  public:
    // Holds for nothing.
    ObjectOrigin() = default;
    // Where `num` of `doc` reads from now.
    static ObjectOrigin of(const Document& doc, std::uint32_t num);

    // Whether `num` of `doc` reads as it did when this origin was taken of it (or of a copy of
    // its document). An edit always stores a new object, and an object the copy never changed
    // reads from the file all copies share, so a match means the same object; anything else
    // (another number's origin aside, which the caller must not pass) does not match, a freed
    // object and an expired file included.
    bool holds(const Document& doc, std::uint32_t num) const;

  private:
    // The file image, for an object the copy never changed; weak, so that a kept origin does
    // not keep a closed file's bytes, and an expired one matches nothing.
    std::weak_ptr<const std::vector<std::uint8_t>> file_;
    // The object the edits held; kept alive, so its address is never another object's.
    ObjectPtr edited_;
};

}  // namespace quorvant_cos::document
