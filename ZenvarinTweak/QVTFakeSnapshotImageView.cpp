/*
 * Only constructors, each forwarding to the matching UIImageView constructor; the subclass adds no
 * behaviour.
 */
#include "ZenvarinTweak/QVTFakeSnapshotImageView.h"

QVTFakeSnapshotImageView::QVTFakeSnapshotImageView() = default;

QVTFakeSnapshotImageView::QVTFakeSnapshotImageView(const UIKit::CGRect& frame) : UIKit::UIImageView(frame) {}

QVTFakeSnapshotImageView::QVTFakeSnapshotImageView(std::shared_ptr<UIKit::UIImage> image)
    : UIKit::UIImageView(std::move(image)) {}
