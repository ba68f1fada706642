#pragma once

#include <QDialog>

class QLineEdit;

namespace korvel {

class BusyButton;

/**
 * Asks for the reason of a sale's cancellation and says what it gives back. "Confirmar cancelación" does
 * nothing while the trimmed reason is empty; otherwise it emits confirmed() and waits: the caller closes the
 * dialog with accept() once the cancellation is stored, or calls showFailure() and the dialog stays open.
 */
class CancelSaleDialog : public QDialog
{
    Q_OBJECT

public:
    /** @p refundCents is shown as the refund; @p cardPart adds the note about the bank terminal. */
    CancelSaleDialog(qint64 refundCents, bool cardPart, QWidget* parent = nullptr);

    /** Shows the failure's message and lets the cashier try again or go back. */
    void showFailure(const QString& message);

Q_SIGNALS:
    /** The trimmed reason. */
    void confirmed(const QString& reason);

private:
    void confirm();

    QLineEdit* _reason;
    BusyButton* _confirm;
};

} // namespace korvel
