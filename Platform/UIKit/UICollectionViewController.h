#pragma once
// A screen that is one collection view: its view is a UICollectionView with a flow
// layout, whose data source and delegate it is. Subclasses override the operations
// they need; one that needs views beside the collection view makes its own root view
// in loadView and puts makeCollectionView() into it.
//
// The scene's metrics describe the layout and the cell prototypes:
//
//   "metrics": {
//     "itemWidth": <number>, "itemHeight": <number>,          optional, else 50 x 50
//     "minimumInteritemSpacing": <number>,                     optional, else 10
//     "minimumLineSpacing": <number>,                          optional, else 10
//     "sectionInset": [top, left, bottom, right],              optional, else zeros
//     "cellPrototypes": [                                      optional
//       { "reuseIdentifier": "<id>", "class": "<cell class>" }, ...
//     ]
//   }
//
// Each prototype's class (registered with UICollectionViewCell::registerCellClass)
// is registered with the collection view for its reuse identifier when the view
// loads. Malformed entries are logged and skipped.
//
// The class is registered for storyboards as "UICollectionViewController".

#include <memory>

#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIViewController.h"

namespace UIKit {

class UICollectionViewController : public UIViewController,
                                   public UICollectionViewDataSource,
                                   public UICollectionViewDelegate {
public:
    static constexpr const char* kClassName = "UICollectionViewController";
    static constexpr const char* kMetricItemWidth = "itemWidth";
    static constexpr const char* kMetricItemHeight = "itemHeight";
    static constexpr const char* kMetricInteritemSpacing = "minimumInteritemSpacing";
    static constexpr const char* kMetricLineSpacing = "minimumLineSpacing";
    static constexpr const char* kMetricSectionInset = "sectionInset";
    static constexpr const char* kMetricCellPrototypes = "cellPrototypes";
    static constexpr const char* kKeyReuseIdentifier = "reuseIdentifier";
    static constexpr const char* kKeyClass = "class";

    explicit UICollectionViewController(std::shared_ptr<UICollectionViewFlowLayout> layout = nullptr);
    ~UICollectionViewController() override;

    // The collection view (loads the view).
    std::shared_ptr<UICollectionView> collectionView();
    // Makes `collectionView` this controller's collection view (its data source and
    // delegate) and the view.
    void setCollectionView(std::shared_ptr<UICollectionView> collectionView);
    const std::shared_ptr<UICollectionViewFlowLayout>& collectionViewLayout() const { return layout_; }

    void loadView() override;

    // ---- data source (one empty section) ----
    long collectionViewNumberOfItemsInSection(UICollectionView& collectionView, long section) override;
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& collectionView,
                                                                             const NSIndexPath& indexPath) override;

protected:
    // A collection view of the screen's size, laid out and with cell classes as the
    // scene says, with this controller as its data source and delegate; it becomes
    // collectionView() but not the view.
    std::shared_ptr<UICollectionView> makeCollectionView();

private:
    void applyStoryboardMetrics(UICollectionView& collectionView);

    std::shared_ptr<UICollectionViewFlowLayout> layout_;
    std::shared_ptr<UICollectionView> collectionView_;
};

}  // namespace UIKit
