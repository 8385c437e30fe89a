// `qv-bench form-data`: run by the program qv-bench-app beside this one, which links the user
// interface; qv-bench itself stays free of the toolkit's shared libraries.

#include "bench.hpp"

namespace qv_bench {
namespace {

const Registrar kFormData{{.name = "form-data",
                           .usage = "--import DATA | --merge N FILE...",
                           .program = "qv-bench-app"}};

}  // namespace
}  // namespace qv_bench
