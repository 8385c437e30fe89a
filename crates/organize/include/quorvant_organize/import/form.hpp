#pragma once
// A page of another document as a form XObject (ISO 32000-1 §8.10), so that it can be drawn as
// a picture: its content, its resources and layers copied over, framed by its visible box and
// turned as the page is displayed. Annotations are not part of the form.

#include <cstdint>

#include "quorvant_organize/import/copy.hpp"

namespace quorvant_organize::import {

// A new form in `dest` showing page `page` (zero-based) of `source` as displayed, its lower-left
// corner at the origin, with its displayed size. Each call makes a form of its own. Errors:
// NoSuchPage; Other "page {} content: {}" for content that cannot be decoded (nothing written
// then); the copy's and the layer merge's errors.
Result<FormObject> page_as_form(Doc& dest, const Doc& source, std::uint64_t page);

}  // namespace quorvant_organize::import
