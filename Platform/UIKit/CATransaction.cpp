/*
 * Keeps a static stack of open transactions: begin pushes one inheriting the enclosing duration
 * and disable flag, commit pops it, passes its latest animation end outward and schedules its
 * completion on the main run loop at that end. noteAnimationEnd raises the end time of every open
 * transaction at once, so an outer transaction also waits for animations added inside inner ones.
 */
#include "Platform/UIKit/CATransaction.h"

#include <algorithm>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/CAAnimation.h"

namespace UIKit {

namespace {

struct Transaction {
    bool disableActions = false;
    double duration = CAAnimation::kDefaultDuration;
    std::function<void()> completion;
    double latestEnd = 0;
};

std::vector<Transaction>& stack() {
    static std::vector<Transaction> transactions;
    return transactions;
}

}  // namespace

void CATransaction::begin() {
    auto& s = stack();
    Transaction t;
    if (!s.empty()) {
        t.disableActions = s.back().disableActions;
        t.duration = s.back().duration;
    }
    s.push_back(std::move(t));
}

void CATransaction::commit() {
    auto& s = stack();
    if (s.empty()) {
        ZLOG_WARN("Transaction committed that was never begun");
        return;
    }
    Transaction t = std::move(s.back());
    s.pop_back();
    if (!s.empty()) s.back().latestEnd = std::max(s.back().latestEnd, t.latestEnd);
    if (t.completion) {
        // An end already past, or zero when no animation was added, gives no delay; e.g. latestEnd
        // 2.5 at media time 2.0 waits 0.5.
        const double delay = std::max(0.0, t.latestEnd - CACurrentMediaTime());
        Foundation::RunLoop::main().performAfterDelay(nullptr, delay, std::move(t.completion));
    }
}

// Outside any transaction the flag reads false and setting it is ignored; the duration likewise
// reads the default and ignores sets.
bool CATransaction::disableActions() { return !stack().empty() && stack().back().disableActions; }

void CATransaction::setDisableActions(bool disable) {
    if (!stack().empty()) stack().back().disableActions = disable;
}

double CATransaction::animationDuration() {
    return stack().empty() ? CAAnimation::kDefaultDuration : stack().back().duration;
}

void CATransaction::setAnimationDuration(double duration) {
    if (!stack().empty()) stack().back().duration = duration;
}

void CATransaction::setCompletionBlock(std::function<void()> block) {
    if (stack().empty()) {
        ZLOG_WARN("Transaction completion set outside a transaction");
        return;
    }
    stack().back().completion = std::move(block);
}

void CATransaction::noteAnimationEnd(double endTime) {
    for (auto& t : stack()) t.latestEnd = std::max(t.latestEnd, endTime);
}

}  // namespace UIKit
