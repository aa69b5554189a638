#pragma once
// One item of a collection view: a view with a content view (where the item's own
// views go), an optional background view behind it, a selected background view
// shown in its place while the cell is highlighted or selected, and a reuse
// identifier by which the collection view recycles it.
//
// Touches: a finger that comes down on the cell (its content view's subviews that
// take touches pass them on) highlights it; lifting it inside the cell makes the
// collection view select the item (UICollectionView.h); moving out or a cancelled
// touch un-highlights it without selecting.
//
// Cells of a storyboard's prototypes are made by class name from the factories
// registered here (registerCellClass); "UICollectionViewCell" is registered from the
// start. A cell made from a prototype hears awakeFromNib once it has its reuse
// identifier, before it is first handed out.
//
// Create with std::make_shared<UICollectionViewCell>(frame, reuseIdentifier).

#include <functional>
#include <memory>
#include <string>

#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UICollectionView;

class UICollectionViewCell : public UIView {
public:
    static constexpr const char* kClassName = "UICollectionViewCell";
    using Factory = std::function<std::shared_ptr<UICollectionViewCell>(const std::string& reuseIdentifier)>;
    // Registers (or replaces) the maker of a cell class for storyboard prototypes.
    static void registerCellClass(const std::string& className, Factory factory);
    static bool isCellClassRegistered(const std::string& className);
    // A new cell of the registered class (null, logged, for an unknown class), after
    // its awakeFromNib.
    static std::shared_ptr<UICollectionViewCell> makeCellOfClass(const std::string& className,
                                                                 const std::string& reuseIdentifier);

    explicit UICollectionViewCell(const CGRect& frame = CGRectZero, std::string reuseIdentifier = {});
    ~UICollectionViewCell() override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

    // The item's own views go in here; it fills the cell.
    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    // Behind the content view (null for none).
    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    // Shown above the background view while the cell is highlighted or selected.
    const std::shared_ptr<UIView>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<UIView> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    // The collection view that shows the cell, or null.
    std::shared_ptr<UICollectionView> collectionView() const { return collectionView_.lock(); }

    // Called once a storyboard prototype has made the cell.
    virtual void awakeFromNib() {}
    // Called by the collection view before it hands the cell out again.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void didMoveToSuperview() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    void describeState(std::vector<std::string>& flags) const override;

private:
    friend class UICollectionView;
    void installSubviews();
    void updateBackgrounds();

    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool installed_ = false;
    std::weak_ptr<UICollectionView> collectionView_;
};

}  // namespace UIKit
