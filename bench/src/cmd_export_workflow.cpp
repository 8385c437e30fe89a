// `qv-bench export-workflow`: run by the program qv-bench-app beside this one, which links the
// user interface; qv-bench itself stays free of the toolkit's shared libraries.

#include "bench.hpp"

namespace qv_bench {
namespace {

const Registrar kExportWorkflow{{.name = "export-workflow",
                                 .usage = "--kind image|text|all-images [--dpi D] [--format "
                                          "png|jpeg|tiff] --out DIR FILE...",
                                 .program = "qv-bench-app"}};

}  // namespace
}  // namespace qv_bench
