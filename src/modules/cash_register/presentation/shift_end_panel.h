#pragma once

#include "database/tables/cash_registers_table.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace korvel {

class AppServices;
class BusyButton;

/**
 * What the closing and the shift-change screens share: the page with its title, the embedded report of
 * the shift taking the free height, and under it the notes on what is still missing (the cash count
 * stored on the shift; the watched products' count, followed live) above the action button.
 */
class ShiftEndPanel : public QWidget
{
    Q_OBJECT

public:
    struct Texts
    {
        QString objectName;
        QString title;
        /** The note when watched products are not counted (its colour: warning or caution). */
        QString watchedNote;
        QColor watchedNoteColour;
        QString buttonText;
    };

    ShiftEndPanel(AppServices& services, const CashRegister& shift, const Texts& texts, QWidget* parent = nullptr);

    const CashRegister& shift() const { return _shift; }
    BusyButton* actionButton() const { return _button; }
    /** True when watched products exist and the shift has no count row of them yet. */
    bool watchedMissing() const { return _watchedMissing; }
    /**
     * True when the shift holds a count that decodes: a damaged one (counts also arrive from remote
     * registers) counts as none, so the screen asks for a new count instead of failing.
     */
    bool hasCount() const;

Q_SIGNALS:
    /** The watched products or their counts changed: the screen re-decides its button. */
    void checksChanged();

protected:
    AppServices& _services;

private:
    CashRegister _shift;
    QLabel* _watchedNote;
    BusyButton* _button;
    bool _watchedMissing = false;
};

} // namespace korvel
