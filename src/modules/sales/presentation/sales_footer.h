#pragma once

#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace korvel {

/**
 * The bottom of the selling screen: "<n> art. · Total: $x", the last payment of this device, and the
 * buttons "Eliminar ticket", "Tickets (F3)", "Reimprimir (F2)" and "Cobrar (F12)". One row from 950
 * pixels wide, a column below that.
 */
class SalesFooter : public QWidget
{
    Q_OBJECT

public:
    explicit SalesFooter(QWidget* parent = nullptr);

    /** @p lastPayment empty hides the second line. */
    void show(int articles, qint64 totalCents, const QString& lastPayment, bool ticketLoaded, bool hasLines);

Q_SIGNALS:
    void deleteTicketClicked();
    void historyClicked();
    void reprintClicked();
    void checkoutClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* _layout = nullptr;
    QBoxLayout* _buttons = nullptr;
    QLabel* _total = nullptr;
    QLabel* _lastPayment = nullptr;
    QPushButton* _delete = nullptr;
    QPushButton* _checkout = nullptr;
};

} // namespace korvel
