#pragma once
// One run's interpreter heap: its allocator, its limits and the hooks the patched interpreter
// calls. Everything here lives on the run's own thread.

#include <atomic>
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
// a built-in reads, tests, writes or deletes in its own loop counts as 32 instructions, every
// 16 bytes a concatenation copies as one more, and every 64 units of other native work (bytes
// allocated, scanned, compared or case-mapped, regular-expression steps) as one more.
struct Limits {
    std::uint64_t loops = 0;
    std::size_t recursion = 0;
    std::uint64_t instructions = 0;
};

// The most bytes a run's heap may hold; past it an allocation fails and the interpreter raises
// its ordinary out-of-memory error.
inline constexpr std::size_t kMemoryCap = std::size_t{256} << 20;

// What the heap's host slot holds: document runs and XFA runs keep different hosts there, and
// each reads the slot only as its own kind.
enum class HostKind : std::uint8_t { none, document, xfa };

// The heap's user data: the run record found from any context of the heap.
class Heap {
public:
    // A non-null `host` is a document run's host.
    Heap(Limits limits, CodeFromStrings policy, void* host);
    ~Heap();
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // Creates the interpreter heap with the interpreter's built-ins that reach past a run
    // (the Duktape object, CBOR, TextEncoder, TextDecoder, performance) removed; null with
    // `error` set when it cannot.
    duk_context* open(std::string& error);

    // The host in the slot when it is of `kind`, else null.
    void* host(HostKind kind) const { return kind == host_kind_ ? host_ : nullptr; }
    // Stops the run at its next instruction and at the next charge of a native, for good: the
    // run is past its deadline. Any thread may call it while the heap lives.
    void stop_soon();
    // Whether the run was stopped for its time: its budget spent, past its deadline, or past
    // its loop limit.
    bool ran_too_long() const;
    void set_host(void* host, HostKind kind) {
        host_ = host;
        host_kind_ = host == nullptr ? HostKind::none : kind;
    }
    std::uint64_t instructions_used() const { return instructions_; }
    std::size_t bytes_in_use() const { return used_; }

    // The record of a context's heap.
    static Heap& of(duk_context* ctx);

    // Raises the instruction limit for a while by a fixed allowance: the host's own work after a
    // script (turning its error into text) runs after the budget may be spent.
    class Allowance {
    public:
        explicit Allowance(Heap& heap);
        ~Allowance();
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
    // Charges native work (see Limits): throws at a spent budget or a passed deadline, except
    // while the interpreter builds an error; `note` never throws but has the executor stop at
    // its next instruction then.
    void charge(duk_context* ctx, std::uint64_t units);
    void note(std::uint64_t units);
    // The heap of the run on the calling thread, if any.
    static Heap* current();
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
    // True once the budget is spent or the deadline passed (outside an allowance).
    bool spent();

    Limits limits_;
    std::size_t callstack_limit_;
    CodeFromStrings policy_;
    void* host_;
    HostKind host_kind_;
    std::uint64_t iterations_ = 0;
    std::uint64_t instructions_ = 0;
    Block* blocks_ = nullptr;
    std::size_t used_ = 0;
    duk_context* ctx_ = nullptr;
    Heap* outer_ = nullptr;  // the heap current on this thread before this one
    std::atomic<bool> late_{false};
    bool stopped_ = false;
    // Whether a charge is building its own error right now.
    bool raising_ = false;
    int allowances_ = 0;
};

// The display text of the value at `idx` (its ToString, never throwing).
std::string display_text(duk_context* ctx, duk_idx_t idx);

}  // namespace quorvant_js::duk
