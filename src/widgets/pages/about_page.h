// PIviAbout: the About page: the product's name, version and build, and the product information
// box the control's AboutBox shows.
#pragma once

#include <QLabel>
#include <QPushButton>

#include "widgets/pages/property_page.h"

namespace tqivi {

class PIviAbout final : public PropertyPage {
    Q_OBJECT
public:
    explicit PIviAbout(QWidget* parent = nullptr);

    QLabel* Text() const { return text_; }

protected:
    void Load() override;
    /// Nothing to write: the page only shows.
    void WriteAndApply() override {}

private:
    QLabel* text_ = nullptr;
    QPushButton* about_ = nullptr;
};

}  // namespace tqivi
