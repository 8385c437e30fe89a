// `qv-bench scroll`: run by the program qv-bench-scroll beside this one, which links the user
// interface and a real window; qv-bench itself stays free of the toolkit's shared libraries.

#include "bench.hpp"

namespace qv_bench {
namespace {

const Registrar kScroll{{.name = "scroll",
                         .usage = "--zoom PERCENT [--speed PT_PER_S] [--seconds S] "
                                  "[--script scroll|zoom|still] FILE...",
                         .program = "qv-bench-scroll"}};

} // namespace
} // namespace qv_bench
