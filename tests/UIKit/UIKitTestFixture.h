#pragma once
// The UI tests' fixture: a fresh device root and virtual clock (DeviceRootTest), no
// windows, fingers or alerts left from another test, and a view controller that
// writes its callbacks into a shared log.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "support/TestSupport.h"

namespace zvtest {

class UIKitTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        UIKit::UIApplication::sharedApplication().reset();
        UIKit::UIView::setAnimationsEnabled(true);
    }
    void TearDown() override {
        UIKit::UIApplication::sharedApplication().reset();
        DeviceRootTest::TearDown();
    }

    static void drain() { Foundation::RunLoop::main().drain(); }

    // A visible key window showing `root`, with the first appearance finished.
    static std::shared_ptr<UIKit::UIWindow> showWindow(const std::shared_ptr<UIKit::UIViewController>& root,
                                                       double level = UIKit::UIWindowLevelNormal) {
        auto window = std::make_shared<UIKit::UIWindow>();
        window->setWindowLevel(level);
        if (root) window->setRootViewController(root);
        window->makeKeyAndVisible();
        drain();
        return window;
    }
};

using Log = std::shared_ptr<std::vector<std::string>>;

// Writes "<name>.<callback>" for each lifecycle call.
class LoggingController : public UIKit::UIViewController {
public:
    LoggingController(std::string name, Log log) : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidLoad() override { log_->push_back(name_ + ".viewDidLoad"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ".viewWillAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".viewDidAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ".viewWillDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ".viewDidDisappear"); }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    Log log_;
};

inline Log makeLog() { return std::make_shared<std::vector<std::string>>(); }

// Takes the log's lines so far.
inline std::vector<std::string> take(const Log& log) {
    auto lines = *log;
    log->clear();
    return lines;
}

}  // namespace zvtest
