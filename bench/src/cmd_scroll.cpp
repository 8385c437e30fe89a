// `qv-bench scroll`: run by the program qv-bench-app beside this one, which links the user
// interface and a real window; qv-bench itself stays free of the toolkit's shared libraries.

#include "bench.hpp"

namespace qv_bench {
namespace {

const Registrar kScroll{{.name = "scroll",
                         .usage = "--zoom PERCENT [--speed PT_PER_S] [--seconds S] "
                                  "[--script scroll|zoom|still] FILE...",
                         .program = "qv-bench-app"}};

} // namespace
} // namespace qv_bench
