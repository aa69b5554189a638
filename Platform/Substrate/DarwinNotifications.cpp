/*
 * An in-process notification center in which each token ties a name to an optional handler.
 * Posting a name gathers the tokens that have a handler under one mutex, then queues one
 * main-run-loop task per token; each task looks its token up again, so a token cancelled before
 * the task runs gets no call. Each name also has a 64-bit state, shared by every token of that
 * name and kept until reset.
 */
#include "Platform/Substrate/DarwinNotifications.h"

#include <map>
#include <mutex>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"

namespace Substrate::DarwinNotifications {

namespace {

struct Registration {
    std::string name;
    Handler handler;  // empty for a check-only token
};

struct Center {
    std::mutex mutex;
    int nextToken = 1;
    std::map<int, Registration> registrations;
    // Keyed by name, not token, so every token of a name reads one value; a name never set reads
    // as 0.
    std::map<std::string, std::uint64_t> states;

    static Center& shared() {
        // Never deleted, so tasks still queued on the main run loop, and late calls, always find a
        // live center.
        static Center* center = new Center;  // lives as long as the process
        return *center;
    }
};

// The token pointer is checked before the name, so a call missing both returns kStatusFailed.
// Tokens count up from 1 across all names: the first registration gets 1, the next gets 2.
std::uint32_t registerToken(const std::string& name, int* outToken, Handler handler) {
    if (!outToken) {
        ZLOG_ERROR("Darwin notification registration for {} without a token", name);
        return kStatusFailed;
    }
    if (name.empty()) {
        ZLOG_ERROR("Darwin notification registration without a name");
        return kStatusInvalidName;
    }
    auto& center = Center::shared();
    std::lock_guard lock(center.mutex);
    const int token = center.nextToken++;
    center.registrations[token] = Registration{name, std::move(handler)};
    *outToken = token;
    return kStatusOK;
}

}  // namespace

std::uint32_t notifyPost(const std::string& name) {
    if (name.empty()) {
        ZLOG_ERROR("Darwin notification posted without a name");
        return kStatusInvalidName;
    }
    auto& center = Center::shared();
    std::vector<int> tokens;
    {
        std::lock_guard lock(center.mutex);
        // Check-only tokens have an empty handler and are skipped here, so a post never calls
        // them.
        for (const auto& [token, registration] : center.registrations)
            if (registration.handler && registration.name == name) tokens.push_back(token);
    }
    ZLOG_DEBUG("Darwin notification {} posted to {} handler(s)", name, tokens.size());
    for (int token : tokens) {
        // Handlers run later on the main thread, not inside this call: kStatusOK means queued. Two
        // posts give each handler two calls.
        Foundation::RunLoop::main().perform([token] {
            Handler handler;
            {
                auto& c = Center::shared();
                std::lock_guard lock(c.mutex);
                auto it = c.registrations.find(token);
                if (it == c.registrations.end()) return;  // cancelled meanwhile
                // The handler is copied out, so it stays alive even if it cancels its own token
                // while running.
                handler = it->second.handler;
            }
            handler(token);  // no lock held: the handler may register, cancel or post
        });
    }
    return kStatusOK;
}

std::uint32_t notifyRegisterDispatch(const std::string& name, int* outToken, Handler handler) {
    if (!handler) {
        ZLOG_ERROR("Darwin notification registration for {} without a handler", name);
        return kStatusFailed;
    }
    return registerToken(name, outToken, std::move(handler));
}

std::uint32_t notifyRegisterCheck(const std::string& name, int* outToken) {
    return registerToken(name, outToken, Handler{});
}

std::uint32_t notifyCancel(int token) {
    auto& center = Center::shared();
    std::lock_guard lock(center.mutex);
    // A second cancel of the same token finds nothing and returns kStatusInvalidToken.
    if (center.registrations.erase(token) == 0) {
        ZLOG_WARN("Cancel of unknown Darwin notification token {}", token);
        return kStatusInvalidToken;
    }
    return kStatusOK;
}

std::uint32_t notifyGetState(int token, std::uint64_t* outState) {
    auto& center = Center::shared();
    std::lock_guard lock(center.mutex);
    auto it = center.registrations.find(token);
    if (it == center.registrations.end()) {
        ZLOG_WARN("State read with unknown Darwin notification token {}", token);
        return kStatusInvalidToken;
    }
    // The token is checked first, so an unknown token with a null pointer still gives
    // kStatusInvalidToken.
    if (!outState) return kStatusFailed;
    auto state = center.states.find(it->second.name);
    *outState = state == center.states.end() ? 0 : state->second;
    return kStatusOK;
}

std::uint32_t notifySetState(int token, std::uint64_t state) {
    auto& center = Center::shared();
    std::lock_guard lock(center.mutex);
    auto it = center.registrations.find(token);
    if (it == center.registrations.end()) {
        ZLOG_WARN("State write with unknown Darwin notification token {}", token);
        return kStatusInvalidToken;
    }
    // Writes the name's state, seen by every token of that name, without posting.
    center.states[it->second.name] = state;
    return kStatusOK;
}

std::uint32_t postWithState(const std::string& name, std::uint64_t state) {
    if (name.empty()) {
        ZLOG_ERROR("Darwin notification posted without a name");
        return kStatusInvalidName;
    }
    {
        auto& center = Center::shared();
        std::lock_guard lock(center.mutex);
        // The state is stored before posting, so handlers that read it see the new value.
        center.states[name] = state;
    }
    return notifyPost(name);
}

std::uint64_t stateForName(const std::string& name) {
    auto& center = Center::shared();
    std::lock_guard lock(center.mutex);
    auto it = center.states.find(name);
    return it == center.states.end() ? 0 : it->second;
}

// nextToken is kept, so tokens issued after a reset never repeat earlier ones. Queued tasks for
// cleared tokens find nothing and return.
void reset() {
    auto& center = Center::shared();
    std::lock_guard lock(center.mutex);
    center.registrations.clear();
    center.states.clear();
}

}  // namespace Substrate::DarwinNotifications
