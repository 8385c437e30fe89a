// `qv-bench layout`: run by the program qv-bench-layout beside this one, which links the GUI
// toolkit's text engine; qv-bench itself stays free of the toolkit's shared libraries.

#include "bench.hpp"

namespace qv_bench {
namespace {

const Registrar kLayout{{.name = "layout",
                         .usage = "--font FONT [--size PX] [--width PX] TEXTFILE...",
                         .program = "qv-bench-layout"}};

} // namespace
} // namespace qv_bench
