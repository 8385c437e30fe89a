#pragma once
// Which operations of an accessibility service do real work: the window offers a tool only when
// the operation it needs does, so a command never becomes enabled and then answers "not
// available".

#include <cstdint>

namespace quorvant_a11y {

class Service;

enum class Operation : std::uint8_t {
    Headings,
    AutoTagText,
    TagFormFields,
    SetAlt,
    MarkDecorative,
    MarkTagArtifact,
    MoveTag,
    SetTagProperty,
};

// Whether the service is there at all: the library's own service and any service built on the
// interface (test services) are. Ask per operation for what a command needs.
bool available(const Service& service);

// Whether `operation` of `service` is built. The library's own service answers true only for
// the operations it implements; a service that is not the library's counts as available.
bool available(const Service& service, Operation operation);

}  // namespace quorvant_a11y
