/* The run's hooks inside the interpreter; included at the end of the generated duk_config.h,
 * defined by the glue (glue.cpp). `udata` is the heap's user data, the run record. */
#ifndef QUORVANT_DUK_HOOKS_H
#define QUORVANT_DUK_HOOKS_H

struct duk_hthread;

/* The executor's countdown to its next interrupt. Another thread stops a run that passed its
 * deadline by setting it to 0, so every access is a relaxed atomic one: the executor's
 * per-instruction decrement stays a plain load and store. A decrement racing that store may
 * undo it; the stopping thread sets it again until the run has ended. */
struct quorvant_duk_counter {
	duk_int_t v;
	operator duk_int_t() const { return __atomic_load_n(&v, __ATOMIC_RELAXED); }
	quorvant_duk_counter& operator=(duk_int_t x) {
		__atomic_store_n(&v, x, __ATOMIC_RELAXED);
		return *this;
	}
	quorvant_duk_counter& operator=(const quorvant_duk_counter& o) { return *this = (duk_int_t) o; }
};

/* The fatal error handler of every heap: throws an exception past the interpreter's own catches;
 * after it the heap must never be touched again. */
void quorvant_duk_fatal(void *udata, const char *msg);
/* The recursion limit: the most activations the call stack may hold. */
duk_size_t quorvant_duk_callstack_limit(void *udata);
/* Adds `executed` instructions to the run's count; true once the budget is spent or the run is
 * past its deadline. */
duk_bool_t quorvant_duk_exec_timeout(void *udata, long executed);
/* Counts one element step of a native loop against the budget; throws once it is spent. */
void quorvant_duk_native_step(struct duk_hthread *thr, void *udata);
/* Counts a concatenation of `bytes` bytes against the budget; throws once it is spent. */
void quorvant_duk_copy_steps(struct duk_hthread *thr, void *udata, duk_size_t bytes);
/* Counts one loop iteration; throws a RangeError past the run's loop limit. */
void quorvant_duk_loop_iteration(struct duk_hthread *thr, void *udata);
/* Asks the run's policy before code from a string is compiled; throws to refuse. `params` holds
 * the `param_count` parameter texts joined with commas (empty and 0 for eval). */
void quorvant_duk_code_from_string(struct duk_hthread *thr, void *udata, const char *params,
                                   duk_size_t params_len, duk_size_t param_count, const char *body,
                                   duk_size_t body_len, duk_bool_t direct_eval);
/* The local time zone's offset from UTC, in seconds, at the time value `time_ms` (milliseconds
 * since 1970 in UTC); 0 for a value outside the ECMAScript range. */
duk_int_t quorvant_duk_local_offset(duk_double_t time_ms);

/* Work a native does in a loop of its own (regular-expression steps, bytes compared, case
 * mapped, elements converted) counts against the run's budget at one instruction per 64 units.
 * `quorvant_duk_scan` collects units on the thread and hands them on every 64 Ki, throwing
 * there once the budget is spent or the run is past its deadline: only where the interpreter
 * may throw. */
extern thread_local duk_size_t quorvant_duk_scanned;
void quorvant_duk_scan_flush(struct duk_hthread *thr);
static inline void quorvant_duk_scan(struct duk_hthread *thr, duk_size_t units) {
	quorvant_duk_scanned += units;
	if (quorvant_duk_scanned >= 65536U) quorvant_duk_scan_flush(thr);
}
/* The same count for work done where the interpreter must not throw (its allocator, string
 * scans inside helpers): past the budget or the deadline the executor is interrupted at its
 * next instruction instead. Counts for the run of the calling thread. */
void quorvant_duk_note(duk_size_t units);
/* Makes the executor of the heap's one thread interrupt before its next instruction. */
void quorvant_duk_interrupt_soon(struct duk_hthread *thr);
/* Whether the interpreter is building an error of its own (a throw from inside would leave
 * its error state set). */
duk_bool_t quorvant_duk_creating_error(struct duk_hthread *thr);

#endif
