#pragma once

#include "korvel_register_shared/cash_count.h"
#include "korvel_register_shared/entry_bounds.h"

#include <QMap>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace korvel {

class FieldErrorLabel;

/**
 * Counting the cash drawer, either as one typed total ("simple" mode) or per bill and coin value with
 * bags and a second currency (any other mode). Knows nothing of shifts or settings: the caller gives
 * the mode, the value lists and the second currency. "Guardar conteo" emits saved() with the count.
 * Unreadable quantities are left out. An amount field that cannot be read or is past the largest amount
 * shows why under it and keeps its text, and a count whose total does not fit or is past the largest
 * amount says so; "Guardar conteo" saves none of them.
 */
class CashCountScreen : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        QString mode = CashCount::SimpleMode.toString();
        std::optional<CashCount> initial;
        /** Nothing: the default bills. */
        std::optional<QList<qint64>> billValues;
        /** Nothing: the default coins. */
        std::optional<QList<qint64>> coinValues;
        bool offerSecondCurrency = false;
        /** The exchange rate of the settings; fills and locks the rate field. */
        std::optional<double> settingsExchangeRate;
        /**
         * The largest total the count takes: the largest amount that may be entered, or what the drawer
         * is expected to hold when that is more (its accepted sales and cash-ins add up exactly).
         */
        qint64 largestTotalCents = EntryBounds::MaximumAmountCents;
    };

    explicit CashCountScreen(Options options, QWidget* parent = nullptr);

    /** The count the fields hold now. */
    CashCount currentCount() const;

    static constexpr QStringView BagsLabel = u"Bolsas / importe contado";

Q_SIGNALS:
    void saved(const korvel::CashCount& count);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool isSimple() const { return _options.mode == CashCount::SimpleMode; }
    QList<qint64> allValues() const;
    void buildSimpleForm(QVBoxLayout* layout);
    void buildAdvancedForm(QVBoxLayout* layout);
    void addDenominationRow(QVBoxLayout* layout, qint64 valueCents);
    void fillFrom(const CashCount& count);
    void focusAfter(qint64 valueCents);
    /** Explains under @p field what @p errorOf says of its text when it is not empty. */
    FieldErrorLabel* checkAmount(QLineEdit* field, std::function<QString(const QString&)> errorOf);
    void refresh();
    void save();

    Options _options;
    QList<qint64> _bills;
    QList<qint64> _coins;
    QLineEdit* _simpleTotal = nullptr;
    QMap<qint64, QLineEdit*> _quantities;
    QMap<qint64, QLabel*> _rowTotals;
    QLineEdit* _bags = nullptr;
    QLabel* _bagsTotal = nullptr;
    QLabel* _denominationsTotal = nullptr;
    QString _secondaryLabel = QStringLiteral("Dólares");
    QLineEdit* _secondaryAmount = nullptr;
    QLineEdit* _exchangeRate = nullptr;
    QLabel* _converted = nullptr;
    QLabel* _total = nullptr;
    FieldErrorLabel* _countError = nullptr;
    struct AmountCheck
    {
        QLineEdit* field;
        std::function<QString(const QString&)> errorOf;
        FieldErrorLabel* error;
    };
    QList<AmountCheck> _amountChecks;
};

} // namespace korvel
