#pragma once
// Registers the set-pattern screen's class with the storyboard stand-in, so that the
// "NWSetPattern" storyboard can make it by name ("NWSetPatternViewController"; its
// navigation controller is the platform's own "UINavigationController").
// Idempotent and cheap; NWSetPatternViewController::storyboard calls it before it
// loads the storyboard, so a caller that goes through it need not.

class NWSetPatternKit {
public:
    static void registerClasses();
};
