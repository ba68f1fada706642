// What the screen reports as stored is on the disk: a power cut right after a sale, a cash movement, a
// payment on account or a stock move loses none of them. The disk is modelled by PowerCutVfs, which keeps
// of each file only what SQLite synced; the files it leaves are opened as the next start would.
#include "repositories/cash_register_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/receivables_repository.h"
#include "stored_sale_fixture.h"
#include "support/case_name.h"
#include "support/power_cut_vfs.h"

#include <functional>
#include <ostream>

namespace korvel::test {
namespace {

/** Installed before the database of the fixture opens, so that all its files go through the model. */
class PowerCutDisk
{
protected:
    PowerCutVfs disk;
};

struct StoredWrite
{
    const char* name;
    /** What the cashier does. */
    std::function<void(Repositories&, const CashRegister& shift)> write;
    /** A value that the write changes. */
    const char* probe;

    friend void PrintTo(const StoredWrite& write, std::ostream* out) { *out << write.name; }
};

class AStoredWrite : protected PowerCutDisk, public StoredSaleTest, public ::testing::WithParamInterface<StoredWrite>
{
protected:
    AStoredWrite()
    {
        rice = addProduct(QStringLiteral("Arroz"), {.priceCents = 2500, .stock = 20});
        db.execute(QStringLiteral("INSERT INTO clients (id, name) VALUES ('c-1', 'Ana')"));
        // Whatever came before the write under test is on the disk.
        db.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    }

    /** @p sql's one value, as text, on the files that a power cut now leaves. */
    QString afterPowerCut(const QString& sql)
    {
        TempFolder restarted;
        disk.cutPower(restarted.path());
        auto connection = SqlConnection::open(restarted.filePath(QStringLiteral("korvel_pos.sqlite")));
        return connection->scalar(sql).value_or(SqlValue()).toText();
    }

    Product rice;
};

TEST_P(AStoredWrite, IsOnTheDiskWhenTheCallReturns)
{
    const QString probe = QString::fromLatin1(GetParam().probe);
    const QString before = db.scalar(probe)->toText();
    GetParam().write(repositories, shift);
    const QString stored = db.scalar(probe)->toText();
    ASSERT_NE(stored, before);

    EXPECT_EQ(afterPowerCut(probe), stored) << "a power cut right after the write lost it";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, AStoredWrite,
    ::testing::Values(StoredWrite {"Sale",
                                   [](Repositories& r, const CashRegister& shift) {
                                       CheckoutRequest request;
                                       request.lines.push_back(
                                           CartLine {*r.products().getById(QStringLiteral("p-Arroz")), 2, 0,
                                                     std::nullopt, std::nullopt});
                                       request.paymentType = QStringLiteral("cash");
                                       request.registerId = shift.id;
                                       request.deviceId = QStringLiteral("KV-TEST");
                                       request.userId = QStringLiteral("u-1");
                                       r.sales().checkout(request);
                                   },
                                   "SELECT count(*) FROM sales"},
                      StoredWrite {"CashMovement",
                                   [](Repositories& r, const CashRegister& shift) {
                                       r.cashRegisters().addMovement({.registerId = shift.id,
                                                                      .type = QStringLiteral("cash_in"),
                                                                      .amountCents = 50000,
                                                                      .reason = QStringLiteral("Cambio"),
                                                                      .userId = QStringLiteral("u-1"),
                                                                      .deviceId = QStringLiteral("KV-TEST")});
                                   },
                                   "SELECT count(*) FROM cash_movements"},
                      StoredWrite {"PaymentOnAccount",
                                   [](Repositories& r, const CashRegister& shift) {
                                       const Receivable debt
                                           = r.receivables().createManual({.amountCents = 3000,
                                                                           .clientId = QStringLiteral("c-1"),
                                                                           .deviceId = QStringLiteral("KV-TEST"),
                                                                           .userId = QStringLiteral("u-1")});
                                       r.receivables().recordPayment({.amountCents = 1000,
                                                                      .deviceId = QStringLiteral("KV-TEST"),
                                                                      .paymentType = QStringLiteral("cash"),
                                                                      .receivableId = debt.id,
                                                                      .registerId = shift.id,
                                                                      .userId = QStringLiteral("u-1")});
                                   },
                                   "SELECT count(*) FROM receivable_payments"},
                      StoredWrite {"StockMove",
                                   [](Repositories& r, const CashRegister&) {
                                       r.inventory().adjustProductStock(QStringLiteral("p-Arroz"),
                                                                        QStringLiteral("Merma"), -3);
                                   },
                                   "SELECT quantity FROM product_stock WHERE product_id = 'p-Arroz'"}),
    CaseName());

} // namespace
} // namespace korvel::test
