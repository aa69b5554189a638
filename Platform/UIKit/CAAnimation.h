#pragma once
// Core Animation's explicit animations, timed on the main run loop's clock.
//
// An animation never changes what is drawn: a layer's model values are what the
// renderer shows, as they are what the platform's layers keep after an animation
// ends. What an animation does here is keep time: added to a layer (a copy is
// added, as on the platform), it starts at its begin time (now when 0), its
// delegate hears animationDidStart then, and animationDidStop(finished) when its
// active duration (duration x repeat count) has passed on Foundation::RunLoop::main(),
// or finished = false when it is removed or replaced first. Tests advance the
// virtual clock to move through it.
//
// Unlike the platform, an animation holds its delegate weakly (the owner of the
// layer keeps the delegate alive), so that a layer, its animation and a view that
// is the animation's delegate never keep each other alive.

#include <any>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace UIKit {

class CAAnimation;

// Seconds on the process's clock (Foundation::Clock::shared()).
double CACurrentMediaTime();

inline constexpr const char* kCAMediaTimingFunctionLinear = "linear";
inline constexpr const char* kCAMediaTimingFunctionEaseIn = "easeIn";
inline constexpr const char* kCAMediaTimingFunctionEaseOut = "easeOut";
inline constexpr const char* kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr const char* kCAMediaTimingFunctionDefault = "default";

class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation& animation) { (void)animation; }
    virtual void animationDidStop(CAAnimation& animation, bool finished) {
        (void)animation;
        (void)finished;
    }
};

class CAAnimation : public std::enable_shared_from_this<CAAnimation> {
public:
    // The duration used when none is set.
    static constexpr double kDefaultDuration = 0.25;

    static std::shared_ptr<CAAnimation> animation() { return std::make_shared<CAAnimation>(); }
    virtual ~CAAnimation() = default;
    // A copy of the animation with its values and delegate.
    virtual std::shared_ptr<CAAnimation> copy() const { return std::make_shared<CAAnimation>(*this); }

    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }
    // Seconds of CACurrentMediaTime(); 0 means "when added".
    double beginTime() const { return beginTime_; }
    void setBeginTime(double t) { beginTime_ = t; }
    // HUGE_VALF or infinity repeats for ever.
    float repeatCount() const { return repeatCount_; }
    void setRepeatCount(float count) { repeatCount_ = count; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }
    const std::string& timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::string name) { timingFunction_ = std::move(name); }

    std::shared_ptr<CAAnimationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CAAnimationDelegate> delegate) { delegate_ = std::move(delegate); }

    // Arbitrary values by key ("name" -> "shake").
    void setValue(Foundation::Value value, const std::string& key) { values_[key] = std::move(value); }
    const Foundation::Value* valueForKey(const std::string& key) const;

    // Duration (the default when 0) times the repeat count (at least once); infinity
    // for an endless animation.
    double activeDuration() const;
    // Whether it has started (its delegate heard animationDidStart).
    bool hasStarted() const { return started_; }

private:
    friend class CALayer;
    double duration_ = 0;
    double beginTime_ = 0;
    float repeatCount_ = 0;
    bool removedOnCompletion_ = true;
    bool started_ = false;
    std::string timingFunction_ = kCAMediaTimingFunctionDefault;
    std::weak_ptr<CAAnimationDelegate> delegate_;
    std::map<std::string, Foundation::Value> values_;
};

// An animation of one property, named by its key path ("opacity", "fillColor",
// "transform.translation.x").
class CAPropertyAnimation : public CAAnimation {
public:
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CAPropertyAnimation>(*this); }
    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }

private:
    std::string keyPath_;
};

class CABasicAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(const std::string& keyPath);
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CABasicAnimation>(*this); }

    // Numbers (double) or colours (UIColor, std::optional<UIColor>).
    const std::any& fromValue() const { return from_; }
    void setFromValue(std::any v) { from_ = std::move(v); }
    const std::any& toValue() const { return to_; }
    void setToValue(std::any v) { to_ = std::move(v); }

private:
    std::any from_, to_;
};

class CAKeyframeAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CAKeyframeAnimation> animationWithKeyPath(const std::string& keyPath);
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CAKeyframeAnimation>(*this); }

    const std::vector<std::any>& values() const { return values_; }
    void setValues(std::vector<std::any> values) { values_ = std::move(values); }
    const std::vector<double>& keyTimes() const { return keyTimes_; }
    void setKeyTimes(std::vector<double> times) { keyTimes_ = std::move(times); }

private:
    std::vector<std::any> values_;
    std::vector<double> keyTimes_;
};

}  // namespace UIKit
