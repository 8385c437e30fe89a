#include "quorvant_js/run.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <fmt/format.h>
#include <utility>

#include "glue.hpp"
#include "quorvant_js/format.hpp"
#include "members.hpp"
#include "run_frame.hpp"
#include "script.hpp"
#include "text.hpp"

namespace quorvant_js {

namespace {

constexpr std::size_t kMaxScriptBytes = 262'144;
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxUnary = 64;
constexpr std::size_t kMaxQuestions = 4'096;
constexpr const char* kTooDeep = "the script is nested too deeply to run safely";

}  // namespace

namespace detail {

// What the runs learned of each document-level script, one entry per text.
struct Compiled {
    struct Entry {
        bool scanned = false;
        std::optional<std::string> refusal;
        // The display text of the error compiling the text gave, when it was a syntax error: the
        // same text fails the same way in every fresh interpreter.
        std::optional<std::string> syntax_error;
        std::shared_ptr<const std::vector<std::uint8_t>> bytecode;
    };
    std::mutex lock;
    std::vector<Entry> entries;
};

}  // namespace detail

DocScripts::DocScripts() : compiled_(std::make_shared<detail::Compiled>()) {}

DocScripts::DocScripts(std::vector<std::string> texts)
    : texts_(std::move(texts)), compiled_(std::make_shared<detail::Compiled>()) {
    compiled_->entries.resize(texts_.size());
}

std::size_t DocScripts::compiled_count() const {
    const std::scoped_lock hold(compiled_->lock);
    const auto& entries = compiled_->entries;
    return static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [](const auto& e) { return e.bytecode != nullptr; }));
}

std::optional<std::string> refuse(std::string_view s) {
    if (s.size() > kMaxScriptBytes) {
        return fmt::format("the script is too long ({} KiB; the limit is {} KiB)", s.size() / 1024,
                           kMaxScriptBytes / 1024);
    }
    std::size_t depth = 0;
    std::size_t unary = 0;
    std::size_t questions = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        char c = s[i];
        switch (c) {
        case '(':
        case '[':
        case '{':
            if (++depth > kMaxDepth) return std::string(kTooDeep);
            unary = 0;
            ++i;
            break;
        case ')':
        case ']':
        case '}':
            if (depth > 0) --depth;
            unary = 0;
            ++i;
            break;
        case '!':
        case '+':
        case '-':
        case '~':
            if (++unary > kMaxUnary) return std::string(kTooDeep);
            ++i;
            break;
        case '\t':
        case '\n':
        case '\f':
        case '\r':
        case ' ':
            // A run of unary operators goes on across white space.
            ++i;
            break;
        case '"':
        case '\'': {
            ++i;
            while (i < n) {
                if (s[i] == '\\') {
                    i += 2;
                    continue;
                }
                char d = s[i++];
                if (d == c || d == '\n') break;
            }
            unary = 0;
            break;
        }
        case '/':
            if (i + 1 < n && s[i + 1] == '*') {
                std::size_t end = s.find("*/", i + 2);
                // Unterminated: the interpreter reports the syntax error.
                if (end == std::string_view::npos) return std::nullopt;
                i = end + 2;
            } else if (i + 1 < n && s[i + 1] == '/') {
                std::size_t end = s.find('\n', i + 2);
                if (end == std::string_view::npos) return std::nullopt;
                i = end;  // the line feed is read next, as white space
            } else {
                unary = 0;
                ++i;
            }
            break;
        case '?':
            if (++questions > kMaxQuestions) return std::string(kTooDeep);
            unary = 0;
            ++i;
            break;
        default:
            unary = 0;
            ++i;
            break;
        }
    }
    return std::nullopt;
}

namespace frame {

void NoCodeFromStrings::check(duk_context* ctx, const duk::CodeRequest&) {
    host::error(ctx, "scripts can't compile code from strings (eval, Function)");
}

namespace {

[[noreturn]] void range_error(duk_context* ctx, const std::string& message) {
    (void)duk_range_error(ctx, "%s", message.c_str());
    throw std::logic_error("the interpreter returned from an error");  // not reached
}

}  // namespace

void CheckedCodeFromStrings::check(duk_context* ctx, const duk::CodeRequest& request) {
    check_with(ctx, request, &refuse);
}

void CheckedCodeFromStrings::check_with(duk_context* ctx, const duk::CodeRequest& request,
                                        Scan scan) {
    // The length is measured before anything is converted, so that a huge text costs no copy.
    // The commas that joined the parameter texts are not theirs.
    std::size_t commas = request.param_count > 1 ? request.param_count - 1 : 0;
    std::size_t params = text::units(request.params);
    params = params > commas ? params - commas : 0;
    std::size_t body = text::units(request.body);
    std::size_t total = params > SIZE_MAX - body ? SIZE_MAX : params + body;
    if (total > kMaxUnits) range_error(ctx, "the code is too long to compile");

    std::string joined = text::from_internal_replacing(request.params);
    joined += '\n';
    joined += text::from_internal_replacing(request.body);
    if (auto why = scan(joined)) range_error(ctx, *why);
}

namespace {

constexpr const char* kEventKey = "quorvant_event";

struct Accepted {
    std::size_t index;
    const std::string* text;
    // What an earlier run kept of it.
    std::optional<std::string> syntax_error;
    std::shared_ptr<const std::vector<std::uint8_t>> bytecode;
};

// What the caller and the run thread share: the run's heap while it lives, so that the caller
// can stop a run past its deadline, and whether the run has ended.
struct Watch {
    std::mutex lock;
    std::condition_variable ended;
    duk::Heap* heap = nullptr;
    bool done = false;
};

// Shows a heap to the watching caller for as long as this lives; declared after the heap, so
// that the heap is out of the caller's reach before it goes.
class Watched {
public:
    Watched(Watch& watch, duk::Heap& heap) : watch_(watch) {
        const std::scoped_lock hold(watch_.lock);
        watch_.heap = &heap;
    }
    ~Watched() {
        const std::scoped_lock hold(watch_.lock);
        watch_.heap = nullptr;
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

private:
    Watch& watch_;
};

struct Inputs {
    std::string_view script;
    const model::Event& event;
    const model::DocInfo& doc;
    model::SharedFields fields;
    std::vector<Accepted> accepted;
    std::vector<std::pair<std::size_t, std::string>> notes;
    detail::Compiled* compiled;
    Limits limits;
    std::uint64_t budget;
    Install extra;
    duk::CodeFromStrings policy;
    Watch* watch;
};

std::string note_text(std::size_t index, std::string_view text) {
    std::uint64_t n = index >= UINT64_MAX - 1 ? UINT64_MAX : static_cast<std::uint64_t>(index) + 1;
    return fmt::format("document script {}: {}", n, text);
}

void push_event(duk_context* ctx, const model::Event& e) {
    // The target's field object comes first, then the event object around it.
    bool has_target = false;
    if (e.target_name) {
        auto h = host::host(ctx);
        for (const auto& f : h->field_list()) {
            if (f.name == *e.target_name) {
                has_target = true;
                break;
            }
        }
    }
    if (has_target) document::push_field_object(ctx, *e.target_name);
    else duk_push_null(ctx);
    duk_idx_t target = duk_get_top_index(ctx);

    duk_idx_t ev = duk_push_object(ctx);
    auto put_text = [&](const char* name, std::string_view v) {
        host::push_text(ctx, v);
        def::open(ctx, ev, name);
    };
    put_text("name", e.name);
    put_text("type", e.type);
    put_text("value", e.value);
    put_text("change", e.change);
    put_text("changeEx", e.change);
    duk_push_boolean(ctx, e.will_commit);
    def::open(ctx, ev, "willCommit");
    duk_push_true(ctx);
    def::open(ctx, ev, "rc");
    duk_dup(ctx, target);
    def::open(ctx, ev, "target");
    put_text("targetName", e.target_name.value_or(""));
    for (const char* name : {"selStart", "selEnd", "commitKey"}) {
        duk_push_int(ctx, 0);
        def::open(ctx, ev, name);
    }
    for (const char* name : {"modifier", "shift"}) {
        duk_push_false(ctx);
        def::open(ctx, ev, name);
    }
    duk_remove(ctx, target);
}

duk_ret_t install_globals(duk_context* ctx, void* udata) {
    const auto& in = *static_cast<const Inputs*>(udata);
    bool has_xfa = false;
    {
        auto h = host::host(ctx);  // no host: the TypeError, and no script runs
        has_xfa = h->doc.has_xfa;
    }
    duk_push_global_object(ctx);
    duk_idx_t global = duk_get_top_index(ctx);
    document::install(ctx, global);
    duk_push_number(ctx, 3.5);
    def::fixed(ctx, global, "xfa_version");
    if (has_xfa) {
        duk_push_true(ctx);
        def::fixed(ctx, global, "xfa_installed");
    }
    globals::push_app(ctx);
    def::fixed(ctx, global, "app");
    format::push_util(ctx);
    def::fixed(ctx, global, "util");
    globals::push_console(ctx);
    def::fixed(ctx, global, "console");
    globals::push_display(ctx);
    def::fixed(ctx, global, "display");
    globals::push_color_object(ctx);
    def::fixed(ctx, global, "color");
    push_event(ctx, in.event);
    duk_push_heap_stash(ctx);
    duk_dup(ctx, -2);
    duk_put_prop_string(ctx, -2, kEventKey);
    duk_pop(ctx);
    def::open(ctx, global, "event");
    if (in.extra != nullptr) in.extra(ctx);
    duk_pop(ctx);
    return 0;
}

// Compiles and runs one script as global code; leaves its completion value or its error on
// the stack and returns whether it finished.
bool evaluate(duk_context* ctx, std::string_view script) {
    std::string src = text::to_internal(script);
    if (duk_pcompile_lstring(ctx, 0, src.data(), src.size()) != 0) return false;
    return duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
}

struct Bytes {
    const std::vector<std::uint8_t>* bytes;
};

duk_ret_t load_bytecode(duk_context* ctx, void* udata) {
    const auto& b = *static_cast<const Bytes*>(udata)->bytes;
    void* buf = duk_push_fixed_buffer(ctx, b.size());
    if (!b.empty()) std::memcpy(buf, b.data(), b.size());
    duk_load_function(ctx);
    return 1;
}

struct Dumped {
    std::shared_ptr<const std::vector<std::uint8_t>> bytecode;
};

// [ function ] -> [ function ]: the function's bytecode, copied out of the heap.
duk_ret_t dump_bytecode(duk_context* ctx, void* udata) {
    duk_dup(ctx, -1);
    duk_dump_function(ctx);
    duk_size_t size = 0;
    const auto* p = static_cast<const std::uint8_t*>(duk_get_buffer(ctx, -1, &size));
    static_cast<Dumped*>(udata)->bytecode =
        std::make_shared<const std::vector<std::uint8_t>>(p, p + size);
    duk_pop(ctx);
    return 1;
}

// Runs one document-level script as global code, from the bytecode an earlier run kept when
// there is some, else from its text, keeping what compiling it gave for the runs after this
// one. Leaves its completion value or its error on the stack and returns whether it finished.
bool evaluate_document_script(duk_context* ctx, const Accepted& a, detail::Compiled& compiled) {
    if (a.bytecode) {
        Bytes b{a.bytecode.get()};
        if (duk_safe_call(ctx, load_bytecode, &b, 0, 1) == DUK_EXEC_SUCCESS)
            return duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
        duk_pop(ctx);  // cannot happen with our own bytecode; compile the text instead
    }
    std::string src = text::to_internal(*a.text);
    if (duk_pcompile_lstring(ctx, 0, src.data(), src.size()) != 0) {
        if (duk_get_error_code(ctx, -1) == DUK_ERR_SYNTAX_ERROR) {
            std::string why = duk::display_text(ctx, -1);
            const std::scoped_lock hold(compiled.lock);
            if (a.index < compiled.entries.size())
                compiled.entries[a.index].syntax_error = std::move(why);
        }
        return false;
    }
    // Out of memory while dumping: the function still runs, only nothing is kept.
    Dumped d;
    if (duk_safe_call(ctx, dump_bytecode, &d, 1, 1) == DUK_EXEC_SUCCESS && d.bytecode) {
        const std::scoped_lock hold(compiled.lock);
        if (a.index < compiled.entries.size())
            compiled.entries[a.index].bytecode = std::move(d.bytecode);
    } else {
        // The safe call left its error in place of the function: compile the text again.
        duk_pop(ctx);
        if (duk_pcompile_lstring(ctx, 0, src.data(), src.size()) != 0) return false;
    }
    return duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
}

struct ReadBack {
    model::Outcome* out;
};

duk_ret_t read_back(duk_context* ctx, void* udata) {
    auto& out = *static_cast<ReadBack*>(udata)->out;
    // [ completion ]
    if (!duk_is_undefined(ctx, 0)) out.result = host::text(ctx, 0);
    duk_push_heap_stash(ctx);
    (void)duk_get_prop_string(ctx, -1, kEventKey);
    duk_idx_t ev = duk_get_top_index(ctx);
    (void)duk_get_prop_string(ctx, ev, "rc");
    out.rc = duk_to_boolean(ctx, -1) != 0;
    duk_pop(ctx);
    (void)duk_get_prop_string(ctx, ev, "value");
    // A value too long for a field is refused whole: the event's value stays.
    std::string value = host::text(ctx, -1);
    host::check_value_length(ctx, value.size());
    out.value = std::move(value);
    duk_pop(ctx);
    (void)duk_get_prop_string(ctx, ev, "change");
    out.change = host::text(ctx, -1);
    duk_pop(ctx);
    return 0;
}

model::Outcome run_here(Inputs& in) {
    model::Outcome out;
    out.value = in.event.value;
    out.change = in.event.change;
    out.rc = true;

    host::Host h(in.doc, in.fields);
    duk::Heap heap({in.limits.loop_limit, in.limits.recursion_limit, in.budget},
                   in.policy, nullptr);
    // A fatal error of the interpreter leaves as an exception; the heap's end then only
    // releases its memory, whatever state the interpreter was left in.
    std::string why;
    duk_context* ctx = heap.open(why);
    if (ctx == nullptr) {
        out.error = "the script engine could not start: " + why;
        return out;
    }
    heap.set_host(&h, duk::HostKind::document);
    const Watched watched(*in.watch, heap);

    std::vector<std::pair<std::size_t, std::string>> notes;
    for (auto& [index, text] : in.notes) notes.emplace_back(index, note_text(index, text));

    if (duk_safe_call(ctx, install_globals, &in, 0, 1) != DUK_EXEC_SUCCESS) {
        out.error = duk::display_text(ctx, -1);
        duk_pop(ctx);
    } else {
        duk_pop(ctx);
        for (const auto& a : in.accepted) {
            if (a.syntax_error) {
                notes.emplace_back(a.index, note_text(a.index, *a.syntax_error));
                continue;
            }
            if (!evaluate_document_script(ctx, a, *in.compiled))
                notes.emplace_back(a.index, note_text(a.index, duk::display_text(ctx, -1)));
            duk_pop(ctx);
        }
        if (!evaluate(ctx, in.script)) {
            out.error = duk::display_text(ctx, -1);
            duk_pop(ctx);
        } else {
            model::Outcome read = out;
            ReadBack rb{&read};
            if (duk_safe_call(ctx, read_back, &rb, 1, 1) != DUK_EXEC_SUCCESS) {
                read.error = duk::display_text(ctx, -1);
            }
            duk_pop(ctx);
            out.result = std::move(read.result);
            out.rc = read.rc;
            out.value = std::move(read.value);
            out.change = std::move(read.change);
            out.error = std::move(read.error);
        }
    }

    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [index, text] : notes) out.notes.push_back(std::move(text));
    out.instructions = heap.instructions_used();
    out.stopped = heap.ran_too_long();
    heap.set_host(nullptr, duk::HostKind::none);

    const auto& list = *h.fields;
    for (std::size_t i : h.changed) {
        if (i < list.size()) out.fields.push_back(list[i]);
    }
    out.messages = std::move(h.messages);
    out.console = std::move(h.console);
    out.requests = std::move(h.requests);
    if (h.left_out > 0) {
        out.console.push_back(fmt::format(
            "the script's messages, console lines and requests passed their limits; {} more were "
            "left out",
            h.left_out));
    }
    return out;
}

struct Job {
    Inputs* in;
    model::Outcome out;
    bool finished = false;
};

void* thread_main(void* p) {
    auto* job = static_cast<Job*>(p);
    (void)pthread_setname_np(pthread_self(), "quorvant-js");
    try {
        job->out = run_here(*job->in);
        job->finished = true;
    } catch (...) {
        // Reported by the caller as an internal failure.
        job->finished = false;
    }
    Watch& watch = *job->in->watch;
    {
        const std::scoped_lock hold(watch.lock);
        watch.done = true;
    }
    watch.ended.notify_one();
    return nullptr;
}

// Waits for the run to end; past `time_ms`, or once `stop` is set, it stops the run at its next
// instruction (or at the
// next charge of a native that is running). A countdown step of the run that races the stop
// may undo it, so the stop is repeated until the run has ended.
void wait_for(Watch& watch, std::uint64_t time_ms, const std::atomic<bool>* stop) {
    constexpr std::uint64_t kLongest = 86'400'000;  // a day: no clock overflows
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers slow the interpreter about tenfold: a script that ends in time in the
    // program ends in time under them too.
    constexpr std::uint64_t kScale = 10;
#else
    constexpr std::uint64_t kScale = 1;
#endif
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::min(time_ms, kLongest) * kScale);
    std::unique_lock hold(watch.lock);
    if (stop == nullptr) {
        if (watch.ended.wait_until(hold, deadline, [&] { return watch.done; })) return;
    } else {
        // The stop is looked at every few milliseconds, so that it comes without a wait.
        constexpr auto kSlice = std::chrono::milliseconds(5);
        while (!stop->load(std::memory_order_relaxed)) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            const auto until = std::min(deadline, now + kSlice);
            if (watch.ended.wait_until(hold, until, [&] { return watch.done; })) return;
        }
    }
    while (!watch.done) {
        if (watch.heap != nullptr) watch.heap->stop_soon();
        (void)watch.ended.wait_for(hold, std::chrono::milliseconds(2),
                                   [&] { return watch.done; });
    }
}

model::Outcome failed(const model::Event& event, std::string error) {
    model::Outcome out;
    out.value = event.value;
    out.change = event.change;
    out.rc = true;
    out.error = std::move(error);
    return out;
}

std::string os_text(int err) {
    char buf[256];
    // The GNU strerror_r: returns the text, which may or may not be in `buf`.
    const char* s = strerror_r(err, buf, sizeof buf);
    return s;
}

}  // namespace

model::Outcome run_shared_with(std::string_view script, const model::Event& event,
                               const model::DocInfo& doc, model::SharedFields fields,
                               const DocScripts& doc_scripts, Limits limits,
                               std::uint64_t instruction_budget, Install extra,
                               duk::CodeFromStrings policy) {
    if (auto why = refuse(script)) return failed(event, std::move(*why));

    detail::Compiled& compiled = doc_scripts.compiled();
    Watch watch;
    Inputs in{script,   event,  doc,   std::move(fields), {}, {}, &compiled, limits,
              instruction_budget, extra, policy, &watch};
    const auto& texts = doc_scripts.texts();
    {
        const std::scoped_lock hold(compiled.lock);
        if (compiled.entries.size() < texts.size()) compiled.entries.resize(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            auto& entry = compiled.entries[i];
            if (!entry.scanned) {
                entry.refusal = refuse(texts[i]);
                entry.scanned = true;
            }
            if (entry.refusal) in.notes.emplace_back(i, *entry.refusal);
            else in.accepted.push_back({i, &texts[i], entry.syntax_error, entry.bytecode});
        }
    }

    Job job{&in, {}, false};
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) {
        return failed(event, "the script engine could not start: " + os_text(rc));
    }
    int rc = pthread_attr_setstacksize(&attr, std::size_t{1} << 30);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &job);
    (void)pthread_attr_destroy(&attr);
    if (rc != 0) return failed(event, "the script engine could not start: " + os_text(rc));
    wait_for(watch, limits.time_ms, limits.stop);
    (void)pthread_join(thread, nullptr);
    if (!job.finished) return failed(event, "the script stopped with an internal error");
    return std::move(job.out);
}

}  // namespace frame

model::Outcome run_shared(std::string_view script, const model::Event& event,
                          const model::DocInfo& doc, model::SharedFields fields,
                          const DocScripts& doc_scripts, Limits limits,
                          std::uint64_t instruction_budget) {
    return frame::run_shared_with(script, event, doc, std::move(fields), doc_scripts, limits,
                                  instruction_budget, nullptr);
}

model::Outcome run(std::string_view script, const model::Event& event, const model::DocInfo& doc,
                   std::span<const model::FieldState> fields,
                   const DocScripts& doc_scripts, Limits limits,
                   std::uint64_t instruction_budget) {
    auto shared = std::make_shared<const std::vector<model::FieldState>>(fields.begin(), fields.end());
    return run_shared(script, event, doc, std::move(shared), doc_scripts, limits, instruction_budget);
}

}  // namespace quorvant_js
