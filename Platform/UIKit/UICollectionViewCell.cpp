/*
 * Implements collection view cells: a registry of named cell classes shared by the whole process,
 * a content view with optional background and selected background views, and touch tracking that
 * turns a lift inside the cell into a tap reported to its collection view. The subviews are
 * installed lazily, once the cell is shared and gets a superview or a layout pass; from then on
 * updateBackgrounds keeps their stacking order. Selection and highlighting both show the selected
 * background view.
 */
#include "Platform/UIKit/UICollectionViewCell.h"

#include <map>
#include <mutex>

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UITouch.h"

namespace UIKit {

namespace {
constexpr const char* kFlagSelected = "selected";
constexpr const char* kFlagHighlighted = "highlighted";

struct CellClasses {
    std::mutex mutex;
    // The registry starts with the base cell class under kClassName; every lookup and registration
    // locks the mutex.
    std::map<std::string, UICollectionViewCell::Factory> factories{
        {UICollectionViewCell::kClassName, [](const std::string& reuseIdentifier) {
             return std::make_shared<UICollectionViewCell>(CGRectZero, reuseIdentifier);
         }}};
};

CellClasses& cellClasses() {
    // A function-local static is built on first use, so registrations made during static
    // initialisation find it ready.
    static CellClasses classes;
    return classes;
}
}  // namespace

void UICollectionViewCell::registerCellClass(const std::string& className, Factory factory) {
    auto& classes = cellClasses();
    std::lock_guard lock(classes.mutex);
    classes.factories[className] = std::move(factory);
}

bool UICollectionViewCell::isCellClassRegistered(const std::string& className) {
    auto& classes = cellClasses();
    std::lock_guard lock(classes.mutex);
    return classes.factories.count(className) != 0;
}

std::shared_ptr<UICollectionViewCell> UICollectionViewCell::makeCellOfClass(const std::string& className,
                                                                            const std::string& reuseIdentifier) {
    Factory factory;
    {
        auto& classes = cellClasses();
        std::lock_guard lock(classes.mutex);
        auto found = classes.factories.find(className);
        // The factory is copied out and called after the lock is released, so a factory that
        // registers or looks up classes does not deadlock on the non-recursive mutex.
        if (found != classes.factories.end()) factory = found->second;
    }
    if (!factory) {
        ZLOG_ERROR("No collection cell class named {}", className);
        return nullptr;
    }
    auto cell = factory(reuseIdentifier);
    if (!cell) {
        ZLOG_ERROR("The collection cell class {} made no cell", className);
        return nullptr;
    }
    // The identifier is set even when the factory ignored it, and awakeFromNib runs only after
    // that.
    cell->setReuseIdentifier(reuseIdentifier);
    cell->awakeFromNib();
    return cell;
}

UICollectionViewCell::UICollectionViewCell(const CGRect& frame, std::string reuseIdentifier)
    : UIView(frame), reuseIdentifier_(std::move(reuseIdentifier)) {
    // The content view is made here but added only by installSubviews; the autoresizing mask keeps
    // it filling the cell when the cell is resized.
    contentView_ = std::make_shared<UIView>(bounds());
    contentView_->setBackgroundColor(std::nullopt);
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

UICollectionViewCell::~UICollectionViewCell() = default;

void UICollectionViewCell::installSubviews() {
    // Installs only once, and only after the cell is owned by a shared pointer (sharedAs answers
    // non-null).
    if (installed_ || !sharedAs<UICollectionViewCell>()) return;
    installed_ = true;
    addSubview(contentView_);
    updateBackgrounds();
}

void UICollectionViewCell::didMoveToSuperview() {
    UIView::didMoveToSuperview();
    installSubviews();
}

void UICollectionViewCell::setBackgroundView(std::shared_ptr<UIView> view) {
    // The old view is removed only when it is replaced; setting the same view again just restacks
    // it.
    if (backgroundView_ && backgroundView_ != view) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    updateBackgrounds();
}

void UICollectionViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view) {
    if (selectedBackgroundView_ && selectedBackgroundView_ != view) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    updateBackgrounds();
}

// Back to front: the background view, the selected background view (while lit), the
// content view.
void UICollectionViewCell::updateBackgrounds() {
    // Before installation the views are only recorded; installSubviews calls this again once they
    // can be added.
    if (!installed_) return;
    long index = 0;
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        backgroundView_->setUserInteractionEnabled(false);
        insertSubviewAtIndex(backgroundView_, index++);
    }
    if (selectedBackgroundView_) {
        // Highlighting during a touch shows the selected background as well as selection does.
        const bool lit = selected_ || highlighted_;
        if (lit) {
            selectedBackgroundView_->setFrame(bounds());
            selectedBackgroundView_->setUserInteractionEnabled(false);
            insertSubviewAtIndex(selectedBackgroundView_, index++);
            selectedBackgroundView_->setNeedsDisplay();
        } else {
            selectedBackgroundView_->removeFromSuperview();
        }
    }
    bringSubviewToFront(contentView_);
}

void UICollectionViewCell::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    updateBackgrounds();
}

void UICollectionViewCell::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    updateBackgrounds();
}

void UICollectionViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
    // Clearing tracking keeps a touch that began on the cell's previous item from becoming a tap
    // on the new one.
    tracking_ = false;
}

void UICollectionViewCell::layoutSubviews() {
    UIView::layoutSubviews();
    installSubviews();
    contentView_->setFrame(bounds());
    if (backgroundView_) backgroundView_->setFrame(bounds());
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
}

void UICollectionViewCell::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    (void)touches;
    (void)event;
    tracking_ = true;
    setHighlighted(true);
}

void UICollectionViewCell::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    (void)event;
    auto touch = anyObject(touches);
    if (!tracking_ || !touch) return;
    // Leaving the cell ends tracking for the rest of the touch; coming back inside does not
    // highlight it again.
    if (!pointInside(touch->locationInView(this), nullptr)) {
        tracking_ = false;
        setHighlighted(false);
    }
}

void UICollectionViewCell::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    (void)event;
    auto touch = anyObject(touches);
    // A tap needs tracking to have survived the whole touch and the lift point to be inside the
    // cell.
    const bool inside = tracking_ && touch && pointInside(touch->locationInView(this), nullptr);
    tracking_ = false;
    setHighlighted(false);
    if (!inside) return;
    // A cell that no longer has a collection view only loses its highlight.
    if (auto collection = collectionView()) collection->cellWasTapped(*this);
}

void UICollectionViewCell::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    (void)touches;
    (void)event;
    tracking_ = false;
    setHighlighted(false);
}

void UICollectionViewCell::describeState(std::vector<std::string>& flags) const {
    // Appends state names for the view's state description; an unselected, unhighlighted cell adds
    // nothing.
    if (selected_) flags.emplace_back(kFlagSelected);
    if (highlighted_) flags.emplace_back(kFlagHighlighted);
}

}  // namespace UIKit
