// FramedPanel: what both front panels share: a raised edge drawn around them and children that
// scale with the panel.
#pragma once

#include "tqivi/widgets/qt_panel.h"
#include "widgets/panels/sizing_tool.h"

namespace tqivi {

class FramedPanel : public QtPanel {
    Q_OBJECT
public:
    explicit FramedPanel(QWidget* parent) : QtPanel(parent) {}

    QSize DesignSize() const override { return sizing_.DesignSize(); }

protected:
    /// Takes the children's present places as the design for designSize (call once they are
    /// placed) and sizes the panel to it.
    void StoreDesign(QSize designSize);
    /// Runs after every resize, once the children are scaled.
    virtual void AfterResize() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    CUiSizingTool sizing_;
};

}  // namespace tqivi
