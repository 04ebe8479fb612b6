// QtUserInterface: the core's message boxes and product information box on Qt dialogs.
#pragma once

#include <QPointer>
#include <QWidget>

#include "tqivi/user_interface.h"

namespace tqivi {

class QtUserInterface final : public IUserInterface {
public:
    /// Dialogs are centred on parent (none: on the screen).
    explicit QtUserInterface(QWidget* parent = nullptr) : parent_(parent) {}

    /// A modal message box with the request's icon; the help reference goes into its detailed
    /// text.
    void ShowMessageBox(const MessageBoxRequest& request) override;
    /// A modal information box with the product's name, version, build and description.
    void ShowAbout(const ProductInfo& product) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace tqivi
