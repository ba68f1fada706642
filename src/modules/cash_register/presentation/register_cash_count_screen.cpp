/*
 * Wraps the general cash count in a page set up from the business profile and the preferences, and
 * passes its result on to the caller. The caller pushes the page, connects to counted and gets the
 * count through that signal, not as a return value. The exchange rate lookup is also usable by
 * itself.
 */
#include "modules/cash_register/presentation/register_cash_count_screen.h"

#include "korvel_register_shared/exchange_rate.h"
#include "modules/cash_register/presentation/cash_count_screen.h"
#include "repositories/business_profile_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "shared/widgets/root_navigator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

// Gives nothing in two cases: the preference was not set, or ExchangeRate does not accept the
// stored number. Callers then treat dollars as not offered.
std::optional<double> exchangeRateSetting(AppServices& services)
{
    const Preferences& preferences = services.preferences();
    if (!preferences.contains(PreferenceKey::ExchangeRateMxnPerUsd))
        return std::nullopt;
    // Dollars in the drawer count at the rate the sales took them at.
    const std::optional<ExchangeRate> rate
        = ExchangeRate::fromSetting(preferences.doubleValue(PreferenceKey::ExchangeRateMxnPerUsd));
    return rate ? std::optional(rate->pesosPerDollar()) : std::nullopt;
}

RegisterCashCountScreen::RegisterCashCountScreen(AppServices& services, const QString& title,
                                                 const std::optional<CashCount>& initial, qint64 largestTotalCents,
                                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("registerCashCountScreen"));
    setProperty("korvelPage", true);
    auto* layout = new QVBoxLayout(this);
    const std::optional<BusinessProfile>& profile = services.businessProfile().profile();
    const std::optional<double> rate = exchangeRateSetting(services);
    try {
        // Without a profile the count uses the simple mode and passes on whatever the decoder
        // gives for a missing list. A decoder that throws does so before the inner screen is
        // constructed, so the layout is still empty when the handler adds its message.
        auto* screen = new CashCountScreen({
            .title = title,
            .mode = profile ? profile->cashCountMode : CashCount::SimpleMode.toString(),
            .initial = initial,
            .billValues = BusinessProfileRepository::decodeDenominationsList(
                profile ? profile->cashDenominationBillsJson : std::nullopt),
            .coinValues = BusinessProfileRepository::decodeDenominationsList(
                profile ? profile->cashDenominationCoinsJson : std::nullopt),
            .offerSecondCurrency = rate.has_value(),
            .settingsExchangeRate = rate,
            .largestTotalCents = largestTotalCents,
        });
        layout->addWidget(screen);
        // Focus given to this page goes on to the count inside it.
        setFocusProxy(screen);
        // The count is emitted before the page is popped, so receivers run while the page still
        // exists. Outside a navigator the signal is still sent and nothing is closed.
        connect(screen, &CashCountScreen::saved, this, [this](const CashCount& count) {
            Q_EMIT counted(count);
            if (RootNavigator* navigator = RootNavigator::of(this))
                navigator->pop();
        });
    } catch (const KorvelError& error) {
        // A damaged denomination list in the profile: the count cannot be shown.
        auto* message = new QLabel(QStringLiteral("Error: ") + error.message());
        message->setAlignment(Qt::AlignCenter);
        layout->addWidget(message);
    }
}

// Looks for the navigator before creating anything, so a null answer leaves no screen behind. The
// caller connects to the returned screen after it has been pushed.
RegisterCashCountScreen* RegisterCashCountScreen::push(QWidget* context, AppServices& services, const QString& title,
                                                       const std::optional<CashCount>& initial,
                                                       qint64 largestTotalCents)
{
    RootNavigator* navigator = RootNavigator::of(context);
    if (!navigator)
        return nullptr;
    auto* screen = new RegisterCashCountScreen(services, title, initial, largestTotalCents);
    navigator->push(screen);
    return screen;
}

} // namespace korvel
