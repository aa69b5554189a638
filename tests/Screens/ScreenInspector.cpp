#include "Screens/ScreenInspector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Device.h"
#include "Platform/UIKit/Renderer.h"
#include "Platform/UIKit/TextDrawing.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITabBar.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace screens {

using UIKit::CGRect;
using UIKit::CGRectMake;

namespace {

// Points: how far a control may stand past an edge (rounding).
constexpr double kEdgeSlack = 0.5;
// Device pixels: how far glyphs may run past their clip (antialiasing) and how near
// a clip's edge must lie to a list's edge to be the list's.
constexpr double kPixelSlack = 1.0;
// What clips a view that no view around it clips.
const CGRect kNoClip = CGRectMake(-1e6, -1e6, 2e6, 2e6);
// A text shows when some pixel of it takes this much of its paint.
constexpr double kShowsCoverage = 0.3;
// The pixels of a text that count for its contrast: those that take this share of
// the most any of its pixels takes (the glyphs' cores, not their soft edges).
constexpr double kCoreShare = 0.8;
// Paint and background must differ this much (of 255) in some channel for a pixel's
// coverage to be read.
constexpr int kReadableDifference = 40;

// ---- what is on screen ----

bool inside(const CGRect& inner, const CGRect& outer, double slack) {
    return inner.minX() >= outer.minX() - slack && inner.minY() >= outer.minY() - slack &&
           inner.maxX() <= outer.maxX() + slack && inner.maxY() <= outer.maxY() + slack;
}


enum class Role { Other, Label, Button };

struct ViewInfo {
    std::shared_ptr<UIKit::UIView> view;
    CGRect rect;     // on the screen, points
    CGRect clip;     // what the views around it let show, points
    CGRect area;     // the screen, or the form sheet that holds it
    long order = 0;  // drawing order over all windows
    bool inList = false;
};

struct Walk {
    std::vector<ViewInfo> views;
    long next = 0;
    long dimmedBelow = 0;  // views drawn before this lie under a dimmed screen
};

// A translucent view over the whole screen: the dimming around an alert or a sheet.
bool dims(const UIKit::UIView& view, const CGRect& rect) {
    const auto& colour = view.backgroundColor();
    const CGRect screen = UIKit::UIScreen::mainScreen()->bounds();
    return colour && colour->alpha() > 0.05 && colour->alpha() < 0.95 && inside(screen, rect, kEdgeSlack);
}

bool isSheet(const UIKit::UIView& view) {
    auto controller = view.owningViewController();
    if (!controller || !controller->presentingViewController()) return false;
    if (Foundation::Device::current().idiom != Foundation::UserInterfaceIdiom::Pad) return false;
    const auto style = controller->modalPresentationStyle();
    return style == UIKit::UIModalPresentationStyle::FormSheet || style == UIKit::UIModalPresentationStyle::PageSheet;
}

bool isList(const UIKit::UIView& view) {
    return dynamic_cast<const UIKit::UITableView*>(&view) || dynamic_cast<const UIKit::UICollectionView*>(&view);
}

void walk(const std::shared_ptr<UIKit::UIView>& view, const CGRect& origin, CGRect clip, CGRect area, bool inList,
          Walk& out) {
    if (view->isHidden() || view->alpha() < 0.01) return;
    const CGRect local = view->convertRectToView(view->bounds(), nullptr);
    const CGRect rect = local.offsetBy(origin.minX(), origin.minY());
    if (isSheet(*view)) area = rect;
    if (dims(*view, rect)) out.dimmedBelow = out.next;
    out.views.push_back({view, rect, clip, area, out.next++, inList});
    if (view->clipsToBounds()) clip = clip.intersection(rect);
    inList = inList || isList(*view);
    const auto subviews = view->subviews();
    for (const auto& sub : subviews) walk(sub, origin, clip, area, inList, out);
}

Walk walkScreen() {
    Walk out;
    const CGRect screen = UIKit::UIScreen::mainScreen()->bounds();
    for (const auto& window : UIKit::UIApplication::sharedApplication().visibleWindows()) {
        window->layoutIfNeeded();
        const CGRect frame = window->frame();
        walk(window, CGRectMake(frame.minX() - window->bounds().minX(), frame.minY() - window->bounds().minY(), 0, 0),
             kNoClip, screen, false, out);
    }
    return out;
}

CGRect scaled(const CGRect& r, double scale) {
    return CGRectMake(r.minX() * scale, r.minY() * scale, r.width() * scale, r.height() * scale);
}

bool near(double a, double b, double slack) { return std::fabs(a - b) <= slack; }

std::string where(const CGRect& r) {
    std::ostringstream s;
    s << "(" << std::lround(r.minX()) << "," << std::lround(r.minY()) << " " << std::lround(r.width()) << "x"
      << std::lround(r.height()) << ")";
    return s.str();
}

std::string nameOf(const UIKit::UIView& view) {
    std::string name = view.className();
    if (auto text = view.displayedText(); text && !text->empty()) name += " '" + *text + "'";
    return name;
}

// ---- the texts ----

double channelLuminance(unsigned value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(std::uint32_t argb) {
    return 0.2126 * channelLuminance((argb >> 16) & 0xFF) + 0.7152 * channelLuminance((argb >> 8) & 0xFF) +
           0.0722 * channelLuminance(argb & 0xFF);
}

int channel(std::uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// How much of the paint a pixel took: 0 (none) to 1 (all), or -1 when the paint and
// the background are too alike there to tell.
double coverage(std::uint32_t painted, std::uint32_t behind, std::uint32_t paint) {
    int best = 0, bestShift = 0;
    for (int shift : {0, 8, 16}) {
        const int d = std::abs(channel(paint, shift) - channel(behind, shift));
        if (d > best) {
            best = d;
            bestShift = shift;
        }
    }
    if (best < kReadableDifference) return -1;
    return std::abs(channel(painted, bestShift) - channel(behind, bestShift)) / static_cast<double>(best);
}

struct Pictures {
    std::shared_ptr<CoreGraphics::Image> asked, behind, painted;
    std::vector<UIKit::TextDrawing::DrawnText> texts;
};

Pictures render() {
    Pictures p;
    UIKit::TextDrawing::Watch watch;
    watch.drawn = [&p](const UIKit::TextDrawing::DrawnText& text) { p.texts.push_back(text); };
    UIKit::TextDrawing::setWatch(watch);
    p.asked = UIKit::Renderer::renderScreen();
    UIKit::TextDrawing::setWatch(UIKit::TextDrawing::Watch{{}, UIKit::TextDrawing::Glyphs::Hidden, {}});
    p.behind = UIKit::Renderer::renderScreen();
    UIKit::TextDrawing::setWatch(UIKit::TextDrawing::Watch{{}, UIKit::TextDrawing::Glyphs::Painted, {1, 0, 1, 1}});
    p.painted = UIKit::Renderer::renderScreen();
    UIKit::TextDrawing::setWatch(std::nullopt);
    const void* screen = p.asked ? p.asked->surface() : nullptr;
    std::erase_if(p.texts, [screen](const auto& t) { return t.surface != screen; });
    return p;
}

struct Showing {
    double coverage = 0;    // the most paint any of its pixels took
    double contrast = 21;   // of its cores with what lies behind them
    std::uint32_t behind = 0;  // what lies behind its middle core
};

Showing measureShowing(const Pictures& p, const UIKit::TextDrawing::DrawnText& text) {
    Showing s;
    const CGRect bounds = CGRectMake(0, 0, p.asked->width(), p.asked->height());
    const CGRect r = text.ink.intersection(text.clip).intersection(bounds);
    if (r.isEmpty()) return s;
    const std::uint32_t paint = 0xFFFF00FF;
    const int x0 = static_cast<int>(std::floor(r.minX())), x1 = static_cast<int>(std::ceil(r.maxX()));
    const int y0 = static_cast<int>(std::floor(r.minY())), y1 = static_cast<int>(std::ceil(r.maxY()));
    struct Pixel {
        double coverage;
        double contrast;
        std::uint32_t behind;
    };
    std::vector<Pixel> pixels;
    for (int y = y0; y < y1 && y < p.asked->height(); ++y) {
        for (int x = x0; x < x1 && x < p.asked->width(); ++x) {
            const std::uint32_t behind = p.behind->pixel(x, y);
            const double c = coverage(p.painted->pixel(x, y), behind, paint);
            if (c <= 0) continue;
            pixels.push_back({c, contrastRatio(p.asked->pixel(x, y), behind), behind});
            s.coverage = std::max(s.coverage, c);
        }
    }
    std::vector<Pixel> cores;
    for (const auto& px : pixels) {
        if (px.coverage >= kCoreShare * s.coverage) cores.push_back(px);
    }
    if (!cores.empty()) {
        const auto middle = cores.begin() + static_cast<long>(cores.size() / 2);
        std::nth_element(cores.begin(), middle, cores.end(),
                         [](const Pixel& a, const Pixel& b) { return a.contrast < b.contrast; });
        s.contrast = middle->contrast;
        s.behind = middle->behind;
    }
    return s;
}

// What kind of view drew the text, by its text and where it drew it; whether that
// view is enabled and where it comes in the drawing order.
Role roleOf(const UIKit::TextDrawing::DrawnText& text, const Walk& walked, double scale, bool* enabled, long* order,
            CGRect* area) {
    *enabled = true;
    for (const auto& v : walked.views) {
        const CGRect r = scaled(v.rect, scale);
        if (auto label = std::dynamic_pointer_cast<UIKit::UILabel>(v.view)) {
            if (label->text() == text.text && near(r.minX(), text.box.minX(), 2) && near(r.minY(), text.box.minY(), 2) &&
                near(r.width(), text.box.width(), 2) && near(r.height(), text.box.height(), 2)) {
                *enabled = label->isEnabled();
                *order = v.order;
                *area = v.area;
                return Role::Label;
            }
        } else if (auto button = std::dynamic_pointer_cast<UIKit::UIButton>(v.view)) {
            if (button->currentTitle() == text.text && inside(text.box, r, 2)) {
                *enabled = button->isEnabled();
                *order = v.order;
                *area = v.area;
                return Role::Button;
            }
        }
    }
    return Role::Other;
}

// Whether glyphs that run past their clip only at its top or bottom, where that is
// a list's edge: a row scrolled partly out of view.
bool clippedByScrolling(const UIKit::TextDrawing::DrawnText& text, const Walk& walked, double scale) {
    const CGRect& ink = text.ink;
    const CGRect& clip = text.clip;
    if (ink.minX() < clip.minX() - kPixelSlack || ink.maxX() > clip.maxX() + kPixelSlack) return false;
    const bool pastTop = ink.minY() < clip.minY() - kPixelSlack, pastBottom = ink.maxY() > clip.maxY() + kPixelSlack;
    for (const auto& v : walked.views) {
        if (!isList(*v.view)) continue;
        const CGRect list = scaled(v.rect.intersection(v.clip), scale);
        if ((!pastTop || near(list.minY(), clip.minY(), kPixelSlack)) &&
            (!pastBottom || near(list.maxY(), clip.maxY(), kPixelSlack))) {
            return true;
        }
    }
    return false;
}

void checkTexts(const Pictures& p, const Walk& walked, double scale, std::vector<Fault>& faults) {
    for (const auto& text : p.texts) {
        const std::string quoted = "'" + text.text + "'";
        if (text.unknownGlyphs > 0) {
            faults.push_back({Check::MissingGlyph, quoted + " has " + std::to_string(text.unknownGlyphs) +
                                                       " character(s) with no glyph"});
        }
        const Showing showing = measureShowing(p, text);
        if (showing.coverage < kShowsCoverage) continue;
        const CGRect points = scaled(text.box, 1 / scale);
        if (text.ellipsized) faults.push_back({Check::CutText, quoted + " ends with an ellipsis in " + where(points)});
        if (!inside(text.ink, text.clip, kPixelSlack) && !clippedByScrolling(text, walked, scale)) {
            faults.push_back({Check::ClippedText, quoted + " is clipped to " + where(scaled(text.clip, 1 / scale))});
        }
        bool enabled = true;
        long order = 0;
        CGRect area = UIKit::UIScreen::mainScreen()->bounds();
        const Role role = roleOf(text, walked, scale, &enabled, &order, &area);
        const CGRect shown = scaled(text.ink.intersection(text.clip), 1 / scale);
        if (role != Role::Other && !inside(shown, area, kEdgeSlack)) {
            faults.push_back({Check::ControlOutside, quoted + " shows at " + where(shown) + ", outside " + where(area)});
        }
        if (role != Role::Other && enabled && order >= walked.dimmedBelow && showing.contrast < kMinimumContrast) {
            const std::uint32_t colour = UIKit::UIColor(text.color.red(), text.color.green(), text.color.blue()).argb();
            std::ostringstream s;
            s.precision(2);
            s << quoted << " in " << where(points) << " has a contrast of " << std::fixed << showing.contrast
              << ":1 (" << std::hex << colour << " on " << showing.behind << ")";
            faults.push_back({Check::LowContrast, s.str(), colour, showing.behind});
        }
    }
}

// ---- the controls ----

bool isControl(const UIKit::UIView& view) {
    return dynamic_cast<const UIKit::UIControl*>(&view) || dynamic_cast<const UIKit::UITableViewCell*>(&view) ||
           dynamic_cast<const UIKit::UICollectionViewCell*>(&view);
}

bool isBar(const UIKit::UIView& view) {
    return dynamic_cast<const UIKit::UINavigationBar*>(&view) || dynamic_cast<const UIKit::UITabBar*>(&view);
}

void checkControls(const Walk& walked, std::vector<Fault>& faults) {
    std::vector<const ViewInfo*> bars;
    for (const auto& v : walked.views) {
        if (isBar(*v.view)) bars.push_back(&v);
    }
    const CGRect screen = UIKit::UIScreen::mainScreen()->bounds();
    for (const auto& v : walked.views) {
        // Whatever a form sheet holds is drawn inside it.
        const auto& fill = v.view->backgroundColor();
        const auto picture = std::dynamic_pointer_cast<UIKit::UIImageView>(v.view);
        const bool draws = (fill && fill->alpha() > 0) || (picture && picture->image());
        if (v.area != screen && draws && !v.rect.intersection(v.clip).isEmpty() &&
            !inside(v.rect.intersection(v.clip), v.area, kEdgeSlack)) {
            faults.push_back({Check::ControlOutside, nameOf(*v.view) + " at " + where(v.rect) +
                                                         " is drawn outside its form sheet " + where(v.area)});
        }
    }
    for (const auto& v : walked.views) {
        if (!isControl(*v.view) || v.rect.isEmpty() || !v.view->isUserInteractionEnabled()) continue;
        if (v.order < walked.dimmedBelow) continue;  // under a dimmed screen: not in use now
        const CGRect shown = v.rect.intersection(v.clip);
        if (shown.isEmpty()) continue;
        if (!inside(shown, v.area, kEdgeSlack)) {
            faults.push_back({Check::ControlOutside, nameOf(*v.view) + " at " + where(v.rect) + " is outside " +
                                                         where(v.area)});
        }
        if (v.inList) continue;
        for (const ViewInfo* bar : bars) {
            if (bar->order < v.order || v.view->isDescendantOfView(bar->view.get())) continue;
            const CGRect under = shown.intersection(bar->rect);
            if (under.width() > kEdgeSlack && under.height() > kEdgeSlack) {
                faults.push_back({Check::UnderBar, nameOf(*v.view) + " at " + where(v.rect) + " is under " +
                                                       nameOf(*bar->view)});
            }
        }
    }
}

// A list's first rows must show below the bars over its top edge when it is scrolled
// to the top, and its last rows above the bars over its bottom edge (and above the
// screen's edge) when it is scrolled to the end. A table that scrolls by less than a
// row must show its last row whole at rest.
void checkLists(const Walk& walked, std::vector<Fault>& faults) {
    for (const auto& v : walked.views) {
        UIKit::CGSize content;
        UIKit::UIEdgeInsets inset;
        if (auto table = std::dynamic_pointer_cast<UIKit::UITableView>(v.view)) {
            content = table->contentSize();
            inset = table->contentInset();
        } else if (auto grid = std::dynamic_pointer_cast<UIKit::UICollectionView>(v.view)) {
            content = grid->contentSize();
        } else {
            continue;
        }
        if (v.order < walked.dimmedBelow) continue;
        if (content.height <= 0 || v.rect.intersection(v.clip).isEmpty()) continue;
        const double height = v.view->bounds().height();
        const double lowest = -inset.top, highest = std::max(lowest, content.height + inset.bottom - height);
        const double top = v.rect.minY() - lowest;                      // content's top, scrolled to the top
        const double bottom = v.rect.minY() - highest + content.height;  // its bottom, scrolled to the end
        double ceiling = v.area.minY(), floor = std::min(v.area.maxY(), v.clip.maxY());
        std::string ceilingName = "the screen", floorName = "the screen";
        for (const auto& bar : walked.views) {
            if (!isBar(*bar.view) || bar.order < v.order) continue;
            if (bar.rect.maxX() <= v.rect.minX() + kEdgeSlack || bar.rect.minX() >= v.rect.maxX() - kEdgeSlack) continue;
            if (bar.rect.midY() < v.rect.midY()) {
                if (bar.rect.maxY() > ceiling) {
                    ceiling = bar.rect.maxY();
                    ceilingName = nameOf(*bar.view);
                }
            } else if (bar.rect.minY() < floor) {
                floor = bar.rect.minY();
                floorName = nameOf(*bar.view);
            }
        }
        if (top < ceiling - kEdgeSlack) {
            faults.push_back({Check::UnderBar, nameOf(*v.view) + ": its first rows stay under " + ceilingName});
        }
        if (bottom > floor + kEdgeSlack) {
            std::ostringstream s;
            s << nameOf(*v.view) << ": its last " << std::lround(bottom - floor) << " points stay under " << floorName;
            faults.push_back({Check::UnderBar, s.str()});
            continue;
        }
        // A table that scrolls by less than a row was laid out to fit where it shows:
        // at rest, its last row must show whole, not cut by its foot or under a bar,
        // since nothing there tells that it moves.
        auto table = std::dynamic_pointer_cast<UIKit::UITableView>(v.view);
        if (!table || highest <= lowest + kEdgeSlack || highest - lowest >= table->rowHeight()) continue;
        double rowsEnd = 0;
        for (long section = 0; section < table->numberOfSections(); ++section) {
            const long rows = table->numberOfRowsInSection(section);
            if (rows > 0) rowsEnd = std::max(rowsEnd, table->rectForRowAtIndexPath({rows - 1, section}).maxY());
        }
        const double restEnd = top + rowsEnd;
        if (v.rect.maxY() < floor) {
            floor = v.rect.maxY();
            floorName = "its foot";
        }
        if (restEnd > floor + kEdgeSlack) {
            std::ostringstream s;
            s << nameOf(*v.view) << ": scrolls only " << std::lround(highest - lowest) << " points, yet at rest its last "
              << std::lround(restEnd - floor) << " points of rows lie under " << floorName;
            faults.push_back({Check::UnderBar, s.str()});
        }
    }
}

// ---- the ends of sections ----

// Two colours that differ visibly (by more than 8 of 255 in some channel).
bool differ(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(channel(a, shift) - channel(b, shift)) > 8) return true;
    }
    return false;
}

// The last shown row of each grouped section on screen must be drawn as the section's
// end. Judged from the pixels: when the section's first shown row has rounded top
// corners (its corner pixel is not its fill), the last must have rounded bottom
// corners; and when a shown row stands above it, the line along its bottom edge must
// not repeat the separator along that row's bottom edge.
void checkSectionEnds(const Walk& walked, const CoreGraphics::Image& asked, double scale, std::vector<Fault>& faults) {
    const auto pixel = [&](double x, double y) {
        const int px = std::clamp(static_cast<int>(std::floor(x * scale)), 0, asked.width() - 1);
        const int py = std::clamp(static_cast<int>(std::floor(y * scale)), 0, asked.height() - 1);
        return asked.pixel(px, py);
    };
    const double edge = 0.5 / scale;  // the middle of the outermost device pixel
    const auto shownAt = [&](const std::shared_ptr<UIKit::UITableViewCell>& cell, const ViewInfo& table) -> const ViewInfo* {
        if (!cell) return nullptr;
        for (const auto& v : walked.views) {
            if (v.view != cell) continue;
            const CGRect visible = table.rect.intersection(table.clip).intersection(v.area);
            return v.rect.height() > 0 && inside(v.rect, visible, kEdgeSlack) ? &v : nullptr;
        }
        return nullptr;
    };
    for (const auto& v : walked.views) {
        auto table = std::dynamic_pointer_cast<UIKit::UITableView>(v.view);
        if (!table || table->style() != UIKit::UITableViewStyle::Grouped || v.order < walked.dimmedBelow) continue;
        for (long section = 0; section < table->numberOfSections(); ++section) {
            std::vector<long> shown;  // the rows with a height
            for (long row = 0; row < table->numberOfRowsInSection(section); ++row) {
                if (table->rectForRowAtIndexPath({row, section}).height() > 0) shown.push_back(row);
            }
            if (shown.empty()) continue;
            const ViewInfo* last = shownAt(table->cellForRowAtIndexPath({shown.back(), section}), v);
            if (!last) continue;
            const CGRect l = last->rect;
            const std::string name = nameOf(*last->view) + " at " + where(l);
            if (const ViewInfo* first = shownAt(table->cellForRowAtIndexPath({shown.front(), section}), v)) {
                const CGRect f = first->rect;
                const bool roundedTop = differ(pixel(f.minX() + edge, f.minY() + edge), pixel(f.minX() + 8, f.minY() + 8));
                const bool roundedBottom =
                    differ(pixel(l.minX() + edge, l.maxY() - edge), pixel(l.minX() + 8, l.maxY() - 8)) &&
                    differ(pixel(l.maxX() - edge, l.maxY() - edge), pixel(l.maxX() - 8, l.maxY() - 8));
                if (roundedTop && !roundedBottom) {
                    faults.push_back({Check::SectionEnd, name + " ends its section with square corners"});
                }
            }
            if (shown.size() < 2) continue;
            const ViewInfo* above = shownAt(table->cellForRowAtIndexPath({shown[shown.size() - 2], section}), v);
            if (!above) continue;
            const double x = l.maxX() - 20;  // right of any separator inset, left of the card's corner
            const std::uint32_t separator = pixel(x, above->rect.maxY() - edge);
            const bool separated = differ(separator, pixel(x, above->rect.maxY() - 3));
            const std::uint32_t bottom = pixel(x, l.maxY() - edge);
            if (separated && !differ(bottom, separator) && differ(bottom, pixel(x, l.maxY() - 3))) {
                faults.push_back({Check::SectionEnd, name + " has a separator under it, as between two rows"});
            }
        }
    }
}

}  // namespace

const char* checkName(Check check) {
    switch (check) {
        case Check::CutText: return "cut text";
        case Check::ClippedText: return "clipped text";
        case Check::MissingGlyph: return "missing glyph";
        case Check::LowContrast: return "low contrast";
        case Check::ControlOutside: return "control outside";
        case Check::UnderBar: return "under a bar";
        case Check::SectionEnd: return "section end";
    }
    return "?";
}

double contrastRatio(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<Fault> inspectScreen() {
    std::vector<Fault> faults;
    const Walk walked = walkScreen();
    const Pictures pictures = render();
    if (!pictures.asked || !pictures.behind || !pictures.painted) {
        faults.push_back({Check::CutText, "the screen could not be rendered"});
        return faults;
    }
    const double scale = UIKit::UIScreen::mainScreen()->scale();
    checkTexts(pictures, walked, scale, faults);
    checkControls(walked, faults);
    checkLists(walked, faults);
    checkSectionEnds(walked, *pictures.asked, scale, faults);
    return faults;
}

}  // namespace screens
