#pragma once

#include <QDialog>
#include <functional>

namespace korvel {

/**
 * The warning before an unusually large quantity is added: only a mouse click on "Sí, confirmar
 * cantidad con ratón" confirms it, so a barcode scanned into the quantity by accident (which ends with
 * Enter) cannot. Enter and the keypad's Enter are swallowed, a click outside does not close it, and
 * every other way of closing it answers no.
 */
class MouseOnlyConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    MouseOnlyConfirmDialog(double quantity, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/**
 * The warning for @p quantity over @p parent, not shown yet: opened (without blocking), it calls @p done
 * with true only when the cashier clicked the confirmation. It deletes itself once closed.
 */
QDialog* mouseOnlyLargeQuantityDialog(QWidget* parent, double quantity, std::function<void(bool)> done);

/** Opens mouseOnlyLargeQuantityDialog() at once. */
void showMouseOnlyLargeQuantityDialog(QWidget* parent, double quantity, std::function<void(bool)> done);

} // namespace korvel
