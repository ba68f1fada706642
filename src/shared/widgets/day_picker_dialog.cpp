#include "shared/widgets/day_picker_dialog.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

QDialog* openDayPicker(QWidget* parent, const DayPickerOptions& options, std::function<void(QDate)> chosen)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(options.objectName);
    dialog->setWindowTitle(options.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(options.calendarObjectName);
    calendar->setMinimumDate(options.firstDay);
    calendar->setMaximumDate(options.lastDay);
    calendar->setSelectedDate(options.selected);
    layout->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [calendar, chosen = std::move(chosen)] { chosen(calendar->selectedDate()); });
    dialog->open();
    calendar->setFocus();
    return dialog;
}

} // namespace korvel
