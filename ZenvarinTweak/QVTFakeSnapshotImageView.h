#pragma once
// The image view that covers a locked app's picture in the iPad's gesture snapshot
// with the neutral card (QVTAppSnapshotController). Its own class, so that the home
// screen's view tree shows where the agent put a card.

#include <memory>

#include "Platform/UIKit/UIImageView.h"

class QVTFakeSnapshotImageView : public UIKit::UIImageView {
public:
    QVTFakeSnapshotImageView();
    explicit QVTFakeSnapshotImageView(const UIKit::CGRect& frame);
    // Framed at the origin with the image's size.
    explicit QVTFakeSnapshotImageView(std::shared_ptr<UIKit::UIImage> image);
};
