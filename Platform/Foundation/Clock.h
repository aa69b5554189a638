#pragma once
// One clock gives both dates and run-loop time. The live device runs on the real
// clock; tests install a virtual one and advance it.

#include <memory>

#include "Platform/Foundation/Value.h"

namespace Foundation {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual double now() const = 0;
    virtual bool isVirtual() const { return false; }

    // The process's clock (the real one unless another was installed).
    static std::shared_ptr<Clock> shared();
    static void setShared(std::shared_ptr<Clock> clock);
};

class RealClock : public Clock {
public:
    double now() const override;
};

// Stands still until advanced. Thread-safe.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(double start = 1'800'000'000.0);
    double now() const override;
    bool isVirtual() const override { return true; }
    void advance(double seconds);
    void set(double secondsSince1970);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The current date by the process's clock.
Date currentDate();

}  // namespace Foundation
