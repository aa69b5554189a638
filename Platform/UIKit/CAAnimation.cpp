/*
 * Supplies the media clock, key-value lookup and active-duration arithmetic for animations, plus
 * the key-path factories that build basic and keyframe animations.
 */
#include "Platform/UIKit/CAAnimation.h"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/Clock.h"

namespace UIKit {

double CACurrentMediaTime() { return Foundation::Clock::shared()->now(); }

const Foundation::Value* CAAnimation::valueForKey(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

double CAAnimation::activeDuration() const {
    const double d = duration_ > 0 ? duration_ : kDefaultDuration;
    // A repeat count of infinity or at float's maximum counts as endless; below 1, including 0, it
    // runs once, so 0.5 s with count 3 gives 1.5 s.
    if (std::isinf(repeatCount_) || repeatCount_ >= std::numeric_limits<float>::max()) {
        return std::numeric_limits<double>::infinity();
    }
    return d * std::max(1.0f, repeatCount_);
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = std::make_shared<CABasicAnimation>();
    a->setKeyPath(keyPath);
    return a;
}

std::shared_ptr<CAKeyframeAnimation> CAKeyframeAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = std::make_shared<CAKeyframeAnimation>();
    a->setKeyPath(keyPath);
    return a;
}

}  // namespace UIKit
