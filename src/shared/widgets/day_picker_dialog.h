#pragma once

#include <QDate>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace korvel {

/** How a one-day picker is named and what it offers. */
struct DayPickerOptions
{
    QString objectName;
    QString title;
    /** The calendar's object name, for tests that drive it. */
    QString calendarObjectName;
    QDate firstDay;
    QDate lastDay;
    QDate selected;
};

/**
 * Opens a calendar over @p parent to choose one day (not blocking): "Aceptar", Enter or a double click
 * on a day calls @p chosen with it; "Cancelar" and Escape change nothing. The calendar has the focus.
 */
QDialog* openDayPicker(QWidget* parent, const DayPickerOptions& options, std::function<void(QDate)> chosen);

} // namespace korvel
