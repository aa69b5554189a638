#pragma once
// An app that runs as its own process on the device (the settings app): the home
// screen starts its executable, drives its life over the control channel
// (Platform/UIKit/AppControlChannel.h) and notices its end.
//
// Starting: a socket pair is made and the executable spawned with one end at
// kChannelDescriptor (standard input /dev/null, standard output onto the home
// screen's standard error, which keeps the driver's reply pipe clean), the
// descriptor's number and the device root in its environment. No socket file is
// made: no other program can take the channel. The app says hello, gets the device
// facts, the home screen's exec token (by which it checks its peer) and, under a
// virtual clock, the device time, then its launch command. While the start waits
// (at most kGreetingTimeoutSeconds for the hello, ended at once when the app
// ends) the home screen
// keeps answering its services.
//
// Only what the spawned process writes is taken from the channel: what another
// process writes into it is dropped (logged). Requests wait for the app's reply; the
// app's events that arrive meanwhile (badge, banner, opened URL) are handed on first.
// A command that cannot be encoded is not sent and its request fails with the reason;
// a reply that cannot be read fails its request: either way the app runs on. Between requests the channel is watched on
// the main run loop. The end of the channel means the app ended: it is reaped (killed
// when it lingers), logged, and told to the owner. terminate() (and the destructor)
// asks the app to terminate, waits for it and kills it when it does not end, so that
// no child is left behind. While it waits for an app to end, the home screen takes
// the app's messages (their acknowledgement, which the app's exit waits for). Main
// thread only.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"
#include "Platform/SpringBoard/SBResult.h"
#include "Platform/UIKit/AppControlChannel.h"

namespace SpringBoard {

class SBAppProcess {
public:
    struct Events {
        std::function<void(long number)> badge;
        std::function<void(const Foundation::Dictionary& notification)> notification;
        std::function<void(const std::string& url)> openedURL;
        // The app ended by itself: how ("exited with status 3", "was killed by signal 11").
        std::function<void(const std::string& how)> ended;
        // Called every kWaitingSliceSeconds while a request waits for its reply, so that
        // the home screen answers what the app asks of it meanwhile (a launch through its
        // services) instead of leaving the app waiting on a home screen that waits on it.
        std::function<void()> waiting;
    };
    struct LaunchOptions {
        std::optional<std::string> url;
        std::optional<std::string> sourceApplication;
        std::optional<Foundation::Dictionary> notification;
        bool background = false;
    };
    struct Reply {
        bool ok = false;
        std::string error;
        std::string note;
        Foundation::Dictionary body;
    };

    // How long a start and a reply may take (rendering and the sanitizers are slow),
    // and how long an app asked to terminate has before it is killed.
    static constexpr double kStartTimeoutSeconds = 90;
    // How long a started app has to say hello.
    static constexpr double kGreetingTimeoutSeconds = 20;
    static constexpr double kReplyTimeoutSeconds = 90;
    static constexpr double kExitTimeoutSeconds = 10;
    static constexpr double kWaitingSliceSeconds = 0.02;

    SBAppProcess(std::string bundleId, std::string executable, Events events);
    ~SBAppProcess();
    SBAppProcess(const SBAppProcess&) = delete;
    SBAppProcess& operator=(const SBAppProcess&) = delete;

    const std::string& bundleId() const { return bundleId_; }
    bool isRunning() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Starts and launches the app. Failure: nothing runs afterwards (logged).
    SBResult launch(const LaunchOptions& options);
    // Sends the command and waits for its reply. Not ok with a reason when the app is
    // not running, ends meanwhile or does not answer in time (then it is stopped).
    Reply request(Foundation::Dictionary command, double timeoutSeconds = kReplyTimeoutSeconds);
    // Whether a request is waiting for the app's reply.
    bool isWaiting() const { return waiting_; }
    // Asks the app to terminate and waits for its end (killing it when it lingers).
    void terminate();

    // "exited with status 3", "was killed by signal 11 (Segmentation fault)".
    static std::string describeStatus(int status);

private:
    void handleEvent(const Foundation::Dictionary& event);
    void watch();
    void unwatch();
    void readEvents();
    // The channel ended: reap, log, tell.
    void noteEnd();
    // Waits up to `timeoutSeconds` for the child's end, then kills it; its wait status.
    int reap(double timeoutSeconds);
    // The next message, answering the home screen's services while it waits.
    UIKit::AppChannel::AppChannelConnection::Status receiveServing(Foundation::Dictionary* message,
                                                                   double timeoutSeconds);
    // Ends a child whose start failed; its wait status when it had ended by itself.
    std::optional<int> abandon();

    std::string bundleId_;
    std::string executable_;
    Events events_;
    pid_t pid_ = -1;
    UIKit::AppChannel::AppChannelConnection channel_;
    std::uint64_t source_ = 0;
    bool waiting_ = false;
};

}  // namespace SpringBoard
