#pragma once
// The lock-type screen (scene "lockTypeView" of the storyboard "Setting"): section 0
// offers the passcode (row 0) and the pattern (row 1), the stored type with a
// checkmark. Choosing the other row asks for a new credential of that type; only once
// it is set are the credential and then "LockType" stored and the checkmark moved.
// Cancelling changes nothing; the credential of the type left behind stays stored.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternViewControllerDelegate.h"
#include "ProductCommon/QVTableViewController.h"
#include "Zenvarin/KQPasscodeViewController.h"
#include "Zenvarin/QVLockTypeViewControllerDelegate.h"

class QVLockTypeViewController : public QVTableViewController,
                                 public KQPasscodeViewControllerDelegate,
                                 public NWSetPatternViewControllerDelegate {
public:
    static constexpr const char* kClassName = "QVLockTypeViewController";

    // Row of section 0 to lock type and back, one mapping: 0 and 1 stay, every other
    // value (taken unsigned, so negative ones too) gives 0.
    static std::int64_t lockTypeByIndex(std::int64_t index);
    static std::int64_t indexByLockType(std::int64_t lockType);

    std::int64_t selectedIndex() const { return selectedIndex_; }
    std::shared_ptr<QVLockTypeViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QVLockTypeViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The scene's title is a key of the default string table.
    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    std::shared_ptr<UIKit::UITableViewCell> tableViewCellForRowAtIndexPath(
        UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;

    bool respondsToKQPasscodeViewControllerDidCancel() const override { return true; }
    void KQPasscodeViewControllerDidCancel(KQPasscodeViewController& controller) override;
    bool respondsToKQPasscodeViewControllerDidSetPasscode() const override { return true; }
    void KQPasscodeViewControllerDidSetPasscode(KQPasscodeViewController& controller) override;
    bool respondsToNWSetPatternViewControllerDidCancel() const override { return true; }
    void NWSetPatternViewControllerDidCancel(const std::shared_ptr<NWSetPatternViewController>& controller) override;
    bool respondsToNWSetPatternViewControllerDidSetPattern() const override { return true; }
    void NWSetPatternViewControllerDidSetPattern(const std::shared_ptr<NWSetPatternViewController>& controller,
                                                 const std::string& patternCode) override;

private:
    // Stores the type, moves the checkmark and tells the delegate.
    void didChangeLockType(std::int64_t lockType);

    std::int64_t selectedIndex_ = 0;
    std::weak_ptr<QVLockTypeViewControllerDelegate> delegate_;
};
