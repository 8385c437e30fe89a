#pragma once
// Whether the tools that need a signing service can be offered.

namespace quorvant_sign {

class Service;

// Every service signs now, the library's own and the ones tests install; kept so that the
// window asks the same question of every library.
bool available(const Service& service);

}  // namespace quorvant_sign
