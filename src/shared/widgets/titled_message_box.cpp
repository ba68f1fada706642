#include "shared/widgets/titled_message_box.h"

#include <QAbstractButton>

namespace korvel {

namespace {

/**
 * The theme gives every push button a minimum width, which the message box takes for the narrowest its
 * buttons may be: it would then size itself too small and cut their texts ("Cancela"). Each button asks
 * for its whole text before the box measures itself.
 */
class TitledMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        for (QAbstractButton* button : buttons()) {
            button->ensurePolished();
            button->setMinimumWidth(button->sizeHint().width());
        }
        QMessageBox::showEvent(event);
    }
};

} // namespace

QMessageBox* titledMessageBox(QWidget* parent, const QString& objectName, const QString& title, const QString& text,
                              QMessageBox::Icon icon)
{
    auto* box = new TitledMessageBox(icon, title, QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()),
                                     QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::RichText);
    box->setInformativeText(text);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace korvel
