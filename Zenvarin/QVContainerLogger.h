#pragma once
// Bridges the remote configuration container's own messages into the app log:
// "[RemoteConfig], <message>", errors at the error level, warnings at the warning
// level, information at the info level, debug and verbose messages at the verbose
// level, each only when the app's log mask lets its level through. It asks the
// container for every message (level Verbose) so that the mask does the filtering.

#include "Platform/Services/RemoteConfig.h"

class QVContainerLogger : public Services::RemoteConfigLogger {
public:
    static constexpr const char* kTag = "[RemoteConfig]";

    void error(const std::string& message) override;
    void warning(const std::string& message) override;
    void info(const std::string& message) override;
    void debug(const std::string& message) override;
    void verbose(const std::string& message) override;
    // Ignored: the app's log mask decides.
    void setLogLevel(Services::RemoteConfigLogLevel level) override;
    Services::RemoteConfigLogLevel logLevel() const override;
};
