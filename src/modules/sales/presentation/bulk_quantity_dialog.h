#pragma once

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace korvel {

/**
 * The quantity of a product sold by weight, volume or length, typed as a quantity or as an amount of
 * money: Tab switches between the two, Enter or the confirm button submits, Esc closes. Used for an
 * existing ticket line (forLine) and for a product about to be added (forProduct). The dialog only
 * reads the input; submitted() hands the quantity to the caller, who closes it with accept().
 */
class BulkQuantityDialog : public QDialog
{
    Q_OBJECT

public:
    /** The dialog of a ticket line: starts with the line's quantity and subtotal. */
    static BulkQuantityDialog* forLine(const QString& productName, const QString& unit, qint64 unitPriceCents,
                                       double quantity, qint64 subtotalCents, QWidget* parent);
    /** The dialog of a product being added: both fields empty. */
    static BulkQuantityDialog* forProduct(const QString& displayName, const QString& unit, qint64 salePriceCents,
                                          QWidget* parent);

    bool amountMode() const { return _amountMode; }
    /** The quantity the input gives now: above zero, or nothing. */
    std::optional<double> quantity() const;

Q_SIGNALS:
    void submitted(double quantity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Texts
    {
        QString title;
        QString priceLine;
        QString quantitySegment;
        QString amountSegment;
        QString amountLabel;
        QString confirm;
        QString quantityObjectName;
        QString amountObjectName;
    };

    BulkQuantityDialog(const Texts& texts, const QString& unit, qint64 unitPriceCents, QWidget* parent);
    void setMode(bool amount);
    void updatePreviews();
    void submit();

    QString _unit;
    qint64 _unitPriceCents;
    bool _amountMode = false;
    QPushButton* _quantitySegment = nullptr;
    QPushButton* _amountSegment = nullptr;
    QStackedWidget* _pages = nullptr;
    QLineEdit* _quantityField = nullptr;
    QLineEdit* _amountField = nullptr;
    QLabel* _quantityPreview = nullptr;
    QLabel* _amountPreview = nullptr;
};

} // namespace korvel
