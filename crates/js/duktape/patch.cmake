# Builds the interpreter's sources in the build tree from the copy Debian's duktape-dev ships:
# our duk_config.h from Debian's, and duktape.c with the run hooks inserted at named anchors.
# Every anchor must occur exactly once; otherwise configuration stops, so that a changed
# Debian file can never build silently without a limit.

set(QV_DUK_DIR /usr/share/duktape)
foreach(f duktape.c duktape.h duk_config.h)
  if(NOT EXISTS ${QV_DUK_DIR}/${f})
    message(FATAL_ERROR "${QV_DUK_DIR}/${f} is missing: install Debian's duktape-dev (scripts/setup)")
  endif()
endforeach()

# Replaces the one occurrence of `anchor` in the variable `var` with `replacement`.
function(qv_duk_replace var file what anchor replacement)
  string(FIND "${${var}}" "${anchor}" first)
  if(first EQUAL -1)
    message(FATAL_ERROR "${file}: the anchor of the ${what} is missing; the interpreter's "
                        "source changed and its patch (crates/js/duktape/patch.cmake) must be redone")
  endif()
  string(LENGTH "${anchor}" alen)
  math(EXPR after "${first} + ${alen}")
  string(SUBSTRING "${${var}}" ${after} -1 rest)
  string(FIND "${rest}" "${anchor}" second)
  if(NOT second EQUAL -1)
    message(FATAL_ERROR "${file}: the anchor of the ${what} occurs more than once; the "
                        "interpreter's source changed and its patch (crates/js/duktape/patch.cmake) "
                        "must be redone")
  endif()
  string(SUBSTRING "${${var}}" 0 ${first} head)
  set(${var} "${head}${replacement}${rest}" PARENT_SCOPE)
endfunction()

# Writes `text` to `path` only when it differs, so that a reconfigure does not rebuild.
function(qv_duk_write path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

function(qv_duk_generate out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${QV_DUK_DIR}/duktape.c ${QV_DUK_DIR}/duk_config.h ${QV_DUK_DIR}/duktape.h
               ${CMAKE_CURRENT_LIST_DIR}/patch.cmake)

  # --- duk_config.h ---
  set(f duk_config.h)
  file(READ ${QV_DUK_DIR}/${f} cfg)
  # Script errors unwind C++ frames (our native functions' locals) instead of longjmp.
  qv_duk_replace(cfg ${f} "C++ exceptions option"
    "#undef DUK_USE_CPP_EXCEPTIONS\n" "#define DUK_USE_CPP_EXCEPTIONS\n")
  # The recursion limit is the run's own, read from the heap's user data.
  qv_duk_replace(cfg ${f} "call stack limit"
    "#define DUK_USE_CALLSTACK_LIMIT 10000\n"
    "#define DUK_USE_CALLSTACK_LIMIT (quorvant_duk_callstack_limit(thr->heap->heap_udata))\n")
  # The per-run instruction budget is checked at the executor's interrupts.
  qv_duk_replace(cfg ${f} "interrupt counter option"
    "#undef DUK_USE_INTERRUPT_COUNTER\n" "#define DUK_USE_INTERRUPT_COUNTER\n")
  qv_duk_replace(cfg ${f} "execution timeout option"
    "#undef DUK_USE_EXEC_TIMEOUT_CHECK\n"
    "#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) quorvant_duk_exec_timeout((udata), 0)\n")
  # No finalizers, no coroutines and no CBOR: scripts must not run code after their run's end
  # or outside the executor's limits.
  qv_duk_replace(cfg ${f} "finalizer option"
    "#define DUK_USE_FINALIZER_SUPPORT\n" "#undef DUK_USE_FINALIZER_SUPPORT\n")
  qv_duk_replace(cfg ${f} "coroutine option"
    "#define DUK_USE_COROUTINE_SUPPORT\n" "#undef DUK_USE_COROUTINE_SUPPORT\n")
  qv_duk_replace(cfg ${f} "CBOR option"
    "#define DUK_USE_CBOR_SUPPORT\n" "#undef DUK_USE_CBOR_SUPPORT\n")
  # Local time from the system's zone rules for every year, not from an "equivalent year"
  # between 1971 and 2037: a date of 1930 or 2090 shows the offset the zone really had or will
  # have, as every other program on the computer shows it.
  qv_duk_replace(cfg ${f} "local time offset provider"
    "#undef DUK_USE_DATE_GET_LOCAL_TZOFFSET\n"
    "#define DUK_USE_DATE_GET_LOCAL_TZOFFSET(d) quorvant_duk_local_offset((d))\n")
  qv_duk_replace(cfg ${f} "end of the configuration"
    "#endif  /* DUK_CONFIG_H_INCLUDED */"
    "#include \"quorvant_duk_hooks.h\"\n\n#endif  /* DUK_CONFIG_H_INCLUDED */")
  qv_duk_write(${out}/duk_config.h "${cfg}")

  file(READ ${QV_DUK_DIR}/duktape.h h)
  qv_duk_write(${out}/duktape.h "${h}")

  # --- duktape.c ---
  set(f duktape.c)
  file(READ ${QV_DUK_DIR}/${f} src)
  # The loop-iteration limit counts iterations exactly: the compiler puts a marker instruction
  # (an opcode the interpreter leaves unused) at the start of every loop body, which runs once
  # per iteration whatever way the iteration was reached (the end of the body, continue, the
  # update of a for loop), and the executor counts it.
  qv_duk_replace(src ${f} "for-loop body"
    "\t\tpc_l3 = duk__get_current_pc(comp_ctx);\n\t\tduk__parse_stmt(comp_ctx, res, 0 /*allow_source_elem*/);\n\t\tif (expr_c_empty) {"
    "\t\tpc_l3 = duk__get_current_pc(comp_ctx);\n\t\tduk__emit_op_only(comp_ctx, DUK_OP_UNUSED207); /* loop iteration */\n\t\tduk__parse_stmt(comp_ctx, res, 0 /*allow_source_elem*/);\n\t\tif (expr_c_empty) {")
  qv_duk_replace(src ${f} "for-in body"
    "\t\tpc_l3 = duk__get_current_pc(comp_ctx);\n\t\tduk__parse_stmt(comp_ctx, res, 0 /*allow_source_elem*/);\n\t\t/* temp reset is not necessary after duk__parse_stmt(), which already does it */\n\n\t\t/* NEXTENUM"
    "\t\tpc_l3 = duk__get_current_pc(comp_ctx);\n\t\tduk__emit_op_only(comp_ctx, DUK_OP_UNUSED207); /* loop iteration */\n\t\tduk__parse_stmt(comp_ctx, res, 0 /*allow_source_elem*/);\n\t\t/* temp reset is not necessary after duk__parse_stmt(), which already does it */\n\n\t\t/* NEXTENUM")
  qv_duk_replace(src ${f} "do-while body"
    "\tpc_start = duk__get_current_pc(comp_ctx);\n\tduk__parse_stmt(comp_ctx, res, 0 /*allow_source_elem*/);\n"
    "\tpc_start = duk__get_current_pc(comp_ctx);\n\tduk__emit_op_only(comp_ctx, DUK_OP_UNUSED207); /* loop iteration */\n\tduk__parse_stmt(comp_ctx, res, 0 /*allow_source_elem*/);\n")
  qv_duk_replace(src ${f} "while body"
    "\tduk__parse_stmt(comp_ctx, res, 0 /*allow_source_elem*/);\n\tduk__emit_jump(comp_ctx, pc_start);\n"
    "\tduk__emit_op_only(comp_ctx, DUK_OP_UNUSED207); /* loop iteration */\n\tduk__parse_stmt(comp_ctx, res, 0 /*allow_source_elem*/);\n\tduk__emit_jump(comp_ctx, pc_start);\n")
  qv_duk_replace(src ${f} "unused opcode list"
    "\t\tcase DUK_OP_UNUSED207:\n\t\tcase DUK_OP_UNUSED212:\n"
    "\t\tcase DUK_OP_UNUSED212:\n")
  qv_duk_replace(src ${f} "loop-iteration count"
    "\t\tcase DUK_OP_NOP: {\n"
    "\t\tcase DUK_OP_UNUSED207: {\n\t\t\t/* The start of one loop iteration. */\n\t\t\tquorvant_duk_loop_iteration(thr, thr->heap->heap_udata);\n\t\t\tbreak;\n\t\t}\n\n\t\tcase DUK_OP_NOP: {\n")
  # The instruction budget learns how many instructions ran since the last interrupt.
  qv_duk_replace(src ${f} "instruction count"
    "\tif (DUK_USE_EXEC_TIMEOUT_CHECK(thr->heap->heap_udata)) {\n"
    "\tif (quorvant_duk_exec_timeout(thr->heap->heap_udata, (long) thr->interrupt_init)) {\n")
  # A backtracking pattern stops after ten million steps instead of a thousand million.
  qv_duk_replace(src ${f} "regular-expression step limit"
    "#define DUK_RE_EXECUTE_STEPS_LIMIT 1000000000L /* 1e9 */\n"
    "#define DUK_RE_EXECUTE_STEPS_LIMIT 10000000L /* 1e7 */\n")
  # Code from strings: eval asks the host once it has the source text.
  qv_duk_replace(src ${f} "eval hook"
    "\t\t/* Symbol must be returned as is, like any non-string values. */\n\t\treturn 1; /* return arg as-is */\n\t}\n"
    "\t\t/* Symbol must be returned as is, like any non-string values. */\n\t\treturn 1; /* return arg as-is */\n\t}\n\tquorvant_duk_code_from_string(thr, thr->heap->heap_udata, \"\", 0, 0, (const char *) DUK_HSTRING_GET_DATA(h), (duk_size_t) DUK_HSTRING_GET_BYTELEN(h), (thr->callstack_curr->flags & DUK_ACT_FLAG_DIRECT_EVAL) != 0);\n")
  # ...and the Function constructor once it has coerced its arguments and joined the parameter
  # texts with commas; it also passes how many parameter texts were joined.
  qv_duk_replace(src ${f} "Function constructor hook"
    "\t/* [ body formals ], formals is comma separated list that needs to be parsed */\n"
    "\t/* [ body formals ], formals is comma separated list that needs to be parsed */\n\t{\n\t\tduk_size_t qv_plen, qv_blen;\n\t\tconst char *qv_params = duk_get_lstring(thr, 1, &qv_plen);\n\t\tconst char *qv_body = duk_get_lstring(thr, 0, &qv_blen);\n\t\tquorvant_duk_code_from_string(thr, thr->heap->heap_udata, qv_params, qv_plen, nargs >= 2 ? (duk_size_t) (nargs - 1) : 0, qv_body, qv_blen, 0);\n\t}\n")
  # Built-ins that loop natively over an array's length (join, indexOf, sort, splice, ...) run
  # no bytecode; each element they read, test, write or delete counts against the budget.
  foreach(fn get has put del)
    qv_duk_replace(src ${f} "element ${fn} step"
      "DUK_EXTERNAL duk_bool_t duk_${fn}_prop_index(duk_hthread *thr, duk_idx_t obj_idx, duk_uarridx_t arr_idx) {\n\tDUK_ASSERT_API_ENTRY(thr);\n"
      "DUK_EXTERNAL duk_bool_t duk_${fn}_prop_index(duk_hthread *thr, duk_idx_t obj_idx, duk_uarridx_t arr_idx) {\n\tDUK_ASSERT_API_ENTRY(thr);\n\tquorvant_duk_native_step(thr, thr->heap->heap_udata);\n")
  endforeach()
  # JSON.stringify walks an array's length in its own loop.
  qv_duk_replace(src ${f} "JSON array step"
    "\t\t(void) duk_push_uint_to_hstring(thr, (duk_uint_t) i); /* -> [ ... key ] */\n"
    "\t\tquorvant_duk_native_step(thr, thr->heap->heap_udata);\n\t\t(void) duk_push_uint_to_hstring(thr, (duk_uint_t) i); /* -> [ ... key ] */\n")
  # Concatenation copies every byte of its result: a join that grows one string in many steps
  # (Array.prototype.join over a huge length) copies quadratically, so copies count too.
  qv_duk_replace(src ${f} "concatenation step"
    "\tDUK_DDD(DUK_DDDPRINT(\"join/concat %lu strings, total length %lu bytes\", (unsigned long) count, (unsigned long) len));\n"
    "\tDUK_DDD(DUK_DDDPRINT(\"join/concat %lu strings, total length %lu bytes\", (unsigned long) count, (unsigned long) len));\n\tquorvant_duk_copy_steps(thr, thr->heap->heap_udata, len);\n")
  # Another thread interrupts a run past its deadline through the executor's countdown.
  qv_duk_replace(src ${f} "interrupt countdown"
    "\tduk_int_t interrupt_counter; /* countdown state */\n"
    "\tquorvant_duk_counter interrupt_counter; /* countdown state, written by a run's watchdog too */\n")
  # One string holds at most 64 MiB: the longest the natives that scan or map a string in one
  # call get through in a fraction of a second.
  qv_duk_replace(src ${f} "string length limit"
    "#define DUK_HSTRING_MAX_BYTELEN (0x7fffffffUL)\n"
    "#define DUK_HSTRING_MAX_BYTELEN (0x04000000UL) /* 64 MiB */\n")
  qv_duk_replace(src ${f} "string interning length check"
    "\tDUK_ASSERT(blen <= DUK_HSTRING_MAX_BYTELEN); /* Caller is responsible for ensuring this. */\n\tstrhash = duk_heap_hashstring(heap, str, (duk_size_t) blen);\n"
    "\tif (DUK_UNLIKELY(blen > DUK_HSTRING_MAX_BYTELEN)) {\n\t\treturn NULL;\n\t}\n\tstrhash = duk_heap_hashstring(heap, str, (duk_size_t) blen);\n")
  # Natives whose one call can run long count their work as they go.
  qv_duk_replace(src ${f} "regular-expression step charge"
    "\t\tre_ctx->steps_count++;\n"
    "\t\tre_ctx->steps_count++;\n\t\tquorvant_duk_scan(re_ctx->thr, 1);\n")
  qv_duk_replace(src ${f} "case mapping charge"
    "\t\t\tduk__case_transform_helper(thr, bw, (duk_codepoint_t) curr, prev, next, uppercase);\n"
    "\t\t\tquorvant_duk_scan(thr, 1);\n\t\t\tduk__case_transform_helper(thr, bw, (duk_codepoint_t) curr, prev, next, uppercase);\n")
  qv_duk_replace(src ${f} "typed-array element copy charge"
    "\t\t\tduk_hbufobj_validated_write(thr, h_this, p_dst, dst_elem_size);\n\t\t\tduk_pop(thr);\n"
    "\t\t\tduk_hbufobj_validated_write(thr, h_this, p_dst, dst_elem_size);\n\t\t\tduk_pop(thr);\n\t\t\tquorvant_duk_scan(thr, 16);\n")
  qv_duk_replace(src ${f} "typed-array copy charge"
    "\t\tDUK_DDD(DUK_DDDPRINT(\"nominal size check: src_length=%ld, dst_length=%ld\", (long) src_length, (long) dst_length));\n"
    "\t\tDUK_DDD(DUK_DDDPRINT(\"nominal size check: src_length=%ld, dst_length=%ld\", (long) src_length, (long) dst_length));\n\t\tquorvant_duk_scan(thr, (duk_size_t) src_length);\n")
  qv_duk_replace(src ${f} "JSON value charge"
    "\tDUK_DDD(DUK_DDDPRINT(\"parse_value: initial x=%ld\", (long) x));\n"
    "\tDUK_DDD(DUK_DDDPRINT(\"parse_value: initial x=%ld\", (long) x));\n\tquorvant_duk_scan(thr, 64);\n")
  # The string searches of indexOf, split and replace compare the pattern at each place they
  # try: the pattern's length each time.
  set(qv_cmp "if (duk_memcmp((const void *) p, (const void *) q_start, (size_t) q_blen) == 0) {")
  string(FIND "${src}" "${qv_cmp}" qv_at)
  if(qv_at EQUAL -1)
    message(FATAL_ERROR "${f}: the anchor of the string search charge is missing; the "
                        "interpreter's source changed and its patch (crates/js/duktape/patch.cmake) "
                        "must be redone")
  endif()
  string(REPLACE "${qv_cmp}"
    "if (quorvant_duk_scan(thr, (duk_size_t) q_blen + 1), duk_memcmp((const void *) p, (const void *) q_start, (size_t) q_blen) == 0) {"
    src "${src}")
  # Scans inside helpers that must not throw: counted, and the executor stops at its next
  # instruction once the run is spent.
  qv_duk_replace(src ${f} "forward character scan"
    "DUK_LOCAL const duk_uint8_t *duk__scan_forwards(const duk_uint8_t *p, const duk_uint8_t *q, duk_uint_fast32_t n) {\n"
    "DUK_LOCAL const duk_uint8_t *duk__scan_forwards(const duk_uint8_t *p, const duk_uint8_t *q, duk_uint_fast32_t n) {\n\tquorvant_duk_note((duk_size_t) n);\n")
  qv_duk_replace(src ${f} "backward character scan"
    "DUK_LOCAL const duk_uint8_t *duk__scan_backwards(const duk_uint8_t *p, const duk_uint8_t *q, duk_uint_fast32_t n) {\n"
    "DUK_LOCAL const duk_uint8_t *duk__scan_backwards(const duk_uint8_t *p, const duk_uint8_t *q, duk_uint_fast32_t n) {\n\tquorvant_duk_note((duk_size_t) n);\n")
  qv_duk_replace(src ${f} "comparison charge"
    "\tprefix_len = (len1 <= len2 ? len1 : len2);\n"
    "\tprefix_len = (len1 <= len2 ? len1 : len2);\n\tquorvant_duk_note(prefix_len);\n")
  qv_duk_replace(src ${f} "trim charge"
    "\tp_start = DUK_HSTRING_GET_DATA(h);\n\tp_end = p_start + DUK_HSTRING_GET_BYTELEN(h);\n\n\tp = p_start;\n\twhile (p < p_end) {\n\t\tp_tmp1 = p;\n"
    "\tp_start = DUK_HSTRING_GET_DATA(h);\n\tp_end = p_start + DUK_HSTRING_GET_BYTELEN(h);\n\tquorvant_duk_note((duk_size_t) DUK_HSTRING_GET_BYTELEN(h));\n\n\tp = p_start;\n\twhile (p < p_end) {\n\t\tp_tmp1 = p;\n")
  # An error no catcher takes ends the heap (the run's fatal handler) without building a text
  # of the error first: that text needs room on the value stack and may charge, and an error
  # thrown from there would come back here without end.
  qv_duk_replace(src ${f} "uncaught error summary"
    "\tsummary = duk_push_string_tval_readable_error(thr, &thr->heap->lj.value1);\n\tDUK_ASSERT(summary != NULL);\n"
    "\tsummary = \"error\";\n")
  # With finalizers off no object is ever on the finalize list; the prepared source still names
  # the list's removal in one place that cannot run.
  qv_duk_replace(src ${f} "finalize list macro"
    "#define DUK_HEAP_REMOVE_FROM_FINALIZE_LIST(heap, hdr) duk_heap_remove_from_finalize_list((heap), (hdr))\n#endif\n"
    "#define DUK_HEAP_REMOVE_FROM_FINALIZE_LIST(heap, hdr) duk_heap_remove_from_finalize_list((heap), (hdr))\n#else\n#define DUK_HEAP_REMOVE_FROM_FINALIZE_LIST(heap, hdr) do { (void) (heap); (void) (hdr); } while (0)\n#endif\n")
  # The prepared built-in tables still name the coroutine and finalizer functions; with those
  # options off they only throw.
  string(APPEND src [=[

/* Stand-ins for the built-ins of options turned off in duk_config.h. */
#if !defined(DUK_USE_COROUTINE_SUPPORT)
DUK_INTERNAL duk_ret_t duk_bi_thread_constructor(duk_hthread *thr) { DUK_ERROR_UNSUPPORTED(thr); DUK_WO_NORETURN(return 0;); }
DUK_INTERNAL duk_ret_t duk_bi_thread_yield(duk_hthread *thr) { DUK_ERROR_UNSUPPORTED(thr); DUK_WO_NORETURN(return 0;); }
DUK_INTERNAL duk_ret_t duk_bi_thread_resume(duk_hthread *thr) { DUK_ERROR_UNSUPPORTED(thr); DUK_WO_NORETURN(return 0;); }
DUK_INTERNAL duk_ret_t duk_bi_thread_current(duk_hthread *thr) { DUK_ERROR_UNSUPPORTED(thr); DUK_WO_NORETURN(return 0;); }
#endif
/* Sets the countdown of the heap's one thread (no coroutines) so that the executor interrupts
 * before its next instruction; safe from any thread while the heap lives. */
void quorvant_duk_interrupt_soon(duk_hthread *thr) {
	thr->interrupt_counter = 0;
}
duk_bool_t quorvant_duk_creating_error(duk_hthread *thr) {
	return thr->heap->creating_error ? 1 : 0;
}
/* The run's fatal handler: the interpreter's own fatal exception, which every catch inside the
 * interpreter passes on, so that it reaches the run thread's body untouched. */
void quorvant_duk_fatal(void *udata, const char *msg) {
	(void) udata;
	throw duk_fatal_exception(msg != NULL ? msg : "fatal error");
}
#if !defined(DUK_USE_FINALIZER_SUPPORT)
DUK_INTERNAL duk_ret_t duk_bi_duktape_object_fin(duk_hthread *thr) { DUK_ERROR_UNSUPPORTED(thr); DUK_WO_NORETURN(return 0;); }
#endif
]=])
  qv_duk_write(${out}/duktape.cpp "${src}")
endfunction()
