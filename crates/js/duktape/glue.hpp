#pragma once
// One run's interpreter heap: its allocator, its limits and the hooks the patched interpreter
// calls. Everything here lives on the run's own thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "duktape.h"

namespace quorvant_js::duk {

// What eval or the Function constructor asks to compile, as interpreter string bytes. The
// realm is the context's own: a run has one.
struct CodeRequest {
    // The parameter texts, joined with commas; `param_count` of them (none for eval).
    std::string_view params;
    std::size_t param_count = 0;
    std::string_view body;
    bool direct_eval = false;
};

// Decides whether code from a string may be compiled (eval, the Function constructor); throws
// a script error to refuse.
using CodeFromStrings = void (*)(duk_context* ctx, const CodeRequest& request);

// The three bounds of one run. `loops` counts loop iterations of all loops together, per run;
// `recursion` is the deepest call nesting; `instructions` is the bytecode budget, checked at the
// executor's interrupts (every 262,144 instructions) and not catchable by a script; each element
// a built-in reads, tests, writes or deletes in its own loop counts as 32 instructions, and every
// 16 bytes a concatenation copies as one more.
struct Limits {
    std::uint64_t loops = 0;
    std::size_t recursion = 0;
    std::uint64_t instructions = 0;
};

// The most bytes a run's heap may hold; past it an allocation fails and the interpreter raises
// its ordinary out-of-memory error.
inline constexpr std::size_t kMemoryCap = std::size_t{256} << 20;

// The heap's user data: the run record found from any context of the heap.
class Heap {
public:
    Heap(Limits limits, CodeFromStrings policy, void* host);
    ~Heap();
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // Creates the interpreter heap with the interpreter's built-ins that reach past a run
    // (the Duktape object, CBOR, TextEncoder, TextDecoder, performance) removed; null with
    // `error` set when it cannot.
    duk_context* open(std::string& error);

    void* host() const { return host_; }
    void set_host(void* host) { host_ = host; }
    std::uint64_t instructions_used() const { return instructions_; }
    std::size_t bytes_in_use() const { return used_; }

    // The record of a context's heap.
    static Heap& of(duk_context* ctx);

    // Raises the instruction limit for a while by a fixed allowance: the host's own work after a
    // script (turning its error into text) runs after the budget may be spent.
    class Allowance {
    public:
        explicit Allowance(Heap& heap);
        ~Allowance() { heap_.limits_.instructions = saved_; }
        Allowance(const Allowance&) = delete;
        Allowance& operator=(const Allowance&) = delete;

    private:
        Heap& heap_;
        std::uint64_t saved_;
    };

    // Hooks (called from the interpreter).
    std::size_t callstack_limit() const { return callstack_limit_; }
    bool count_instructions(long executed);
    void count_iteration(duk_context* ctx);
    void count_native_step(duk_context* ctx, std::uint64_t steps = 1);
    void code_from_string(duk_context* ctx, const CodeRequest& request) const;

    // Allocator.
    void* allocate(std::size_t size);
    void* reallocate(void* ptr, std::size_t size);
    void release(void* ptr);

private:
    struct alignas(16) Block {
        Block* prev;
        Block* next;
        std::size_t size;
    };
    void link(Block* b);
    void unlink(Block* b);

    Limits limits_;
    std::size_t callstack_limit_;
    CodeFromStrings policy_;
    void* host_;
    std::uint64_t iterations_ = 0;
    std::uint64_t instructions_ = 0;
    Block* blocks_ = nullptr;
    std::size_t used_ = 0;
    duk_context* ctx_ = nullptr;
};

// The display text of the value at `idx` (its ToString, never throwing).
std::string display_text(duk_context* ctx, duk_idx_t idx);

}  // namespace quorvant_js::duk
