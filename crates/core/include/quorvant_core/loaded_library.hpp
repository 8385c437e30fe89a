#pragma once
// A shared library opened by the name it is installed under when first needed, rather than by
// the loader with the program: for the large libraries few runs use (the system's text
// recognizer, the network and archive libraries of the updater), whose own dependencies would
// otherwise be mapped and bound at every start.

#include <dlfcn.h>

#include <type_traits>

namespace quorvant_core {

class LoadedLibrary {
public:
    // Opened with every call bound at once, private to this library (its symbols never stand in
    // for the program's), and never unloaded: its threads and tables may outlive any one user.
    explicit LoadedLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // The named call of the library or of one it brings; `fn` stays null, and `complete` turns
    // false, when it is missing.
    template <class Fn>
    void bind(Fn& fn, const char* name) {
        static_assert(std::is_pointer_v<Fn>);
        fn = handle_ ? reinterpret_cast<Fn>(::dlsym(handle_, name)) : nullptr;
        complete_ = complete_ && fn != nullptr;
    }
    // Like bind, for a call the caller can do without: `complete` is left as it is.
    template <class Fn>
    void bind_optional(Fn& fn, const char* name) const {
        static_assert(std::is_pointer_v<Fn>);
        fn = handle_ ? reinterpret_cast<Fn>(::dlsym(handle_, name)) : nullptr;
    }

    // The library was found and every call bound so far is there.
    bool complete() const { return handle_ != nullptr && complete_; }

private:
    void* handle_;
    bool complete_ = true;
};

}  // namespace quorvant_core
