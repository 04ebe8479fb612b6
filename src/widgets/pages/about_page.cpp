/*
 * Builds the About page: a selectable, word-wrapped label and a button that runs the control's
 * AboutBox through Guard. Load refills the label from the control's product information each time
 * it runs; the page writes nothing back.
 */
#include "widgets/pages/about_page.h"

#include <QVBoxLayout>

#include "tqivi/dc_power.h"

namespace tqivi {

PIviAbout::PIviAbout(QWidget* parent) : PropertyPage(QStringLiteral("About"), parent) {
    text_ = new QLabel(this);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setWordWrap(true);
    about_ = new QPushButton(QStringLiteral("About..."), this);
    connect(about_, &QPushButton::clicked, this,
            [this] { Guard("AboutBox", [&] { Control().AboutBox(); }); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(about_, 0, Qt::AlignLeft);
    layout->addStretch();
}

void PIviAbout::Load() {
    const ProductInfo product = Control().Product();
    // Each value is HTML-escaped because the template's <b> and <br> make the label read the text
    // as rich text, so a "<" in a name would otherwise become markup.
    text_->setText(QStringLiteral("<b>%1</b><br>Version %2<br>%3<br><br>%4")
                       .arg(QString::fromStdString(product.name).toHtmlEscaped(),
                            QString::fromStdString(product.version).toHtmlEscaped(),
                            QString::fromStdString(product.build).toHtmlEscaped(),
                            QString::fromStdString(product.description).toHtmlEscaped()));
}

}  // namespace tqivi
