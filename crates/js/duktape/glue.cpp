#include "glue.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace quorvant_js::duk {

namespace {

thread_local Heap* t_current = nullptr;

std::uint64_t add_units(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

void* alloc_fn(void* udata, duk_size_t size) { return static_cast<Heap*>(udata)->allocate(size); }
void* realloc_fn(void* udata, void* ptr, duk_size_t size) {
    return static_cast<Heap*>(udata)->reallocate(ptr, size);
}
void free_fn(void* udata, void* ptr) { static_cast<Heap*>(udata)->release(ptr); }

// The interpreter's call stack holds one activation for the program itself below the script's
// own calls, so a recursion limit of n lets a function nest n calls deep and refuses call n + 1.
std::size_t stack_limit(std::size_t recursion) {
    return recursion >= SIZE_MAX - 1 ? SIZE_MAX : recursion + 1;
}

}  // namespace

Heap::Heap(Limits limits, CodeFromStrings policy, void* host)
    : limits_(limits), callstack_limit_(stack_limit(limits.recursion)), policy_(policy),
      host_(host), host_kind_(host == nullptr ? HostKind::none : HostKind::document) {
    // The allocator charges from the first allocation of the heap on.
    outer_ = t_current;
    t_current = this;
}

// A heap holds nothing but blocks of this allocator: finalizers are compiled out and no
// debugger attaches. So its end releases the blocks from the registry instead of letting the
// interpreter collect its garbage twice and then walk and free every object, which cost a run
// about as much as setting the heap up. The same holds after a fatal error, when the heap's
// state is unknown.
Heap::~Heap() {
    t_current = outer_;
    while (blocks_ != nullptr) {
        Block* b = blocks_;
        unlink(b);
        std::free(b);
    }
}

Heap& Heap::of(duk_context* ctx) {
    duk_memory_functions funcs;
    duk_get_memory_functions(ctx, &funcs);
    return *static_cast<Heap*>(funcs.udata);
}

namespace {

duk_ret_t strip_builtins(duk_context* ctx, void*) {
    duk_push_global_object(ctx);
    for (const char* name : {"Duktape", "CBOR", "TextEncoder", "TextDecoder", "performance"}) {
        duk_del_prop_string(ctx, -1, name);
    }
    duk_pop(ctx);
    return 0;
}

}  // namespace

duk_context* Heap::open(std::string& error) {
    ctx_ = duk_create_heap(alloc_fn, realloc_fn, free_fn, this, quorvant_duk_fatal);
    if (ctx_ == nullptr) {
        error = "the interpreter could not create its heap";
        return nullptr;
    }
    if (duk_safe_call(ctx_, strip_builtins, nullptr, 0, 1) != DUK_EXEC_SUCCESS) {
        error = display_text(ctx_, -1);
        duk_pop(ctx_);
        return nullptr;
    }
    duk_pop(ctx_);
    return ctx_;
}

Heap::Allowance::Allowance(Heap& heap) : heap_(heap), saved_(heap.limits_.instructions) {
    constexpr std::uint64_t kAllowance = 1'000'000;
    heap_.limits_.instructions = add_units(heap_.instructions_, kAllowance);
    ++heap_.allowances_;
}

Heap::Allowance::~Allowance() {
    heap_.limits_.instructions = saved_;
    --heap_.allowances_;
}

Heap* Heap::current() { return t_current; }

bool Heap::spent() {
    const bool over = instructions_ > limits_.instructions ||
                      (allowances_ == 0 && late_.load(std::memory_order_relaxed));
    if (over && allowances_ == 0) stopped_ = true;
    return over;
}

void Heap::stop_soon() {
    late_.store(true, std::memory_order_relaxed);
    if (ctx_ != nullptr) quorvant_duk_interrupt_soon(ctx_);
}

bool Heap::ran_too_long() const {
    return stopped_ || late_.load(std::memory_order_relaxed) || iterations_ > limits_.loops;
}

bool Heap::count_instructions(long executed) {
    if (executed > 0) instructions_ = add_units(instructions_, static_cast<std::uint64_t>(executed));
    return spent();
}

void Heap::count_iteration(duk_context* ctx) {
    // One count per run for all loops together, not one per loop: a script cannot split its
    // work over many short loops to pass the limit.
    if (iterations_ < UINT64_MAX) ++iterations_;
    if (iterations_ > limits_.loops) {
        (void)duk_range_error(ctx, "loop iteration limit reached (%llu)",
                              static_cast<unsigned long long>(limits_.loops));
    }
}

void Heap::count_native_step(duk_context* ctx, std::uint64_t steps) {
    if (steps > 0) charge(ctx, steps);
}

void Heap::charge(duk_context* ctx, std::uint64_t units) {
    instructions_ = add_units(instructions_, units);
    if (!spent()) return;
    // The executor's own check says the same once the budget is spent; its interrupt comes at
    // once, so that a script that catches this error cannot go on.
    quorvant_duk_interrupt_soon(ctx);
    // Building an error does charged work too (its message is joined, a compile error gets its
    // line appended). An error thrown from inside that would be built the same way, without
    // end, and would leave the interpreter's own error state half set: inside an error's
    // building a charge only interrupts, and the error being built is thrown as it is.
    if (raising_ || quorvant_duk_creating_error(ctx)) return;
    raising_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{raising_};
    (void)duk_range_error(ctx, "execution timeout");
}

void Heap::note(std::uint64_t units) {
    instructions_ = add_units(instructions_, units);
    if (ctx_ != nullptr && spent()) quorvant_duk_interrupt_soon(ctx_);
}

void Heap::code_from_string(duk_context* ctx, const CodeRequest& request) const {
    if (policy_ != nullptr) policy_(ctx, request);
}

void Heap::link(Block* b) {
    b->prev = nullptr;
    b->next = blocks_;
    if (blocks_ != nullptr) blocks_->prev = b;
    blocks_ = b;
    used_ += b->size;
}

void Heap::unlink(Block* b) {
    if (b->prev != nullptr) b->prev->next = b->next;
    else blocks_ = b->next;
    if (b->next != nullptr) b->next->prev = b->prev;
    used_ -= b->size;
}

void* Heap::allocate(std::size_t size) {
    if (size > kMemoryCap - used_) return nullptr;
    note(size / 64);
    void* raw = std::malloc(sizeof(Block) + size);
    if (raw == nullptr) return nullptr;
    auto* b = static_cast<Block*>(raw);
    b->size = size;
    link(b);
    return b + 1;
}

void* Heap::reallocate(void* ptr, std::size_t size) {
    if (ptr == nullptr) return allocate(size);
    Block* old = static_cast<Block*>(ptr) - 1;
    if (size == 0) {
        release(ptr);
        return nullptr;
    }
    if (size > old->size && size - old->size > kMemoryCap - used_) return nullptr;
    if (size > old->size) note((size - old->size) / 64);
    unlink(old);
    void* raw = std::realloc(old, sizeof(Block) + size);
    if (raw == nullptr) {
        link(old);  // the old block is untouched
        return nullptr;
    }
    auto* b = static_cast<Block*>(raw);
    b->size = size;
    link(b);
    return b + 1;
}

void Heap::release(void* ptr) {
    if (ptr == nullptr) return;
    Block* b = static_cast<Block*>(ptr) - 1;
    unlink(b);
    std::free(b);
}

namespace {

duk_ret_t to_display(duk_context* ctx, void*) {
    duk_safe_to_string(ctx, -1);
    return 1;
}

}  // namespace

std::string display_text(duk_context* ctx, duk_idx_t idx) {
    Heap::Allowance allowance(Heap::of(ctx));
    duk_dup(ctx, idx);
    std::string out;
    if (duk_safe_call(ctx, to_display, nullptr, 1, 1) == DUK_EXEC_SUCCESS) {
        duk_size_t len = 0;
        const char* s = duk_get_lstring(ctx, -1, &len);
        if (s != nullptr) out.assign(s, len);
    } else {
        out = "Error";
    }
    duk_pop(ctx);
    return out;
}

}  // namespace quorvant_js::duk

// The interpreter's hooks (declared in quorvant_duk_hooks.h).

using quorvant_js::duk::Heap;

duk_size_t quorvant_duk_callstack_limit(void* udata) {
    return static_cast<Heap*>(udata)->callstack_limit();
}

duk_bool_t quorvant_duk_exec_timeout(void* udata, long executed) {
    return static_cast<Heap*>(udata)->count_instructions(executed) ? 1 : 0;
}

void quorvant_duk_loop_iteration(duk_hthread* thr, void* udata) {
    static_cast<Heap*>(udata)->count_iteration(thr);
}

void quorvant_duk_native_step(duk_hthread* thr, void* udata) {
    // An element step looks a property up by its index turned into a key: it costs as much as
    // some tens of instructions, and is counted so.
    static_cast<Heap*>(udata)->count_native_step(thr, 32);
}

void quorvant_duk_copy_steps(duk_hthread* thr, void* udata, duk_size_t bytes) {
    static_cast<Heap*>(udata)->count_native_step(thr, bytes / 16);
}

thread_local duk_size_t quorvant_duk_scanned = 0;

void quorvant_duk_scan_flush(duk_hthread* thr) {
    const duk_size_t units = quorvant_duk_scanned / 64;
    quorvant_duk_scanned %= 64;
    if (Heap* heap = Heap::current()) heap->charge(thr, units);
}

void quorvant_duk_note(duk_size_t units) {
    if (units < 64) return;  // too little to count on its own
    if (Heap* heap = Heap::current()) heap->note(units / 64);
}

void quorvant_duk_code_from_string(duk_hthread* thr, void* udata, const char* params,
                                   duk_size_t params_len, duk_size_t param_count, const char* body,
                                   duk_size_t body_len, duk_bool_t direct_eval) {
    static_cast<Heap*>(udata)->code_from_string(
        thr,
        {std::string_view(params == nullptr ? "" : params, params == nullptr ? 0 : params_len),
         param_count,
         std::string_view(body == nullptr ? "" : body, body == nullptr ? 0 : body_len),
         direct_eval != 0});
}

duk_int_t quorvant_duk_local_offset(duk_double_t time_ms) {
    // ECMAScript time values lie within 8.64e15 ms of 1970; a day of leeway on either side for
    // the interpreter's own local-to-UTC steps.
    constexpr double kRange = 8.64e15 + 86'400'000.0;
    if (!std::isfinite(time_ms) || time_ms < -kRange || time_ms > kRange) return 0;
    auto t = static_cast<std::time_t>(std::floor(time_ms / 1000.0));
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr) return 0;
    return static_cast<duk_int_t>(tm.tm_gmtoff);
}
