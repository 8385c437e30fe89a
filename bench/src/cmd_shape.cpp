// `qv-bench shape`: run by the program qv-bench-shape beside this one, which links only the
// fonts library: hb-shape, which the side-by-side script compares it with, starts with a handful
// of shared libraries, and qv-bench's start (every library of every subcommand, loaded and
// relocated) would otherwise count against every timed run.

#include "bench.hpp"

namespace qv_bench {
namespace {

const Registrar kShape{{.name = "shape",
                        .usage = "--font FONT TEXTFILE...",
                        .program = "qv-bench-shape"}};

} // namespace
} // namespace qv_bench
