/*
 * Keeps observers in one vector in registration order, each tagged with a token from a counter
 * that starts at 1. A post first collects the tokens whose name matches, then looks each one up
 * again before calling its block. So an observer added during a post waits for the next post, and
 * one removed during it is skipped.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>

namespace Foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverToken NotificationCenter::addObserverForName(const std::string& name, Block block) {
    if (name.empty() || !block) return 0;
    // Tokens only count up and are never reused, so removing a stale token matches nothing.
    const ObserverToken token = next_++;
    entries_.push_back({token, name, std::move(block)});
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [token](const Entry& e) { return e.token == token; }),
                   entries_.end());
}

void NotificationCenter::postNotificationName(const std::string& name) {
    // The snapshot fixes who can be called before any block runs, since a block may add or remove
    // entries and invalidate iterators into entries_.
    std::vector<ObserverToken> tokens;
    for (const auto& e : entries_) {
        if (e.name == name) tokens.push_back(e.token);
    }
    for (ObserverToken token : tokens) {
        // Looked up again: an observer may have been removed by an earlier one.
        auto it = std::find_if(entries_.begin(), entries_.end(), [token](const Entry& e) { return e.token == token; });
        if (it == entries_.end()) continue;
        Block block = it->block;  // a copy: the block may remove itself
        block(name);
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&name](const Entry& e) { return e.name == name; }));
}

void NotificationCenter::reset() { entries_.clear(); }

}  // namespace Foundation
