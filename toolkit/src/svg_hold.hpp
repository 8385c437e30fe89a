#pragma once
// The SVG library waits for the window's graphics driver. Both are among the largest libraries
// the process loads, the loader maps one library at a time (and a thread started meanwhile
// waits too), and the window cannot appear before its driver is in: while the shell holds
// this, the SVG library's loading waits, at most a few seconds, so that a start that never
// lets go only slows the first icons.

namespace quorvant_toolkit::svg_hold {

// Holds the SVG library's loading until release(); the calling thread's own loading never
// waits. Once per process: a later call does nothing.
void hold();
void release();
// Waits while held (called by the SVG library's loading).
void wait();

}  // namespace quorvant_toolkit::svg_hold
