#pragma once
// The leak check at exit runs while the GL driver's worker threads are still ending, and its
// tracer then crashes now and again ("Tracer caught signal 11"). A test that draws with GL sets
// this, and the process skips the check; every other test (one per process under CTest) keeps it.

namespace ui_test {
extern bool drew_with_gl;
}  // namespace ui_test
