#pragma once
// The comment summaries of one document, kept between reads: each annotation's row is made
// again only when its object no longer reads as it did, so a list read after an edit of one
// comment among thousands parses that one comment, not every one.

#include "quorvant_annot/info.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace quorvant_annot::info {

class KeptSummaries {
  public:
    KeptSummaries();
    ~KeptSummaries();
    // A copy starts empty: the kept rows belong to one reader, and a copy handed to another
    // thread must not share them.
    KeptSummaries(const KeptSummaries&);
    KeptSummaries& operator=(const KeptSummaries&);
    KeptSummaries(KeptSummaries&&) noexcept;
    KeptSummaries& operator=(KeptSummaries&&) noexcept;

    // What `summaries(doc)` gives, from the rows kept for annotations whose objects still read
    // as they did (positions, page numbers and reply links are worked out afresh every time);
    // the others are read and kept. Rows of annotations no longer listed are dropped.
    std::vector<Summary> read(const quorvant_cos::document::Document& doc);

    // How many annotations the last `read` took from kept rows, and how many it read.
    std::size_t reused() const;
    std::size_t fresh() const;
    // Drops every kept row.
    void clear();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorvant_annot::info
