/*
 * Small factories and texts the report tabs are built from, so that roles and margins stay alike
 * across them; the widgets are created without a parent and belong to the caller until a layout or
 * parent takes them.
 */
#include "modules/reports/presentation/report_tab_parts.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace korvel {

QString weekdayName(int weekday)
{
    static const QString names[] = {QStringLiteral("Lunes"),   QStringLiteral("Martes"),  QStringLiteral("Miércoles"),
                                    QStringLiteral("Jueves"),  QStringLiteral("Viernes"), QStringLiteral("Sábado"),
                                    QStringLiteral("Domingo")};
    // The weekday must lie in 1 to 7, as there is no range check: 1 gives names[0], Lunes, and 7
    // gives names[6], Domingo.
    return names[weekday - 1];
}

QString chipStyle()
{
    return QStringLiteral("QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
                          " border-color: palette(highlight); }");
}

QLabel* reportTitle(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setProperty("role", QStringLiteral("heading"));
    label->setWordWrap(true);
    return label;
}

QLabel* reportNote(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setProperty("role", QStringLiteral("muted"));
    label->setWordWrap(true);
    return label;
}

QLabel* emptyListLabel(const QString& text)
{
    auto* label = reportNote(text, QStringLiteral("emptyListLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 16, 0, 16);
    return label;
}

QFrame* reportCard(QHBoxLayout* layout, const QString& objectName)
{
    auto* card = new QFrame;
    card->setObjectName(objectName);
    card->setProperty("card", true);
    layout->setContentsMargins(16, 10, 16, 10);
    // Installing the layout also makes the card the parent of the widgets already in it, so
    // callers may fill the layout first.
    card->setLayout(layout);
    return card;
}

} // namespace korvel
