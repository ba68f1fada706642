#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/printer_settings_repository.h"
#include "modules/checkout/presentation/checkout_screen.h"
#include "modules/sales/presentation/bulk_quantity_dialog.h"
#include "modules/sales/presentation/sales_screen.h"
#include "modules/sales/presentation/ticket_item_delegate.h"
#include "modules/sales/presentation/ticket_items_model.h"
#include "modules/shell_fixture.h"
#include "repositories/cash_register_repository.h"
#include "repositories/family_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/ticket_repository.h"
#include "services/active_ticket_state.h"
#include "services/printing_services.h"
#include "shared/widgets/snack_bar.h"
#include "support/statement_counter.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// Waits for a condition and fails the test (not only Qt's own log) when it never holds.
#define WAIT_TRUE(condition) EXPECT_TRUE(test::waitUntil([&] { return bool(condition); })) << #condition
#define WAIT_EQ(actual, expected) EXPECT_TRUE(test::waitUntilEquals([&] { return (actual); }, (expected))) << #actual

/** Holds the database worker from its creation until release(): what is submitted meanwhile waits. */
class HeldWorker
{
public:
    explicit HeldWorker(AppServices& services)
    {
        services.db().worker().post([released = _released] {
            while (!*released)
                QThread::msleep(1);
        });
    }
    ~HeldWorker() { release(); }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    void release() { *_released = true; }

private:
    std::shared_ptr<std::atomic<bool>> _released = std::make_shared<std::atomic<bool>>(false);
};

/**
 * Holds read threads with bulk reads (a backup, a tablet's snapshot, a year's report) from its creation
 * until release(): @p count of them are asked for, and begun() says how many the pool started.
 */
class HeldBulkReads
{
public:
    HeldBulkReads(AppServices& services, int count)
    {
        for (int i = 0; i < count; ++i) {
            (void)services.db().readBulk([released = _released, begun = _begun](Repositories&) {
                ++*begun;
                while (!*released)
                    QThread::msleep(1);
                return 0;
            });
        }
    }
    ~HeldBulkReads() { release(); }
    HeldBulkReads(const HeldBulkReads&) = delete;
    HeldBulkReads& operator=(const HeldBulkReads&) = delete;

    int begun() const { return *_begun; }
    void release() { *_released = true; }

private:
    std::shared_ptr<std::atomic<bool>> _released = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> _begun = std::make_shared<std::atomic<int>>(0);
};

enum class Capitals
{
    /** Shift pressed before each capital and released after it. */
    ShiftEach,
    /** One Shift held over the capitals in a row. */
    ShiftHeld,
    /** Caps Lock on before the capitals in a row and off after them. */
    CapsLock,
};

/**
 * The selling screen over a database with an open shift and a small catalogue: "Leche" by the piece
 * (code 750100, $15.00), "Jamón" by the kg (code 200, $25.00), "Refresco" with a 6-pack preset (code 300),
 * "Queso" with "piece" and "amount" modes (code 400) and the inactive "Viejo" (code 500).
 */
class SalesScreenTest : public test::ShellFixture
{
protected:
    SalesScreenTest()
    {
        services.currentUser().setCurrentUserId(u"cashier-1"_s);
        services.currentUser().setAuthenticated();
        addProduct(u"p-leche"_s, u"Leche"_s, u"750100"_s, 1500, u"pieza"_s);
        addProduct(u"p-jamon"_s, u"Jamón"_s, u"200"_s, 2500, u"kg"_s);
        addProduct(u"p-refresco"_s, u"Refresco"_s, u"300"_s, 1000, u"pieza"_s);
        addProduct(u"p-queso"_s, u"Queso"_s, u"400"_s, 2000, u"kg"_s);
        addProduct(u"p-viejo"_s, u"Viejo"_s, u"500"_s, 900, u"pieza"_s, false);
        addMode(u"p-refresco"_s, u"piece"_s, std::nullopt, std::nullopt, 0);
        addMode(u"p-refresco"_s, u"preset"_s, 6.0, 5000, 1, u"Six"_s);
        addMode(u"p-queso"_s, u"piece"_s, std::nullopt, std::nullopt, 0);
        addMode(u"p-queso"_s, u"amount"_s, std::nullopt, std::nullopt, 1);
    }

    ~SalesScreenTest() override { window.close(); }

    void addProduct(const QString& id, const QString& name, const QString& code, qint64 price, const QString& unit,
                    bool active = true)
    {
        runAndWait([=](Repositories& r) {
            auto product = ProductsCompanion::insert(id, QString(u"I-"_s + code), name, price);
            product.unit = unit;
            product.active = active;
            r.database().connection().insert(ProductsTable(), product);
            r.database().connection().execute(
                u"INSERT INTO product_codes (id, product_id, code, code_type) VALUES (?, ?, ?, 'upc_primary')"_s,
                {QString(u"c-"_s + id), id, code});
            r.database().connection().execute(
                u"INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, 1000)"_s,
                {QString(u"s-"_s + id), id});
        });
    }

    void addMode(const QString& productId, const QString& type, std::optional<double> quantity,
                 std::optional<qint64> price, int order, const QString& label = {})
    {
        runAndWait([=](Repositories& r) {
            r.database().connection().execute(
                u"INSERT INTO sale_modes (id, product_id, mode_type, label, preset_quantity, preset_price_cents, "
                "sort_order) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                {QString(productId + type), productId, type, label.isEmpty() ? SqlValue() : SqlValue(label),
                 quantity ? SqlValue(*quantity) : SqlValue(), price ? SqlValue(*price) : SqlValue(), order});
        });
    }

    void openShift()
    {
        const QString device = services.deviceId();
        runAndWait([device](Repositories& r) { r.cashRegisters().open(device, 0, u"cashier-1"_s); });
    }

    void start(bool withShift = true)
    {
        if (withShift)
            openShift();
        screen = new SalesScreen(services, [this] { ++managementOpened; });
        show(screen);
        if (withShift) {
            WAIT_TRUE(screen->activeTicketId().has_value());
            WAIT_EQ(window.focusWidget(), search());
        }
    }

    QLineEdit* search() { return screen->findChild<QLineEdit*>(u"salesSearchLineEdit"_s); }
    QString label(const char* name) { return screen->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    QString snack() { return SnackBar::of(&window)->currentMessage(); }
    QWidget* target() { return test::keyTarget(window); }
    void type(const QString& text) { QTest::keyClicks(target(), text); }
    void key(Qt::Key k, const QString& text = {}, bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, text, repeat);
        QApplication::sendEvent(target(), &event);
    }
    void scan(const QString& text)
    {
        type(text);
        key(Qt::Key_Return);
    }

    std::vector<TicketItem> lines()
    {
        const QString ticketId = *screen->activeTicketId();
        return linesOf(ticketId);
    }
    std::vector<TicketItem> linesOf(const QString& ticketId)
    {
        return runAndWait([ticketId](Repositories& r) { return r.tickets().watchItems(ticketId); });
    }
    /** A second open ticket, "Espera", parked with one "Queso". */
    QString parkTicketWithQueso()
    {
        const QString device = services.deviceId();
        return runAndWait([device](Repositories& r) {
            const Ticket ticket = r.tickets().create(device, u"cashier-1"_s, u"Espera"_s);
            r.tickets().addProduct(ticket.id, *r.products().getById(u"p-queso"_s), 1.0);
            return ticket.id;
        });
    }
    QLabel* waitingScans() { return screen->findChild<QLabel*>(u"waitingScansLabel"_s); }
    /** Waits until the ticket has @p count lines and the list shows them. */
    bool hasLines(int count)
    {
        return test::waitUntil([&] { return int(lines().size()) == count && screen->shownLineCount() == count; });
    }
    double quantityOf(const QString& productId)
    {
        for (const TicketItem& line : lines())
            if (line.productId == productId)
                return line.quantity;
        return 0;
    }
    QDialog* modal() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }
    void click(QDialog* dialog, const QString& text)
    {
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == text)
                return QTest::mouseClick(button, Qt::LeftButton);
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    /**
     * Presses @p text's keys ("\n" is Enter) at the window system's times @p ms, each to the widget that
     * has the focus at that moment, with no wait between them: the till tells them by their own times,
     * whatever the load of the machine.
     */
    void pressAt(const std::vector<qint64>& ms, const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i)
            pressKeyAt(keyClock + ms.at(size_t(i)), text.at(i));
        keyClock += ms.back() + 10 * TillTicketController::HoldMs;
    }
    /**
     * Presses @p c ("\n" is Enter) at the window system's time @p ms, to the widget that has the focus; @p autoRepeat
     * flags it as the repeat of a key held down.
     */
    void pressKeyAt(qint64 ms, QChar c, bool autoRepeat = false)
    {
        const bool enter = c == u'\n';
        QKeyEvent event(QEvent::KeyPress, enter ? Qt::Key_Return : Qt::Key(c.toUpper().unicode()), Qt::NoModifier,
                        enter ? u"\r"_s : QString(c), autoRepeat);
        event.setTimestamp(quint64(ms));
        QApplication::sendEvent(target(), &event);
    }
    /**
     * Keys as the window system sends them, @p pace ms apart by its clock, right behind the keys of the
     * call before: each to the window that had the keyboard when the key before it was taken, as a window
     * shown meanwhile gets the keyboard only behind the keys already on their way; and, as Qt does, a key
     * reaching a window that a modal one blocks is dropped.
     */
    void windowSystemTypesAt(qint64 pace, const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            keyClock += pace;
            QWidget* modal = QApplication::activeModalWidget();
            QWidget* keyboard = keyboardWindow ? keyboardWindow.data() : &window;
            keyboardWindow = modal ? modal : &window;
            if (modal != nullptr && keyboard != modal)
                continue;
            const bool enter = text.at(i) == u'\n';
            QKeyEvent event(QEvent::KeyPress, enter ? Qt::Key_Return : Qt::Key(text.at(i).toUpper().unicode()),
                            Qt::NoModifier, enter ? u"\r"_s : QString(text.at(i)));
            event.setTimestamp(quint64(keyClock));
            QWidget* focused = keyboard->focusWidget();
            QApplication::sendEvent(focused != nullptr ? focused : keyboard, &event);
        }
    }
    /**
     * A keyboard-wedge scanner types @p code and Enter, @p pace ms a key by the window system's clock, each key to
     * the widget that has the focus, as the window system hands its keys on: each key pressed then released,
     * modifiers as keys of their own, a capital carrying Shift when Shift makes it.
     */
    void scannerTypesCapitals(const QString& code, Capitals capitals, qint64 pace)
    {
        qint64 at = keyClock;
        const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
            QKeyEvent event(type, key, modifiers, text);
            event.setTimestamp(quint64(type == QEvent::KeyPress ? (at += pace) : at + 1));
            QApplication::sendEvent(target(), &event);
        };
        const auto tap = [&](int key, Qt::KeyboardModifiers modifiers, const QString& text) {
            send(QEvent::KeyPress, key, modifiers, text);
            send(QEvent::KeyRelease, key, modifiers, text);
        };
        bool shiftDown = false;
        for (qsizetype i = 0; i < code.size(); ++i) {
            const QChar ch = code.at(i);
            const bool capital = ch.isUpper();
            const bool first = capital && (i == 0 || !code.at(i - 1).isUpper());
            const bool last = capital && (i + 1 == code.size() || !code.at(i + 1).isUpper());
            const bool shifted = capital && capitals != Capitals::CapsLock;
            if (first && capitals == Capitals::CapsLock)
                tap(Qt::Key_CapsLock, Qt::NoModifier, {});
            if (shifted && !shiftDown) {
                send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, {});
                shiftDown = true;
            }
            const int key = ch.isLetterOrNumber() ? ch.toUpper().unicode() : ch.unicode();
            tap(key, shifted ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
            if (shiftDown && (capitals == Capitals::ShiftEach || last)) {
                send(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, {});
                shiftDown = false;
            }
            if (last && capitals == Capitals::CapsLock)
                tap(Qt::Key_CapsLock, Qt::NoModifier, {});
        }
        tap(Qt::Key_Return, Qt::NoModifier, u"\r"_s);
        keyClock = at + 10 * TillTicketController::HoldMs;
    }
    /** A scanner typing @p text at @p pace ms a key, as pressAt. */
    void scannerTypesAt(qint64 pace, const QString& text)
    {
        std::vector<qint64> ms;
        for (qsizetype i = 0; i < text.size(); ++i)
            ms.push_back(i * pace);
        pressAt(ms, text);
    }
    /** A person typing @p text at 300 ms a key, as pressAt: what Enter sends is looked up as a code or a name. */
    void personTypes(const QString& text)
    {
        std::vector<qint64> ms;
        for (qsizetype i = 0; i < text.size(); ++i)
            ms.push_back(i * 300);
        pressAt(ms, text);
    }
    /** Types @p text by hand: each key well after the one before, slower than any scanner. */
    void typeByHand(const QString& text)
    {
        for (const QChar c : text) {
            QTest::qWait(2 * TillTicketController::HoldMs);
            if (c == u'\n')
                QTest::keyClick(target(), Qt::Key_Return);
            else
                QTest::keyClick(target(), c.toLatin1());
        }
    }
    std::vector<QString> productsOf(const std::vector<TicketItem>& items)
    {
        std::vector<QString> ids;
        for (const TicketItem& line : items)
            ids.push_back(line.productId);
        return ids;
    }
    /** Barcodes of thirteen digits, as a scanner reads them: rice, beans and sugar by the piece. */
    void addGroceries()
    {
        addProduct(u"p-arroz"_s, u"Arroz"_s, u"7503000000016"_s, 3200, u"pieza"_s);
        addProduct(u"p-frijol"_s, u"Frijol"_s, u"7503000000023"_s, 2800, u"pieza"_s);
        addProduct(u"p-azucar"_s, u"Azúcar"_s, u"7503000000030"_s, 2600, u"pieza"_s);
    }
    /** Whether an error naming @p text shows or waits its turn in the window. */
    bool saysInSight(const QString& text)
    {
        SnackBar* bar = SnackBar::of(&window);
        return bar->currentMessage().contains(text) || bar->pendingMessages().join(u'\n').contains(text);
    }

    /** Scans one "Leche" and opens the checkout page with $20.00 typed as cash, F1 still to press. */
    void chargeOneLeche()
    {
        scan(u"750100"_s);
        ASSERT_TRUE(hasLines(1));
        key(Qt::Key_F12);
        WAIT_TRUE(window.findChild<CheckoutScreen*>() != nullptr);
        WAIT_TRUE(window.findChild<CheckoutScreen*>()->amountToCharge() == 1500);
        type(u"20"_s);
    }

    SalesScreen* screen = nullptr;
    /** The window the window system sends keys to (see windowSystemTypesAt). */
    QPointer<QWidget> keyboardWindow;
    int managementOpened = 0;
    /** The window system's clock for pressAt, well past the times of the keys without one. */
    qint64 keyClock = 100'000'000;
};

TEST_F(SalesScreenTest, NoShiftSentenceUntilAShiftOpensThenTicketOne)
{
    start(false);
    WAIT_EQ(label("salesMessageLabel"),
            u"No hay una caja abierta en este dispositivo. Ve a Corte para abrir el turno antes de vender."_s);
    openShift();
    WAIT_TRUE(screen->activeTicketId().has_value());
    WAIT_EQ(label("linesMessageLabel"), u"Ticket vacío. Busca o escanea un producto."_s);
    WAIT_EQ(label("footerTotalLabel"), u"0 art. · Total: $0.00"_s);
    WAIT_EQ(screen->findChild<QPushButton*>(u"ticketPill"_s)->text(), u"Ticket #1"_s);
    EXPECT_FALSE(screen->findChild<QPushButton*>(u"checkoutButton"_s)->isEnabled());
    EXPECT_EQ(search()->placeholderText(), u"Nombre o código de barras  (ej. 2*código)"_s);
}

TEST_F(SalesScreenTest, ScannerAndNameSearchAddAndMerge)
{
    start();
    scan(u"750100"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(quantityOf(u"p-leche"_s), 1);
    EXPECT_EQ(search()->text(), QString());
    EXPECT_EQ(screen->selectedLineId(), lines()[0].id);
    scan(u"750100"_s);
    WAIT_EQ(quantityOf(u"p-leche"_s), 2.0);
    personTypes(u"leche\n"_s);
    WAIT_EQ(quantityOf(u"p-leche"_s), 3.0);
    WAIT_EQ(label("footerTotalLabel"), u"3 art. · Total: $45.00"_s);
    personTypes(u"zzzz\n"_s);
    WAIT_EQ(snack(), u"No se encontró \"zzzz\": ningún producto tiene ese código o nombre."_s);
    EXPECT_EQ(lines().size(), 1u);
    WAIT_EQ(search()->selectedText(), u"zzzz"_s);
}

// "Jabón Rosa 150 g" has the barcode 7502000000019, which holds "20000000". A scanner's "20000000" is no
// product's code: it is named and sells nothing, though a name search would find the soap. A short code
// scanned sells its product; a name typed by hand is still searched.
TEST_F(SalesScreenTest, AScannedCodeSellsOnlyTheProductWithThatExactCode)
{
    addProduct(u"p-jabon"_s, u"Jabón Rosa 150 g"_s, u"7502000000019"_s, 1600, u"pieza"_s);
    start();
    scannerTypesAt(5, u"20000000\n"_s);
    WAIT_EQ(snack(), u"No se encontró el código \"20000000\". Verifica e intenta de nuevo."_s);
    EXPECT_TRUE(lines().empty());
    WAIT_EQ(search()->selectedText(), u"20000000"_s);

    scannerTypesAt(30, u"750100\n"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(quantityOf(u"p-leche"_s), 1);
    personTypes(u"jab\n"_s);
    ASSERT_TRUE(hasLines(2));
    EXPECT_EQ(quantityOf(u"p-jabon"_s), 1);
}

// Jamón asks its weight; behind the question a scanner sends the milk's code of six keys at 5 ms a key.
// It is the till's: the question does not read it as 750.1 kg, and the milk is sold once it is answered.
TEST_F(SalesScreenTest, AShortCodeScannedBehindTheQuantityQuestionIsTheTills)
{
    start();
    scan(u"200"_s);
    WAIT_TRUE(modal() != nullptr);
    const QPointer<QLineEdit> quantity = modal()->findChild<QLineEdit*>(u"bulkProductQuantity"_s);
    ASSERT_NE(quantity, nullptr);
    WAIT_TRUE(target() == quantity);

    scannerTypesAt(5, u"750100\n"_s);
    ASSERT_TRUE(quantity) << "the question stays open";
    EXPECT_EQ(quantity->text(), QString()) << "no scanned digit reached the question";
    EXPECT_TRUE(lines().empty()) << "the milk waits for the answer";

    personTypes(u"0.4\n"_s);
    ASSERT_TRUE(hasLines(2));
    EXPECT_EQ(productsOf(lines()), (std::vector<QString> {u"p-jamon"_s, u"p-leche"_s}));
    EXPECT_DOUBLE_EQ(quantityOf(u"p-jamon"_s), 0.4);
    EXPECT_DOUBLE_EQ(quantityOf(u"p-leche"_s), 1);
}

struct PrefixCase
{
    const char* name;
    QString typed;
    QString productId;
    double quantity;
    QString message;
};

class SalesPrefixTest : public SalesScreenTest, public testing::WithParamInterface<PrefixCase>
{
};

TEST_P(SalesPrefixTest, QuantityPrefix)
{
    start();
    const PrefixCase& c = GetParam();
    // Set as a whole: the field's filter lets an asterisk in only behind 1 to 4 digits when typed.
    search()->setText(c.typed);
    key(Qt::Key_Return);
    if (c.message.isEmpty()) {
        ASSERT_TRUE(hasLines(1));
        EXPECT_DOUBLE_EQ(quantityOf(c.productId), c.quantity);
        EXPECT_EQ(search()->text(), QString());
    } else {
        WAIT_EQ(snack(), c.message);
        EXPECT_TRUE(lines().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SalesPrefixTest,
    testing::Values(
        PrefixCase {"ThreePieces", u"3*750100"_s, u"p-leche"_s, 3, {}},
        PrefixCase {"GramsOnKg", u"150*200"_s, u"p-jamon"_s, 0.15, {}},
        PrefixCase {"KilosWithComma", u"1,5*200"_s, u"p-jamon"_s, 1.5, {}},
        PrefixCase {"InactiveWithPrefix", u"2*500"_s, u"p-viejo"_s, 2, {}},
        PrefixCase {
            "DecimalPieces", u"2.5*750100"_s, {}, 0, u"Para productos por pieza usa cantidad entera (ej. 3*código)."_s},
        PrefixCase {
            "ZeroPieces", u"0*750100"_s, {}, 0, u"Para productos por pieza usa cantidad entera (ej. 3*código)."_s},
        PrefixCase {"TooManyPieces",
                    u"10000*750100"_s,
                    {},
                    0,
                    u"La cantidad máxima por partida en ventas es de 9,999 piezas/kg."_s},
        PrefixCase {"NameAfterAsterisk",
                    u"2*leche"_s,
                    {},
                    0,
                    u"No se encontró el código \"leche\". Verifica e intenta de nuevo."_s}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SalesScreenTest, LargePieceQuantityNeedsTheMouse)
{
    start();
    scan(u"600*750100"_s);
    WAIT_TRUE(modal() != nullptr);
    key(Qt::Key_Return);
    ASSERT_NE(modal(), nullptr) << "Enter is swallowed";
    click(modal(), u"Cancelar / Corregir"_s);
    QTest::qWait(100);
    EXPECT_TRUE(lines().empty());
    WAIT_EQ(window.focusWidget(), search());
    EXPECT_EQ(search()->text(), u"600*750100"_s) << "a refusal leaves the text to correct";
    key(Qt::Key_Return);
    WAIT_TRUE(modal() != nullptr);
    click(modal(), u"Sí, confirmar cantidad con ratón"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(quantityOf(u"p-leche"_s), 600);
}

TEST_F(SalesScreenTest, ARefusedScanKeepsItsTextSelectedSoTheNextScanReplacesIt)
{
    setModules({ModuleKey::inventory}); // stock is checked only while the shop tracks it
    start();
    scan(u"500"_s);
    WAIT_EQ(snack(), u"El producto está inactivo."_s);
    EXPECT_TRUE(lines().empty());
    WAIT_EQ(search()->selectedText(), u"500"_s);

    // Not enough stock: the same.
    runAndWait([](Repositories& r) {
        r.database().connection().execute(u"UPDATE product_stock SET quantity = 0 WHERE product_id = 'p-leche'"_s);
    });
    scan(u"750100"_s);
    WAIT_TRUE(snack().endsWith(u"no tiene existencia. Registra una entrada de inventario."_s));
    WAIT_EQ(search()->selectedText(), u"750100"_s);

    scan(u"200"_s);
    WAIT_TRUE(modal() != nullptr) << "the next scan reads as itself: the bulk product asks its quantity";
    EXPECT_EQ(search()->text(), u"200"_s);
    key(Qt::Key_Escape);
}

TEST_F(SalesScreenTest, AMemberAssignedToASharedFamilySellsWhatTheFamilyReceived)
{
    setModules({ModuleKey::inventory});
    // The family detail's steps: a shared family, "Asignar" of Leche (with no stock of its own), 24 received.
    runAndWait([](Repositories& r) {
        r.database().connection().execute(u"UPDATE product_stock SET quantity = 0 WHERE product_id = 'p-leche'"_s);
        const Family family = r.families().create({.name = u"Lácteos"_s, .inventoryMode = u"shared"_s});
        const Product milk = *r.products().getById(u"p-leche"_s);
        r.products().update(milk,
                            {.name = milk.name,
                             .shortName = milk.shortName,
                             .brand = milk.brand,
                             .itemType = milk.itemType,
                             .variant = milk.variant,
                             .presentationValue = milk.presentationValue,
                             .presentationUnit = milk.presentationUnit,
                             .categoryId = milk.categoryId,
                             .familyId = family.id,
                             .salePriceCents = milk.salePriceCents,
                             .costPriceCents = milk.costPriceCents,
                             .wholesalePriceCents = milk.wholesalePriceCents,
                             .specialPrice1Cents = milk.specialPrice1Cents,
                             .specialPrice2Cents = milk.specialPrice2Cents,
                             .taxRateBps = milk.taxRateBps,
                             .unit = milk.unit,
                             .imagePath = milk.imagePath,
                             .inventoryMode = milk.inventoryMode,
                             .minStockQuantity = milk.minStockQuantity});
        r.inventory().adjustFamilyStock(family.id, u"Entrada de inventario"_s, 24);
        return true;
    });
    start();
    scan(u"750100"_s);
    ASSERT_TRUE(hasLines(1)) << snack().toStdString();
    EXPECT_EQ(quantityOf(u"p-leche"_s), 1.0);
    scan(u"24*750100"_s);
    WAIT_EQ(snack(), u"Sólo hay 24 pieza de Leche disponibles."_s);
    EXPECT_EQ(quantityOf(u"p-leche"_s), 1.0);
}

TEST_F(SalesScreenTest, SaleModesPresetAtOncePickerOtherwise)
{
    start();
    scan(u"300"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(quantityOf(u"p-refresco"_s), 6) << "the preset is added without a question";
    scan(u"400"_s);
    WAIT_TRUE(modal() != nullptr);
    auto* list = modal()->findChild<QListWidget*>(u"saleModeList"_s);
    ASSERT_EQ(list->count(), 1) << "only the amount mode takes a row";
    typeByHand(u"\n"_s);
    WAIT_EQ(target()->objectName(), u"saleModeValueInput"_s);
    // $40.00 of a $20.00 kilo is two kilos.
    typeByHand(u"40\n"_s);
    ASSERT_TRUE(hasLines(2));
    EXPECT_DOUBLE_EQ(quantityOf(u"p-queso"_s), 2);
}

// An amount mode of a product sold by the piece, stored before the editor refused one, was offered at every scan and
// then refused in words about quantity. It sells the piece and names the mode to correct.
TEST_F(SalesScreenTest, AnAmountModeOfPiecesIsNotOfferedAndIsNamed)
{
    addProduct(u"p-vela"_s, u"Veladora"_s, u"700"_s, 2000, u"pieza"_s);
    addMode(u"p-vela"_s, u"piece"_s, std::nullopt, std::nullopt, 0);
    addMode(u"p-vela"_s, u"amount"_s, std::nullopt, std::nullopt, 1, u"Por importe"_s);
    start();
    scan(u"700"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(modal(), nullptr) << "no question";
    EXPECT_EQ(quantityOf(u"p-vela"_s), 1);
    EXPECT_TRUE(snack().contains(u"«Por importe»"_s)) << snack().toStdString();
}

// A pack of soaps stored with a price and no quantity ($25 of a $10 soap) once made every scan of the soap a
// refusal: the till left it out without a word. It sells the soap by the piece and names the pack to correct.
TEST_F(SalesScreenTest, APresentationThatGivesAFractionOfAPieceIsNamedAndThePieceSells)
{
    addProduct(u"p-jabon"_s, u"Jabón de barra"_s, u"600"_s, 1000, u"pieza"_s);
    addMode(u"p-jabon"_s, u"piece"_s, std::nullopt, std::nullopt, 0);
    addMode(u"p-jabon"_s, u"preset"_s, std::nullopt, 2500, 1, u"Paquete"_s);
    start();
    scan(u"600"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(quantityOf(u"p-jabon"_s), 1);
    EXPECT_EQ(lines().front().unitPriceCents, 1000);
    EXPECT_TRUE(snack().contains(u"«Paquete»"_s)) << snack().toStdString();
    EXPECT_TRUE(snack().contains(u"«Jabón de barra»"_s)) << snack().toStdString();
}

struct PickerAmountCase
{
    const char* name;
    const char* typed;
    QString refusal;
    /** The mode asked for, and the kilos a corrected "1000" then sells. */
    const char* mode = "amount";
    double corrected = 100000.0 / 12000.0;
};

class PickerAmountTest : public SalesScreenTest, public ::testing::WithParamInterface<PickerAmountCase>
{
};

// "Importe ($)" once read "1,000" as $1.00, "2,500" as $2.50 and "12.345" as $12.35, and let "1,000.50" or "$50"
// do nothing without a word: it reads money as every money field does, refuses under itself and stays open.
TEST_P(PickerAmountTest, ReadsMoneyAsEveryFieldAndRefusesUnderItself)
{
    addProduct(u"p-oaxaca"_s, u"Queso Oaxaca"_s, u"7504000000013"_s, 12000, u"kg"_s);
    addMode(u"p-oaxaca"_s, QString::fromUtf8(GetParam().mode), std::nullopt, std::nullopt, 0);
    start();
    scan(u"7504000000013"_s);
    WAIT_TRUE(modal() != nullptr);
    typeByHand(u"\n"_s);
    WAIT_EQ(target()->objectName(), u"saleModeValueInput"_s);
    typeByHand(QString::fromUtf8(GetParam().typed) + u"\n"_s);

    QDialog* picker = modal();
    ASSERT_NE(picker, nullptr) << "the picker stays open";
    auto* error = picker->findChild<QLabel*>(u"saleModeValueInputError"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), GetParam().refusal);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(target()->objectName(), u"saleModeValueInput"_s);
    EXPECT_TRUE(lines().empty());

    qobject_cast<QLineEdit*>(target())->selectAll();
    typeByHand(u"1000\n"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_NEAR(quantityOf(u"p-oaxaca"_s), GetParam().corrected, 1e-9) << "$1,000.00 of a $120.00 kilo, or 1000 kg";
}

INSTANTIATE_TEST_SUITE_P(
    Till, PickerAmountTest,
    ::testing::Values(
        PickerAmountCase {"ThousandsComma", "1,000", u"Escribe 1000 (sin coma de miles) o 1.00 (con punto decimal)."_s},
        PickerAmountCase {"ThousandsCommaOfTwoAndAHalf", "2,500",
                          u"Escribe 2500 (sin coma de miles) o 2.50 (con punto decimal)."_s},
        PickerAmountCase {"ThirdDecimal", "12.345", EntryBounds::tooManyDecimalsMessage()},
        PickerAmountCase {"ThousandsAndCents", "1,000.50", EntryBounds::unreadableAmountMessage()},
        PickerAmountCase {"PesoSign", "$50", EntryBounds::unreadableAmountMessage()},
        PickerAmountCase {"Exponent", "125e-3", EntryBounds::unreadableAmountMessage()},
        // Once did nothing and said nothing.
        PickerAmountCase {"Zero", "0", u"El importe debe ser mayor que 0."_s},
        PickerAmountCase {"WeightOfZero", "0", u"La cantidad debe ser mayor que 0."_s, "weight", 1000}),
    [](const auto& row) { return std::string(row.param.name); });

// Two scans go out together on a busy worker; the first asks for its sale mode. The second waits for
// the answer, so the lines keep the order of the scans.
TEST_F(SalesScreenTest, AScanWaitsForTheQuestionOfTheScanBeforeIt)
{
    start();
    std::optional<HeldWorker> held(std::in_place, services);
    scan(u"400"_s);
    scan(u"750100"_s);
    held->release();
    WAIT_TRUE(modal() != nullptr);
    QTest::qWait(50);
    EXPECT_TRUE(lines().empty()) << "nothing is added while the question is open";
    typeByHand(u"\n"_s);
    WAIT_EQ(target()->objectName(), u"saleModeValueInput"_s);
    typeByHand(u"40\n"_s); // two cheeses: sold by the piece, an amount must come to whole pieces
    ASSERT_TRUE(hasLines(2));
    const std::vector<TicketItem> added = lines();
    EXPECT_EQ(added[0].productId, u"p-queso"_s);
    EXPECT_EQ(added[1].productId, u"p-leche"_s);
}

struct ScannerPaceCase
{
    const char* name;
    /** Milliseconds between a scanner's keys. */
    qint64 pace;
};

class SalesScannerPaceTest : public SalesScreenTest, public ::testing::WithParamInterface<ScannerPaceCase>
{
};

// The cheese sold by the kg asks its quantity, and the scanner types the next codes at its own pace
// behind the question: they are the till's, not the question's. The question waits for the cashier, who
// answers 0.5 with two keys rolled quickly; every code lands once in the order scanned, and the unknown
// code among them is said in words.
TEST_P(SalesScannerPaceTest, CodesScannedBehindAQuestionWaitForItsAnswerAndLandInOrder)
{
    addGroceries();
    addProduct(u"p-oaxaca"_s, u"Queso Oaxaca"_s, u"7504000000013"_s, 12000, u"kg"_s);
    start();
    scan(u"7503000000016"_s);
    scan(u"7504000000013"_s);
    ASSERT_TRUE(test::waitUntil([&] { return modal() != nullptr; })) << "the question opens";
    const QPointer<QLineEdit> quantity = modal()->findChild<QLineEdit*>(u"bulkProductQuantity"_s);
    ASSERT_NE(quantity, nullptr);
    WAIT_TRUE(target() == quantity);

    scannerTypesAt(GetParam().pace, u"7503000000023\n7509999999997\n7503000000030\n"_s);
    EXPECT_EQ(quantity->text(), QString()) << "no scanned digit reached the question";
    EXPECT_EQ(modal()->findChild<QLineEdit*>(u"bulkProductQuantity"_s), quantity) << "the question stays open";
    EXPECT_EQ(productsOf(lines()), std::vector<QString> {u"p-arroz"_s}) << "the codes behind it wait";

    pressAt({0, 40, 400}, u"0.5"_s); // a roll of two fingers, then a pause
    WAIT_EQ(quantity->text(), u"0.5"_s);
    pressAt({0}, u"\n"_s);
    ASSERT_TRUE(hasLines(4));
    EXPECT_EQ(productsOf(lines()), (std::vector<QString> {u"p-arroz"_s, u"p-oaxaca"_s, u"p-frijol"_s, u"p-azucar"_s}));
    EXPECT_DOUBLE_EQ(quantityOf(u"p-oaxaca"_s), 0.5);
    for (const QString& id : {u"p-arroz"_s, u"p-frijol"_s, u"p-azucar"_s})
        EXPECT_DOUBLE_EQ(quantityOf(id), 1) << id.toStdString();
    WAIT_TRUE(saysInSight(u"7509999999997"_s));
    EXPECT_EQ(modal(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Paces, SalesScannerPaceTest,
                         ::testing::Values(ScannerPaceCase {"At5Ms", 5}, ScannerPaceCase {"At30Ms", 30},
                                           ScannerPaceCase {"At60Ms", 60}, ScannerPaceCase {"At80Ms", 80},
                                           ScannerPaceCase {"At120Ms", 120}),
                         [](const auto& row) { return std::string(row.param.name); });

// One burst of a scanner right behind F2: rice, the cheese sold by the kg, beans, an unknown code and sugar.
// The cheese's question comes while the beans' code is on its way: no key of it is lost or moved, and every
// code lands once, in order, on the ticket the sale made; the unknown one is named and left in the field.
TEST_P(SalesScannerPaceTest, ACodeOnItsWayWhenTheQuestionBeforeItComesLosesNoKey)
{
    addGroceries();
    addProduct(u"p-oaxaca"_s, u"Queso Oaxaca"_s, u"7504000000013"_s, 12000, u"kg"_s);
    start();
    // The window's clock is the window system's: the keys of the burst arrive as they were pressed, however
    // long the machine takes to store the sale between them.
    screen->setWindowClock([this] { return keyClock; });
    const QString sold = *screen->activeTicketId();
    ASSERT_NO_FATAL_FAILURE(chargeOneLeche());
    std::optional<HeldWorker> held(std::in_place, services);
    key(Qt::Key_F2);
    const qint64 pace = GetParam().pace;
    windowSystemTypesAt(pace, u"7503000000016\n7504000000013\n7"_s); // up to the beans' first key
    held->release();
    ASSERT_TRUE(test::waitUntil([&] { return screen->findChild<BulkQuantityDialog*>() != nullptr; }))
        << "the cheese's question is asked";
    windowSystemTypesAt(pace, u"503000000023\n7509999999997\n7503000000030\n"_s);

    keyClock += 2'000; // the scanner is done; the cashier turns to the question
    WAIT_TRUE(modal() != nullptr);
    const QPointer<QLineEdit> quantity = modal()->findChild<QLineEdit*>(u"bulkProductQuantity"_s);
    ASSERT_NE(quantity, nullptr);
    WAIT_TRUE(target() == quantity);
    EXPECT_EQ(quantity->text(), QString()) << "no scanned key reached the question";
    personTypes(u"1\n"_s);
    WAIT_TRUE(screen->activeTicketId() && *screen->activeTicketId() != sold);
    WAIT_EQ(productsOf(lines()), (std::vector<QString> {u"p-arroz"_s, u"p-oaxaca"_s, u"p-frijol"_s, u"p-azucar"_s}));
    EXPECT_DOUBLE_EQ(quantityOf(u"p-oaxaca"_s), 1);
    WAIT_TRUE(saysInSight(u"7509999999997"_s));
    WAIT_EQ(search()->selectedText(), u"7509999999997"_s)
        << "the unknown code alone stays, for the next one to replace";
}

enum class Leftover
{
    PutBackSelected,
    PutBackThenClicked,
    PutBackCursorMoved,
    TypedByHand,
    /** "3*" typed for the code scanned next. */
    QuantityTypedByHand,
};

struct LeftoverCase
{
    const char* name;
    Leftover leftover;
    /** The quantity the code sells. */
    double quantity = 1;
};

class SalesLeftoverTest : public SalesScreenTest, public ::testing::WithParamInterface<LeftoverCase>
{
protected:
    /** Leaves text in the till's field as the case says. */
    void leaveText()
    {
        if (GetParam().leftover == Leftover::TypedByHand) {
            personTypes(u"arroz"_s);
            WAIT_EQ(search()->text(), u"arroz"_s);
            return;
        }
        if (GetParam().leftover == Leftover::QuantityTypedByHand) {
            personTypes(u"3*"_s);
            WAIT_EQ(search()->text(), u"3*"_s);
            return;
        }
        scannerTypesAt(5, u"7509999999997\n"_s);
        WAIT_TRUE(saysInSight(u"No se encontró el código \"7509999999997\""_s));
        WAIT_EQ(search()->selectedText(), u"7509999999997"_s);
        if (GetParam().leftover == Leftover::PutBackThenClicked) {
            QTest::mouseClick(search(), Qt::LeftButton, {}, search()->rect().center());
            ASSERT_FALSE(search()->hasSelectedText());
        }
        if (GetParam().leftover == Leftover::PutBackCursorMoved)
            search()->setCursorPosition(4);
    }
};

// What a scanner sends starts a new entry: whatever the till's field held, the code is looked up alone and
// sells its product, and the field is left empty for the next one. A quantity typed for it still counts.
TEST_P(SalesLeftoverTest, AScannedCodeReplacesWhatTheFieldHeld)
{
    addGroceries();
    start();
    ASSERT_NO_FATAL_FAILURE(leaveText());
    scannerTypesAt(5, u"7503000000030\n"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(productsOf(lines()), std::vector<QString> {u"p-azucar"_s});
    EXPECT_DOUBLE_EQ(quantityOf(u"p-azucar"_s), GetParam().quantity);
    EXPECT_EQ(search()->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(Left, SalesLeftoverTest,
                         ::testing::Values(LeftoverCase {"PutBackSelected", Leftover::PutBackSelected},
                                           LeftoverCase {"PutBackThenClicked", Leftover::PutBackThenClicked},
                                           LeftoverCase {"PutBackCursorMoved", Leftover::PutBackCursorMoved},
                                           LeftoverCase {"TypedByHand", Leftover::TypedByHand},
                                           LeftoverCase {"QuantityTypedByHand", Leftover::QuantityTypedByHand, 3}),
                         [](const auto& row) { return std::string(row.param.name); });

struct CapitalsCase
{
    const char* name;
    QString code;
    Capitals capitals;
    qint64 pace;
    /** A line is on the ticket and selected: a "-" taken for the till's key would take a step from it. */
    bool lineSelected = false;
};

class SalesCapitalsTest : public SalesScreenTest, public ::testing::WithParamInterface<CapitalsCase>
{
};

// Codes with letters, common on a shop's own labels and on clothing and hardware (Code 39, Code 128): a scanner
// presses Shift (or Caps Lock) for their capitals. The code is looked up whole, from an empty field, and sells its
// product; the tail after the last Shift is never looked up alone, though it is another product's code. A "-"
// inside a code is a character of it, not the key that takes a step from the selected line.
TEST_P(SalesCapitalsTest, ACodeWithCapitalsSellsWhateverTheScannerSendsForThem)
{
    const CapitalsCase& c = GetParam();
    addProduct(u"p-etiqueta"_s, u"Etiqueta propia"_s, c.code, 4500, u"pieza"_s);
    addProduct(u"p-cola"_s, u"Cola de otro código"_s, u"B1234"_s, 100, u"pieza"_s);
    start();
    std::vector<QString> sold;
    if (c.lineSelected) {
        scan(u"750100"_s);
        ASSERT_TRUE(hasLines(1));
        sold.push_back(u"p-leche"_s);
    }
    scannerTypesCapitals(c.code, c.capitals, c.pace);
    sold.push_back(u"p-etiqueta"_s);
    ASSERT_TRUE(hasLines(int(sold.size())));
    EXPECT_EQ(productsOf(lines()), sold);
    EXPECT_DOUBLE_EQ(quantityOf(u"p-etiqueta"_s), 1);
    if (c.lineSelected) {
        EXPECT_DOUBLE_EQ(quantityOf(u"p-leche"_s), 1) << "no step was taken from the selected line";
    }
    EXPECT_EQ(search()->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SalesCapitalsTest,
    ::testing::Values(CapitalsCase {"ShiftBeforeEachCapitalAt5Ms", u"AB1234"_s, Capitals::ShiftEach, 5},
                      CapitalsCase {"OneShiftHeldAt5Ms", u"AB1234"_s, Capitals::ShiftHeld, 5},
                      CapitalsCase {"CapsLockAt5Ms", u"AB1234"_s, Capitals::CapsLock, 5},
                      CapitalsCase {"CapitalsInTheMiddleAt30Ms", u"7501AB23"_s, Capitals::ShiftHeld, 30},
                      CapitalsCase {"CapitalsInTheMiddleAt120Ms", u"7501AB23"_s, Capitals::ShiftEach, 120},
                      CapitalsCase {"AllCapitalsAt5Ms", u"CAMAZ01"_s, Capitals::ShiftEach, 5},
                      CapitalsCase {"LowerCaseAndSignsAt5Ms", u"lote-12.5/A"_s, Capitals::ShiftEach, 5, true},
                      CapitalsCase {"LowerCaseAndSignsAt120Ms", u"lote-12.5/A"_s, Capitals::CapsLock, 120, true},
                      CapitalsCase {"ADashAt5Ms", u"R-1"_s, Capitals::ShiftEach, 5, true},
                      CapitalsCase {"ADashAt120Ms", u"R-1"_s, Capitals::ShiftEach, 120, true},
                      CapitalsCase {"APlusAt30Ms", u"A+B"_s, Capitals::ShiftEach, 30, true},
                      CapitalsCase {"ASlashAt80Ms", u"1/2"_s, Capitals::ShiftEach, 80, true},
                      CapitalsCase {"ADotAt120Ms", u"3.5"_s, Capitals::ShiftEach, 120, true}),
    [](const auto& row) { return std::string(row.param.name); });

// A quantity the ticket refuses keeps the question open and says why there, to be answered again.
TEST_F(SalesScreenTest, AQuantityRefusedInTheQuestionIsSaidThereAndAskedAgain)
{
    start();
    scan(u"200"_s);
    WAIT_TRUE(modal() != nullptr);
    WAIT_EQ(target()->objectName(), u"bulkProductQuantity"_s);
    const QPointer<QDialog> question = modal();
    typeByHand(u"1000000000\n"_s); // in kg: past the largest quantity of a line
    WAIT_TRUE(question && SnackBar::of(question)->currentMessage().startsWith(u"La cantidad máxima"_s));
    ASSERT_TRUE(question) << "the question stays open";
    EXPECT_EQ(modal(), question.data());
    EXPECT_TRUE(lines().empty());
    qobject_cast<QLineEdit*>(target())->clear();
    typeByHand(u"2\n"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_DOUBLE_EQ(quantityOf(u"p-jamon"_s), 2);
}

/**
 * A sale that F2 will refuse: the last milk on its ticket is sold meanwhile. The payment page is open
 * with "50" in "Efectivo recibido".
 */
class SalesRefusedPageTest : public SalesScreenTest
{
protected:
    /** @p leftInTill: typed by hand into the till's field and left there before F12. */
    void openPaymentPage(const QString& leftInTill = {})
    {
        setModules({ModuleKey::inventory}); // stock is checked only while the shop tracks it
        addGroceries();
        addProduct(u"p-pan"_s, u"Pan"_s, u"7503000000047"_s, 4500, u"pieza"_s);
        const QString device = services.deviceId();
        refused = runAndWait([device](Repositories& r) {
            const Ticket ticket = r.tickets().create(device, u"cashier-1"_s);
            r.tickets().addProduct(ticket.id, *r.products().getById(u"p-leche"_s), 1.0);
            return ticket.id;
        });
        start();
        ASSERT_EQ(screen->activeTicketId(), refused);
        ASSERT_TRUE(hasLines(1));
        if (!leftInTill.isEmpty()) {
            personTypes(leftInTill);
            WAIT_EQ(search()->text(), leftInTill);
        }
        runAndWait([](Repositories& r) {
            r.database().connection().execute(u"UPDATE product_stock SET quantity = 0 WHERE product_id = 'p-leche'"_s);
        });
        key(Qt::Key_F12);
        WAIT_TRUE(window.findChild<CheckoutScreen*>() != nullptr);
        checkout = window.findChild<CheckoutScreen*>();
        WAIT_TRUE(checkout->amountToCharge() == 1500);
        typeByHand(u"50"_s);
        QTest::qWait(2 * TillTicketController::HoldMs);
        cash = checkout->findChild<QLineEdit*>(u"cashReceivedInput"_s);
        ASSERT_EQ(cash->text(), u"50"_s);
    }

    QString refused;
    QPointer<CheckoutScreen> checkout;
    QPointer<QLineEdit> cash;
};

// The cashier types the amount again on the refused page, three zeros on a numpad at 100 ms a key, and
// ends it with Enter: a run too short for a retail code, so it is the page's, not the till's.
TEST_F(SalesRefusedPageTest, AnAmountTypedQuicklyOnTheRefusedPageStaysInEfectivoRecibido)
{
    ASSERT_NO_FATAL_FAILURE(openPaymentPage());
    key(Qt::Key_F2);
    WAIT_TRUE(snack().endsWith(u"no tiene existencia. Registra una entrada de inventario."_s));
    ASSERT_TRUE(checkout && checkout->isVisible());
    WAIT_TRUE(target() == cash);
    cash->clear();
    pressAt({0, 100, 200, 300, 400}, u"1000\n"_s);
    EXPECT_EQ(cash->text(), u"1000"_s);
    EXPECT_EQ(search()->text(), QString());
    EXPECT_TRUE(services.activeTicket().scansAwaitingTicket().isEmpty()) << "no scan was taken from the amount";
}

// A code scanned on the refused page waits for F6; there it sells only the product with that code: the soap
// whose barcode merely holds it is not sold, and the code is named.
TEST_F(SalesRefusedPageTest, ACodeWaitingForANewTicketSellsOnlyTheProductWithThatCode)
{
    addProduct(u"p-jabon"_s, u"Jabón Rosa 150 g"_s, u"7502000000019"_s, 1600, u"pieza"_s);
    ASSERT_NO_FATAL_FAILURE(openPaymentPage());
    key(Qt::Key_F2);
    WAIT_TRUE(snack().endsWith(u"no tiene existencia. Registra una entrada de inventario."_s));
    scannerTypesAt(30, u"20000000\n"_s);
    auto* onPage = checkout->findChild<QLabel*>(u"checkoutWaitingScansLabel"_s);
    WAIT_EQ(onPage->text(), u"Esperan un ticket nuevo (F6): 20000000"_s);
    EXPECT_EQ(cash->text(), u"50"_s);

    key(Qt::Key_Escape);
    WAIT_TRUE(window.findChild<CheckoutScreen*>() == nullptr);
    key(Qt::Key_F6);
    WAIT_TRUE(screen->activeTicketId() && *screen->activeTicketId() != refused);
    WAIT_TRUE(saysInSight(u"No se encontró el código \"20000000\". Verifica e intenta de nuevo."_s));
    EXPECT_TRUE(lines().empty()) << "nothing was sold for the code";
    EXPECT_TRUE(services.activeTicket().scansAwaitingTicket().isEmpty());
}

// Digits typed into the till's field and left there do not join a code scanned on the refused page: the code
// waits for F6 alone, and there it sells its product.
TEST_F(SalesRefusedPageTest, ACodeScannedThereWaitsAloneWhateverTheTillsFieldHeld)
{
    ASSERT_NO_FATAL_FAILURE(openPaymentPage(u"20000000"_s));
    key(Qt::Key_F2);
    WAIT_TRUE(snack().endsWith(u"no tiene existencia. Registra una entrada de inventario."_s));
    scannerTypesAt(5, u"7503000000016\n"_s);
    auto* onPage = checkout->findChild<QLabel*>(u"checkoutWaitingScansLabel"_s);
    WAIT_EQ(onPage->text(), u"Esperan un ticket nuevo (F6): 7503000000016"_s);
    EXPECT_EQ(cash->text(), u"50"_s);

    key(Qt::Key_Escape);
    WAIT_TRUE(window.findChild<CheckoutScreen*>() == nullptr);
    key(Qt::Key_F6);
    WAIT_TRUE(screen->activeTicketId() && *screen->activeTicketId() != refused);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(productsOf(lines()), std::vector<QString> {u"p-arroz"_s});
}

// A code with capitals scanned on the refused page waits whole for F6: the Shift before each capital ends no run, so
// none of its keys reaches "Efectivo recibido".
TEST_F(SalesRefusedPageTest, ACodeWithCapitalsScannedThereWaitsWhole)
{
    ASSERT_NO_FATAL_FAILURE(openPaymentPage());
    key(Qt::Key_F2);
    WAIT_TRUE(snack().endsWith(u"no tiene existencia. Registra una entrada de inventario."_s));
    scannerTypesCapitals(u"7501AB23"_s, Capitals::ShiftEach, 5);
    auto* onPage = checkout->findChild<QLabel*>(u"checkoutWaitingScansLabel"_s);
    WAIT_EQ(onPage->text(), u"Esperan un ticket nuevo (F6): 7501AB23"_s);
    EXPECT_EQ(cash->text(), u"50"_s);
}

// The stock refusal stays said under the amount, with F1 and F2 not ready, while only the amount changes;
// once the ticket's lines change, the page is ready again.
TEST_F(SalesRefusedPageTest, ARefusedPaymentKeepsItsReasonUntilTheLinesChange)
{
    ASSERT_NO_FATAL_FAILURE(openPaymentPage());
    key(Qt::Key_F1);
    WAIT_TRUE(snack().endsWith(u"no tiene existencia. Registra una entrada de inventario."_s));
    const QString why = snack();
    ASSERT_TRUE(checkout && checkout->isVisible());
    auto* reason = checkout->findChild<QLabel*>(u"checkoutRefusalLabel"_s);
    ASSERT_NE(reason, nullptr);
    auto* withTicket = checkout->findChild<QPushButton*>(u"closeAndPrintButton"_s);
    auto* withoutTicket = checkout->findChild<QPushButton*>(u"closeWithoutTicketButton"_s);
    const auto refusalStands = [&] {
        return reason->isVisible() && reason->text() == why && !withTicket->isEnabled() && !withoutTicket->isEnabled();
    };
    EXPECT_TRUE(refusalStands());

    WAIT_TRUE(target() == cash);
    cash->clear();
    personTypes(u"100"_s);
    WAIT_EQ(cash->text(), u"100"_s); // the last key is the page's once no key follows it
    EXPECT_TRUE(refusalStands()) << "the amount was not what the sale lacked";
    key(Qt::Key_F2);
    EXPECT_FALSE(checkout->findChild<QWidget*>(u"checkoutProgress"_s)->isVisible()) << "F2 stores nothing";
    EXPECT_TRUE(refusalStands());

    const QString ticketId = refused;
    runAndWait([ticketId](Repositories& r) {
        for (const TicketItem& line : r.tickets().watchItems(ticketId))
            r.tickets().removeItem(line);
        r.tickets().addProduct(ticketId, *r.products().getById(u"p-pan"_s), 1.0);
    });
    WAIT_TRUE(!reason->isVisible());
    EXPECT_TRUE(withTicket->isEnabled());
    EXPECT_TRUE(withoutTicket->isEnabled());
}

struct RefusedPaymentCase
{
    const char* name;
    /** The scanner starts once the refusal shows, not right behind F2. */
    bool afterTheRefusal;
    /** Milliseconds between the scanner's keys. */
    qint64 pace;
};

class SalesRefusedPaymentTest : public SalesRefusedPageTest, public ::testing::WithParamInterface<RefusedPaymentCase>
{
};

// A sale refused at F2 (the last milk was sold meanwhile): the codes the scanner types then never join
// "Efectivo recibido"; they wait, named on the page and on the till, for a new ticket (F6). Once the page
// is closed, the refused customer's own scan lands on their ticket.
TEST_P(SalesRefusedPaymentTest, CodesScannedAfterARefusedPaymentWaitInSightForANewTicket)
{
    ASSERT_NO_FATAL_FAILURE(openPaymentPage());
    key(Qt::Key_F2);
    if (GetParam().afterTheRefusal) {
        WAIT_TRUE(snack().endsWith(u"no tiene existencia. Registra una entrada de inventario."_s));
        QTest::qWait(300);
    }
    scannerTypesAt(GetParam().pace, u"7503000000016\n7503000000023\n7503000000030\n"_s);
    WAIT_TRUE(snack().endsWith(u"no tiene existencia. Registra una entrada de inventario."_s));
    QTest::qWait(2 * TillTicketController::HoldMs);
    ASSERT_TRUE(checkout && checkout->isVisible()) << "the refused page stays";
    EXPECT_EQ(cash->text(), u"50"_s) << "no scanned digit joined the amount";
    auto* onPage = checkout->findChild<QLabel*>(u"checkoutWaitingScansLabel"_s);
    WAIT_EQ(onPage->text(), u"Esperan un ticket nuevo (F6): 7503000000016 · 7503000000023 · 7503000000030"_s);
    EXPECT_TRUE(onPage->isVisible());
    const QString named = onPage->text();

    key(Qt::Key_Escape);
    WAIT_TRUE(window.findChild<CheckoutScreen*>() == nullptr);
    WAIT_TRUE(waitingScans()->isVisible());
    EXPECT_EQ(waitingScans()->text(), named);
    EXPECT_EQ(services.activeTicket().scansAwaitingTicket(),
              (QStringList {u"7503000000016"_s, u"7503000000023"_s, u"7503000000030"_s}))
        << "the closing of the register can name them";

    scannerTypesAt(GetParam().pace, u"7503000000047\n"_s);
    ASSERT_TRUE(hasLines(2)) << "the customer's own scan lands on the ticket on screen";
    EXPECT_EQ(productsOf(lines()), (std::vector<QString> {u"p-leche"_s, u"p-pan"_s}));
    EXPECT_EQ(waitingScans()->text(), named) << "only what was typed on the page waits";
    key(Qt::Key_F6);
    WAIT_TRUE(screen->activeTicketId() && *screen->activeTicketId() != refused);
    ASSERT_TRUE(hasLines(3));
    EXPECT_EQ(productsOf(lines()), (std::vector<QString> {u"p-arroz"_s, u"p-frijol"_s, u"p-azucar"_s}));
    EXPECT_EQ(productsOf(linesOf(refused)), (std::vector<QString> {u"p-leche"_s, u"p-pan"_s}))
        << "the refused ticket has only its customer's scans";
}

INSTANTIATE_TEST_SUITE_P(Scanned, SalesRefusedPaymentTest,
                         ::testing::Values(RefusedPaymentCase {"RightBehindF2", false, 5},
                                           RefusedPaymentCase {"OnceTheRefusalShowsAt5Ms", true, 5},
                                           RefusedPaymentCase {"OnceTheRefusalShowsAt60Ms", true, 60},
                                           RefusedPaymentCase {"OnceTheRefusalShowsAt80Ms", true, 80}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SalesScreenTest, BulkProductAndBulkLineDialogs)
{
    start();
    personTypes(u"jam\n"_s);
    WAIT_TRUE(modal() != nullptr);
    WAIT_EQ(target()->objectName(), u"bulkProductQuantity"_s);
    key(Qt::Key_Tab);
    WAIT_EQ(target()->objectName(), u"bulkProductAmount"_s);
    key(Qt::Key_Tab);
    WAIT_EQ(target()->objectName(), u"bulkProductQuantity"_s);
    typeByHand(u"0,75\n"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_DOUBLE_EQ(quantityOf(u"p-jamon"_s), 0.75);

    WAIT_EQ(window.focusWidget(), search());
    key(Qt::Key_Asterisk, u"*"_s);
    WAIT_TRUE(modal() != nullptr);
    WAIT_EQ(target()->objectName(), u"bulkLineQuantity"_s);
    EXPECT_EQ(qobject_cast<QLineEdit*>(target())->text(), u"0.750"_s);
    qobject_cast<QLineEdit*>(target())->clear();
    type(u"250"_s);
    EXPECT_EQ(modal()->findChild<QLabel*>(u"bulkQuantityPreview"_s)->text(), u"≈ $6.25"_s);
    key(Qt::Key_Return);
    WAIT_EQ(quantityOf(u"p-jamon"_s), 0.25);
    WAIT_TRUE(modal() == nullptr);

    key(Qt::Key_Asterisk, u"*"_s);
    WAIT_TRUE(modal() != nullptr);
    key(Qt::Key_Escape);
    WAIT_TRUE(modal() == nullptr);
    EXPECT_EQ(quantityOf(u"p-jamon"_s), 0.25);
}

/** One press on a line's quantity: the + or - key, or a click on the line's own + or - button. */
/** One press on a line's quantity: the + or - key, a click on the line's own + or - button, or a double click. */
struct QuantityPress
{
    enum class By
    {
        key,
        click,
        doubleClick,
    };
    By by;
    int steps;
};

struct QuickPressesCase
{
    const char* name;
    std::vector<QuantityPress> presses;
    double quantity;
};

class SalesQuickPressesTest : public SalesScreenTest, public ::testing::WithParamInterface<QuickPressesCase>
{
protected:
    void press(const QuantityPress& press)
    {
        if (press.by == QuantityPress::By::key) {
            // A person's press: well behind the key before by the window system's clock, sent at once.
            pressAt({0}, press.steps > 0 ? u"+"_s : u"-"_s);
            return;
        }
        auto* view = screen->findChild<QListView*>(u"ticketItemsListView"_s);
        const QPoint at = buttonOf(*view, press.steps > 0 ? TicketItemDelegate::Part::Plus
                                                          : TicketItemDelegate::Part::Minus);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        if (press.by == QuantityPress::By::doubleClick) {
            // The second press of a double click, as the window system sends it.
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        }
    }

    static QPoint buttonOf(const QListView& view, TicketItemDelegate::Part part)
    {
        const QRect row = view.visualRect(view.model()->index(0, 0));
        for (QPoint point(row.left(), row.center().y()); point.x() <= row.right(); point.rx() += 2) {
            if (TicketItemDelegate::partAt(row, point) == part)
                return point;
        }
        ADD_FAILURE() << "the line has no such button";
        return {};
    }
};

// Presses that come before the list shows the previous one's result (a held key, a quick double click, a busy
// till) each count from the quantity the ticket has, not from the one the list still shows.
TEST_P(SalesQuickPressesTest, EachPressCountsFromTheTicketsQuantity)
{
    start();
    scan(u"750100"_s);
    ASSERT_TRUE(hasLines(1));
    scan(u"3*750100"_s);
    // The list shows the four before the presses, then shows nothing newer until they are all sent.
    const auto* model = qobject_cast<const TicketItemsModel*>(
        screen->findChild<QListView*>(u"ticketItemsListView"_s)->model());
    WAIT_EQ(model->rowAt(0).line.quantity, 4.0);
    for (const QuantityPress& each : GetParam().presses)
        press(each);
    // A scan after the presses is written after them.
    scannerTypesAt(10, u"300\n"_s);
    ASSERT_TRUE(hasLines(2));
    EXPECT_EQ(quantityOf(u"p-leche"_s), GetParam().quantity);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, SalesQuickPressesTest,
    ::testing::Values(
        QuickPressesCase {"plusKeyTwice", {{QuantityPress::By::key, 1}, {QuantityPress::By::key, 1}}, 6.0},
        QuickPressesCase {"plusThenMinusKey", {{QuantityPress::By::key, 1}, {QuantityPress::By::key, -1}}, 4.0},
        QuickPressesCase {"minusKeyTwice", {{QuantityPress::By::key, -1}, {QuantityPress::By::key, -1}}, 2.0},
        QuickPressesCase {"plusButtonTwice", {{QuantityPress::By::click, 1}, {QuantityPress::By::click, 1}}, 6.0},
        QuickPressesCase {"minusThenPlusButton",
                          {{QuantityPress::By::click, -1}, {QuantityPress::By::click, 1}},
                          4.0},
        QuickPressesCase {"keyThenButton", {{QuantityPress::By::key, 1}, {QuantityPress::By::click, 1}}, 6.0},
        // A double click on a button is two presses.
        QuickPressesCase {"plusButtonDoubleClicked", {{QuantityPress::By::doubleClick, 1}}, 6.0},
        QuickPressesCase {"minusButtonDoubleClicked", {{QuantityPress::By::doubleClick, -1}}, 2.0},
        // Below one the line keeps its one: the rest of the presses count from there.
        QuickPressesCase {"pastOneThenPlus",
                          {{QuantityPress::By::key, -1},
                           {QuantityPress::By::key, -1},
                           {QuantityPress::By::key, -1},
                           {QuantityPress::By::key, -1},
                           {QuantityPress::By::key, 1}},
                          2.0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SalesScreenTest, KeysOnTheLines)
{
    start();
    scan(u"750100"_s);
    ASSERT_TRUE(hasLines(1));
    scan(u"3*750100"_s);
    WAIT_EQ(quantityOf(u"p-leche"_s), 4.0);
    key(Qt::Key_Plus, u"+"_s);
    WAIT_EQ(quantityOf(u"p-leche"_s), 5.0);
    key(Qt::Key_Minus, u"-"_s, true);
    WAIT_EQ(quantityOf(u"p-leche"_s), 4.0);
    EXPECT_EQ(search()->text(), QString()) << "the signs never reach the field";

    scan(u"1*200"_s);
    ASSERT_TRUE(hasLines(2));
    key(Qt::Key_Plus, u"+"_s);
    WAIT_EQ(snack(), u"Este renglón es granel manual; usa * para ajustarlo."_s);

    key(Qt::Key_Up);
    EXPECT_EQ(screen->selectedLineId(), lines()[0].id);
    key(Qt::Key_Up);
    EXPECT_EQ(screen->selectedLineId(), lines()[0].id) << "the list does not wrap";
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(screen->selectedLineId(), lines()[1].id);

    type(u"12"_s);
    key(Qt::Key_Asterisk, u"*"_s);
    EXPECT_EQ(search()->text(), u"12*"_s);
    search()->clear();

    key(Qt::Key_Delete);
    WAIT_TRUE(modal() != nullptr);
    EXPECT_EQ(modal()->windowTitle(), u"Quitar artículo"_s);
    key(Qt::Key_Return);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(screen->selectedLineId(), std::nullopt);

    for (Qt::Key inactive : {Qt::Key_F9, Qt::Key_F10}) {
        key(inactive);
        EXPECT_EQ(modal(), nullptr);
    }
    key(Qt::Key_F4);
    EXPECT_EQ(managementOpened, 1);
}

// "+" and "-" as a cashier presses them: tapped at any pace a hand taps, or held down while the window system
// repeats them (flagged as repeats or not). Each press is a step of the line the keys act on, and none is typed
// into the till's field, whatever the pace and whatever came just before (a scan's Enter).
enum class SignsOn
{
    /** No line selected: the last line. */
    LastLine,
    SelectedLine,
    /** The line a scan just added to, the sign right behind the scan's Enter. */
    ScannedLine,
};

struct SignPresses
{
    std::string name;
    QString signs;
    /** Between two presses, in ms; for a held key, between two repeats. */
    qint64 pace;
    enum class Held
    {
        No,
        RepeatsFlagged,
        RepeatsUnflagged,
    };
    Held held = Held::No;
};

/** How long the window system waits, in ms, before a key held down starts repeating. */
constexpr qint64 RepeatDelayMs = 500;

std::vector<SignPresses> signPresses()
{
    std::vector<SignPresses> rows;
    for (const qint64 pace : {40, 90, 120, 200, 300}) {
        const std::string at = "At" + std::to_string(pace) + "Ms";
        rows.push_back({"Plus" + at, u"+++++"_s, pace});
        rows.push_back({"Minus" + at, u"-----"_s, pace});
        rows.push_back({"Mixed" + at, u"+-++-"_s, pace});
    }
    const QString tenPresses(10, u'+');
    rows.push_back({"PlusHeldRepeatsFlagged", tenPresses, 40, SignPresses::Held::RepeatsFlagged});
    rows.push_back({"PlusHeldRepeatsUnflagged", tenPresses, 40, SignPresses::Held::RepeatsUnflagged});
    rows.push_back({"MinusHeldRepeatsUnflagged", QString(10, u'-'), 33, SignPresses::Held::RepeatsUnflagged});
    return rows;
}

void PrintTo(const SignPresses& row, std::ostream* os)
{
    *os << row.name;
}

using SignTapsCase = std::tuple<SignsOn, SignPresses>;

class SalesSignTapsTest : public SalesScreenTest, public ::testing::WithParamInterface<SignTapsCase>
{
};

TEST_P(SalesSignTapsTest, EachPressStepsTheLineAndNoSignIsTyped)
{
    const auto& [on, presses] = GetParam();
    addGroceries();
    start();
    const QString ticketId = *screen->activeTicketId();
    const bool scanned = on == SignsOn::ScannedLine;
    runAndWait([ticketId, scanned](Repositories& r) {
        r.tickets().addProduct(ticketId, *r.products().getById(u"p-arroz"_s), scanned ? 5 : 6, 1.0);
        r.tickets().addProduct(ticketId, *r.products().getById(u"p-frijol"_s), 6, 1.0);
    });
    ASSERT_TRUE(hasLines(2));
    QString stepped = u"p-frijol"_s;
    QString other = u"p-arroz"_s;
    qint64 at = keyClock;
    if (on != SignsOn::LastLine)
        std::swap(stepped, other);
    if (on == SignsOn::SelectedLine)
        key(Qt::Key_Up);
    if (scanned) {
        for (const QChar c : u"7503000000016\n"_s)
            pressKeyAt(at += 5, c);
        WAIT_EQ(quantityOf(u"p-arroz"_s), 6.0);
    }
    const std::optional<QString> selected
        = on == SignsOn::LastLine ? std::nullopt : std::optional<QString>(lines()[0].id);
    WAIT_EQ(screen->selectedLineId(), selected);

    double expected = 6;
    const bool held = presses.held != SignPresses::Held::No;
    for (qsizetype i = 0; i < presses.signs.size(); ++i) {
        at += held && i == 1 ? RepeatDelayMs : presses.pace;
        const bool repeat = i > 0 && presses.held == SignPresses::Held::RepeatsFlagged;
        pressKeyAt(at, presses.signs.at(i), repeat);
        // A minus never takes a line below its one step.
        expected = std::max(1.0, expected + (presses.signs.at(i) == u'+' ? 1 : -1));
    }
    keyClock = at + 10 * TillTicketController::HoldMs;
    // The steps are written in order before this read.
    EXPECT_EQ(quantityOf(stepped), expected);
    EXPECT_EQ(quantityOf(other), 6.0);
    EXPECT_EQ(search()->text(), QString()) << "no sign is typed into the field";
}

std::string signTapsCaseName(const ::testing::TestParamInfo<SignTapsCase>& row)
{
    static const char* const onNames[] = {"LastLine", "SelectedLine", "ScannedLine"};
    return std::string(onNames[int(std::get<0>(row.param))]) + "_" + std::get<1>(row.param).name;
}

INSTANTIATE_TEST_SUITE_P(Presses, SalesSignTapsTest,
                         ::testing::Combine(::testing::Values(SignsOn::LastLine, SignsOn::SelectedLine,
                                                              SignsOn::ScannedLine),
                                            ::testing::ValuesIn(signPresses())),
                         signTapsCaseName);

// Two quick taps on "-" and then Enter: the taps are steps, the field stays empty, and Enter looks nothing up,
// though "-" alone finds products by name or code ("Tornillo R-1", and every internal code here).
TEST_F(SalesScreenTest, TwoQuickMinusTapsAndEnterLookNothingUp)
{
    addProduct(u"p-r1"_s, u"Tornillo R-1"_s, u"R-1"_s, 700, u"pieza"_s);
    start();
    const QString ticketId = *screen->activeTicketId();
    runAndWait(
        [ticketId](Repositories& r) { r.tickets().addProduct(ticketId, *r.products().getById(u"p-leche"_s), 6, 1.0); });
    ASSERT_TRUE(hasLines(1));
    pressAt({0, 130, 1000}, u"--\n"_s);
    // Scans go out in order: once the one behind them is on the ticket, the Enter's lookup, had there been one, was
    // answered.
    addProduct(u"p-pan"_s, u"Pan"_s, u"600"_s, 500, u"pieza"_s);
    scannerTypesAt(5, u"600\n"_s);
    ASSERT_TRUE(hasLines(2)) << "the Enter looked something up: a line was added or a question waits";
    EXPECT_EQ(productsOf(lines()), (std::vector<QString> {u"p-leche"_s, u"p-pan"_s})) << "no \"R-1\" was added";
    EXPECT_EQ(quantityOf(u"p-leche"_s), 4.0) << "both taps were steps";
    EXPECT_FALSE(saysInSight(u"No se encontró"_s));
    EXPECT_EQ(search()->text(), QString());
}

// A line's "+" and "-" follow its product, however the line began: a product sold by the piece steps by one
// piece; only a product sold by weight is set by hand ("*").
struct Typed
{
    enum class By
    {
        hand,
        scanner,
        /** By hand, into the question the product asks for its quantity. */
        handInTheBulkQuestion,
    };
    By by;
    QString text;
};

struct LineStepCase
{
    const char* name;
    /** What puts one line on the empty ticket. */
    std::vector<Typed> entry;
    QString productId;
    double quantity;
    bool stepsByOne;
};

void PrintTo(const LineStepCase& row, std::ostream* os)
{
    *os << row.name;
}

class SalesLineStepTest : public SalesScreenTest, public ::testing::WithParamInterface<LineStepCase>
{
};

TEST_P(SalesLineStepTest, APieceLineStepsByOneHoweverItBegan)
{
    const LineStepCase& c = GetParam();
    start();
    for (const Typed& typed : c.entry) {
        if (typed.by == Typed::By::scanner) {
            scannerTypesAt(5, typed.text);
            continue;
        }
        if (typed.by == Typed::By::handInTheBulkQuestion) {
            WAIT_EQ(target()->objectName(), u"bulkProductQuantity"_s);
        }
        personTypes(typed.text);
    }
    ASSERT_TRUE(hasLines(1));
    WAIT_EQ(quantityOf(c.productId), c.quantity);
    pressAt({0}, u"+"_s);
    if (!c.stepsByOne) {
        WAIT_EQ(snack(), u"Este renglón es granel manual; usa * para ajustarlo."_s);
        EXPECT_EQ(quantityOf(c.productId), c.quantity);
        return;
    }
    WAIT_EQ(quantityOf(c.productId), c.quantity + 1);
    pressAt({0}, u"-"_s);
    WAIT_EQ(quantityOf(c.productId), c.quantity);
    EXPECT_FALSE(saysInSight(u"granel manual"_s));
}

using By = Typed::By;

INSTANTIATE_TEST_SUITE_P(
    Entries, SalesLineStepTest,
    ::testing::Values(LineStepCase {"QuantityTypedThenAPieceScanned",
                                    {{By::hand, u"3*"_s}, {By::scanner, u"750100\n"_s}},
                                    u"p-leche"_s,
                                    3,
                                    true},
                      LineStepCase {"QuantityAndPieceCodeTyped", {{By::hand, u"3*750100\n"_s}}, u"p-leche"_s, 3, true},
                      LineStepCase {"PieceScannedThenAQuantityOfIt",
                                    {{By::scanner, u"750100\n"_s}, {By::hand, u"2*750100\n"_s}},
                                    u"p-leche"_s,
                                    3,
                                    true},
                      LineStepCase {"PieceFoundByName", {{By::hand, u"leche\n"_s}}, u"p-leche"_s, 1, true},
                      LineStepCase {"WeighedByAQuantityTyped", {{By::hand, u"1*200\n"_s}}, u"p-jamon"_s, 1, false},
                      LineStepCase {"WeighedByItsGrams", {{By::hand, u"250*200\n"_s}}, u"p-jamon"_s, 0.25, false},
                      LineStepCase {"WeighedInTheBulkQuestion",
                                    {{By::hand, u"jam\n"_s}, {By::handInTheBulkQuestion, u"0,75\n"_s}},
                                    u"p-jamon"_s,
                                    0.75,
                                    false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SalesScreenTest, NewTicketAndChooser)
{
    start();
    scan(u"750100"_s);
    ASSERT_TRUE(hasLines(1));
    const QString first = *screen->activeTicketId();
    key(Qt::Key_F6);
    WAIT_TRUE(modal() != nullptr);
    type(u"Mesa 3"_s);
    key(Qt::Key_Return);
    WAIT_TRUE(screen->activeTicketId() != first);
    WAIT_EQ(label("linesMessageLabel"), u"Ticket vacío. Busca o escanea un producto."_s);
    const auto pills = [&] {
        QStringList texts;
        for (QPushButton* pill : screen->findChildren<QPushButton*>(u"ticketPill"_s))
            texts << pill->text();
        return texts;
    };
    WAIT_EQ(pills(), (QStringList {u"Mesa 3"_s, u"Ticket #2"_s}));

    key(Qt::Key_F6);
    WAIT_TRUE(modal() != nullptr);
    key(Qt::Key_Escape);
    WAIT_TRUE(modal() == nullptr);
    QTest::qWait(100);
    EXPECT_EQ(pills().size(), 2) << "cancelling the name makes no ticket";

    key(Qt::Key_F5);
    WAIT_TRUE(modal() != nullptr);
    auto* list = modal()->findChild<QListWidget*>(u"openTicketsList"_s);
    WAIT_EQ(list->currentRow(), 1);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 0);
    key(Qt::Key_Return);
    WAIT_EQ(screen->activeTicketId(), first);
    WAIT_EQ(label("footerTotalLabel"), u"1 art. · Total: $15.00"_s);
}

TEST_F(SalesScreenTest, ASaleWhoseTicketDidNotPrintLeavesOneNewEmptyTicket)
{
    // Printing on towards a printer that is not there: the failure comes as a notice while the sold
    // ticket's deletion reaches the selling screen.
    services.printing().settings().setPrinter(u"no_existe"_s, u"no_existe"_s);
    services.printing().settings().setEnabled(true);
    start();
    const QString sold = *screen->activeTicketId();
    ASSERT_NO_FATAL_FAILURE(chargeOneLeche());
    key(Qt::Key_F1);
    WAIT_TRUE(snack().startsWith(u"Venta guardada; ticket no impreso (folio "_s));
    EXPECT_TRUE(SnackBar::of(&window)->currentIsError());
    EXPECT_EQ(modal(), nullptr);

    WAIT_TRUE(screen->activeTicketId() && *screen->activeTicketId() != sold);
    WAIT_EQ(label("footerLastPaymentLabel"), u"Último cobro: $15.00 · Efectivo · Recibido $20.00 · Cambio $5.00"_s);
    const QString device = services.deviceId();
    QTest::qWait(100);
    const auto open = runAndWait([device](Repositories& r) { return r.tickets().watchOpen(device); });
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front().id, *screen->activeTicketId());
}

// The sale and the empty ticket after it reach the disk in one commit: a sale waits for one sync of the log.
TEST_F(SalesScreenTest, ASaleAndTheNextTicketAreOneCommit)
{
    start();
    const QString sold = *screen->activeTicketId();
    ASSERT_NO_FATAL_FAILURE(chargeOneLeche());
    int commits = 0;
    QObject counter;
    QObject::connect(&services.db().worker(), &DatabaseWorker::tablesChanged, &counter, [&] { ++commits; });
    key(Qt::Key_F1);
    WAIT_TRUE(screen->activeTicketId() && *screen->activeTicketId() != sold);
    const QString device = services.deviceId();
    const auto open = runAndWait([device](Repositories& r) { return r.tickets().watchOpen(device); });
    QCoreApplication::processEvents(); // the notice of every commit before that read
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front().id, *screen->activeTicketId());
    EXPECT_EQ(commits, 1);
}

TEST_F(SalesScreenTest, ScansTypedWhileTheTillIsBusyReachTheNextTicketInOrder)
{
    addProduct(u"p-pan"_s, u"Pan"_s, u"800"_s, 300, u"pieza"_s);
    start();
    const QString sold = *screen->activeTicketId();
    ASSERT_NO_FATAL_FAILURE(chargeOneLeche());

    // From the sale on, the database worker is held (other reads queued behind it): the scans wait for it
    // and then reach the ticket stored with the sale.
    std::atomic<bool> release = false;
    struct Release
    {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } releaseAtEnd {release};
    key(Qt::Key_F1);
    services.db().worker().post([&release] {
        while (!release)
            QThread::msleep(1);
    });
    WAIT_TRUE(window.focusWidget() == search() && search()->isVisible());
    scan(u"750100"_s);
    scan(u"800"_s);
    type(u"2*"_s);
    scan(u"750100"_s);
    EXPECT_EQ(search()->text(), QString()) << "each scan leaves the field to the next one";

    release = true;
    WAIT_TRUE(screen->activeTicketId() && *screen->activeTicketId() != sold);
    ASSERT_TRUE(hasLines(2));
    const std::vector<TicketItem> added = lines();
    EXPECT_EQ(added[0].productId, u"p-leche"_s);
    EXPECT_EQ(added[0].quantity, 3);
    EXPECT_EQ(added[1].productId, u"p-pan"_s);
    WAIT_EQ(label("footerTotalLabel"), u"4 art. · Total: $48.00"_s);
}

struct AfterSaleCase
{
    const char* name;
    /** The scans come while the payment page still stores the sale, else once it has closed. */
    bool whileStoring;
};

class SalesAfterSaleTest : public SalesScreenTest, public ::testing::WithParamInterface<AfterSaleCase>
{
};

// A parked ticket is open and the worker is busy: everything typed after F1 goes, in order, to the
// ticket made after the sale, never to the parked one nor into the page's cash field.
TEST_P(SalesAfterSaleTest, KeysTypedAfterThePaymentReachOnlyTheTicketTheSaleMade)
{
    addProduct(u"p-pan"_s, u"Pan"_s, u"800"_s, 300, u"pieza"_s);
    start();
    const QString sold = *screen->activeTicketId();
    const QString parked = parkTicketWithQueso();
    ASSERT_NO_FATAL_FAILURE(chargeOneLeche());
    const QPointer<CheckoutScreen> checkout = window.findChild<CheckoutScreen*>();
    const QPointer<QLineEdit> cash = checkout->findChild<QLineEdit*>(u"cashReceivedInput"_s);

    std::optional<HeldWorker> held;
    if (GetParam().whileStoring)
        held.emplace(services);
    key(Qt::Key_F1);
    if (!GetParam().whileStoring) {
        held.emplace(services);
        WAIT_TRUE(window.focusWidget() == search() && search()->isVisible());
    }
    scan(u"750100"_s);
    type(u"3*"_s);
    scan(u"800"_s);
    if (GetParam().whileStoring) {
        ASSERT_TRUE(checkout && checkout->isVisible()) << "the sale is still being stored";
        EXPECT_EQ(cash->text(), u"20"_s) << "the scans are the till's, not the cash received";
    }

    held->release();
    WAIT_TRUE(screen->activeTicketId() && *screen->activeTicketId() != sold && *screen->activeTicketId() != parked);
    ASSERT_TRUE(hasLines(2));
    const std::vector<TicketItem> added = lines();
    EXPECT_EQ(added[0].productId, u"p-leche"_s);
    EXPECT_EQ(added[0].quantity, 1);
    EXPECT_EQ(added[1].productId, u"p-pan"_s);
    EXPECT_EQ(added[1].quantity, 3) << "the prefix typed meanwhile counts for the next code";
    const std::vector<TicketItem> parkedLines = linesOf(parked);
    ASSERT_EQ(parkedLines.size(), 1u);
    EXPECT_EQ(parkedLines[0].productId, u"p-queso"_s);
    EXPECT_EQ(search()->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(Typed, SalesAfterSaleTest,
                         ::testing::Values(AfterSaleCase {"WhileThePageStoresTheSale", true},
                                           AfterSaleCase {"WhileTheNextTicketIsMade", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// The page closes in the middle of a scan: the digits typed before and after make one code.
TEST_F(SalesScreenTest, ACodeSplitByThePageClosingStaysWhole)
{
    start();
    const QString sold = *screen->activeTicketId();
    ASSERT_NO_FATAL_FAILURE(chargeOneLeche());
    std::optional<HeldWorker> held(std::in_place, services);
    key(Qt::Key_F1);
    type(u"7501"_s);
    held->release();
    WAIT_TRUE(window.findChild<CheckoutScreen*>() == nullptr && window.focusWidget() == search());
    type(u"00"_s);
    key(Qt::Key_Return);
    WAIT_TRUE(screen->activeTicketId() && *screen->activeTicketId() != sold);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(quantityOf(u"p-leche"_s), 1);
}

TEST_F(SalesScreenTest, WhenNoTicketCanBeMadeAfterASaleTheScansWaitInSightUntilF6)
{
    start();
    const QString sold = *screen->activeTicketId();
    ASSERT_NO_FATAL_FAILURE(chargeOneLeche());
    runAndWait([](Repositories& r) {
        r.database().connection().execute(u"CREATE TEMP TRIGGER no_new_ticket BEFORE INSERT ON tickets "
                                          "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"_s);
    });
    key(Qt::Key_F1);
    WAIT_TRUE(snack().startsWith(u"No se pudo abrir el ticket nuevo"_s));
    WAIT_TRUE(window.focusWidget() == search() && search()->isVisible());
    scan(u"750100"_s);
    ASSERT_TRUE(test::waitUntil([&] {
        return waitingScans() && waitingScans()->isVisible() && waitingScans()->text().contains(u"750100"_s);
    })) << "the scan waits in sight";
    const QString device = services.deviceId();
    EXPECT_TRUE(runAndWait([device](Repositories& r) { return r.tickets().watchOpen(device); }).empty());

    runAndWait([](Repositories& r) { r.database().connection().execute(u"DROP TRIGGER no_new_ticket"_s); });
    key(Qt::Key_F6);
    WAIT_TRUE(screen->activeTicketId() && *screen->activeTicketId() != sold);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(quantityOf(u"p-leche"_s), 1);
    EXPECT_FALSE(waitingScans()->isVisible());
}

TEST_F(SalesScreenTest, AScanRightAfterAnUnknownCodeReplacesIt)
{
    start();
    scan(u"99999"_s);
    WAIT_EQ(search()->text(), u"99999"_s);
    // Its name search has not answered: the code is selected already, so the next scan replaces it.
    HeldWorker held(services);
    EXPECT_EQ(search()->selectedText(), u"99999"_s);
    scan(u"750100"_s);
    held.release();
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(quantityOf(u"p-leche"_s), 1);
}

TEST_F(SalesScreenTest, TopUpMenuByKeyboard)
{
    setModules({ModuleKey::recharges});
    start();
    key(Qt::Key_F9);
    WAIT_EQ(search()->text(), u"recarga"_s);
    auto* list = screen->findChild<QListWidget*>(u"rechargePickList"_s);
    WAIT_EQ(list->count(), 8);
    key(Qt::Key_Return);
    WAIT_EQ(snack(), u"La operación dejaría el inventario en negativo."_s);
    EXPECT_TRUE(lines().empty()) << "a refused credit leaves no line";
    EXPECT_EQ(search()->text(), u"recarga"_s);

    // Load prepaid credit into the product the first attempt made.
    runAndWait([](Repositories& r) {
        const Product credit = *r.products().findByCode(u"RECARGA-SALDO"_s);
        r.inventory().adjustProductStock(credit.id, u"Carga de saldo"_s, 1000);
    });
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 5);
    key(Qt::Key_Return);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(lines()[0].unitPriceCents, 10000);
    EXPECT_EQ(search()->text(), QString()) << "the menu closes";
}

TEST_F(SalesScreenTest, AnUnknownCodeStaysSelectedSoTheNextScanReplacesIt)
{
    start();
    scan(u"75099999999997"_s);
    WAIT_EQ(label("searchResultsMessage"), u"Sin resultados."_s);
    WAIT_EQ(search()->selectedText(), u"75099999999997"_s);
    scan(u"750100"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_EQ(quantityOf(u"p-leche"_s), 1);
    EXPECT_EQ(search()->text(), QString());
}

TEST_F(SalesScreenTest, AnswersBuildNoWidgetPerMatchAndOnlyAShownListReadsStockAgain)
{
    runAndWait([](Repositories& r) {
        for (int i = 0; i < 60; ++i) {
            const QString id = u"p-bulk-%1"_s.arg(i);
            r.database().connection().insert(
                ProductsTable(), ProductsCompanion::insert(id, u"B%1"_s.arg(i), u"Galleta %1"_s.arg(i), 100));
            r.database().connection().execute(
                u"INSERT INTO product_codes (id, product_id, code, code_type) VALUES (?, ?, ?, 'upc_primary')"_s,
                {QString(u"c-"_s + id), id, u"7777%1"_s.arg(i, 2, 10, QLatin1Char('0'))});
        }
    });
    start();
    const auto rows = [&] {
        auto* list = screen->findChild<QListView*>(u"searchResultsList"_s);
        return list->isVisible() ? list->model()->rowCount() : -1;
    };
    type(u"leche"_s);
    WAIT_EQ(rows(), 1);
    QTest::qWait(50);
    const qsizetype oneMatch = screen->findChildren<QObject*>().size();

    // Every code starts with the text: the list takes the first 50 and builds nothing for them.
    search()->selectAll();
    type(u"7777"_s);
    WAIT_EQ(rows(), 50);
    QTest::qWait(50);
    EXPECT_EQ(screen->findChildren<QObject*>().size(), oneMatch) << "no widget per match";

    // Any read of codes or of the stock a product sells from.
    std::shared_ptr<test::StatementCounter> reads = runAndWait([](Repositories& r) {
        return std::make_shared<test::StatementCounter>(
            r.database().connection().handle(), std::initializer_list<const char*> {"product_codes", "family_stock"});
    });
    const auto sell = [&] { executeAndWait(u"UPDATE product_stock SET quantity = quantity - 1"_s); };
    sell();
    WAIT_TRUE(reads->count() > 0);
    QTest::qWait(100);
    EXPECT_LE(reads->count(), 3) << "a shown list reads its rows' codes and stock in one statement each";

    // Once the field is cleared (a scan, a sale), nothing of the search is read again.
    search()->clear();
    QTest::qWait(100);
    const int beforeSale = reads->count();
    sell();
    sell();
    QTest::qWait(200);
    EXPECT_EQ(reads->count(), beforeSale) << "a hidden list reads nothing";
    runAndWait([&reads](Repositories&) { reads.reset(); });
}

struct AsteriskCase
{
    const char* name;
    QString typed;
    QString message;
};

class SalesAsteriskTest : public SalesScreenTest, public ::testing::WithParamInterface<AsteriskCase>
{
};

// With a weighed line selected, "*" after text the quantity prefix cannot take says why and changes
// nothing: it never opens the selected line, and the code typed after it finds nothing.
TEST_P(SalesAsteriskTest, AsteriskAfterTextIsNeverTheBulkKey)
{
    start();
    scan(u"1500*200"_s);
    ASSERT_TRUE(hasLines(1));
    EXPECT_DOUBLE_EQ(quantityOf(u"p-jamon"_s), 1.5);
    ASSERT_EQ(screen->selectedLineId(), lines()[0].id);
    WAIT_EQ(window.focusWidget(), search());

    type(GetParam().typed);
    key(Qt::Key_Asterisk, u"*"_s);
    WAIT_EQ(snack(), GetParam().message);
    EXPECT_EQ(modal(), nullptr);
    EXPECT_EQ(search()->text(), GetParam().typed);
    scan(u"750100"_s);
    WAIT_EQ(label("searchResultsMessage"), u"Sin resultados."_s);
    EXPECT_EQ(modal(), nullptr);
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_DOUBLE_EQ(quantityOf(u"p-jamon"_s), 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, SalesAsteriskTest,
    ::testing::Values(AsteriskCase {"NineDigits", u"999999999"_s,
                                    u"La cantidad máxima por partida en ventas es de 9,999 piezas/kg."_s},
                      AsteriskCase {"FiveDigits", u"12345"_s,
                                    u"La cantidad máxima por partida en ventas es de 9,999 piezas/kg."_s},
                      AsteriskCase {"Letters", u"jam"_s, u"Escribe primero la cantidad y luego * (ej. 3*código)."_s}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SalesScreenTest, TheGranelButtonOpensTheSelectedLineWhateverTheFieldHolds)
{
    start();
    scan(u"1500*200"_s);
    ASSERT_TRUE(hasLines(1));
    WAIT_EQ(window.focusWidget(), search());
    type(u"leche"_s);
    auto* granel = screen->findChild<QPushButton*>(u"bulkButton"_s);
    ASSERT_NE(granel, nullptr);
    QTest::mouseClick(granel, Qt::LeftButton);
    WAIT_TRUE(modal() != nullptr);
    key(Qt::Key_Escape);
    WAIT_TRUE(modal() == nullptr);
    EXPECT_DOUBLE_EQ(quantityOf(u"p-jamon"_s), 1.5);
}

// The host's long reads (the morning's backup, two tablets syncing) hold read threads for seconds: the line
// a cashier scans and the payment page's figures still show, since bulk reads never hold every thread.
TEST_F(SalesScreenTest, AScannedLineAndThePaymentPageShowWhileBulkReadsHoldThePool)
{
    start();
    HeldBulkReads held(services, services.db().reads().threadCount());
    ASSERT_TRUE(test::waitUntil([&] { return held.begun() >= services.db().reads().threadCount() - 1; }));
    scan(u"750100"_s);
    EXPECT_TRUE(hasLines(1)) << "the line waited for a bulk read";
    key(Qt::Key_F12);
    WAIT_TRUE(window.findChild<CheckoutScreen*>() != nullptr);
    WAIT_TRUE(window.findChild<CheckoutScreen*>()->amountToCharge() == 1500);
    EXPECT_LT(held.begun(), services.db().reads().threadCount());
}

} // namespace
