/*
 * Tests the devices page: pairing requests, approved phones, live sessions, the LAN host line and
 * the Holvane batches waiting to join a shift. The fixtures play the other side, writing requests
 * and batches through the repositories and logging phones in through the LAN service, while the
 * tests press the page's own buttons and wait for its cards to follow. A phone has to be
 * requested, then approved with its pairing code, before it logs in. The elapsed-time wording is
 * tested apart, with a fixed clock and no page.
 */
#include "../shell_fixture.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_register_shared/pin_hash.h"
#include "korvel_register_shared/preferences.h"
#include "lan/inventory_lan_service.h"
#include "modules/devices/presentation/devices_screen.h"
#include "repositories/cash_register_repository.h"
#include "repositories/holvano_batch_repository.h"
#include "repositories/inventory_mobile_repository.h"
#include "shared/widgets/snack_bar.h"
#include "support/case_name.h"
#include "support/lan_labels_for_tests.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

const QString phone = u"phone-aaaaaaaaaaaaa1"_s;

/** The devices page over the app's own LAN service (host stopped), with LAN labels set. */
class DevicesScreenTest : public ShellFixture
{
protected:
    // The labels are stored before any request, because request() and approve() derive and check
    // pairing codes with the same set from lanLabelsForTests(). A mismatch between the two would
    // make the page show another code than the tests expect.
    DevicesScreenTest()
    {
        const KorvelLanLabels labels = lanLabelsForTests();
        services.preferences().setString(PreferenceKey::LanAeadLabel, labels.aead);
        services.preferences().setString(PreferenceKey::LanPairingLabel, labels.pairing);
        services.preferences().setString(PreferenceKey::LanWrapLabel, labels.wrap);
        signIn(u"local-admin"_s);
    }

    // The page can be opened before or after the data is written; tests do both, to cover the
    // first load as well as live changes.
    void open()
    {
        screen = new DevicesScreen(services);
        show(screen);
    }

    /** A pairing request as a phone sends it; answers its pairing code. */
    QString request(const QString& deviceId, const QString& name, const QString& kind = u"inventory"_s)
    {
        // A new key pair is made on each call, so asking twice for the same device id sends two
        // different public keys. AStaleCodeIsRefusedWithItsMessage depends on this.
        const QString publicKey = crypto::base64Encode(crypto::x25519GenerateKeyPair()->publicKey);
        const KorvelLanLabels labels = lanLabelsForTests();
        const QString appId = kind == u"holvano" ? u"korvel_holvano"_s : u"korvel_inventory"_s;
        return runAndWait([=](Repositories& r) {
            const InventoryMobileDevice row
                = r.inventoryMobile().requestIdOnlyDevice(appId, deviceId, kind, name, publicKey);
            // The code is computed from the stored row's credential hash, not from the local key,
            // so it matches what the register holds for this request. The result is dereferenced
            // unchecked: the labels must be usable.
            return *InventoryMobileRepository::fingerprint(labels, deviceId, row.credentialHash);
        });
    }

    // Runs the whole pairing without the page: request() supplies the code that approve() then has
    // to be given, under the same device id.
    void approve(const QString& deviceId, const QString& name)
    {
        const QString code = request(deviceId, name);
        const KorvelLanLabels labels = lanLabelsForTests();
        runAndWait([=](Repositories& r) { r.inventoryMobile().approve(labels, deviceId, name, code); });
    }

    /** A stock-app login of @p userId (PIN 1234) from an approved phone; answers the token. */
    QString logIn(const QString& deviceId, const QString& userId)
    {
        // The PIN is written straight into the user's row, so the login below can succeed whatever
        // PIN the user had before.
        runAndWait([userId](Repositories& r) {
            r.database().connection().execute(u"UPDATE users SET pin_hash = ? WHERE id = ?"_s,
                                              {PinHash::legacyHash(u"1234"_s), userId});
        });
        // The request id joins device and user, so different phones or users get different ids,
        // while a second login of the same pair would repeat its id.
        const KorvelLanResponse response = services.inventoryLan().stockApp().handle(
            {u"r-"_s + deviceId + userId,
             u"login"_s,
             u"inventory"_s,
             {{u"deviceId"_s, deviceId}, {u"userId"_s, userId}, {u"pin"_s, u"1234"_s}}},
            u"Korvel Inventario"_s);
        // A refused login is reported with the service's own message but does not stop the test;
        // the function still returns the token text it finds.
        EXPECT_TRUE(response.ok) << qPrintable(response.error.value_or(QString()));
        return response.data.value(u"token").text();
    }

    template <typename Widget = QWidget> QList<Widget*> all(const QString& name) const
    {
        return screen->findChildren<Widget*>(name);
    }
    // Gives null when nothing has that name, which is how the tests wait for a part of the page to
    // appear or go away.
    template <typename Widget = QWidget> Widget* one(const QString& name) const
    {
        return screen->findChild<Widget*>(name);
    }
    // Unlike one(), this finds only a visible dialog, so a closed one counts as gone even if its
    // object still exists.
    template <typename Dialog = QDialog> Dialog* dialog(const QString& name) const
    {
        return visibleChild<Dialog>(screen, name);
    }
    QString snack() const { return SnackBar::of(screen)->currentMessage(); }
    static QString subtitle(QWidget* card) { return card->findChild<QLabel*>(u"cardSubtitleLabel"_s)->text(); }
    static QString title(QWidget* card) { return card->findChild<QLabel*>(u"cardTitleLabel"_s)->text(); }
    /** Clicks a button the way the keyboard does: focus, then space. */
    static void press(QPushButton* button)
    {
        button->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    }

    DevicesScreen* screen = nullptr;
};

TEST_F(DevicesScreenTest, ShowsEachPartAsTheStateIs)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return one(u"noDevicesLabel"_s) != nullptr; }));
    // Nothing has been requested, no session is open and the Holvane module is off, so each
    // section must show its empty or disabled text.
    EXPECT_EQ(one<QLabel>(u"noDevicesLabel"_s)->text(),
              u"No hay tabletas o teléfonos vinculados. La primera conexión aparecerá aquí para autorización.");
    EXPECT_NE(one(u"holvanoDisabledCard"_s), nullptr);
    EXPECT_EQ(title(one(u"holvanoDisabledCard"_s)), u"Módulo Korvel Holvane (Desactivado)");
    // The entry that switches the module on is "Datos del negocio", as the host line names it.
    EXPECT_EQ(subtitle(one(u"holvanoDisabledCard"_s)),
              u"Actívalo en Configuración → Datos del negocio para recibir aquí las ventas de contingencia.");
    EXPECT_EQ(one<QLabel>(u"hostStatusLabel"_s)->text(),
              u"El host LAN está apagado: ningún módulo de la red local está activo en Configuración → Datos del "
              "negocio.");
    EXPECT_EQ(one<QLabel>(u"noSessionsLabel"_s)->text(), u"Ningún dispositivo conectado ahora mismo.");

    // The request arrives while the page is open, so the card has to come from a live update and
    // not from the first load.
    const QString code = request(phone, u"Bodega"_s);
    ASSERT_TRUE(waitUntil([&] { return all(u"deviceCard"_s).size() == 1; }));
    QWidget* card = all(u"deviceCard"_s).front();
    EXPECT_EQ(title(card), u"Bodega");
    EXPECT_EQ(subtitle(card), u"Korvel Inventario · Pendiente de autorización\nCódigo de vinculación: "_s + code);
    EXPECT_NE(card->findChild<QPushButton*>(u"approveDeviceButton"_s), nullptr);

    // Switching the Holvane module on replaces the disabled card without leaving the page.
    setModules({ModuleKey::holvano});
    // The module change reaches the page asynchronously, so the new panel is awaited first; only
    // then does the absence of the disabled card mean that it was replaced.
    ASSERT_TRUE(waitUntil([&] { return one(u"pendingHolvanoBatches"_s) != nullptr; }));
    EXPECT_EQ(one(u"holvanoDisabledCard"_s), nullptr);
    EXPECT_EQ(one<QLabel>(u"holvanoHeading"_s)->text(), u"Ventas pendientes de Holvane");
    ASSERT_TRUE(waitUntil([&] { return one(u"noPendingBatchesLabel"_s) != nullptr; }));
}

TEST_F(DevicesScreenTest, HostLineNamesMissingKeysInsteadOfTheNetwork)
{
    open();
    // A fresh installation: the module is on, the secrets were never set.
    EXPECT_THROW(services.inventoryLan().start(false, true, false, false), KorvelLanException);
    // Read at once, with no wait: the failed start must have updated the line by the time its
    // exception reaches the caller.
    const QString line = one<QLabel>(u"hostStatusLabel"_s)->text();
    EXPECT_TRUE(line.startsWith(u"El host LAN no está activo: faltan las claves de la red local."_s))
        << qPrintable(line);
    // The owner is told whom to call, in Spanish; the technical steps stay in the installer's README.
    EXPECT_TRUE(line.contains(u"Llama a quien instaló Korvel POS"_s)) << qPrintable(line);
    EXPECT_FALSE(line.contains(u"README"_s));
    EXPECT_FALSE(line.contains(u"conexión de red"_s));
}

TEST_F(DevicesScreenTest, AuthorisingWithABlankNameKeepsTheNameAndChecksTheShownCode)
{
    const QString code = request(phone, u"Bodega"_s);
    open();
    ASSERT_TRUE(waitUntil([&] { return one(u"approveDeviceButton"_s) != nullptr; }));
    press(one<QPushButton>(u"approveDeviceButton"_s));
    ASSERT_TRUE(waitUntil([&] { return dialog(u"approveDeviceDialog"_s) != nullptr; }));
    QDialog* approval = dialog(u"approveDeviceDialog"_s);
    // The dialog must repeat the very code computed for this request, since the owner compares it
    // with the one on the phone.
    EXPECT_EQ(approval->findChild<QLabel*>(u"pairingCodeLabel"_s)->text(),
              u"Confirma que el equipo muestre este código: "_s + code);
    auto* name = approval->findChild<QLineEdit*>(u"deviceNameField"_s);
    // Select all and Backspace empty the name that the field may already hold. Enter in the empty
    // field then confirms, and the card must still read Bodega, the name sent with the request.
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return dialog(u"approveDeviceDialog"_s) == nullptr; }));
    // Authorising changes the existing card: there must still be one, now with the authorised
    // state in its subtitle.
    ASSERT_TRUE(waitUntil([&] {
        return all(u"deviceCard"_s).size() == 1 && subtitle(all(u"deviceCard"_s).front()).contains(u"Autorizado");
    }));
    EXPECT_EQ(title(all(u"deviceCard"_s).front()), u"Bodega");
}

TEST_F(DevicesScreenTest, AStaleCodeIsRefusedWithItsMessage)
{
    request(phone, u"Bodega"_s);
    open();
    ASSERT_TRUE(waitUntil([&] { return one(u"approveDeviceButton"_s) != nullptr; }));
    press(one<QPushButton>(u"approveDeviceButton"_s));
    ASSERT_TRUE(waitUntil([&] { return dialog(u"approveDeviceDialog"_s) != nullptr; }));
    // Meanwhile the request is replaced by one with another key.
    runAndWait([](Repositories& r) { r.inventoryMobile().reject(phone); });
    // Same device id and name, but a new key. The dialog still open on the page belongs to the
    // earlier request, so confirming it must be refused instead of approving a key whose code
    // nobody compared.
    request(phone, u"Bodega"_s);
    QTest::keyClick(dialog(u"approveDeviceDialog"_s)->findChild<QLineEdit*>(u"deviceNameField"_s), Qt::Key_Return);
    // The message is awaited in the snack bar, and the last one seen is printed when the wait
    // fails.
    ASSERT_TRUE(waitUntil([&] { return snack() == u"El dispositivo debe solicitar vinculación nuevamente"_s; }))
        << qPrintable(snack());
}

TEST_F(DevicesScreenTest, RejectingAPendingRequestRemovesIt)
{
    // Written before the page opens, so the pending card and its reject button come from the first
    // load.
    request(phone, u"Bodega"_s);
    open();
    ASSERT_TRUE(waitUntil([&] { return one(u"rejectDeviceButton"_s) != nullptr; }));
    press(one<QPushButton>(u"rejectDeviceButton"_s));
    ASSERT_TRUE(waitUntil([&] { return one(u"noDevicesLabel"_s) != nullptr; }));
}

TEST_F(DevicesScreenTest, RevokingDropsThatPhonesSessionsAndDisconnectingEndsOne)
{
    const QString other = u"phone-bbbbbbbbbbbbb2"_s;
    // Both phones are approved first because a login is made from an approved device. Two phones
    // with two users let the test tell ending one session from revoking a whole phone.
    approve(phone, u"Bodega"_s);
    approve(other, u"Mostrador"_s);
    open();
    logIn(phone, u"local-admin"_s);
    logIn(other, u"manager-1"_s);
    ASSERT_TRUE(waitUntil([&] { return all(u"sessionCard"_s).size() == 2; }));
    EXPECT_TRUE(subtitle(all(u"sessionCard"_s).front()).contains(u" · Última actividad: hace un momento"));

    // "Desconectar" on the manager's session.
    QWidget* managers = nullptr;
    // The session is picked by the user's name in its title, so the test does not rely on the
    // order of the cards.
    for (QWidget* card : all(u"sessionCard"_s)) {
        if (title(card).endsWith(u"Nombre manager-1"))
            managers = card;
    }
    ASSERT_NE(managers, nullptr);
    press(managers->findChild<QPushButton*>(u"disconnectSessionButton"_s));
    // Only the manager's session ends. Both phones stay approved, which the two revoke buttons
    // awaited further down confirm.
    ASSERT_TRUE(waitUntil([&] { return all(u"sessionCard"_s).size() == 1; }));
    EXPECT_EQ(snack(), u"Sesión de Nombre manager-1 desconectada. Tendrá que entrar de nuevo con su PIN.");

    // Revoking the owner's phone.
    ASSERT_TRUE(waitUntil([&] { return all(u"revokeDeviceButton"_s).size() == 2; }));
    QPushButton* revoke = nullptr;
    for (QWidget* card : all(u"deviceCard"_s)) {
        // The card carries its device id as a property, which identifies the phone even if two
        // devices had the same name.
        if (card->property("deviceId").toString() == phone)
            revoke = card->findChild<QPushButton*>(u"revokeDeviceButton"_s);
    }
    ASSERT_NE(revoke, nullptr);
    press(revoke);
    // Revoking asks first, so nothing is checked as removed until the confirm button in this box
    // has been pressed.
    ASSERT_TRUE(waitUntil([&] { return dialog<QMessageBox>(u"revokeDeviceDialog"_s) != nullptr; }));
    EXPECT_TRUE(
        dialog<QMessageBox>(u"revokeDeviceDialog"_s)->informativeText().contains(u"¿Quitar el acceso de \"Bodega\"?"));
    press(dialog<QMessageBox>(u"revokeDeviceDialog"_s)->findChild<QPushButton*>(u"confirmRevokeButton"_s));
    ASSERT_TRUE(waitUntil([&] { return all(u"deviceCard"_s).size() == 1; }));
    // The manager's session was ended above, so the one left belonged to the revoked phone; the
    // list turns empty only if revoking drops it too. The other phone's card remains.
    ASSERT_TRUE(waitUntil([&] { return one(u"noSessionsLabel"_s) != nullptr; }));
}

struct AgoCase
{
    const char* name;
    // Negative values place the activity after the current moment, as when two clocks disagree.
    qint64 secondsAgo;
    QString text;
};

class LastActivityWording : public ::testing::TestWithParam<AgoCase>
{
};

TEST_P(LastActivityWording, CountsWholeMinutesAndHours)
{
    // A fixed instant is passed as the current time, so the result does not depend on when the
    // test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000);
    EXPECT_EQ(DevicesScreen::_ago(now.addSecs(-GetParam().secondsAgo), now), GetParam().text);
}

// The cases sit on the limits: 59 seconds is still a moment ago, 60 is the first whole minute,
// 3660 gives 1 h 1 min and 7500 gives 2 h 5 min. A time in the future reads as a moment ago, not
// as a negative count.
INSTANTIATE_TEST_SUITE_P(Elapsed, LastActivityWording,
                         ::testing::Values(AgoCase {"inTheFuture", -30, u"hace un momento"_s},
                                           AgoCase {"fiftyNineSeconds", 59, u"hace un momento"_s},
                                           AgoCase {"oneMinute", 60, u"hace 1 min"_s},
                                           AgoCase {"sixtyOneMinutes", 61 * 60, u"hace 1 h 1 min"_s},
                                           AgoCase {"hundredTwentyFiveMinutes", 125 * 60, u"hace 2 h 5 min"_s}),
                         CaseName());

/** The panel with the Holvane module on and the owner's shift open on this register. */
class PendingBatchesPanelTest : public DevicesScreenTest
{
protected:
    // Runs after the base constructor has signed the owner in. The shift is kept because uploaded
    // batches name its id, and product p1 is the only one inserted here, so a batch selling
    // another id can be made to fail.
    PendingBatchesPanelTest()
    {
        setModules({ModuleKey::holvano});
        const QString deviceId = services.deviceId();
        shift
            = runAndWait([deviceId](Repositories& r) { return r.cashRegisters().open(deviceId, 0, u"local-admin"_s); });
        runAndWait([](Repositories& r) {
            r.database().connection().insert(ProductsTable(),
                                             ProductsCompanion::insert(u"p1"_s, u"P1"_s, u"Pan"_s, 10000));
        });
    }

    void upload(const QString& batchId, const QString& productId)
    {
        // A pending batch of one sale of 10000 cents and no supplier payments. The product id is
        // spliced into the JSON, so the caller decides whether the sale can be integrated: p1
        // exists, p9 does not.
        HolvanoBatch batch {batchId,
                            phone,
                            shift.id,
                            u"local-admin"_s,
                            u"hash"_s,
                            uR"({"sales":[{"userId":"local-admin","items":[{"productId":")"_s + productId
                                + uR"(","quantity":1,"unitPriceCents":10000}],"totalCents":10000}]})"_s,
                            u"pending"_s,
                            1,
                            10000,
                            0,
                            1'750'000'000};
        runAndWait([batch](Repositories& r) { HolvanoBatchRepository(r.database()).insert(batch); });
    }

    // The panel's dialogs are message boxes, so their explanation is read from informativeText().
    QMessageBox* box(const QString& name) const { return dialog<QMessageBox>(name); }

    CashRegister shift;
};

TEST_F(PendingBatchesPanelTest, ReviewFailsThenIntegratesIntoTheShift)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return one(u"noPendingBatchesLabel"_s) != nullptr; }));
    EXPECT_EQ(one<QLabel>(u"noPendingBatchesLabel"_s)->text(),
              u"No hay ventas de Korvel Holvane esperando integración.");

    // p9 is not in the products table, yet the batch must still be listed; the missing product
    // matters only when the batch is integrated.
    upload(u"b1"_s, u"p9"_s);
    ASSERT_TRUE(waitUntil([&] { return all(u"pendingBatchCard"_s).size() == 1; }));
    QWidget* card = all(u"pendingBatchCard"_s).front();
    // The totals stored with the batch appear as money: 10000 cents as $100.00 and the zero
    // payments as $0.00.
    EXPECT_EQ(title(card), u"1 ventas · $100.00");
    EXPECT_EQ(subtitle(card), u"Cajero: local-admin\nPagos a proveedores: $0.00");

    // "Cancelar" changes nothing.
    press(one<QPushButton>(u"reviewBatchButton"_s));
    ASSERT_TRUE(waitUntil([&] { return box(u"integrateBatchDialog"_s) != nullptr; }));
    EXPECT_TRUE(box(u"integrateBatchDialog"_s)->informativeText().startsWith(u"Se agregarán 1 ventas por $100.00"));
    // Escape has to act as the cancel button: the box closes and the batch stays on the list.
    QTest::keyClick(box(u"integrateBatchDialog"_s), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return box(u"integrateBatchDialog"_s) == nullptr; }));
    EXPECT_EQ(all(u"pendingBatchCard"_s).size(), 1);

    // The product is gone: the failure dialog, then "Revisar" again.
    press(one<QPushButton>(u"reviewBatchButton"_s));
    ASSERT_TRUE(waitUntil([&] { return box(u"integrateBatchDialog"_s) != nullptr; }));
    box(u"integrateBatchDialog"_s)->findChild<QPushButton*>(u"confirmIntegrateButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return box(u"integrationFailedDialog"_s) != nullptr; }));
    EXPECT_EQ(box(u"integrationFailedDialog"_s)->informativeText(),
              u"Venta número 1 del lote: El producto p9 ya no existe en POS");
    QTest::keyClick(box(u"integrationFailedDialog"_s), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return box(u"integrationFailedDialog"_s) == nullptr; }));
    // The button is looked up again on each poll, so the wait tolerates it being absent for a
    // while, and passes only once it is enabled with its usual text. Pressing it earlier could
    // have no effect.
    ASSERT_TRUE(waitUntil([&] {
        QPushButton* review = one<QPushButton>(u"reviewBatchButton"_s);
        return review && review->isEnabled() && review->text() == u"Revisar";
    }));

    // The stored payload is edited in place, turning the missing p9 into the existing p1. The same
    // batch can then be tried again, which shows that the failure did not use it up.
    runAndWait([](Repositories& r) {
        r.database().connection().execute(
            u"UPDATE holvano_batches SET payload_json = replace(payload_json, 'p9', 'p1')"_s);
    });
    press(one<QPushButton>(u"reviewBatchButton"_s));
    ASSERT_TRUE(waitUntil([&] { return box(u"integrateBatchDialog"_s) != nullptr; }));
    box(u"integrateBatchDialog"_s)->findChild<QPushButton*>(u"confirmIntegrateButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Las ventas de Holvane ya están en este turno."_s; }));
    ASSERT_TRUE(waitUntil([&] { return one(u"noPendingBatchesLabel"_s) != nullptr; }));
    const QString shiftId = shift.id;
    // One sale in the shift shows that the failed attempt left nothing behind and that the second
    // one was added once.
    EXPECT_EQ(runAndWait([shiftId](Repositories& r) { return r.cashRegisters().totals(shiftId).salesCount; }), 1);
}

TEST_F(PendingBatchesPanelTest, RejectingABatchTakesItOffTheList)
{
    upload(u"b1"_s, u"p1"_s);
    open();
    ASSERT_TRUE(waitUntil([&] { return one(u"rejectBatchButton"_s) != nullptr; }));
    press(one<QPushButton>(u"rejectBatchButton"_s));
    ASSERT_TRUE(waitUntil([&] { return box(u"rejectBatchDialog"_s) != nullptr; }));
    // The box tells the owner that the batch is kept as rejected, so leaving the list is not the
    // same as being deleted.
    EXPECT_EQ(box(u"rejectBatchDialog"_s)->informativeText(),
              u"Las ventas de este lote no se agregarán al turno. El lote quedará guardado como rechazado.");
    box(u"rejectBatchDialog"_s)->findChild<QPushButton*>(u"confirmRejectBatchButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return one(u"noPendingBatchesLabel"_s) != nullptr; }));
    const QString shiftId = shift.id;
    // Also asked of the repository, by shift: a rejected batch must no longer count as pending
    // there, not just be missing from the panel.
    EXPECT_FALSE(runAndWait([shiftId](Repositories& r) { return r.cashRegisters().hasPendingHolvanoBatch(shiftId); }));
}

} // namespace
} // namespace korvel::test
