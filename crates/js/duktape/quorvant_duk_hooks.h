/* The run's hooks inside the interpreter; included at the end of the generated duk_config.h,
 * defined by the glue (glue.cpp). `udata` is the heap's user data, the run record. */
#ifndef QUORVANT_DUK_HOOKS_H
#define QUORVANT_DUK_HOOKS_H

struct duk_hthread;

/* The fatal error handler of every heap: throws an exception past the interpreter's own catches;
 * after it the heap must never be touched again. */
void quorvant_duk_fatal(void *udata, const char *msg);
/* The recursion limit: the most activations the call stack may hold. */
duk_size_t quorvant_duk_callstack_limit(void *udata);
/* Adds `executed` instructions to the run's count; true once the budget is spent. */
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

#endif
