#include "shared/widgets/titled_message_box.h"

#include <QAbstractButton>
#include <QLabel>
#include <algorithm>

namespace korvel {

namespace {

/**
 * The theme gives every push button a minimum width, which the message box takes for the narrowest its
 * buttons may be: it would then size itself too small and cut their texts ("Cancela"). Each button asks
 * for its whole text before the box measures itself.
 *
 * The box takes its width from its title and lets the text under it wrap to its longest word: a short
 * title ("Devolución procesada") left two sentences in a column of five lines. The text asks for the
 * width of its longest paragraph, up to a comfortable line.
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
        if (auto* text = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            text->setMinimumWidth(readableWidth(text));
        QMessageBox::showEvent(event);
    }

private:
    static constexpr int ComfortableLineCharacters = 60;

    static int readableWidth(QLabel* text)
    {
        text->ensurePolished();
        const QFontMetrics metrics(text->font());
        int widest = 0;
        for (const QString& paragraph : text->text().split(u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(paragraph));
        return std::min(widest, metrics.averageCharWidth() * ComfortableLineCharacters);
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
