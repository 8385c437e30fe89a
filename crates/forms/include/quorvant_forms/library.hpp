#pragma once
// The form service with the parts of the library that are built: reading the fields, values
// and recalculation, field and document scripts, password values and the calculation order.
// Every other operation answers as the default service does.
// Apart from service.hpp so that installing it recompiles only the code that installs it.

#include "quorvant_forms/service.hpp"

#include <memory>

namespace quorvant_forms {

std::shared_ptr<Service> library_service();

}  // namespace quorvant_forms
