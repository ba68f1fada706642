#pragma once

#include "korvel_register_shared/cash_count.h"
#include "korvel_register_shared/entry_bounds.h"

#include <QWidget>

namespace korvel {

class AppServices;

/**
 * The cash count as the register pushes it: the business profile's count mode and denominations and,
 * when an exchange rate is set, dollars as second currency. "Guardar conteo" emits counted() and
 * closes the page; Escape closes it without a count (the caller keeps what it had).
 */
class RegisterCashCountScreen : public QWidget
{
    Q_OBJECT

public:
    /** @p largestTotalCents: see CashCountScreen::Options::largestTotalCents. */
    RegisterCashCountScreen(AppServices& services, const QString& title, const std::optional<CashCount>& initial,
                            qint64 largestTotalCents = EntryBounds::MaximumAmountCents, QWidget* parent = nullptr);

    /** Pushes a new screen on the root navigator of @p context (nullptr without one); connect counted(). */
    static RegisterCashCountScreen* push(QWidget* context, AppServices& services, const QString& title,
                                         const std::optional<CashCount>& initial,
                                         qint64 largestTotalCents = EntryBounds::MaximumAmountCents);

Q_SIGNALS:
    void counted(const korvel::CashCount& count);
};

/** The exchange rate of the settings as sales use it (pesos per US dollar, to the thousandth), or nothing. */
std::optional<double> exchangeRateSetting(AppServices& services);

} // namespace korvel
