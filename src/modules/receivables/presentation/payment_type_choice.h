#pragma once

#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace korvel {

/**
 * The segmented choice of how a payment on account is paid: "Efectivo" (cash, chosen at first),
 * "Tarjeta" (card) and "Otro" (other). Tab reaches the chosen segment only; the arrow keys move the
 * choice, as among radio buttons.
 */
class PaymentTypeChoice : public QWidget
{
    Q_OBJECT

public:
    explicit PaymentTypeChoice(QWidget* parent = nullptr);

    /** "cash", "card" or "other". */
    QString paymentType() const;
    /** The segment of @p paymentType, for tests and focus. */
    QPushButton* segment(const QString& paymentType) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /** Chooses the segment @p step places after the chosen one (wrapping) and focuses it. */
    void step(int step);

    QButtonGroup* _group;
};

} // namespace korvel
