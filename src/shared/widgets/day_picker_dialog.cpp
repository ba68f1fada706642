/*
 * Builds a modal dialog around one calendar and returns at once; the choice arrives later through
 * the callback.
 */
#include "shared/widgets/day_picker_dialog.h"

#include "shared/widgets/picker_calendar.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

QDialog* openDayPicker(QWidget* parent, const DayPickerOptions& options, std::function<void(QDate)> chosen)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(options.objectName);
    dialog->setWindowTitle(options.title);
    // The dialog deletes itself once closed, so a caller must not use the returned pointer after
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* calendar = new PickerCalendar(options.firstDay, options.lastDay);
    calendar->setObjectName(options.calendarObjectName);
    calendar->setSelectedDate(options.selected);
    layout->addWidget(calendar);
    const PickerCalendar::Buttons buttons = PickerCalendar::buttons(dialog);
    layout->addLayout(buttons.row);
    QObject::connect(buttons.accept, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    // The button and the calendar's activation both end in accepted, so the callback has one path,
    // and a cancelled dialog never reaches it.
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [calendar, chosen = std::move(chosen)] { chosen(calendar->selectedDate()); });
    dialog->open();
    calendar->setFocus();
    return dialog;
}

} // namespace korvel
