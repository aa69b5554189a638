/*
 * Shows a sectioned, multi-select table of apps and reports the chosen ones to a delegate. A
 * background task asks QVAppHost for the apps, groups them into sections by nameFlag with
 * sectionedList, and hands the result to setPickerList on the main thread. setPickerList replaces
 * the list and clears the selection. The table callbacks map each (section, row) pair to a flat
 * index through the sections' start positions. The selection is a set of those flat indexes. The
 * Save button's enabled state comes from the selection and the saved_ latch, which saveDidFail
 * resets.
 */
#include "Zenvarin/QVAddAppViewController.h"

#include <cassert>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Zenvarin/QVSaveFailedAlert.h"

using UIKit::NSIndexPath;
using UIKit::UIBarButtonItem;
using UIKit::UITableView;
using UIKit::UITableViewCell;

namespace {

// assert does nothing in NDEBUG builds, so this check only fires in debug builds.
void assertMainThread() { assert(Foundation::RunLoop::main().isCurrentThread()); }

}  // namespace

QVAddAppViewController::PickerList QVAddAppViewController::sectionedList(QVAppHost::AppList apps) {
    PickerList list;
    list.apps.reserve(apps.size());
    for (auto& app : apps) {
        // Null entries are dropped before sectioning, so every later index refers to this filtered
        // list.
        if (app) list.apps.push_back(std::move(app));
    }
    // Example: flags A, A, B give titles [A, B] and positions [0, 2].
    for (std::size_t i = 0; i < list.apps.size(); ++i) {
        const std::string& flag = list.apps[i]->nameFlag();
        if (list.titles.empty() || flag != list.titles.back()) {
            list.titles.push_back(flag);
            list.positions.push_back(i);
        }
    }
    return list;
}

QVAddAppViewController::QVAddAppViewController() = default;
QVAddAppViewController::~QVAddAppViewController() = default;

// This can be null before viewDidLoad has installed a button, so callers check the result.
std::shared_ptr<UIBarButtonItem> QVAddAppViewController::saveButton() { return navigationItem()->rightBarButtonItem(); }

std::shared_ptr<UIBarButtonItem> QVAddAppViewController::cancelButton() { return navigationItem()->leftBarButtonItem(); }

void QVAddAppViewController::viewDidLoad() {
    UIKit::UITableViewController::viewDidLoad();
    auto self = sharedAs<QVAddAppViewController>();
    // The button actions hold the picker only weakly, so the buttons do not keep it alive.
    std::weak_ptr<QVAddAppViewController> weak = self;
    auto item = navigationItem();
    auto onSave = [weak](UIBarButtonItem&) {
        if (auto picker = weak.lock()) picker->saveButtonClicked();
    };
    auto onCancel = [weak](UIBarButtonItem&) {
        if (auto picker = weak.lock()) picker->cancelButtonClicked();
    };
    if (auto save = item->rightBarButtonItem()) {
        save->setAction(self, onSave);
    } else {
        item->setRightBarButtonItem(UIBarButtonItem::itemWithBarButtonSystemItem(UIKit::UIBarButtonSystemItem::Save, self, onSave));
    }
    if (auto cancel = item->leftBarButtonItem()) {
        cancel->setAction(self, onCancel);
    } else {
        item->setLeftBarButtonItem(
            UIBarButtonItem::itemWithBarButtonSystemItem(UIKit::UIBarButtonSystemItem::Cancel, self, onCancel));
    }
    // Save starts disabled. The list is built after both buttons exist, so setPickerList's
    // updateSaveButton finds Save.
    saveButton()->setEnabled(false);
    startBuildingList();
}

void QVAddAppViewController::viewDidAppear(bool animated) {
    UIKit::UITableViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

void QVAddAppViewController::startBuildingList() {
    std::weak_ptr<QVAddAppViewController> weak = sharedAs<QVAddAppViewController>();
    Foundation::DispatchQueue::global(Foundation::QueuePriority::High).async([weak] {
        // Only the main thread takes the picker from `weak`: a strong reference taken here
        // could end its life on this thread.
        auto apps = QVAppHost::nonlockedAppsWithLockedAppsCount(nullptr);
        // On a null or empty result the main thread is never touched, and the table stays empty.
        if (!apps || apps->empty()) return;
        PickerList list = sectionedList(std::move(*apps));
        // sync blocks this worker until the main thread has taken the list, which keeps the
        // by-reference captures valid.
        Foundation::DispatchQueue::main().sync([&weak, &list] {
            auto picker = weak.lock();
            if (!picker) {
                ZLOG_VERBOSE("The app picker closed before its list was ready; list dropped");
                return;
            }
            picker->setPickerList(std::move(list));
        });
    });
}

void QVAddAppViewController::setPickerList(PickerList list) {
    assertMainThread();
    list_ = std::move(list);
    // Old indexes mean nothing in a new list, so the selection is cleared.
    selectedRows_.clear();
    if (auto table = tableView()) table->reloadData();
    updateSaveButton();
}

void QVAddAppViewController::updateSaveButton() {
    // Once saved_ is set, Save stays disabled whatever the selection, until saveDidFail clears the
    // latch.
    if (auto save = saveButton()) save->setEnabled(!saved_ && !selectedRows_.empty());
}

QVAppHost::AppList QVAddAppViewController::selectedAppInfos() const {
    QVAppHost::AppList apps;
    // The set iterates in ascending index order, so the apps come back in list order. Indexes past
    // the list are skipped.
    for (std::size_t index : selectedRows_) {
        if (index < list_.apps.size()) apps.push_back(list_.apps[index]);
    }
    return apps;
}

void QVAddAppViewController::saveButtonClicked() {
    assertMainThread();
    // saved_ latches the first tap, so later taps return here and the delegate is called once.
    if (saved_ || selectedRows_.empty()) return;
    saved_ = true;
    updateSaveButton();
    // The strong reference keeps the picker alive even if the delegate dismisses and releases it
    // during the call.
    auto keep = sharedAs<QVAddAppViewController>();
    if (auto watcher = delegate()) watcher->addAppViewControllerSaveAddedAppInfos(*this, selectedAppInfos());
}

void QVAddAppViewController::saveDidFail() {
    assertMainThread();
    saved_ = false;
    updateSaveButton();
    QVSaveFailedAlert::show();
}

void QVAddAppViewController::cancelButtonClicked() {
    assertMainThread();
    auto keep = sharedAs<QVAddAppViewController>();
    if (auto watcher = delegate()) watcher->cancelAddAppViewController(*this);
}

// ---- table ----

std::optional<std::size_t> QVAddAppViewController::appIndex(const NSIndexPath& indexPath) const {
    if (indexPath.section() < 0 || indexPath.row() < 0) return std::nullopt;
    const auto section = static_cast<std::size_t>(indexPath.section());
    if (section >= list_.positions.size()) return std::nullopt;
    // Example: positions [0, 2] and 5 apps. Section 1 covers indexes 2 to 4, so row 3 gives 5,
    // which is not below end 5, and the result is nullopt.
    const std::size_t end = section + 1 < list_.positions.size() ? list_.positions[section + 1] : list_.apps.size();
    const std::size_t index = list_.positions[section] + static_cast<std::size_t>(indexPath.row());
    if (index >= end) return std::nullopt;
    return index;
}

long QVAddAppViewController::numberOfSectionsInTableView(UITableView& tableView) {
    (void)tableView;
    return static_cast<long>(list_.titles.size());
}

long QVAddAppViewController::tableViewNumberOfRowsInSection(UITableView& tableView, long section) {
    (void)tableView;
    if (section < 0 || static_cast<std::size_t>(section) >= list_.positions.size()) return 0;
    const auto s = static_cast<std::size_t>(section);
    const std::size_t end = s + 1 < list_.positions.size() ? list_.positions[s + 1] : list_.apps.size();
    return static_cast<long>(end - list_.positions[s]);
}

std::shared_ptr<UITableViewCell> QVAddAppViewController::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                        const NSIndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellReuseIdentifier);
    // A new cell is made only when no reusable one is waiting.
    if (!cell) cell = std::make_shared<UITableViewCell>(UIKit::UITableViewCellStyle::Default, kCellReuseIdentifier);
    const auto index = appIndex(indexPath);
    if (!index) {
        ZLOG_ERROR("The app picker has no app at row {}", indexPath.description());
        return cell;
    }
    const auto& app = list_.apps[*index];
    cell->textLabel()->setText(app->name());
    auto thumbnail = app->thumbnailIconImage();
    // The icon keeps the thumbnail's own scale. A null thumbnail clears any image left on a reused
    // cell.
    cell->imageView()->setImage(thumbnail ? UIKit::UIImage::imageWithCGImage(thumbnail, thumbnail->scale()) : nullptr);
    // The accessory is set on every call because a reused cell may still carry another row's
    // checkmark.
    cell->setAccessoryType(selectedRows_.count(*index) ? UIKit::UITableViewCellAccessoryType::Checkmark
                                                       : UIKit::UITableViewCellAccessoryType::None);
    return cell;
}

std::optional<std::string> QVAddAppViewController::tableViewTitleForHeaderInSection(UITableView& tableView,
                                                                                    long section) {
    (void)tableView;
    if (section < 0 || static_cast<std::size_t>(section) >= list_.titles.size()) return std::nullopt;
    return list_.titles[static_cast<std::size_t>(section)];
}

std::vector<std::string> QVAddAppViewController::sectionIndexTitlesForTableView(UITableView& tableView) {
    (void)tableView;
    return list_.titles;
}

long QVAddAppViewController::tableViewSectionForSectionIndexTitleAtIndex(UITableView& tableView,
                                                                         const std::string& title, long index) {
    (void)tableView;
    (void)title;
    // Index titles are the section titles one for one, so the index is already the section.
    return index;
}

void QVAddAppViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    assertMainThread();
    // The row highlight is removed at once; the checkmark shows the selection instead.
    tableView.deselectRowAtIndexPath(indexPath, false);
    const auto index = appIndex(indexPath);
    if (!index) return;
    const bool selecting = selectedRows_.count(*index) == 0;
    if (selecting) {
        selectedRows_.insert(*index);
    } else {
        selectedRows_.erase(*index);
    }
    // An off-screen row has no cell. cellForRowAtIndexPath will draw the right checkmark when the
    // row scrolls in.
    if (auto cell = tableView.cellForRowAtIndexPath(indexPath)) {
        cell->setAccessoryType(selecting ? UIKit::UITableViewCellAccessoryType::Checkmark
                                         : UIKit::UITableViewCellAccessoryType::None);
    }
    updateSaveButton();
}
