#pragma once

#include "shared/widgets/segmented_choice.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QLabel;

namespace korvel {

/** Colours the report tabs share: gains, losses and alerts, and the orange of notes and low stock. */
struct ReportColours
{
    static QColor gain() { return QColor(0x2E7D32); }
    static QColor loss() { return QColor(0xC62828); }
    static QColor caution() { return QColor(0xEF6C00); }
};

/** "Lunes" … "Domingo" for 1 (Monday) … 7. */
QString weekdayName(int weekday);

/** The style of a chip: outlined, filled with the accent while checked (the chosen range or day). */
QString chipStyle();

/** A section title of a report tab. */
QLabel* reportTitle(const QString& text, const QString& objectName = {});
/** A muted, word-wrapped note. */
QLabel* reportNote(const QString& text, const QString& objectName = {});
/** A centred, muted text for an empty list. */
QLabel* emptyListLabel(const QString& text);
/** A card (bordered frame) holding @p layout's widgets, with the usual inner margins. */
QFrame* reportCard(QHBoxLayout* layout, const QString& objectName);
} // namespace korvel
