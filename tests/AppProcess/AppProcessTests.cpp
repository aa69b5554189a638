// The settings app as its own process: a small test app (test-app/TestApp.cpp) sits in
// the settings app's place on a temporary device, and zenvarin-device boots the device
// on the virtual clock; the tests drive it through the driver's standard input and
// read what the driver prints, the app's own record of what it heard from the system
// (Documents/app-events.log) and the pictures it rendered.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/AppSupport/MessageWire.h"
#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Services/RemoteConfigStore.h"
#include "Platform/UIKit/AppControlChannel.h"
#include "ProductCommon/QVRemoteConfigContainer.h"
#include "support/DeviceSession.h"
#include "support/TestSupport.h"


extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kApp = "com.halvendor.Zenvarin";
constexpr const char* kScheme = "zvtest";
// The test app's first screen is this colour (0.8, 0.2, 0.2).
constexpr std::uint32_t kBackground = 0xFFCC3333;

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

using BootedDevice = zvtest::DeviceSession;

class AppProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zvtest::makeTempDir("app-process");
        ASSERT_FALSE(dir.empty());
        root = dir + "/root";
        const std::string init = std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device --root '" + root +
                                 "' init >'" + dir + "/init.log' 2>&1";
        ASSERT_EQ(std::system(init.c_str()), 0) << readAll(dir + "/init.log");
        const fs::path bundle = fs::path(root) / "Applications/Zenvarin.app";
        std::error_code ec;
        fs::copy_file(ZV_TEST_APP, bundle / "Zenvarin", fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        Foundation::Dictionary urlType{{"CFBundleURLSchemes", Foundation::Value(Foundation::Array{kScheme})}};
        Foundation::Dictionary info{
            {"CFBundleIdentifier", Foundation::Value(kApp)},
            {"CFBundleDisplayName", Foundation::Value("Zenvarin")},
            {"CFBundleExecutable", Foundation::Value("Zenvarin")},
            {"CFBundleVersion", Foundation::Value("1")},
            {"CFBundleShortVersionString", Foundation::Value("1.0")},
            {"CFBundleURLTypes", Foundation::Value(Foundation::Array{Foundation::Value(urlType)})},
        };
        ASSERT_TRUE(Foundation::PropertyList::writeFile((bundle / "Info.plist").string(), Foundation::Value(info)));
        ASSERT_TRUE(device.start(root, {}, dir + "/boot.err"));
    }

    void TearDown() override {
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir, ec);
    }

    // What the app heard from the system so far.
    std::vector<std::string> events() const {
        return linesOf(readAll(fs::path(root) / "var/mobile/Documents/app-events.log"));
    }
    // The events after the first `skip`.
    std::vector<std::string> eventsAfter(std::size_t skip) const {
        auto all = events();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(skip, all.size())), all.end());
    }

    std::vector<std::string> screen() { return device.run("screen"); }

    std::string dir, root;
    BootedDevice device;
};

using Lines = std::vector<std::string>;

TEST_F(AppProcessTest, LifeFollowsTheHomeScreenFromIconTapToQuit) {
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_EQ(events(), (Lines{"launch", "didBecomeActive"}));
    auto shown = screen();
    EXPECT_TRUE(has(shown, std::string("front: ") + kApp)) << joined(shown);
    EXPECT_TRUE(has(shown, "app: \"Home\"")) << joined(shown);

    // Home: resign, background; the app's window as it went is the switcher's picture,
    // and the banner it posted on the way shows.
    device.run("home");
    EXPECT_EQ(eventsAfter(2), (Lines{"willResignActive", "didEnterBackground"}));
    shown = screen();
    EXPECT_TRUE(has(shown, "front: home")) << joined(shown);
    EXPECT_TRUE(has(shown, "notification: \"Come back\"")) << joined(shown);
    EXPECT_FALSE(has(shown, "app: \"Home\"")) << joined(shown);
    auto snapshot = CoreGraphics::Image::fromPNGFile(root + "/var/mobile/tmp/UIApplicationSnapshot.png");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->pixel(snapshot->width() * 10 / 375, snapshot->height() * 620 / 667), kBackground);

    // Back through the switcher: foreground, active.
    device.run(std::string("switch-to ") + kApp);
    EXPECT_EQ(eventsAfter(4), (Lines{"willEnterForeground", "didBecomeActive"}));

    // The device lock makes it resign; unlocking makes it active again.
    device.run("lock");
    device.run("unlock");
    EXPECT_EQ(eventsAfter(6), (Lines{"willResignActive", "didBecomeActive"}));

    // The banner, tapped, opens the app with its notification; it leaves the screen.
    device.run("home");
    device.run("tap-notification");
    EXPECT_EQ(eventsAfter(10), (Lines{"willEnterForeground", "notification Come back", "didBecomeActive"}));
    shown = screen();
    EXPECT_TRUE(has(shown, std::string("front: ") + kApp)) << joined(shown);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& l) { return l.rfind("notification:", 0) == 0; }),
              1)  // the second Home's banner is still there
        << joined(shown);
    device.run("tap-notification");
    shown = screen();
    EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](const auto& l) { return l.rfind("notification:", 0) == 0; }))
        << joined(shown);

    // quit terminates the app, and the session ends cleanly.
    EXPECT_EQ(device.quit(), 0) << device.errors();
    auto all = events();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "willTerminate");
}

TEST_F(AppProcessTest, DeviceInputReachesTheAppsTopScreen) {
    device.run(std::string("tap-icon ") + kApp);
    auto shown = screen();
    EXPECT_TRUE(has(shown, "row: \"Alpha\"")) << joined(shown);
    EXPECT_TRUE(has(shown, "row: \"Beta\" on")) << joined(shown);

    device.run("tap Push");
    EXPECT_TRUE(has(screen(), "app: \"Detail\""));
    device.run("back");
    EXPECT_TRUE(has(screen(), "app: \"Home\""));

    device.run("tap Alert");
    shown = screen();
    EXPECT_TRUE(has(shown, "alert: \"Hello\" \"World\" \"Cancel\" \"OK\"")) << joined(shown);
    device.run("tap OK");
    shown = screen();
    EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](const auto& l) { return l.rfind("alert:", 0) == 0; }))
        << joined(shown);

    // The app's own lock screen: its kind and prompt; digits go to its dial pad.
    device.run("tap Lock");
    shown = screen();
    EXPECT_TRUE(has(shown, "app: \"PasscodeController\"")) << joined(shown);
    EXPECT_TRUE(has(shown, "self-lock: passcode")) << joined(shown);
    EXPECT_TRUE(has(shown, "prompt: Enter passcode")) << joined(shown);
    device.run("type 1234");
    shown = screen();
    EXPECT_TRUE(has(shown, "app: \"Home\"")) << joined(shown);
    EXPECT_FALSE(has(shown, "self-lock: passcode")) << joined(shown);

    // An ambiguous text: the first in reading order, and a note on standard error.
    device.run("tap Twice");
    EXPECT_TRUE(has(events(), "tapped left Twice"));
    EXPECT_NE(device.errors().find("\"Twice\" shows 2 times"), std::string::npos) << device.errors();

    // Typing goes into the field being edited, spaces and all.
    device.run("tap Name");
    device.run("type Ann Lee");
    device.run("tap Ann Lee");
    EXPECT_EQ(device.errors().find("nothing on the screen shows \"Ann Lee\""), std::string::npos) << device.errors();

    // What the app shows outside itself: a badge, a URL it asked the system to open.
    device.run("tap Badge");
    device.run("tap Open");
    shown = screen();
    EXPECT_TRUE(has(shown, std::string("badge: ") + kApp + " 3")) << joined(shown);
    EXPECT_TRUE(has(shown, "opened: https://example.com/page")) << joined(shown);

    // Nothing showing the text: the command fails and says why.
    device.run("tap Nowhere");
    EXPECT_NE(device.errors().find("nothing on the screen shows \"Nowhere\""), std::string::npos);

    // The screenshot shows the app's screen.
    const std::string picture = dir + "/shot.png";
    device.run("screenshot " + picture);
    auto image = CoreGraphics::Image::fromPNGFile(picture);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(image->width() * 10 / 375, image->height() * 620 / 667), kBackground);
    // The picture the app handed over was taken, not left in its tmp folder.
    EXPECT_FALSE(std::filesystem::exists(root + "/var/mobile/tmp/UIApplicationScreen.pixels"));
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

TEST_F(AppProcessTest, SystemOpensURLsAndRunsTheFetch) {
    // Not running: the URL launches the app with it.
    device.run(std::string("open-url ") + kScheme + "://start");
    EXPECT_EQ(events(), (Lines{std::string("launch url=") + kScheme + "://start", "didBecomeActive"}));
    device.run("home");
    // A scheme matches whatever its case, as the system's does.
    device.run("open-url ZvTest://again");
    EXPECT_EQ(eventsAfter(4), (Lines{"willEnterForeground", "openURL ZvTest://again", "didBecomeActive"}));
    // Another scheme is only recorded.
    device.run("open-url mailto:someone@example.com");
    EXPECT_TRUE(has(screen(), "opened: mailto:someone@example.com"));

    device.run("home");
    EXPECT_EQ(device.run("fetch"), (Lines{"fetch: newData"}));
    EXPECT_EQ(events().back(), "fetch");
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

TEST_F(AppProcessTest, VirtualWaitRunsTheAppsTimersOnTime) {
    device.run(std::string("tap-icon ") + kApp);
    device.run("tap Timer");
    device.run("wait 9.5");
    EXPECT_FALSE(has(events(), "timer fired"));
    device.run("wait 0.5");
    EXPECT_TRUE(has(events(), "timer fired"));

    // Suspended in the background, the app runs nothing until it comes back.
    device.run("tap Timer");
    device.run("home");
    device.run("wait 20");
    auto fired = [this] {
        auto all = events();
        return std::count(all.begin(), all.end(), std::string("timer fired"));
    };
    EXPECT_EQ(fired(), 1);
    device.run(std::string("switch-to ") + kApp);
    EXPECT_EQ(fired(), 2);
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

TEST_F(AppProcessTest, CrashBringsTheHomeScreenBackAndIsLogged) {
    device.run(std::string("tap-icon ") + kApp);
    device.run("tap Crash");
    auto shown = screen();
    EXPECT_TRUE(has(shown, "front: home")) << joined(shown);
    EXPECT_NE(device.errors().find(std::string("The app ") + kApp + " was killed by signal 6"), std::string::npos)
        << device.errors();
    // A tap on the icon starts it afresh.
    device.run(std::string("tap-icon ") + kApp);
    auto all = events();
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string("launch")), 2);
    EXPECT_TRUE(has(screen(), std::string("front: ") + kApp));
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// What the app noted at each start (test-app/TestApp.cpp): its pid, its parent's, the
// channel its environment names and the app sockets in the run folder.
struct AppStart {
    pid_t pid = -1, parent = -1;
    std::string channel, runFolder;
};

std::vector<AppStart> appStarts(const std::string& root) {
    std::vector<AppStart> starts;
    for (const auto& line : linesOf(readAll(fs::path(root) / "var/mobile/Documents/app-start.log"))) {
        std::istringstream in(line);
        AppStart start;
        std::string word;
        in >> word >> start.pid >> word >> start.parent >> word >> start.channel >> word;
        std::getline(in, start.runFolder);
        starts.push_back(start);
    }
    return starts;
}

TEST_F(AppProcessTest, TheChannelIsInheritedAndNoSocketFileCanBeSwapped) {
    device.run(std::string("tap-icon ") + kApp);
    ASSERT_TRUE(has(screen(), std::string("front: ") + kApp));
    const auto starts = appStarts(root);
    ASSERT_EQ(starts.size(), 1u);
    // The environment names the descriptor the app inherited, and no socket of the
    // app's is in the run folder for another program to replace.
    EXPECT_EQ(starts[0].channel, std::to_string(UIKit::AppChannel::kChannelDescriptor));
    EXPECT_EQ(starts[0].runFolder, "");
    EXPECT_FALSE(fs::exists(fs::path(root) / "var/run" / (std::string("app.") + kApp + ".sock")));
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// While the home screen waits for a starting app's hello, it keeps answering its
// services: an app that asks for a launch before it says hello is answered at once.
TEST_F(AppProcessTest, TheHomeScreenServesWhileTheAppStarts) {
    std::ofstream(fs::path(root) / "var/mobile/Documents/launch-before-hello") << "";
    device.run(std::string("tap-icon ") + kApp);
    EXPECT_TRUE(has(events(), "early launch succeeded")) << joined(events());
    EXPECT_TRUE(has(screen(), std::string("front: ") + kApp));
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// Another program starts the app with a channel of its own and plays the home screen:
// hello, welcome (its own exec token), a background launch. The app refuses it before
// it launches, whether the channel is a socket path (as an older app took) or a socket
// pair whose end the app inherits from that program.
TEST_F(AppProcessTest, AnotherProgramCannotTakeTheAppsChannel) {
    namespace C = UIKit::AppChannel;
    struct Case {
        const char* name;
        bool inherited;
    };
    for (const Case& c : {Case{"socket path", false}, Case{"inherited socket pair", true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/hostile.sock", errors = dir + "/hostile.err";
        ::unlink(path.c_str());
        Foundation::ScopedFD listener, ours, theirs;
        if (c.inherited) {
            int pair[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
            ours.reset(pair[0]);
            theirs.reset(pair[1]);
        } else {
            listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(path.size(), sizeof address.sun_path);
            path.copy(address.sun_path, path.size());
            ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(listener.get(), 1), 0);
        }
        std::vector<std::string> environment = {std::string(C::kChannelVariable) + "=" +
                                                    (c.inherited ? std::to_string(C::kChannelDescriptor) : path),
                                                "ZENVARIN_ROOT=" + root};
        for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = root + "/Applications/Zenvarin.app/Zenvarin";
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (c.inherited) posix_spawn_file_actions_adddup2(&actions, theirs.get(), C::kChannelDescriptor);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        theirs.reset();
        int status = 0;
        bool ended = false;
        for (int i = 0; !c.inherited && !ours && !ended && i < 400; ++i) {  // its connection, unless it ends
            pollfd pfd{listener.get(), POLLIN, 0};
            if (::poll(&pfd, 1, 50) == 1) ours.reset(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
        }

        // Playing the home screen, as far as the app lets it.
        bool launched = false;
        if (ours) {
            C::AppChannelConnection channel(std::move(ours));
            Foundation::Dictionary message;
            if (channel.receive(&message, 30) == C::AppChannelConnection::Status::Message) {
                auto welcome = C::makeMessage(C::kWelcome);
                welcome[C::kKeyFacts] = Foundation::Value(Foundation::Dictionary{});
                Foundation::Array token;
                for (auto value : AppSupport::wire::currentExecToken().values) {
                    token.emplace_back(static_cast<std::int64_t>(value));
                }
                welcome[C::kKeyToken] = Foundation::Value(token);
                channel.send(welcome);
                auto launch = C::makeMessage(C::kLaunch);
                launch[C::kKeyBackground] = Foundation::Value(true);
                channel.send(launch);
                launched = channel.receive(&message, 30) == C::AppChannelConnection::Status::Message &&
                           C::messageName(message) == C::kReply;
            }
        }
        if (!ended) {
            ::kill(pid, SIGKILL);  // in case it waits on
            ::waitpid(pid, &status, 0);
        }
        EXPECT_FALSE(launched);
        EXPECT_TRUE(events().empty()) << joined(events());
        EXPECT_NE(readAll(errors).find("The app refuses its channel"), std::string::npos) << readAll(errors);
    }
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// The app's input gate, reached through its channel by every input command: while the
// app is in front but not active nothing is taken, and while its own lock is up only
// the lock takes input: digits go to its pad, letters are refused rather than typed into
// the field being edited below it. Each refusal says why; the letters never reach the
// field (a tap on them finds nothing once the app takes input again).
TEST_F(AppProcessTest, InputTheAppDoesNotTakeIsRefusedWithItsReason) {
    const char* notActive = "the app is not active: it takes no input";
    const struct {
        const char* state;
        Lines enter, leave;
        std::vector<std::pair<std::string, std::string>> refused;  // command, reason
    } states[] = {
        {"in front, not active",
         {"tap Name", "tap Inactive"},
         {"lock", "unlock"},
         {{"type abc", notActive}, {"draw 0124", notActive}, {"tap Alpha", notActive}, {"back", notActive}}},
        {"under the app's passcode lock",
         {"tap Lock"},  // the field below it is being edited
         {"type 1234"},
         {{"type abc", "the app's lock is up: it takes digits only"},
          {"draw 0124", "the app's lock is up: it has no pattern pad"},
          {"tap Alpha", "the app's lock is up: nothing on it shows \"Alpha\""},
          {"back", "the app's lock is up: only the lock takes input"}}},
    };
    device.run(std::string("tap-icon ") + kApp);
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        for (const auto& command : s.enter) device.run(command);
        for (const auto& [command, reason] : s.refused) {
            const std::size_t seen = device.errors().size();
            device.run(command);
            const std::string said = device.errors().substr(seen);
            EXPECT_TRUE(has(linesOf(said), "zenvarin-device: " + reason)) << command << "\n" << said;
        }
        for (const auto& command : s.leave) device.run(command);
        auto shown = screen();
        EXPECT_TRUE(has(shown, "app: \"Home\"")) << joined(shown);
        EXPECT_FALSE(has(shown, "self-lock: passcode")) << joined(shown);
        const std::size_t seen = device.errors().size();
        device.run("tap abc");
        EXPECT_NE(device.errors().find("nothing on the screen shows \"abc\"", seen), std::string::npos)
            << device.errors();
    }
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// Killed while in the background, the app starts afresh at the next tap on its icon:
// when the home screen has seen it end before the tap, and when it finds the app dead
// only once it has asked it to come to the front (the app dies on that request, before
// it answers).
TEST_F(AppProcessTest, AppKilledInTheBackgroundStartsAgainAtTheNextTap) {
    const std::string tap = std::string("tap-icon ") + kApp;
    const Lines freshStart{"launch", "didBecomeActive"};
    auto expectStartedAfresh = [&](std::size_t starts, std::size_t eventsBefore, const Lines& ending) {
        auto shown = screen();
        EXPECT_TRUE(has(shown, std::string("front: ") + kApp)) << joined(shown) << device.errors();
        EXPECT_EQ(appStarts(root).size(), starts);
        EXPECT_EQ(eventsAfter(eventsBefore), ending) << joined(events());
    };
    auto lastEvent = [&] {
        const auto all = events();
        return all.empty() ? std::string() : all.back();
    };
    device.run(tap);
    device.run("home");
    ASSERT_EQ(lastEvent(), "didEnterBackground");
    const auto starts = appStarts(root);
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_GT(starts[0].pid, 0);

    // Killed, and reaped by the home screen (its child) before the tap.
    ASSERT_EQ(::kill(starts[0].pid, SIGKILL), 0);
    bool reaped = false;
    for (int i = 0; i < 3000 && !reaped; ++i) {  // bounded: 30 s
        reaped = ::kill(starts[0].pid, 0) != 0 && errno == ESRCH;
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(reaped) << "the home screen did not see the app end" << device.errors();
    std::size_t seen = events().size();
    device.run(tap);
    expectStartedAfresh(2, seen, freshStart);

    // Alive in the background; asked back to the front, it dies before it answers.
    device.run("home");
    ASSERT_EQ(lastEvent(), "didEnterBackground");
    std::ofstream(fs::path(root) / "var/mobile/Documents/die-entering-foreground") << "";
    seen = events().size();
    device.run(tap);
    expectStartedAfresh(3, seen, Lines{"willEnterForeground", "launch", "didBecomeActive"});
    EXPECT_FALSE(fs::exists(fs::path(root) / "var/mobile/Documents/die-entering-foreground"));
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// The app sent a message; at quit the home screen still acknowledges it while it waits
// for the app to end, so the app's exit does not wait out its bound.
TEST_F(AppProcessTest, QuitAfterAMessageLeavesNothingUnacknowledged) {
    device.run(std::string("tap-icon ") + kApp);
    device.run("tap Message");
    ASSERT_TRUE(has(events(), "message sent"));
    EXPECT_EQ(device.quit(), 0) << device.errors();
    EXPECT_EQ(device.errors().find("not acknowledged"), std::string::npos) << device.errors();
    EXPECT_EQ(device.errors().find("did not end in time"), std::string::npos) << device.errors();
}

// remote-config writes the app's container key by key, as its server would.
TEST(RemoteConfigCommandTest, WritesAndDeletesKeysOfTheAppsContainer) {
    const std::string dir = zvtest::makeTempDir("remote-config");
    ASSERT_FALSE(dir.empty());
    const std::string root = dir + "/root";
    auto driver = [&](const std::string& args) {
        const std::string command = std::string(ZV_BINARY_DIR) + "/Device/zenvarin-device --root '" + root + "' " +
                                    args + " >>'" + dir + "/driver.log' 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(driver("remote-config set Greeting -string 'Hello there'"), 0);
    EXPECT_EQ(driver("remote-config set Count -int 5"), 0);
    EXPECT_EQ(driver("remote-config set Count -int 5x"), 2);
    EXPECT_EQ(driver("remote-config set Count -bool yes"), 2);
    EXPECT_EQ(driver("remote-config set Limit -int -3"), 0);
    EXPECT_EQ(driver("remote-config delete Limit"), 0);

    const std::string former = Foundation::Paths::deviceRoot();
    Foundation::Paths::setDeviceRoot(root);
    const auto contents = Services::RemoteConfigStore::read(QVRemoteConfig::kContainerId);
    Foundation::Paths::setDeviceRoot(former);
    ASSERT_EQ(contents.status, Services::RemoteConfigStore::Status::Read) << readAll(dir + "/driver.log");
    EXPECT_EQ(contents.values, (Foundation::Dictionary{{"Count", Foundation::Value(5)},
                                                       {"Greeting", Foundation::Value("Hello there")}}));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
