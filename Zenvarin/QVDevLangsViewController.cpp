/*
 * Lists the five language choices from kLanguages and keeps selectedIndex_ as the one checked row.
 * viewDidLoad reads it from the stored preference, with absent counting as "auto", and each cell
 * request marks only that row. A tap on another row moves the index and redraws the table. It then
 * writes the language both to the app's settings and to AppleLanguages in the standard defaults.
 */
#include "Zenvarin/QVDevLangsViewController.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVConfigHost.h"

namespace {

// Row by row, as stored.
constexpr std::array<const char*, 5> kLanguages{QVDevLangsViewController::kLanguageAuto, "en", "zh-Hans", "zh-Hant",
                                                "ja"};

// Lower-cases through unsigned char, since std::tolower on a negative char is undefined; only
// ASCII letters change.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::int64_t QVDevLangsViewController::indexByLanguage(const std::string& language) {
    const std::string wanted = lowercased(language);
    // Starts at 1 so "auto" is never matched by name; it comes out as 0 through the fallback.
    // "ZH-HANS" gives 2, and "fr" gives 0.
    for (std::size_t i = 1; i < kLanguages.size(); ++i) {
        if (wanted == lowercased(kLanguages[i])) return static_cast<std::int64_t>(i);
    }
    return 0;
}

std::string QVDevLangsViewController::languageByIndex(std::int64_t index) {
    if (index < 1 || index >= static_cast<std::int64_t>(kLanguages.size())) return kLanguageAuto;
    return kLanguages[static_cast<std::size_t>(index)];
}

void QVDevLangsViewController::awakeFromNib() {
    UIKit::UITableViewController::awakeFromNib();
    if (!title().empty()) setTitle(QVAppText::localized(title()));
}

void QVDevLangsViewController::viewDidLoad() {
    UIKit::UITableViewController::viewDidLoad();
    selectedIndex_ = indexByLanguage(QVConfigHost::preferLanguage().value_or(kLanguageAuto));
}

void QVDevLangsViewController::viewDidAppear(bool animated) {
    UIKit::UITableViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

std::shared_ptr<UIKit::UITableViewCell> QVDevLangsViewController::tableViewCellForRowAtIndexPath(
    UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) {
    auto cell = UIKit::UITableViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    if (!cell) return cell;
    // The accessory is set both ways on every cell, so a reloaded cell never keeps an old
    // checkmark.
    const bool marked = indexPath.section() == 0 && indexPath.row() == selectedIndex_;
    cell->setAccessoryType(marked ? UIKit::UITableViewCellAccessoryType::Checkmark
                                  : UIKit::UITableViewCellAccessoryType::None);
    return cell;
}

void QVDevLangsViewController::tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView,
                                                                const UIKit::NSIndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, false);
    if (indexPath.section() != 0 || indexPath.row() == selectedIndex_) return;
    selectedIndex_ = indexPath.row();
    // The reload comes after the index moves, so each visible row redraws its checkmark against
    // the new index.
    tableView.reloadData();
    const std::string language = languageByIndex(selectedIndex_);
    QVConfigHost::setPreferLanguage(language);
    auto defaults = Foundation::UserDefaults::standardUserDefaults();
    if (language == kLanguageAuto) {
        defaults->removeObjectForKey(kAppleLanguagesKey);
    } else {
        // AppleLanguages holds a list, and the choice becomes its single entry, for example
        // ["ja"].
        defaults->setObject(kAppleLanguagesKey, Foundation::Value(Foundation::Array{Foundation::Value(language)}));
    }
    defaults->synchronize();
}
