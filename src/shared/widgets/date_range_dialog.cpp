/*
 * Builds a range from single day picks. Clicks and activations on the calendar both reach pick(),
 * which updates the two optional ends, and refresh() then derives the painted days, the summary
 * text and the accept button from them. An end is never set without a start, and the start is
 * never later than the end once pick() has set both.
 */
#include "shared/widgets/date_range_dialog.h"

#include "shared/widgets/picker_calendar.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace korvel {

DateRangeDialog::DateRangeDialog(QDate firstDate, QDate lastDate, std::optional<std::pair<QDate, QDate>> initial,
                                 QWidget* parent)
    : QDialog(parent)
    , _calendar(new PickerCalendar(firstDate, lastDate))
    , _summary(new QLabel)
    , _accept(nullptr)
{
    setObjectName(QStringLiteral("dateRangeDialog"));
    setWindowTitle(QStringLiteral("Elegir rango de fechas"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Elige el primer día y después el último."));
    hint->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(hint);
    _calendar->setObjectName(QStringLiteral("rangeCalendar"));
    layout->addWidget(_calendar);
    _summary->setObjectName(QStringLiteral("rangeSummaryLabel"));
    layout->addWidget(_summary);
    const PickerCalendar::Buttons buttons = PickerCalendar::buttons(this);
    _accept = buttons.accept;
    _accept->setObjectName(QStringLiteral("acceptRangeButton"));
    layout->addLayout(buttons.row);
    connect(_accept, &QPushButton::clicked, this, [this] {
        // Both ends are dereferenced below, so the check stands here as well as in the button's
        // enabled state.
        if (!_start || !_end)
            return;
        // Emitted before accept(), so receivers connected directly have the range before the
        // dialog reports that it was accepted.
        Q_EMIT rangeChosen(*_start, *_end);
        accept();
    });
    connect(_calendar, &QCalendarWidget::clicked, this, &DateRangeDialog::pick);
    connect(_calendar, &QCalendarWidget::activated, this, &DateRangeDialog::pick);
    if (initial) {
        _start = initial->first;
        _end = initial->second;
        _calendar->setSelectedDate(initial->second);
    } else {
        _calendar->setSelectedDate(lastDate);
    }
    refresh();
    _calendar->setFocus();
}

void DateRangeDialog::pick(QDate day)
{
    // A day outside the range (after today) is drawn as not pickable and ends nothing.
    if (!_calendar->isPickable(day))
        return;
    // Picking the 10th and then the 5th gives 5 to 10; a further pick of the 20th starts over with
    // the 20th and no end. Picking the same day twice gives a range of one day.
    if (!_start || _end) {
        _start = day;
        _end.reset();
    } else if (day < *_start) {
        _end = _start;
        _start = day;
    } else {
        _end = day;
    }
    refresh();
}

void DateRangeDialog::refresh()
{
    // Paint the days of the range; the calendar keeps one text format per date, so clear the old ones.
    _calendar->setDateTextFormat(QDate(), QTextCharFormat());
    if (_start) {
        QTextCharFormat inRange;
        inRange.setBackground(palette().color(QPalette::Highlight).lighter(160));
        // With only a start chosen, the loop paints that single day; the last day is included in
        // the range.
        const QDate last = _end.value_or(*_start);
        for (QDate day = *_start; day <= last; day = day.addDays(1))
            _calendar->setDateTextFormat(day, inRange);
    }
    const QString format = QStringLiteral("dd/MM/yyyy");
    if (!_start)
        _summary->setText(QStringLiteral("Sin rango elegido"));
    else if (!_end)
        _summary->setText(QStringLiteral("Desde ") + _start->toString(format)
                          + QStringLiteral(": elige el último día"));
    else
        _summary->setText(_start->toString(format) + QStringLiteral(" – ") + _end->toString(format));
    _accept->setEnabled(_start && _end);
}

} // namespace korvel
