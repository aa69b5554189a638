#pragma once
// The usage-report client: one form-encoded HTTPS POST per report to the maker's
// report servers (addresses from ZRUrlHelper), each answered with JSON. Only a log
// line depends on the outcome; the install report also tells its caller whether the
// server acknowledged it (HTTP status 200).
//
// The install report blocks its calling thread until the reply (callers run it off the
// main thread); the other reports return at once and are judged on the HTTP client's
// own queue, where they only log. Nothing is retried here.

#include <memory>
#include <string>
#include <vector>

#include "Zenvarin/UTRTrackInfo.h"

class UTR {
public:
    // The one report client, created at the first call.
    static std::shared_ptr<UTR> sharedInstance();

    // Sends the install report and waits for the reply: true only for HTTP status 200.
    bool trackFreshInstall(const UTRTrackInfo& trackInfo);
    // Sends the upgrade report; returns at once.
    void trackUpgradeAsync(const UTRTrackInfo& trackInfo);
    // Report the bundle identifiers just added to or removed from the lock list; returns
    // at once. Nothing is sent (logged) when the identifiers join to an empty text.
    void trackAddLockedAppsAsyncWithTrackInfo(const std::vector<std::string>& bundleIds,
                                              const UTRTrackInfo& trackInfo);
    void trackRemoveLockedAppsAsyncWithTrackInfo(const std::vector<std::string>& bundleIds,
                                                 const UTRTrackInfo& trackInfo);

    UTR(const UTR&) = delete;
    UTR& operator=(const UTR&) = delete;

private:
    UTR() = default;
};
