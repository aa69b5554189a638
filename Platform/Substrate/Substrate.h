#pragma once
// The code-injection framework, as the home-screen process offers it to the libraries
// it loads: loading every library of the injection folder, replacing an instance
// method of a class found by name (the replacement gets the replaced implementation
// back, so that it can call it), and reading an instance variable by name.
//
// The class registry itself is Foundation's runtime (Platform/Foundation/Runtime.h);
// this is the thin layer an injected library talks to.
//
// How an injected library starts: it has no entry point that the loader calls. Like a
// library injected on the device, it initialises itself from a load-time constructor,
//
//   __attribute__((constructor)) static void tweakConstructor() { ... }
//
// which runs inside `loadInjectedLibraries`' dlopen, on the thread that loads it (the
// home-screen process's main thread), before dlopen returns. Everything the library
// wants to change it changes from there: it looks classes up by name, replaces their
// methods, registers for Darwin notifications and schedules its deferred start on the
// main run loop.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Runtime.h"

namespace Substrate {

// Replaces the instance method `selector` of `cls` with `replacement`. On success the
// implementation that instances used until now (the class's own, else the inherited
// one) is stored in `*original` (when given) and true is returned; the replacement
// calls it to run the replaced behaviour.
//
// A class that is absent (null), a selector its instances do not answer, or an empty
// replacement changes nothing: false, `*original` left untouched, a debug log line.
// Hooking code skips such a method and carries on with the rest.
bool MSHookMessageEx(Foundation::Class* cls, const Foundation::Selector& selector,
                     Foundation::Method replacement, Foundation::Method* original);

// The same, with the class found by name at run time.
bool MSHookMessageEx(const std::string& className, const Foundation::Selector& selector,
                     Foundation::Method replacement, Foundation::Method* original);

// The instance variable `name` of `object` as a T: nullopt (with a debug log line) when
// the object is null, has no such variable, or it holds another type.
template <typename T>
std::optional<T> MSHookIvar(const Foundation::Object* object, const std::string& name);

// Loading the injection folder.
struct LoadedLibrary {
    std::string path;
    void* handle = nullptr;  // from dlopen; never closed: a library stays for the process's life
};
struct LoadReport {
    std::vector<LoadedLibrary> loaded;  // in name order
    std::vector<std::string> failed;    // paths that dlopen refused, in name order
    std::size_t count() const { return loaded.size(); }
};

inline constexpr const char* kInjectedLibrarySuffix = ".dylib";

// dlopens (RTLD_NOW | RTLD_LOCAL) every regular file whose name ends in ".dylib" in
// `directory` (the device root's injection folder unless given), in name order. Each
// library's constructor runs during its load. Each load and each refusal (with
// dlerror's reason) is logged; a missing folder loads nothing; a file that is not a
// loadable library is skipped, never fatal. Other files and folders are ignored.
LoadReport loadInjectedLibraries();
LoadReport loadInjectedLibraries(const std::string& directory);

// ---- implementation ----

namespace detail {
void logIvarMiss(const Foundation::Object* object, const std::string& name, bool present);
}

template <typename T>
std::optional<T> MSHookIvar(const Foundation::Object* object, const std::string& name) {
    if (!object) {
        detail::logIvarMiss(nullptr, name, false);
        return std::nullopt;
    }
    auto value = object->ivarAs<T>(name);
    if (!value) detail::logIvarMiss(object, name, object->hasIvar(name));
    return value;
}

}  // namespace Substrate
