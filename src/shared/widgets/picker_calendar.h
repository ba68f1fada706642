#pragma once

#include <QCalendarWidget>
#include <QDate>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace korvel {

/**
 * The calendar of every date picker, so they all look alike: weeks without numbers, no grid, and the
 * days outside its range (days after today in a history) drawn faint, so they read as not pickable before
 * anyone clicks one.
 */
class PickerCalendar : public QCalendarWidget
{
    Q_OBJECT

public:
    PickerCalendar(QDate firstDay, QDate lastDay, QWidget* parent = nullptr);

    /** Whether @p day lies inside the calendar's range. */
    bool isPickable(QDate day) const;

    /** The buttons of a picker, in the one order all pickers use: "Cancelar", then "Aceptar", at the right. */
    struct Buttons
    {
        QHBoxLayout* row;
        QPushButton* cancel;
        QPushButton* accept;
    };
    /** Makes the buttons, "Cancelar" rejecting @p dialog; the caller decides what "Aceptar" does. */
    static Buttons buttons(QDialog* dialog);

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
};

} // namespace korvel
