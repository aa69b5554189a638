#pragma once
// What the app picker (QVAddAppViewController) tells the screen that opened it. The
// picker never dismisses itself: the delegate dismisses it in either call.

#include <memory>
#include <vector>

#include "Zenvarin/QVAppInfo.h"

class QVAddAppViewController;

class QVAddAppDelegate {
public:
    virtual ~QVAddAppDelegate() = default;

    // Save was tapped; `appInfos` holds the selected apps (never empty).
    virtual void addAppViewControllerSaveAddedAppInfos(QVAddAppViewController& controller,
                                                       const std::vector<std::shared_ptr<QVAppInfo>>& appInfos) = 0;
    // Cancel was tapped.
    virtual void cancelAddAppViewController(QVAddAppViewController& controller) = 0;
};
