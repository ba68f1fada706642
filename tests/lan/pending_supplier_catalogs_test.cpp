/*
 * Exercises the queue of supplier catalogues that wait in a folder, first through a running LAN
 * service and then directly on the store. A signer makes valid envelopes, and helpers alter them,
 * write files with chosen times or list what the folder holds. Tests compare the list in memory
 * with the files on disk, since a kept catalogue belongs in both and a refused one in neither.
 * Between them they cover verification, repeats, the cap, the module switch, restarts, file names
 * and the order of disk operations.
 */
#include "core/security/catalog_codec.h"
#include "core/security/catalog_format_error.h"
#include "database/korvel_database.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "lan/inventory_lan_service.h"
#include "lan/lan_database_rig.h"
#include "lan/lan_settings.h"
#include "lan/pending_supplier_catalogs.h"
#include "repositories/repository_runner.h"
#include "support/case_name.h"
#include "support/envelope_mutator.h"
#include "support/lan_labels_for_tests.h"
#include "support/lan_test_client.h"
#include "support/recording_file_operations.h"
#include "support/supplier_catalog_signer.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

// Expected for a text that does not verify, be it a single blank or an altered envelope.
const QString untrusted = CatalogFormatError::untrustedMessage();

// The catalogue has one item whose code stays the same, so the name tells two catalogues apart.
// Prices are signed as given, even negative ones, which lets a test send a bad price under a good
// signature.
QString signedCatalogue(const SupplierCatalogSigner& signer, const QString& name, qint64 priceCents = 2350)
{
    return signer.envelope(signer.payload({catalogItem(u"d-1"_s, u"7501"_s, name, priceCents)}));
}

/** A catalogue whose price was changed after it was signed. */
QString tampered(const SupplierCatalogSigner& signer)
{
    const KorvelCatalogPayload payload = signer.payload({catalogItem(u"d-1"_s, u"7501"_s, u"Alterado"_s, 2350)});
    // The content says 1 while the second argument is the canonical text that still says 2350, so
    // the two no longer match.
    return signer.envelope(toCompactJson(payload.toJson()).replace(u"2350"_s, u"1"_s),
                           CatalogCodec::canonicalJson(payload));
}

// A failed ASSERT leaves only this helper, not the test that called it.
void writeFile(const QString& path, const QString& text, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    // Flushed before the time is set, because bytes written on closing would move the modification
    // time to now.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Lists plain files by name. A folder that does not exist gives an empty list, so it also serves
// before anything was stored.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Catalogues here have one item, so the name of the first item stands for the whole catalogue.
QStringList catalogueNames(const QList<PendingSupplierCatalog>& catalogs)
{
    QStringList names;
    for (const PendingSupplierCatalog& catalog : catalogs)
        names.append(catalog.payload.items.value(0).name);
    return names;
}

/** Who hands a catalogue in: the supplier app, or the stock app from an approved phone. */
enum class Sender
{
    supplierApp,
    stockApp
};

const QString phone = u"phone-aaaaaaaaaaaaa1"_s;

/**
 * The LAN service with the supplier app and the stock app switched on, keeping its pending catalogues
 * in a temporary folder.
 */
class PendingCataloguesOverLan : public ::testing::Test, public LanDatabaseRig
{
protected:
    // The rig is a base class and is complete by now, so its folder can be used and the phone
    // approved through its runner.
    PendingCataloguesOverLan()
        : pendingFolder(folder.filePath(u"pending_supplier_catalogs"_s))
        , phoneKey(approveDevice(phone, u"korvel_inventory"_s, u"inventory"_s))
    { }

    /** A service as the application makes one at start-up, over the same folder. */
    std::unique_ptr<InventoryLanService> startedService()
    {
        // No port is fixed here; submit asks the service for the one it was bound to. The settings
        // are fetched through a lambda from the rig.
        auto service = std::make_unique<InventoryLanService>(
            runner, u"KV-HOST"_s, [this] { return settings; },
            KorvelLanEndpoint {QHostAddress(QHostAddress::LocalHost), 0, 0});
        // The folder is given before the start, so the service already knows where its catalogues
        // are when the first request arrives.
        service->pendingCatalogs().setFolder(pendingFolder);
        service->start(true, true, false, false);
        return service;
    }

    // The supplier app gives no device id and uses the secret shared through the settings, while
    // the phone gives its id and the key it got on approval. Taking the whole payload lets a case
    // leave the envelope out.
    LanCallResult submit(InventoryLanService& service, const KorvelJsonObject& payload,
                         Sender sender = Sender::supplierApp)
    {
        LanTestClient app(static_cast<quint16>(service.boundPort()), lanLabelsForTests());
        LanCall call = sender == Sender::supplierApp
            ? LanCall {u"korvel_distribution"_s, {}, settings.distributionSecret, u"submitCatalog"_s, u"distribution"_s}
            : LanCall {u"korvel_inventory"_s, phone, phoneKey, u"submitCatalog"_s, u"inventory"_s};
        call.payload = payload;
        return app.call(call);
    }

    LanCallResult submit(InventoryLanService& service, const QString& envelope, Sender sender = Sender::supplierApp)
    {
        return submit(service, KorvelJsonObject {{u"envelope"_s, envelope}}, sender);
    }

    QString pendingFolder;
    QString phoneKey;
    SupplierCatalogSigner signer;
};

// The payload is a function because the signer belongs to the fixture, which does not exist yet
// when the table is built.
struct SubmissionCase
{
    const char* name;
    std::function<KorvelJsonObject(const SupplierCatalogSigner&)> payload;
    QString error; // empty: received
};

class Submission : public PendingCataloguesOverLan,
                   public ::testing::WithParamInterface<std::tuple<SubmissionCase, Sender>>
{
};

TEST_P(Submission, KeepsOnlyCataloguesThatVerify)
{
    const auto& [c, sender] = GetParam();
    const auto service = startedService();
    const LanCallResult reply = submit(*service, c.payload(signer), sender);
    // A refused catalogue is still answered with 200; the refusal travels inside the reply.
    ASSERT_EQ(reply.http.status, 200);
    if (c.error.isEmpty()) {
        ASSERT_TRUE(reply.ok()) << qPrintable(reply.error());
        EXPECT_EQ(toCompactJson(reply.data()), u"{\"received\":true}");
        // Asserted rather than expected, because the next line reads the first entry.
        ASSERT_EQ(service->pendingCatalogs().catalogs().size(), 1);
        QFile file(service->pendingCatalogs().catalogs()[0].path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file must hold the envelope byte for byte as it was sent. The payload is made a
        // second time here, which relies on the signer giving the same text for the same input.
        EXPECT_EQ(file.readAll(), c.payload(signer).value(u"envelope").text().toUtf8());
        // Counts all files, so a temporary file left beside the catalogue would fail here.
        EXPECT_EQ(namesIn(pendingFolder).size(), 1);
    } else {
        EXPECT_EQ(reply.error(), c.error);
        EXPECT_TRUE(service->pendingCatalogs().catalogs().isEmpty());
        EXPECT_TRUE(namesIn(pendingFolder).isEmpty());
    }
}

// Six envelopes from two senders give twelve tests.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, Submission,
    ::testing::Combine(
        ::testing::Values(SubmissionCase {"signed",
                                          [](const auto& s) {
                                              return KorvelJsonObject {{u"envelope"_s, signedCatalogue(s, u"Arroz"_s)}};
                                          },
                                          {}},
                          SubmissionCase {"missing", [](const auto&) { return KorvelJsonObject {}; },
                                          u"Catálogo vacío."_s},
                          SubmissionCase {"empty",
                                          [](const auto&) {
                                              return KorvelJsonObject {{u"envelope"_s, QString()}};
                                          },
                                          u"Catálogo vacío."_s},
                          SubmissionCase {"oneBlank",
                                          [](const auto&) {
                                              // A blank is not an empty text, so it passes the
                                              // check for emptiness and fails on verification
                                              // instead.
                                              return KorvelJsonObject {{u"envelope"_s, u" "_s}};
                                          },
                                          untrusted},
                          SubmissionCase {"negativePrice",
                                          [](const auto& s) {
                                              // The signature is good, so this refusal comes from
                                              // the check of the price and names the item.
                                              return KorvelJsonObject {{u"envelope"_s, signedCatalogue(s, u"Arroz"_s, -3900)}};
                                          },
                                          u"El precio de «Arroz» (código d-1) es negativo. Pide a tu proveedor un "
                                          "catálogo corregido."_s},
                          SubmissionCase {"tampered",
                                          [](const auto& s) {
                                              const QString envelope = signedCatalogue(s, u"Arroz"_s);
                                              // Eight characters take the place of the last eight,
                                              // so the length is unchanged and only the content is
                                              // wrong.
                                              return KorvelJsonObject {
                                                  {u"envelope"_s,
                                                   QString(envelope.left(envelope.size() - 8) + u"AAAAAAA="_s)}};
                                          },
                                          untrusted}),
        ::testing::Values(Sender::supplierApp, Sender::stockApp)),
    [](const ::testing::TestParamInfo<std::tuple<SubmissionCase, Sender>>& row) {
        // Joins case and sender into a unique name, for example tamperedFromStockApp.
        return std::string(std::get<0>(row.param).name)
            + (std::get<1>(row.param) == Sender::supplierApp ? "FromSupplierApp" : "FromStockApp");
    });

// Both apps fill one queue: a repeat from either keeps one file and the cap counts them together.
TEST_F(PendingCataloguesOverLan, ARepeatIsAnsweredWithoutASecondFileAndTheCapRefusesTheTwentyFirst)
{
    const auto service = startedService();
    const QString first = signedCatalogue(signer, u"Producto 0"_s);
    EXPECT_TRUE(submit(*service, first).ok());
    // The same text from the other sender is answered as received, yet the queue still holds one
    // entry.
    EXPECT_TRUE(submit(*service, first, Sender::stockApp).ok());
    EXPECT_EQ(service->pendingCatalogs().catalogs().size(), 1);
    // The first catalogue fills one place and the loop the other nineteen, with odd numbers from
    // the stock app and even ones from the supplier app.
    for (int i = 1; i < PendingSupplierCatalogs::maxCatalogs; ++i)
        ASSERT_TRUE(submit(*service, signedCatalogue(signer, u"Producto %1"_s.arg(i)),
                           i % 2 == 0 ? Sender::supplierApp : Sender::stockApp)
                        .ok());
    // A full queue is a matter of room: the catalogue itself is fine.
    EXPECT_EQ(submit(*service, signedCatalogue(signer, u"Uno más"_s), Sender::stockApp).error(),
              PendingSupplierCatalogs::noRoomMessage());
    EXPECT_EQ(submit(*service, signedCatalogue(signer, u"Otro más"_s)).error(),
              PendingSupplierCatalogs::noRoomMessage());
    // The two refused ones left no file, and the oldest and newest entries are still the first and
    // last accepted.
    EXPECT_EQ(namesIn(pendingFolder).size(), PendingSupplierCatalogs::maxCatalogs);
    EXPECT_EQ(catalogueNames(service->pendingCatalogs().catalogs()).first(), u"Producto 0");
    EXPECT_EQ(catalogueNames(service->pendingCatalogs().catalogs()).last(), u"Producto 19");
}

// With supplier import off the supplier app is not heard at all, and the stock app's hand-in is refused
// the same way round: nothing is stored for a "Distribución" tab that is not there.
TEST_F(PendingCataloguesOverLan, WithSupplierImportOffNeitherAppStoresACatalogue)
{
    // Built by hand because startedService switches supplier import on, which is the first flag of
    // start.
    auto service = std::make_unique<InventoryLanService>(
        runner, u"KV-HOST"_s, [this] { return settings; },
        KorvelLanEndpoint {QHostAddress(QHostAddress::LocalHost), 0, 0});
    service->pendingCatalogs().setFolder(pendingFolder);
    service->start(false, true, false, false);

    const LanCallResult fromStockApp = submit(*service, signedCatalogue(signer, u"Arroz"_s), Sender::stockApp);
    EXPECT_FALSE(fromStockApp.ok());
    EXPECT_EQ(fromStockApp.error(), u"Importación desde Korvel Distribution está desactivada en este POS."_s);
    // The phone is known to the service and gets a reason in words; the supplier app is turned
    // away with status 401.
    EXPECT_EQ(submit(*service, signedCatalogue(signer, u"Frijol"_s)).http.status, 401);
    EXPECT_TRUE(service->pendingCatalogs().catalogs().isEmpty());
    EXPECT_TRUE(namesIn(pendingFolder).isEmpty());

    // Switched on again (the host restarts with the modules): the stock app hands catalogues in once more.
    service->stop();
    // The same service object starts again, and submit asks for its port anew on each call.
    service->start(true, true, false, false);
    EXPECT_TRUE(submit(*service, signedCatalogue(signer, u"Arroz"_s), Sender::stockApp).ok());
    EXPECT_EQ(service->pendingCatalogs().catalogs().size(), 1);
}

TEST_F(PendingCataloguesOverLan, ARestartListsByModificationTimeAndDropsWhatNoLongerVerifies)
{
    // The service has not run yet, so the test makes the folder itself.
    QDir().mkpath(pendingFolder);
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    // Names and times disagree on purpose: 100 is the latest at 30 seconds, 200 the earliest at 10
    // and 300 lies between at 20, so sorting by name would give another order. An upper-case
    // ending counts too.
    writeFile(pendingFolder + u"/100.kvx"_s, signedCatalogue(signer, u"Tercero"_s), base.addSecs(30));
    writeFile(pendingFolder + u"/200.KVX"_s, signedCatalogue(signer, u"Primero"_s), base.addSecs(10));
    writeFile(pendingFolder + u"/300.kvx"_s, signedCatalogue(signer, u"Segundo"_s), base.addSecs(20));
    writeFile(pendingFolder + u"/400.kvx"_s, tampered(signer), base);
    writeFile(pendingFolder + u"/500.kvx.tmp"_s, signedCatalogue(signer, u"A medias"_s), base);

    const auto service = startedService();
    EXPECT_EQ(catalogueNames(service->pendingCatalogs().catalogs()),
              (QStringList {u"Primero"_s, u"Segundo"_s, u"Tercero"_s}));
    // The time of receipt is taken from the file, so it outlives a restart.
    EXPECT_EQ(service->pendingCatalogs().catalogs()[0].receivedAt, base.addSecs(10));
    // The altered 400.kvx was deleted on loading, while the unfinished .tmp file is neither listed
    // nor removed.
    EXPECT_EQ(namesIn(pendingFolder), (QStringList {u"100.kvx"_s, u"200.KVX"_s, u"300.kvx"_s, u"500.kvx.tmp"_s}));

    // Stopping and starting the host does not read the folder again.
    writeFile(pendingFolder + u"/600.kvx"_s, signedCatalogue(signer, u"Después"_s), base);
    service->stop();
    service->start(true, false, false, false);
    // The file written meanwhile is valid and would make four if the folder were read again.
    EXPECT_EQ(service->pendingCatalogs().catalogs().size(), 3);

    // Received ones come after the loaded ones; consuming one deletes its file.
    ASSERT_TRUE(submit(*service, signedCatalogue(signer, u"Cuarto"_s)).ok());
    EXPECT_EQ(catalogueNames(service->pendingCatalogs().catalogs()).last(), u"Cuarto");
    // Copied, because its path is still needed after consume has taken the entry off the list.
    const PendingSupplierCatalog first = service->pendingCatalogs().catalogs()[0];
    service->pendingCatalogs().consume(first);
    EXPECT_FALSE(QFile::exists(first.path));
    EXPECT_EQ(catalogueNames(service->pendingCatalogs().catalogs()),
              (QStringList {u"Segundo"_s, u"Tercero"_s, u"Cuarto"_s}));
}

TEST(PendingCatalogueFiles, TwoCataloguesInOneMicrosecondGetDistinctNames)
{
    TempFolder folder;
    // The clock stands still, so all three catalogues ask for the same name and the store has to
    // tell them apart by a suffix.
    PendingSupplierCatalogs store(folder.path(), [] { return qint64(1'750'000'000'123'456); });
    const SupplierCatalogSigner signer;
    // A leftover temporary file takes the _2 name. The second catalogue therefore moves on to _3
    // and the third to _4, and the leftover stays untouched.
    writeFile(folder.filePath(u"1750000000123456_2.kvx.tmp"_s), u"restos"_s, QDateTime::currentDateTime());
    store.submit(signedCatalogue(signer, u"Uno"_s), QDateTime::currentDateTime());
    store.submit(signedCatalogue(signer, u"Dos"_s), QDateTime::currentDateTime());
    store.submit(signedCatalogue(signer, u"Tres"_s), QDateTime::currentDateTime());
    EXPECT_EQ(namesIn(folder.path()),
              (QStringList {u"1750000000123456.kvx"_s, u"1750000000123456_2.kvx.tmp"_s, u"1750000000123456_3.kvx"_s,
                            u"1750000000123456_4.kvx"_s}));
    EXPECT_EQ(catalogueNames(store.catalogs()), (QStringList {u"Uno"_s, u"Dos"_s, u"Tres"_s}));
}

TEST(PendingCatalogueFiles, AKeptCatalogueIsOnTheDiskBeforeItsNameAndItsNameBeforeTheCallReturns)
{
    TempFolder folder;
    korvel::test::RecordingFileOperations operations(folder.path());
    PendingSupplierCatalogs store(folder.path(), [] { return qint64(1'750'000'000'123'456); }, operations);
    store.submit(signedCatalogue(SupplierCatalogSigner(), u"Uno"_s), QDateTime::currentDateTime());
    // Syncing the content before the rename keeps the final name from ever pointing at
    // half-written data after a power cut. Syncing the folder afterwards makes the rename itself
    // last, so a sender told "received" can rely on the file.
    EXPECT_TRUE(operations.madeInOrder({u"fsync 1750000000123456.kvx.tmp"_s,
                                        u"rename 1750000000123456.kvx.tmp 1750000000123456.kvx"_s, u"fsync ./"_s}))
        << operations.calls.join(u", ").toStdString();
}

TEST(PendingCatalogueFiles, DamagedEnvelopesLeaveNoFileAndOnlyIntactContentIsKept)
{
    TempFolder folder;
    PendingSupplierCatalogs store(folder.path());
    const SupplierCatalogSigner signer;
    const KorvelCatalogPayload original = signer.payload({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2350)});
    EnvelopeMutator mutator(signer.envelope(original), 424242);
    for (int i = 0; i < 250; ++i) {
        // A damaged envelope may be kept or refused, but a refusal must carry one of the two known
        // messages. An exception of another type is not caught and fails the test.
        try {
            store.submit(mutator.next(), QDateTime::currentDateTime());
        } catch (const KorvelLanException& error) {
            ASSERT_TRUE(error.message() == untrusted || error.message() == u"Catálogo vacío.") << i;
        }
    }
    // Whatever was kept verified: its signed content is the original's, one file each.
    for (const PendingSupplierCatalog& kept : store.catalogs())
        EXPECT_EQ(CatalogCodec::canonicalJson(kept.payload), CatalogCodec::canonicalJson(original));
    // Equal counts show that refused envelopes left nothing behind, not even a temporary file.
    EXPECT_EQ(namesIn(folder.path()).size(), store.catalogs().size());
}

} // namespace
