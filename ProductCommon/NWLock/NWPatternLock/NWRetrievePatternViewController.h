#pragma once
// The forgotten-pattern screen: the scene "retrievePattern" of the storyboard
// "NWPatternLock", pushed by the pattern lock screen over the segue
// "showRetrievePatternSegue" after it has handed over its recovery address and its
// validate delegate (NWRetrievePatternTarget). The table, the mail and the checks are
// NWRetrieveCodeViewController's; this twin resets through the pattern validate
// delegate's resetPatternCode and then, without an alert, pushes the scene
// "patternHasResetViewController" of its own storyboard showing the new pattern.
// Its right bar button (demoButtonDidClick) pushes that screen without a code, which
// then demonstrates a pattern of all nine dots. It shows the navigation bar (the
// pattern lock screen may hide it), without animation, each time it is about to
// appear.
//
// The scene's metric "demoButtonTitle" titles the demonstration button (looked up in
// the scene's "stringsTable"; kDefaultDemoButtonTitle without it).
//
// Registered for storyboards as "NWRetrievePatternViewController" by
// NWRecoveryKit::registerClasses.

#include <memory>
#include <optional>
#include <string>

#include "ProductCommon/NWLock/NWPatternLock/NWRetrievePatternTarget.h"
#include "ProductCommon/NWLock/NWPatternLockPatternValidateDelegate.h"
#include "ProductCommon/NWLock/NWRetrieveCodeViewController.h"

class NWRetrievePatternViewController : public NWRetrieveCodeViewController, public NWRetrievePatternTarget {
public:
    static constexpr const char* kClassName = "NWRetrievePatternViewController";
    static constexpr const char* kPatternHasResetScene = "patternHasResetViewController";
    static constexpr const char* kMetricDemoButtonTitle = "demoButtonTitle";
    static constexpr const char* kDefaultDemoButtonTitle = "Show Me";
    static constexpr const char* kDemoButtonIdentifier = "NWRetrieve.demo";

    // As a storyboard makes it: the placeholder address and a new code store.
    NWRetrievePatternViewController();
    ~NWRetrievePatternViewController() override;

    // NWRetrievePatternTarget
    void setAuthMailAddress(std::string address) override {
        NWRetrieveCodeViewController::setAuthMailAddress(std::move(address));
    }
    void setPatternValidateDelegate(std::weak_ptr<NWPatternLockPatternValidateDelegate> delegate) override {
        patternValidateDelegate_ = std::move(delegate);
    }
    std::shared_ptr<NWPatternLockPatternValidateDelegate> patternValidateDelegate() const {
        return patternValidateDelegate_.lock();
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Pushes the pattern-has-reset screen without a code (its demonstration).
    void demoButtonDidClick();

protected:
    NWAuthCodeRecovery::ResetResult performReset(const std::optional<std::string>& enteredCode) override;
    void didResetWithCode(const std::string& newCode) override;

private:
    // Makes the pattern-has-reset scene, gives it `code` and pushes it (animated).
    void pushPatternHasReset(const std::optional<std::string>& code);

    std::weak_ptr<NWPatternLockPatternValidateDelegate> patternValidateDelegate_;
};
