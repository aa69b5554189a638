#pragma once
// The app picker: the installed apps that are not locked (and not this app), in
// sections by their section letter with a section index, for multiple selection.
// It is the top controller of the "AddAppController" navigation controller; Save is
// its navigation item's right button and Cancel its left one (made in viewDidLoad
// when the scene gave none; given ones get the picker's actions).
//
// The list is built on the global queue of high priority (QVAppHost::
// nonlockedAppsWithLockedAppsCount and the sections) and handed to the main queue;
// the work holds the picker weakly, so a picker closed meanwhile gets nothing and
// nothing is kept alive for it. Until the list arrives the table is empty.
//
// Save is enabled exactly while something is selected. The first tap on Save
// disables it before the delegate hears of the selection, so the delegate hears it
// once however often Save is tapped. Main thread only, apart from the list's work.

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UITableViewController.h"
#include "Zenvarin/QVAddAppDelegate.h"
#include "Zenvarin/QVAppHost.h"

class QVAddAppViewController : public UIKit::UITableViewController {
public:
    static constexpr const char* kClassName = "QVAddAppViewController";
    static constexpr const char* kCellReuseIdentifier = "Cell";

    // The list with its sections, as built off the main thread.
    struct PickerList {
        QVAppHost::AppList apps;
        std::vector<std::string> titles;   // each section's nameFlag
        std::vector<std::size_t> positions;  // each section's first index in apps
    };
    // Sections of a sorted list: a new section starts at every app whose nameFlag
    // differs from the current section's title (so a flag that comes back after
    // another starts a second section with the same title). Empty for an empty list.
    static PickerList sectionedList(QVAppHost::AppList apps);

    QVAddAppViewController();
    ~QVAddAppViewController() override;

    std::shared_ptr<QVAddAppDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QVAddAppDelegate> delegate) { delegate_ = std::move(delegate); }

    const QVAppHost::AppList& nonLockedAppInfos() const { return list_.apps; }
    // Selected apps as indexes into nonLockedAppInfos.
    const std::set<std::size_t>& selectedRows() const { return selectedRows_; }
    const std::vector<std::size_t>& positionForSection() const { return list_.positions; }
    const std::vector<std::string>& sectionIndexTitles() const { return list_.titles; }

    // The navigation item's Save (right) and Cancel (left) buttons.
    std::shared_ptr<UIKit::UIBarButtonItem> saveButton();
    std::shared_ptr<UIKit::UIBarButtonItem> cancelButton();

    // The selected apps, in the selection's order.
    QVAppHost::AppList selectedAppInfos() const;
    void saveButtonClicked();
    void cancelButtonClicked();
    // The delegate could not write the selection: the picker stays, with its selection
    // and Save enabled again, under the save-failed alert.
    void saveDidFail();

    // Takes a built list on the main thread and reloads the table.
    void setPickerList(PickerList list);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // ---- table ----
    bool respondsToNumberOfSectionsInTableView() const override { return true; }
    long numberOfSectionsInTableView(UIKit::UITableView& tableView) override;
    long tableViewNumberOfRowsInSection(UIKit::UITableView& tableView, long section) override;
    std::shared_ptr<UIKit::UITableViewCell> tableViewCellForRowAtIndexPath(UIKit::UITableView& tableView,
                                                                           const UIKit::NSIndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(UIKit::UITableView& tableView, long section) override;
    bool respondsToTableViewTitleForFooterInSection() const override { return false; }
    bool respondsToSectionIndexTitlesForTableView() const override { return true; }
    std::vector<std::string> sectionIndexTitlesForTableView(UIKit::UITableView& tableView) override;
    bool respondsToTableViewSectionForSectionIndexTitleAtIndex() const override { return true; }
    long tableViewSectionForSectionIndexTitleAtIndex(UIKit::UITableView& tableView, const std::string& title,
                                                     long index) override;
    bool respondsToTableViewHeightForRowAtIndexPath() const override { return false; }
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;

private:
    // The list index of a row; nothing for a row outside the list.
    std::optional<std::size_t> appIndex(const UIKit::NSIndexPath& indexPath) const;
    void startBuildingList();
    void updateSaveButton();

    std::weak_ptr<QVAddAppDelegate> delegate_;
    PickerList list_;
    std::set<std::size_t> selectedRows_;
    bool saved_ = false;
};
