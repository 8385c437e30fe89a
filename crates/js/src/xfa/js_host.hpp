#pragma once
// How a JavaScript context of an XFA run reaches the run's script host: the heap's host slot,
// tagged as an XFA host, holds a cell that lends the host out shared (to read) or exclusively
// (for one recording operation).

#include <cstddef>

#include "duktape.h"
#include "glue.hpp"

#include "quorvant_js/xfa/host.hpp"

namespace quorvant_js::xfa::host {

class Cell {
public:
    explicit Cell(XHost& host) : host_(host) {}
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    class Shared {
    public:
        explicit Shared(Cell& cell);
        ~Shared() { --cell_.readers_; }
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;
        const XHost* operator->() const { return &cell_.host_; }
        const XHost& get() const { return cell_.host_; }

    private:
        Cell& cell_;
    };

    class Exclusive {
    public:
        explicit Exclusive(Cell& cell);
        ~Exclusive() { cell_.writer_ = false; }
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;
        XHost* operator->() const { return &cell_.host_; }
        XHost& get() const { return cell_.host_; }

    private:
        Cell& cell_;
    };

    // Both throw a logic error when the borrow would overlap an exclusive one: a host function is
    // never re-entered while it records.
    Shared shared() { return Shared(*this); }
    Exclusive exclusive() { return Exclusive(*this); }

private:
    XHost& host_;
    std::size_t readers_ = 0;
    bool writer_ = false;
};

// Puts `cell` in the heap's host slot for the lifetime of the registration, and empties the slot
// after.
class Registration {
public:
    Registration(duk::Heap& heap, Cell& cell);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    duk::Heap& heap_;
};

// The host registered on the context's heap; without one, raises the type error "the XFA script
// host is not set up" (which does not return).
Cell& host(duk_context* ctx);

}  // namespace quorvant_js::xfa::host
