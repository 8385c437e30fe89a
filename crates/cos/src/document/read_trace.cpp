// The per-thread trace of the objects reads ask for.

#include "quorvant_cos/document/read_trace.hpp"

namespace quorvant_cos::document {

namespace {
thread_local ReadTrace* tls_trace = nullptr;
}  // namespace

ReadTrace::ReadTrace() : outer_(tls_trace) { tls_trace = this; }

ReadTrace::~ReadTrace() { tls_trace = outer_; }

void ReadTrace::note(std::uint32_t num) {
    for (ReadTrace* t = tls_trace; t != nullptr; t = t->outer_) t->numbers_.push_back(num);
}

ReadTrace::Pause::Pause() : held_(tls_trace) { tls_trace = nullptr; }

ReadTrace::Pause::~Pause() { tls_trace = held_; }

}  // namespace quorvant_cos::document
