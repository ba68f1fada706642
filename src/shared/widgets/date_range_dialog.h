#pragma once

#include <QDate>
#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;

namespace korvel {

class PickerCalendar;

/**
 * Picks a range of whole days between two bounds: the first day picked (a click, or Enter on the
 * calendar) starts the range, the second ends it (picked in either order); a third starts over.
 * "Aceptar" is enabled once both ends are there and emits rangeChosen; "Cancelar", Esc or closing
 * changes nothing. Opens with @p initial preselected when given.
 */
class DateRangeDialog : public QDialog
{
    Q_OBJECT

public:
    DateRangeDialog(QDate firstDate, QDate lastDate, std::optional<std::pair<QDate, QDate>> initial,
                    QWidget* parent = nullptr);

    PickerCalendar* calendar() const { return _calendar; }
    /** Takes @p day as the next end of the range, as a click on the calendar does; a day out of range does nothing. */
    void pick(QDate day);

Q_SIGNALS:
    void rangeChosen(QDate first, QDate last);

private:
    void refresh();

    PickerCalendar* _calendar;
    QLabel* _summary;
    QPushButton* _accept;
    std::optional<QDate> _start;
    std::optional<QDate> _end;
};

} // namespace korvel
