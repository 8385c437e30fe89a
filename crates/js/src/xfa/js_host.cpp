/*
 * Lends the XFA script host to native functions: a registration puts the cell in the heap's slot,
 * host() fetches it, and the borrow constructors refuse overlaps.
 */
#include "xfa/js_host.hpp"

#include <stdexcept>

#include "script.hpp"

namespace quorvant_js::xfa::host {

Cell::Shared::Shared(Cell& cell) : cell_(cell) {
    if (cell_.writer_) throw std::logic_error("the XFA script host is borrowed while it records");
    // Counted only after the check: a constructor that throws gets no destructor call to take the
    // count back.
    ++cell_.readers_;
}

Cell::Exclusive::Exclusive(Cell& cell) : cell_(cell) {
    if (cell_.writer_ || cell_.readers_ != 0)
        throw std::logic_error("the XFA script host is borrowed twice");
    cell_.writer_ = true;
}

Registration::Registration(duk::Heap& heap, Cell& cell) : heap_(heap) {
    heap_.set_host(&cell, duk::HostKind::xfa);
}

Registration::~Registration() { heap_.set_host(nullptr, duk::HostKind::none); }

Cell& host(duk_context* ctx) {
    auto* cell = static_cast<Cell*>(duk::Heap::of(ctx).host(duk::HostKind::xfa));
    if (cell == nullptr) ::quorvant_js::host::error(ctx, "the XFA script host is not set up");
    return *cell;
}

}  // namespace quorvant_js::xfa::host
