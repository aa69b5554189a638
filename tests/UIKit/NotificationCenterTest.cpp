/*
 * Tests the notification center. Observers of a name run in the order they were added, and one
 * removed during a post is skipped. Registering with an empty name or a null block is refused with
 * token 0. The shared application posts its status bar notifications only when the orientation
 * actually changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"

using Foundation::NotificationCenter;

TEST(NotificationCenterTest, PostsInOrderAndHonoursRemovalDuringAPost) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // The token is declared first because the first block captures it by reference. It then holds
    // the second observer's token by the time the post runs.
    NotificationCenter::ObserverToken second = 0;
    center.addObserverForName("A", [&](const std::string& name) {
        calls.push_back("first " + name);
        center.removeObserver(second);  // removed before its turn: not called
    });
    second = center.addObserverForName("A", [&](const std::string&) { calls.push_back("second"); });
    center.addObserverForName("B", [&](const std::string&) { calls.push_back("other name"); });
    // Token 0 marks a refused registration, both for an empty name and for a null block.
    EXPECT_EQ(center.addObserverForName("", [](const std::string&) {}), 0u);
    EXPECT_EQ(center.addObserverForName("A", nullptr), 0u);

    center.postNotificationName("A");
    EXPECT_EQ(calls, (std::vector<std::string>{"first A"}));
    // The removal made during the post is lasting, so one observer of "A" remains.
    EXPECT_EQ(center.observerCount("A"), 1u);
}

TEST(NotificationCenterTest, StatusBarOrientationChangePostsOnlyOnAChange) {
    // The default center is shared by the whole process. It is reset before and after the test so
    // that other observers don't leak in or out.
    auto& center = NotificationCenter::defaultCenter();
    center.reset();
    auto& app = UIKit::UIApplication::sharedApplication();
    // Starting from Portrait makes the first change below a real change.
    app.setStatusBarOrientation(UIKit::UIInterfaceOrientation::Portrait);
    std::vector<std::string> names;
    auto record = [&](const std::string& name) { names.push_back(name); };
    center.addObserverForName(UIKit::UIApplication::UIApplicationDidChangeStatusBarFrameNotification, record);
    center.addObserverForName(UIKit::UIApplication::UIApplicationDidChangeStatusBarOrientationNotification, record);

    app.setStatusBarOrientation(UIKit::UIInterfaceOrientation::LandscapeLeft);
    app.setStatusBarOrientation(UIKit::UIInterfaceOrientation::LandscapeLeft);
    // The first change posts the orientation notification and then the frame notification.
    // Repeating the same orientation posts nothing.
    EXPECT_EQ(names, (std::vector<std::string>{UIKit::UIApplication::UIApplicationDidChangeStatusBarOrientationNotification,
                                               UIKit::UIApplication::UIApplicationDidChangeStatusBarFrameNotification}));
    // The orientation is put back before the observers are cleared.
    app.setStatusBarOrientation(UIKit::UIInterfaceOrientation::Portrait);
    center.reset();
}
