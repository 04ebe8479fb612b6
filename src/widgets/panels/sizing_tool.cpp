/*
 * Keeps the design geometry of a panel's children and lays them out again in proportion when the
 * panel's size changes. Store must run first: it sets the design size and records the direct
 * children. Add later refreshes or adds single children, and Resize maps each recorded rectangle
 * through ScaleX and ScaleY.
 */
#include "widgets/panels/sizing_tool.h"

#include <algorithm>

namespace tqivi {

void CUiSizingTool::Store(QWidget& panel, QSize designSize) {
    design_ = designSize;
    current_ = designSize;
    records_.clear();
    const auto children = panel.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) Add(*child, false);
}

void CUiSizingTool::Add(QWidget& child, bool updateOnly) {
    const auto found = std::find_if(records_.begin(), records_.end(),
                                    [&](const Record& r) { return r.child == &child; });
    if (found != records_.end()) {
        found->design = child.geometry();
    } else if (!updateOnly) {
        records_.push_back(Record{&child, child.geometry()});
    }
}

int CUiSizingTool::ScaleX(int value) const {
    // Integer scaling truncates toward zero. With a design width of 342 and a current width of
    // 684, a child at x 68 moves to 136; a design width of 0 leaves values unchanged.
    return design_.width() > 0 ? value * current_.width() / design_.width() : value;
}

int CUiSizingTool::ScaleY(int value) const {
    return design_.height() > 0 ? value * current_.height() / design_.height() : value;
}

void CUiSizingTool::Resize(QSize newSize) {
    if (resizing_ || design_.isEmpty()) return;
    resizing_ = true;
    current_ = newSize;
    for (const Record& record : records_) {
        // QPointer turns null when its child is deleted, so records of destroyed children are
        // skipped.
        if (!record.child) continue;
        record.child->setGeometry(ScaleX(record.design.x()), ScaleY(record.design.y()),
                                  ScaleX(record.design.width()), ScaleY(record.design.height()));
    }
    resizing_ = false;
}

}  // namespace tqivi
