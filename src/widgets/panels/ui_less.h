// XUILess: the small picture the control shows while a form is designed with no panel style.
#pragma once

#include "tqivi/widgets/qt_panel.h"
#include "widgets/panels/artwork.h"

class QLabel;

namespace tqivi {

class XUILess final : public QtPanel {
    Q_OBJECT
public:
    /// 435 by 435 twips, whatever the host asks for.
    static constexpr int kSidePixels = 29;

    explicit XUILess(QWidget* parent);

    void Construct(TQIviDCPower&) override {}
    void SetNewPropSet(TQIviDCPower&) override {}
    void Size(std::int32_t width, std::int32_t height) override;
    /// Shows another picture.
    void SetNewIcon(Artwork number);

private:
    QLabel* icon_;
};

}  // namespace tqivi
