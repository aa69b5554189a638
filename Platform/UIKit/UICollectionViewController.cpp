/*
 * Builds the controller's collection view and configures it from the scene's metrics. The
 * constructor guarantees a flow layout, either given or new. loadView calls makeCollectionView,
 * which sizes the view to the main screen, applies the metrics to its layout and cell prototypes,
 * and makes this controller its data source and delegate. setCollectionView instead adopts a ready
 * view and takes its layout as layout_. The default data source reports zero items, so subclasses
 * override it to show content.
 */
#include "Platform/UIKit/UICollectionViewController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"

namespace UIKit {

namespace {
// Runs once during static initialization, so storyboards can make this controller by class name
// with the default layout.
const bool kRegistered = [] {
    UIStoryboard::registerClass(UICollectionViewController::kClassName,
                                [] { return std::make_shared<UICollectionViewController>(); });
    return true;
}();

// Accepts real or integer values, so a metric written as 120 or 120.5 both count; any other type
// gives none.
std::optional<double> numberIn(const Foundation::Value& value) {
    if (const double* d = value.realValue()) return *d;
    if (const std::int64_t* i = value.integerValue()) return static_cast<double>(*i);
    return std::nullopt;
}

// A missing key gives none silently; a present key of the wrong type is logged and also gives
// none, so the caller keeps the layout's current value.
std::optional<double> metricNumber(const Foundation::Dictionary& metrics, const char* key) {
    auto it = metrics.find(key);
    if (it == metrics.end()) return std::nullopt;
    auto number = numberIn(it->second);
    if (!number) ZLOG_WARN("Collection scene: \"{}\" is a {}, not a number; ignored", key, it->second.typeName());
    return number;
}
}  // namespace

// A null layout is replaced by a new flow layout, so layout_ is never null after construction.
UICollectionViewController::UICollectionViewController(std::shared_ptr<UICollectionViewFlowLayout> layout)
    : layout_(layout ? std::move(layout) : std::make_shared<UICollectionViewFlowLayout>()) {
    (void)kRegistered;
}

UICollectionViewController::~UICollectionViewController() = default;

// Calling view() first lets a not-yet-loaded view run loadView, which fills collectionView_; a
// subclass whose loadView never calls makeCollectionView or setCollectionView gets the warning and
// null.
std::shared_ptr<UICollectionView> UICollectionViewController::collectionView() {
    view();
    if (!collectionView_) ZLOG_WARN("{} has no collection view", className());
    return collectionView_;
}

// The layout is taken from the given view so collectionViewLayout() matches what it shows; with
// null, collectionView_ and the view become null while layout_ keeps its old value.
void UICollectionViewController::setCollectionView(std::shared_ptr<UICollectionView> collectionView) {
    collectionView_ = collectionView;
    if (collectionView) {
        layout_ = collectionView->collectionViewLayout();
        collectionView->setDataSource(sharedAs<UICollectionViewController>());
        collectionView->setDelegate(sharedAs<UICollectionViewController>());
    }
    setView(std::move(collectionView));
}

std::shared_ptr<UICollectionView> UICollectionViewController::makeCollectionView() {
    // Starts at the main screen's bounds; the flexible width and height mask then let it follow
    // its superview's size.
    auto collection = std::make_shared<UICollectionView>(UIScreen::mainScreen()->bounds(), layout_);
    collection->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    applyStoryboardMetrics(*collection);
    collectionView_ = collection;
    collection->setDataSource(sharedAs<UICollectionViewController>());
    collection->setDelegate(sharedAs<UICollectionViewController>());
    return collection;
}

void UICollectionViewController::loadView() { setView(makeCollectionView()); }

// Each metric overrides only what it names and the rest keep the layout's values, so {"itemWidth":
// 80} on a default layout gives 80 x 50 items.
void UICollectionViewController::applyStoryboardMetrics(UICollectionView& collection) {
    const Foundation::Dictionary& metrics = storyboardMetrics();
    auto& layout = *collection.collectionViewLayout();
    // Width and height are written separately onto the current size, so one can be set without the
    // other.
    CGSize item = layout.itemSize();
    if (auto width = metricNumber(metrics, kMetricItemWidth)) item.width = *width;
    if (auto height = metricNumber(metrics, kMetricItemHeight)) item.height = *height;
    layout.setItemSize(item);
    if (auto spacing = metricNumber(metrics, kMetricInteritemSpacing)) layout.setMinimumInteritemSpacing(*spacing);
    if (auto spacing = metricNumber(metrics, kMetricLineSpacing)) layout.setMinimumLineSpacing(*spacing);
    // Non-numbers inside the array are dropped before counting: [1, "x", 2, 3, 4] still yields
    // four numbers and insets top 1, left 2, bottom 3, right 4, while [1, 2, 3] or a non-array is
    // logged and ignored.
    if (auto it = metrics.find(kMetricSectionInset); it != metrics.end()) {
        const Foundation::Array* sides = it->second.arrayValue();
        std::vector<double> numbers;
        if (sides) {
            for (const auto& side : *sides) {
                if (auto n = numberIn(side)) numbers.push_back(*n);
            }
        }
        if (numbers.size() == 4) {
            layout.setSectionInset(UIEdgeInsetsMake(numbers[0], numbers[1], numbers[2], numbers[3]));
        } else {
            ZLOG_WARN("Collection scene: \"{}\" is not four numbers; ignored", kMetricSectionInset);
        }
    }
    auto prototypes = metrics.find(kMetricCellPrototypes);
    if (prototypes == metrics.end()) return;
    const Foundation::Array* list = prototypes->second.arrayValue();
    if (!list) {
        ZLOG_WARN("Collection scene: \"{}\" is not an array; ignored", kMetricCellPrototypes);
        return;
    }
    // An entry that is not a dictionary, or whose reuse identifier is missing, not a string or
    // empty, is skipped; a missing or non-string class falls back to the base cell class.
    for (const auto& entry : *list) {
        const Foundation::Dictionary* prototype = entry.dictionaryValue();
        const std::string* identifier = nullptr;
        const std::string* cls = nullptr;
        if (prototype) {
            if (auto it = prototype->find(kKeyReuseIdentifier); it != prototype->end()) identifier = it->second.stringValue();
            if (auto it = prototype->find(kKeyClass); it != prototype->end()) cls = it->second.stringValue();
        }
        if (!identifier || identifier->empty()) {
            ZLOG_WARN("Collection scene: a cell prototype without a reuse identifier; skipped");
            continue;
        }
        const std::string className = cls ? *cls : UICollectionViewCell::kClassName;
        // Checked here so an unknown class is reported once at load and never registered, instead
        // of failing each time a cell is requested.
        if (!UICollectionViewCell::isCellClassRegistered(className)) {
            ZLOG_WARN("Collection scene: unknown cell class {} for {}; skipped", className, *identifier);
            continue;
        }
        // The factory captures the class name by value and makes each cell on demand with the
        // identifier it is asked for.
        collection.registerCellClassForReuseIdentifier(
            [className](const std::string& reuseIdentifier) {
                return UICollectionViewCell::makeCellOfClass(className, reuseIdentifier);
            },
            *identifier);
    }
}

// Zero items in every section until a subclass overrides this and the cell method below.
long UICollectionViewController::collectionViewNumberOfItemsInSection(UICollectionView& collectionView, long section) {
    (void)collectionView;
    (void)section;
    return 0;
}

std::shared_ptr<UICollectionViewCell> UICollectionViewController::collectionViewCellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
    (void)collectionView;
    (void)indexPath;
    return nullptr;
}

}  // namespace UIKit
