/*
 * Serves the biometric library within the process. openLibrary accepts only the library's own
 * path, and only while the library counts as installed; it then runs the load function, which
 * registers the manager class with a weak delegate and a class method that returns one shared
 * manager object. Every switch, the last error and that manager live in one LibraryState behind a
 * mutex. simulateBiometricEvent hands events to the event monitor on the main run loop. reset
 * restores the defaults, clears the manager's delegate and resets the monitor.
 */
#include "Platform/BiometricKit/BiometricKit.h"

#include <any>
#include <map>
#include <memory>
#include <mutex>

#include "Platform/BiometricKit/SBUIBiometricEventMonitor.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Runtime.h"

namespace BiometricKit {

struct LibraryHandle {
    std::string path;
    void (*load)();  // registers the library's classes; safe to run again
};

namespace {

// The manager's delegate, an instance variable of the manager (held weakly).
constexpr const char* kDelegateIvar = "_delegate";

constexpr const char* kNoSuchLibrary = "image not found";
constexpr const char* kLibraryNotInstalled = "library not installed on this device";

using Foundation::Args;
using Foundation::Class;
using Foundation::Object;

struct LibraryState {
    std::mutex mutex;
    bool installed = true;
    bool managerProvided = true;
    std::string lastError;
    std::shared_ptr<Object> manager;  // made when the manager class is first registered
};

LibraryState& state() {
    // The state is allocated on first use and never deleted, so it stays valid during static
    // destruction.
    static auto* shared = new LibraryState;
    return *shared;
}

std::any managerDelegate(Object& self, const Args&) {
    auto held = self.ivarAs<std::weak_ptr<Object>>(kDelegateIvar);
    if (!held) return {};
    if (auto delegate = held->lock()) return delegate;
    return {};
}

std::any setManagerDelegate(Object& self, const Args& args) {
    std::weak_ptr<Object> delegate;
    // No argument, or an empty one, clears the delegate.
    if (!args.empty() && args[0].has_value()) {
        auto object = Foundation::argumentAs<std::shared_ptr<Object>>(args, 0);
        if (!object) {
            ZLOG_ERROR("-[{} {}] needs an object; the delegate is left as it is", kManagerClassName,
                       kSetDelegateSelector);
            return {};
        }
        delegate = *object;
    }
    // The delegate is held as a weak pointer, so the manager never keeps it alive, and the getter
    // answers nothing once it is gone.
    self.setIvar(kDelegateIvar, delegate);
    return {};
}

std::any sharedManager(Object&, const Args&) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Once the manager class is switched off, the class method answers nothing, even when a
    // manager was already made. Before the first load it answers a null pointer.
    if (!s.managerProvided) return {};
    return s.manager;
}

// Registers the manager class, its class operation and its instance operations, and
// makes the shared manager. Every step is idempotent.
void loadBiometricKit() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        // With the manager class switched off, loading registers nothing and makes no manager.
        if (!s.managerProvided) return;
    }
    Class* managerClass = Class::registerClass(kManagerClassName);
    if (managerClass == nullptr) {
        ZLOG_ERROR("Cannot register the biometric manager class {}", kManagerClassName);
        return;
    }
    managerClass->addMethod(kDelegateSelector, managerDelegate);
    managerClass->addMethod(kSetDelegateSelector, setManagerDelegate);
    managerClass->metaClass()->addMethod(kManagerSelector, sharedManager);
    std::lock_guard lock(s.mutex);
    // Only the first load makes the manager; later loads keep the same object and the delegate set
    // on it.
    if (!s.manager) s.manager = std::make_shared<Object>(managerClass);
}

const LibraryHandle* biometricKitHandle() {
    static const LibraryHandle* handle = new LibraryHandle{kLibraryPath, loadBiometricKit};
    return handle;
}

}  // namespace

const LibraryHandle* openLibrary(std::string_view devicePath) {
    auto& s = state();
    const LibraryHandle* handle = biometricKitHandle();
    {
        std::lock_guard lock(s.mutex);
        // The path is checked before installation, so a wrong path reports "image not found" even
        // when the library is not installed.
        if (devicePath != handle->path) {
            s.lastError = std::string(devicePath) + ": " + kNoSuchLibrary;
            return nullptr;
        }
        if (!s.installed) {
            s.lastError = std::string(devicePath) + ": " + kLibraryNotInstalled;
            return nullptr;
        }
        s.lastError.clear();
    }
    // This runs after the lock is released because loadBiometricKit takes the same non-recursive
    // mutex, so calling it inside the block would deadlock.
    handle->load();
    return handle;
}

std::string libraryError() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.lastError;
}

void setLibraryInstalled(bool installed) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.installed = installed;
}

bool isLibraryInstalled() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.installed;
}

void setManagerClassProvided(bool provided) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.managerProvided = provided;
}

bool isManagerClassProvided() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.managerProvided;
}

void simulateBiometricEvent(std::uint32_t event) {
    // The event is handled later on the main run loop, not during this call. The monitor is looked
    // up at that point, and if none exists the event is dropped with a debug line.
    Foundation::RunLoop::main().perform([event] {
        auto monitor = SBUIBiometricEventMonitor::sharedInstance();
        if (!monitor) {
            ZLOG_DEBUG("Biometric event {} dropped: no event monitor on this system", event);
            return;
        }
        monitor->handleBiometricEvent(event);
    });
}

void simulateFingerprint(bool matches) {
    simulateBiometricEvent(matches ? kEventFingerMatched : kEventFingerNotMatched);
}

void reset() {
    std::shared_ptr<Object> manager;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.installed = true;
        s.managerProvided = true;
        s.lastError.clear();
        manager = s.manager;
    }
    if (manager) manager->setIvar(kDelegateIvar, std::weak_ptr<Object>());
    SBUIBiometricEventMonitor::setFrameworkAvailable(true);
    SBUIBiometricEventMonitor::sharedInstance()->reset();
}

}  // namespace BiometricKit
