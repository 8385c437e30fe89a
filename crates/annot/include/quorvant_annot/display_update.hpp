#pragma once
// The display bytes of a document whose comments lack appearances, kept between refreshes: the
// document's own bytes with one update appended that gives each such comment a drawn
// appearance. Each comment's part of that update (its dictionary with /AP and the objects the
// drawing added) is written once and kept; a refresh writes again only the comments whose
// dictionary changed, and copies the others' bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quorvant_annot/draw.hpp"

namespace quorvant_annot::draw {

class DisplayUpdate {
  public:
    // What `append` made.
    enum class Outcome : std::uint8_t {
        // No comment lacks an appearance: the document's bytes show as they are.
        Nothing,
        // `bytes` holds the document's bytes with the update appended.
        Appended,
        // A document this cannot append to (encrypted, rewritten whole, offsets counted from a
        // shifted header, bytes it cannot read the end of): the caller draws a copy instead.
        Unsupported,
    };
    struct Result {
        Outcome outcome = Outcome::Unsupported;
        std::vector<std::uint8_t> bytes;
    };

    DisplayUpdate();
    ~DisplayUpdate();
    // A copy starts empty: the kept parts belong to one editor, and a copy given to another
    // thread must not share them.
    DisplayUpdate(const DisplayUpdate&);
    DisplayUpdate& operator=(const DisplayUpdate&);
    DisplayUpdate(DisplayUpdate&&) noexcept;
    DisplayUpdate& operator=(DisplayUpdate&&) noexcept;

    // `file` must be the bytes the document writes as an incremental update (its own file when
    // it has no changes). The appearances come through `cache` as with
    // `with_missing_appearances_cached`, and what shows equals what that copy shows once
    // written; `known`, when given, must describe `doc` as it is now.
    Result append(const Doc& doc, AppearanceCache& cache, const std::vector<std::uint8_t>& file,
                  const AppearanceNeeds* known = nullptr);

    // How many comments' parts the last `append` wrote anew, and how many it copied.
    std::size_t written() const;
    std::size_t copied() const;
    // How many annotations' dictionaries the last `append` read; the others it took from what
    // was kept or from `known`.
    std::size_t read() const;
    // Drops every kept part.
    void clear();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorvant_annot::draw
