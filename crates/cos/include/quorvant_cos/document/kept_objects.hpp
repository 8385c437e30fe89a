#pragma once
// Objects a reader fetches on every one of its walks over a document (the page tree's nodes,
// each page, each page's /Annots array), kept between walks while each still reads as it did.
// A long file keeps them in object streams, parsed again on every fetch once the document's
// small object cache has let them go: a walk after an edit of one comment then fetches only
// the objects that edit changed, instead of every page of the file.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/origin.hpp"

namespace quorvant_cos::document {

class KeptObjects {
  public:
    // What `doc.get(num)` gives: the object kept for `num` while it reads as it did when kept,
    // else the object fetched now, kept when the fetch succeeded (a failed fetch says nothing
    // of the object, so it is tried again next time).
    ObjectPtr get(const Document& doc, std::uint32_t num);
    // What `doc.resolve(value)` gives, a reference fetched as `get` does.
    ObjectPtr resolve(const Document& doc, const object::Object& value);

    // Ends a walk: the objects it did not ask for are dropped, so that what is kept follows
    // the document's pages and not every object ever asked for.
    void end_walk();

    // How many objects the last walk ended took from what was kept, and how many it fetched.
    std::size_t reused() const { return last_reused_; }
    std::size_t fetched() const { return last_fetched_; }
    void clear();

  private:
    struct Kept {
        ObjectOrigin origin;
        ObjectPtr object;
        std::uint64_t walk = 0;
    };
    std::unordered_map<std::uint32_t, Kept> kept_;
    std::uint64_t walk_ = 1;
    std::size_t reused_ = 0;
    std::size_t fetched_ = 0;
    std::size_t last_reused_ = 0;
    std::size_t last_fetched_ = 0;
};

}  // namespace quorvant_cos::document
