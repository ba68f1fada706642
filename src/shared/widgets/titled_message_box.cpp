#include "shared/widgets/titled_message_box.h"

namespace korvel {

QMessageBox* titledMessageBox(QWidget* parent, const QString& objectName, const QString& title, const QString& text,
                              QMessageBox::Icon icon)
{
    auto* box = new QMessageBox(icon, title, QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()),
                                QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::RichText);
    box->setInformativeText(text);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace korvel
