/*
 * Takes a sale through checkout and then through a return, a payment on account or a cancellation,
 * within one shift opened when the fixture is built. sell() gives back the stored sale, and the
 * other helpers use its id to find its items, return rows or receivable in the database. The
 * shift, device and user set up at construction go into the requests, so their money lands on the
 * same register. A Sale that a test holds is a snapshot: after a later step, reread() fetches the
 * stored row again.
 */
#pragma once

#include "repositories/cash_register_repository.h"
#include "repositories/medicine_repository.h"
#include "repositories/receivables_repository.h"
#include "repositories/returns_repository.h"
#include "sale_test_fixture.h"

namespace korvel::test {

/** How a stored sale was paid, for StoredSaleTest::sell. */
struct SalePayment
{
    // sell() compares this with "credit" to decide whether the sale gets a client.
    QString type = QStringLiteral("cash");
    // An amount left out reaches checkout as absent, which is not the same as a zero.
    std::optional<qint64> cash;
    std::optional<qint64> card;
    std::optional<qint64> tendered;
    std::optional<qint64> change;
    qint64 discount = 0;
};

/** Sales stored through checkout on an open shift of u-1, and what returns and cancellations leave behind. */
class StoredSaleTest : public SaleTest
{
protected:
    StoredSaleTest()
    {
        // The user goes in first, since the shift is opened in its name and setActing names it
        // too.
        addUser(userId, QStringLiteral("owner"));
        shift = repositories.cashRegisters().open(deviceId, 0, userId);
        repositories.setActing({userId, deviceId});
    }

    // Amounts go to checkout as given and none is worked out here: a test that pays 5000 for a
    // sale of 3000 has to state the change of 2000 itself.
    Sale sell(const std::vector<std::pair<Product, double>>& lines, const SalePayment& payment = {})
    {
        CheckoutRequest r;
        for (const auto& [product, quantity] : lines)
            r.lines.push_back(CartLine {product, quantity, 0, std::nullopt, std::nullopt});
        r.paymentType = payment.type;
        r.cashAmountCents = payment.cash;
        r.cardAmountCents = payment.card;
        r.tenderedCents = payment.tendered;
        r.changeCents = payment.change;
        r.discountTotalCents = payment.discount;
        r.registerId = shift.id;
        r.deviceId = deviceId;
        r.userId = userId;
        if (payment.type == u"credit")
            r.clientId = clientId();
        return sales().checkout(r);
    }

    // Inserts the client on the first call and finds it on later ones, so several credit sales in
    // a test share it and the fixed id is not inserted twice.
    QString clientId()
    {
        if (!db.scalar(QStringLiteral("SELECT 1 FROM clients WHERE id = 'c-1'")))
            db.execute(QStringLiteral("INSERT INTO clients (id, name) VALUES ('c-1', 'Cliente')"));
        return QStringLiteral("c-1");
    }

    std::vector<SaleItem> items(const Sale& sale) { return sales().watchItems(sale.id); }
    // The result is dereferenced at once, so the sale must already be stored.
    Sale reread(const Sale& sale) { return *sales().watchOne(sale.id); }

    // Each pair is a position in items(sale) and the quantity to give back: {{0, 1}} returns one
    // unit of the first item. The result is the cash part of the refund, in cents.
    qint64 returnLines(const Sale& sale, const std::vector<std::pair<size_t, double>>& lines,
                       const QString& reason = QStringLiteral("dañado"))
    {
        const std::vector<SaleItem> all = items(sale);
        ReturnRequest request {
            .deviceId = deviceId, .reason = reason, .registerId = shift.id, .sale = sale, .userId = userId};
        // at() throws on a position past the sale's items, so a wrong index fails the test.
        for (const auto& [index, quantity] : lines)
            request.lines.push_back({all.at(index), quantity});
        return repositories.returns().process(request).cashCents;
    }

    /** The refund cash movements of the shift, oldest first. */
    std::vector<qint64> refunds()
    {
        std::vector<qint64> amounts;
        // The query does not filter by register: it matches the shift as long as a test opens no
        // other one.
        for (const auto& row : db.rows(QStringLiteral("SELECT amount_cents FROM cash_movements WHERE type = 'refund'"
                                                      " ORDER BY rowid")))
            amounts.push_back(row[0].toInteger());
        return amounts;
    }

    // Reads the refund kept on each return row of this sale, in the order stored, while refunds()
    // reads the cash movements.
    std::vector<qint64> refundRows(const Sale& sale)
    {
        std::vector<qint64> amounts;
        for (const auto& row : db.rows(QStringLiteral("SELECT refund_cents FROM sale_returns WHERE sale_id = ?"
                                                      " ORDER BY rowid"),
                                       {sale.id}))
            amounts.push_back(row[0].toInteger());
        return amounts;
    }

    // Needs a sale that left a receivable, such as one paid with "credit".
    Receivable receivableOf(const Sale& sale)
    {
        return *repositories.receivables().findBySource(QStringLiteral("sale"), sale.id);
    }

    /** A payment on account as the receivables screen stores it: the row and the lower balance. */
    void payOnAccount(const Sale& sale, qint64 amount, const QString& type)
    {
        // The balance is read again on each call, so payments in a row build on one another.
        const Receivable receivable = receivableOf(sale);
        db.execute(QStringLiteral("INSERT INTO receivable_payments (id, receivable_id, register_id, user_id,"
                                  " amount_cents, payment_type) VALUES (?, ?, ?, ?, ?, ?)"),
                   {QUuid::createUuid().toString(QUuid::WithoutBraces), receivable.id, shift.id, userId, amount, type});
        // From 3000, a payment of 1000 leaves 2000 and "open"; another of 2000 leaves 0 and
        // "paid". Only an exact zero closes the account, so the amount must not exceed the
        // balance.
        const qint64 balance = receivable.balanceCents - amount;
        db.execute(QStringLiteral("UPDATE receivables SET balance_cents = ?, status = ? WHERE id = ?"),
                   {balance, balance == 0 ? QStringLiteral("paid") : QStringLiteral("open"), receivable.id});
    }

    // Hands back what the repository reports as stock it did not restore.
    std::vector<StockNotRestored> cancel(const Sale& sale, const QString& reason = QStringLiteral("error de captura"))
    {
        return sales().cancel(
            {.deviceId = deviceId, .reason = reason, .registerId = shift.id, .sale = sale, .userId = userId});
    }

    CashRegister shift;
};

} // namespace korvel::test
