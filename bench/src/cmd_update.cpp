// `qv-bench update-download` and `qv-bench update-serve`: run by the program qv-bench-update
// beside this one, which links the updater and the test HTTPS server alone (see
// bench/CMakeLists.txt).

#include "bench.hpp"

namespace qv_bench {
namespace {

const Registrar kUpdateDownload{{.name = "update-download",
                                 .usage = "--ca CA --size S --sha256 H URL OUT",
                                 .program = "qv-bench-update"}};
const Registrar kUpdateServe{{.name = "update-serve",
                              .usage = "--cert C --key K --port-file P FILE",
                              .program = "qv-bench-update"}};

} // namespace
} // namespace qv_bench
