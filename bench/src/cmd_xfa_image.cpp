// `qv-bench xfa-image` and `qv-bench xfa`: run by the program qv-bench-xfa-image beside this one, which links only
// the XFA library: the picture decoders it is compared with are small programs, and qv-bench's
// start (every library of every subcommand) would otherwise count against every timed run.

#include "bench.hpp"

namespace qv_bench {
namespace {

const Registrar kXfaImage{
    {.name = "xfa-image", .usage = "FILE...", .program = "qv-bench-xfa-image"}};
const Registrar kXfa{{.name = "xfa", .usage = "[--dump] FILE...", .program = "qv-bench-xfa-image"}};

} // namespace
} // namespace qv_bench
