#pragma once
// What one document's form reads found out about its page annotations, kept between reads: the
// annotations that are no widget a read could adopt, each with where its object read from, so
// that a read after an edit of one comment among thousands does not fetch every comment again
// only to see that it is none.

#include "quorvant_forms/field_walk.hpp"
#include "quorvant_forms/read.hpp"

#include <cstdint>
#include <cstddef>
#include <memory>

namespace quorvant_forms::read {

struct LeafLog;

class NonWidgets {
  public:
    NonWidgets();
    ~NonWidgets();
    // A copy starts empty: what is kept belongs to one reader, and a copy handed to another
    // thread must not share it.
    NonWidgets(const NonWidgets&);
    NonWidgets& operator=(const NonWidgets&);
    NonWidgets(NonWidgets&&) noexcept;
    NonWidgets& operator=(NonWidgets&&) noexcept;

    // How many annotations the last read passed over from what was kept, and how many it
    // fetched to look at.
    std::size_t skipped() const;
    std::size_t fetched() const;
    void clear();

    struct Impl;

  private:
    friend Fields fields_with_adopted(const Doc& doc, NonWidgets& known);
    friend Fields fields_with_adopted(const Doc& doc, NonWidgets& known,
                                      const store::WidgetIndex& widgets);
    friend Fields fields_logged(const Doc& doc, NonWidgets* known, LeafLog& log);
    std::unique_ptr<Impl> impl_;
};

// What `fields_with_adopted(doc)` gives; page annotations `known` holds as no adoptable widget
// (and whose objects read as they did then) are not fetched, and the annotations found to be
// none are kept in `known` for the next read.
Fields fields_with_adopted(const Doc& doc, NonWidgets& known);
// The same, with `widgets` saying ahead which page annotations are widgets, as
// `store::page_widget` answers for `doc` as it is now (a survey made on other threads): one it
// holds as none is kept in `known` without being fetched.
Fields fields_with_adopted(const Doc& doc, NonWidgets& known, const store::WidgetIndex& widgets);

// What `fields_with_adopted(doc)` gives, shared and kept for the document: a form of many
// fields is read whole once, and when a later copy of the document has changed a few of the
// objects that read looked at, only the fields those objects belong to are read again. Anything
// else the read depends on (the field tree's inner nodes, the form's /Fields, the pages and
// their /Annots) changed means a whole read. A whole read goes through `known` when given.
std::shared_ptr<const Fields> fields_kept(const Doc& doc, NonWidgets* known = nullptr);
// Makes a copy of the list kept for `doc`'s document as it reads now, for the next read after
// an edit of a field while the list is still held elsewhere (a document's state keeps it for
// undo): that read then takes the copy instead of copying thirty thousand records itself. Made
// on a thread with time to spare; nothing when no list is kept for the document.
void keep_spare_copy(const Doc& doc);
// How many reads took such a copy, for tests.
std::uint64_t spare_copies_taken();

// The fewest fields a form has for its read to be kept.
inline constexpr std::size_t kKeptFieldsMin = 256;

} // namespace quorvant_forms::read
