// `qv-bench save`: run by the program qv-bench-save beside this one, which links only the
// object layer and its filters; see save/cmd_save.cpp.

#include "bench.hpp"

namespace qv_bench {
namespace {

const Registrar kSave{{.name = "save",
                       .usage = "--incremental|--full [--compact] [--touch] [--password P] "
                                "[--encrypt M --user U --owner O] [--decrypt] IN [--out] OUT",
                       .program = "qv-bench-save"}};

} // namespace
} // namespace qv_bench
