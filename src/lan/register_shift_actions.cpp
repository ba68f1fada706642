/*
 * Answers the shift requests of a remote register. The shift to work on is found from the
 * session's device id, never from the payload, so a request cannot name another register's shift.
 * Each writing action checks the shift and the payload first, refuses by throwing
 * KorvelLanException with a text in Spanish, and only then calls the cash register repository.
 * Amounts are whole cents throughout.
 */
#include "lan/register_shift_actions.h"

#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/exchange_rate.h"
#include "repositories/business_profile_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/client_repository.h"
#include "repositories/repositories.h"

namespace korvel::RegisterShiftActions {

namespace {

constexpr int historyLength = 20;

/** A closed shift as the remote register shows it. */
KorvelJsonObject shiftSummary(const CashRegister& shift)
{
    // An amount the shift does not have is sent as 0, so the register cannot tell it from a real
    // zero.
    return {{QStringLiteral("id"), shift.id},
            {QStringLiteral("openedAt"), registerDateTimeText(shift.openedAt)},
            {QStringLiteral("closedAt"), registerDateTimeJson(shift.closedAt)},
            {QStringLiteral("expectedCashCents"), shift.expectedCashCents.value_or(0)},
            {QStringLiteral("countedCashCents"), shift.countedCashCents.value_or(0)},
            {QStringLiteral("differenceCents"), shift.differenceCents.value_or(0)},
            {QStringLiteral("countBreakdownJson"), optionalJson(shift.countBreakdownJson)}};
}

/** The newest closed shift in the state: its summary without the opening time. */
KorvelJsonObject lastClosed(const CashRegister& shift)
{
    KorvelJsonObject summary = shiftSummary(shift);
    // Works on a copy built by shiftSummary(), so a field added there reaches the state as well as
    // the history.
    summary.remove(u"openedAt");
    return summary;
}

// The open shift of the session's device, or a refusal in the caller's words, since the same
// missing shift means "nowhere to book this" to a movement and "already done" to a close.
CashRegister requireOpenShift(const RegisterActionContext& context, const QString& refusal)
{
    std::optional<CashRegister> shift = context.repositories.cashRegisters().openRegister(context.session.deviceId);
    if (!shift)
        throw KorvelLanException(refusal);
    return *shift;
}

} // namespace

KorvelJsonObject state(const RegisterActionContext& context)
{
    Repositories& repositories = context.repositories;
    CashRegisterRepository& shifts = repositories.cashRegisters();
    const QString& deviceId = context.session.deviceId;
    const std::optional<BusinessProfile> profile = repositories.businessProfile().getProfile();

    // Stays a default value when the device has no open shift; the "register" key is sent either
    // way. For an open shift the expected cash is asked of the repository on every call, whereas
    // closed shifts show the figure they carry.
    KorvelJsonValue open;
    if (const std::optional<CashRegister> shift = shifts.openRegister(deviceId))
        open = KorvelJsonObject {{QStringLiteral("id"), shift->id},
                                 {QStringLiteral("openedAt"), registerDateTimeText(shift->openedAt)},
                                 {QStringLiteral("initialAmountCents"), shift->initialAmountCents},
                                 {QStringLiteral("expectedCashCents"), shifts.expectedCash(shift->id)}};
    // The first element is used below as the last closed shift, which relies on history()
    // answering the newest first.
    const std::vector<CashRegister> closed = shifts.history(deviceId);
    KorvelJsonArray clients;
    for (const Client& client : repositories.clients().activeClients())
        clients.push_back(KorvelJsonObject {{QStringLiteral("id"), client.id}, {QStringLiteral("name"), client.name}});
    // A setting that gives no rate is sent as a default JSON value, not as a rate of 0.
    const std::optional<ExchangeRate> rate = ExchangeRate::fromSetting(context.pricing.exchangeRate);
    return {{QStringLiteral("userName"), context.session.userName},
            {QStringLiteral("cashCountMode"), profile ? profile->cashCountMode : QStringLiteral("simple")},
            {QStringLiteral("exchangeRateMillis"), rate ? KorvelJsonValue(rate->millis()) : KorvelJsonValue()},
            {QStringLiteral("register"), open},
            {QStringLiteral("lastClosed"),
             closed.empty() ? KorvelJsonValue() : KorvelJsonValue(lastClosed(closed.front()))},
            {QStringLiteral("clients"), std::move(clients)}};
}

KorvelJsonObject openRegister(const RegisterActionContext& context)
{
    CashRegisterRepository& shifts = context.repositories.cashRegisters();
    // Checked before the amount is read, so a repeated request gets the same id and changes
    // nothing: with a shift open on 50000 cents, a second request for 80000 answers that shift,
    // still on 50000.
    if (const std::optional<CashRegister> shift = shifts.openRegister(context.session.deviceId))
        return {{QStringLiteral("registerId"), shift->id}};
    // A missing amount opens the shift with 0 cents.
    const qint64 initial = context.payload.integer(u"initialAmountCents").value_or(0);
    // Tested ahead of the general bound so that a negative fund gets its own message and the next
    // refusal can speak of too large an amount.
    if (initial < 0)
        throw KorvelLanException(QStringLiteral("El fondo no puede ser negativo."));
    if (!EntryBounds::isAcceptedAmount(initial))
        throw KorvelLanException(EntryBounds::tooLargeAmountMessage());
    const CashRegister opened = shifts.open(context.session.deviceId, initial, context.session.userId);
    return {{QStringLiteral("registerId"), opened.id}};
}

KorvelJsonObject cashMovement(const RegisterActionContext& context)
{
    const CashRegister shift = requireOpenShift(context, RegisterMessages::noOpenShift());
    const LanPayloadReader& payload = context.payload;
    const QString operationId = payload.text(u"operationId").value_or(QString());
    const QString type = payload.rawText(u"type").value_or(QString());
    const qint64 amount = payload.integer(u"amountCents").value_or(0);
    const QString reason = payload.text(u"reason").value_or(QString());
    // Missing fields were read as empty text or 0, so they fail here too. The direction is carried
    // by the type alone: taking out 200 cents is "cash_out" with 200, never -200. The reason is
    // not checked, as a movement may go without one.
    if (operationId.isEmpty() || (type != u"cash_in" && type != u"cash_out") || amount <= 0
        || !EntryBounds::isAcceptedAmount(amount))
        throw KorvelLanException(QStringLiteral("Movimiento de efectivo inválido."));
    // The device id is part of the movement's id because operation ids are only told apart within
    // one register: operation 7 of devices A and B gives ids ending in "A:7" and "B:7". Changing
    // this format would make a repeat of an operation saved under the old one look new.
    const QString& deviceId = context.session.deviceId;
    // The id makes a repeat of the same operation by the same register harmless.
    context.repositories.cashRegisters().addMovement(
        {.registerId = shift.id,
         .type = type,
         .amountCents = amount,
         .reason = reason.isEmpty() ? std::nullopt : std::optional(reason),
         .userId = context.session.userId,
         .deviceId = deviceId,
         .idOverride = QStringLiteral("vantrel:") + deviceId + u':' + operationId});
    return {{QStringLiteral("saved"), true}};
}

KorvelJsonObject closeRegister(const RegisterActionContext& context)
{
    // Unlike a repeated opening, a repeated close is refused, because the first one left no open
    // shift to find.
    const CashRegister shift = requireOpenShift(context, QStringLiteral("La caja ya está cerrada."));
    const std::optional<qint64> counted = context.payload.integer(u"countedCashCents");
    const std::optional<QString> breakdown = context.payload.rawText(u"countBreakdownJson");
    // A missing count is refused rather than read as 0, since 0 is a valid count: an empty drawer.
    if (!counted || *counted < 0)
        throw KorvelLanException(QStringLiteral("Conteo de efectivo inválido."));
    // The close itself bounds the count: up to the largest amount, or to what the drawer should hold.
    const CashRegister closed
        = context.repositories.cashRegisters().close(shift, *counted, breakdown, context.session.userId);
    // Taken from the shift that close() answers; the one read above still has its figures from
    // before the close.
    return {{QStringLiteral("expectedCashCents"), closed.expectedCashCents.value_or(0)},
            {QStringLiteral("countedCashCents"), closed.countedCashCents.value_or(0)},
            {QStringLiteral("differenceCents"), closed.differenceCents.value_or(0)}};
}

KorvelJsonObject history(const RegisterActionContext& context)
{
    const std::vector<CashRegister> closed = context.repositories.cashRegisters().history(context.session.deviceId);
    KorvelJsonArray registers;
    // Cuts the list after it is read: of 25 closed shifts the first 20 are sent, of 3 all 3, and
    // with none the array is empty.
    for (std::size_t i = 0; i < closed.size() && i < historyLength; ++i)
        registers.push_back(shiftSummary(closed[i]));
    return {{QStringLiteral("registers"), std::move(registers)}};
}

} // namespace korvel::RegisterShiftActions
