/*
 * Implements the injection layer in three parts: method replacement, the logging helper behind the
 * header's instance-variable read, and the loader for the injection folder. The by-name
 * replacement form looks the class up and then defers to the pointer form. The replacement path
 * checks its inputs before touching the class, so a refused hook leaves both the class and the
 * caller's original as they were. The loader first collects and sorts candidate paths, then
 * dlopens them one by one, so each library's constructor runs in sorted order.
 */
#include "Platform/Substrate/Substrate.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"

namespace Substrate {

namespace {
constexpr const char* kUnknownDlError = "unknown error";
}

bool MSHookMessageEx(Foundation::Class* cls, const Foundation::Selector& selector,
                     Foundation::Method replacement, Foundation::Method* original) {
    // The checks run in this order: class, replacement, then selector. Only the first one that
    // fails is logged.
    if (!cls) {
        ZLOG_DEBUG("Hook of {} skipped: no such class", selector);
        return false;
    }
    if (!replacement) {
        ZLOG_DEBUG("Hook of -[{} {}] skipped: no replacement given", cls->name(), selector);
        return false;
    }
    // Checked before replaceMethod, so a refused hook never alters the class.
    if (!cls->instancesRespondToSelector(selector)) {
        ZLOG_DEBUG("Hook of -[{} {}] skipped: no such method", cls->name(), selector);
        return false;
    }
    Foundation::Method previous = cls->replaceMethod(selector, std::move(replacement));
    // Written only on success; with a null original the replaced implementation is discarded.
    if (original) *original = std::move(previous);
    return true;
}

bool MSHookMessageEx(const std::string& className, const Foundation::Selector& selector,
                     Foundation::Method replacement, Foundation::Method* original) {
    Foundation::Class* cls = Foundation::Class::named(className);
    if (!cls) {
        ZLOG_DEBUG("Hook of -[{} {}] skipped: no such class", className, selector);
        return false;
    }
    return MSHookMessageEx(cls, selector, std::move(replacement), original);
}

namespace detail {
// present separates a variable that holds another type from one the object lacks; the class name
// is empty when the object has no class.
void logIvarMiss(const Foundation::Object* object, const std::string& name, bool present) {
    if (!object) {
        ZLOG_DEBUG("No instance variable {} of a nil object", name);
    } else if (present) {
        ZLOG_DEBUG("Instance variable {} of {} holds another type", name,
                   object->isa() ? object->isa()->name() : std::string());
    } else {
        ZLOG_DEBUG("No instance variable {} in {}", name,
                   object->isa() ? object->isa()->name() : std::string());
    }
}
}  // namespace detail

LoadReport loadInjectedLibraries() { return loadInjectedLibraries(Foundation::Paths::injectionDirectory()); }

LoadReport loadInjectedLibraries(const std::string& directory) {
    namespace fs = std::filesystem;
    LoadReport report;
    std::error_code ec;
    // is_directory also returns false when the check itself fails, so an unreadable path is
    // treated like a missing folder.
    if (!fs::is_directory(directory, ec)) {
        ZLOG_INFO("No injection folder at {}: nothing injected", directory);
        return report;
    }
    std::vector<std::string> paths;
    const std::string suffix = kInjectedLibrarySuffix;
    // The loop stops at the first listing error, and the paths gathered so far are still loaded.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;  // follows links; folders and others ignored
        const std::string name = it->path().filename().string();
        // The name must be longer than the suffix: a file named just ".dylib" is skipped, while
        // "a.dylib" passes.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        paths.push_back(it->path().string());
    }
    if (ec) ZLOG_ERROR("Fail to list the injection folder {}: {}", directory, ec.message());
    // directory_iterator gives no order. Sorting the full paths byte-wise fixes one, for example
    // "Z.dylib" before "a.dylib".
    std::sort(paths.begin(), paths.end());

    for (const auto& path : paths) {
        dlerror();  // clear any earlier message
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror may return null, hence the fallback text.
            const char* reason = dlerror();
            ZLOG_ERROR("Fail to load injected library {}: {}", path, reason ? reason : kUnknownDlError);
            report.failed.push_back(path);
            continue;
        }
        ZLOG_INFO("Loaded injected library {}", path);
        report.loaded.push_back({path, handle});
    }
    return report;
}

}  // namespace Substrate
