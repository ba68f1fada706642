/*
 * A calendar that keeps its range in the base class and asks it again for each cell, so painting
 * and isPickable() cannot disagree. The button row is made apart from the calendar, for the dialog
 * that holds both.
 */
#include "shared/widgets/picker_calendar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace korvel {

PickerCalendar::PickerCalendar(QDate firstDay, QDate lastDay, QWidget* parent)
    : QCalendarWidget(parent)
{
    setDateRange(firstDay, lastDay);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
}

bool PickerCalendar::isPickable(QDate day) const
{
    // Both ends count: in a range from the 1st to the 15th, the 1st and the 15th pass and the 16th
    // does not.
    return day.isValid() && day >= minimumDate() && day <= maximumDate();
}

void PickerCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    if (isPickable(date)) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    // The calendar itself gives such days the colour of any other day; they only refuse the click.
    QColor faint = palette().color(QPalette::Active, QPalette::Text);
    faint.setAlphaF(0.25f);
    // The same painter goes on to other cells, so the faint pen must not stay set.
    painter->save();
    painter->setPen(faint);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}

PickerCalendar::Buttons PickerCalendar::buttons(QDialog* dialog)
{
    // The row has no parent yet: the caller must add it to a layout, while the buttons belong to
    // the dialog from the start.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(QStringLiteral("cancelDateButton"));
    cancel->setProperty("outlined", true);
    auto* accept = new QPushButton(QStringLiteral("Aceptar"), dialog);
    accept->setObjectName(QStringLiteral("acceptDateButton"));
    // Enter belongs to the calendar: it picks the day under the cursor.
    for (QPushButton* button : {cancel, accept})
        button->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {row, cancel, accept};
}

} // namespace korvel
