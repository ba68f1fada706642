// Builds the file of a shop of real size through the project's own repositories, so what the screens and
// the benchmarks are measured on grew the way a shop's file grows: a catalogue of grocery products with
// families and medicines, the shop's clients, and a year (by default) of daily shifts of sales, each a
// checkout with its stock moves and history rows, dated by a clock that walks through the days.
//
//   korvel_real_size_shop <folder> [--days N] [--tickets-per-day N] [--products N] [--families N]
//                                  [--medicines N] [--clients N] [--seed N]
//
// The folder receives Documents/korvel_pos.sqlite and .config/Korvel POS/preferencias.ini, so the
// application runs on it with HOME=<folder>; README in the folder says the PIN and the counts.
//
// Five years of sales through the repositories take hours; real_size_shop_older_years.sql turns a
// generated year into five (sqlite3 <folder>/Documents/korvel_pos.sqlite < real_size_shop_older_years.sql)
// by copying its sales, shifts and their history rows four times, each a year further back.
#include "database/korvel_database.h"
#include "korvel_register_shared/pin_hash.h"
#include "repositories/business_profile_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/client_repository.h"
#include "repositories/family_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/medicine_repository.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"
#include "repositories/sales_repository.h"
#include "repositories/user_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <random>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

struct ShopSize
{
    int days = 365;
    int ticketsPerDay = 400;
    int products = 50'000;
    int families = 1'500;
    int medicines = 300;
    int clients = 2'000;
    unsigned seed = 7;
};

const QString deviceId = QStringLiteral("KV-TIENDA-01");
const QString factoryPin = QStringLiteral("1357");
const QString ownerPin = QStringLiteral("2468");
constexpr double FullStock = 5000;

const QStringList articles = {
    u"Galletas"_s, u"Refresco"_s, u"Leche"_s, u"Jabón"_s, u"Arroz"_s, u"Frijol"_s, u"Aceite"_s,
    u"Atún"_s, u"Sopa"_s, u"Café"_s, u"Azúcar"_s, u"Harina"_s, u"Detergente"_s, u"Papel"_s,
    u"Cereal"_s, u"Chiles"_s, u"Salsa"_s, u"Yogur"_s, u"Queso"_s, u"Jamón"_s, u"Pan"_s, u"Tortillas"_s,
    u"Agua"_s, u"Jugo"_s, u"Cerveza"_s, u"Dulces"_s, u"Chocolate"_s, u"Papas"_s, u"Cloro"_s,
    u"Suavizante"_s, u"Shampoo"_s, u"Pasta dental"_s, u"Servilletas"_s, u"Veladora"_s, u"Pilas"_s,
    u"Mayonesa"_s, u"Mostaza"_s, u"Catsup"_s, u"Avena"_s, u"Lentejas"_s};
const QStringList brands = {u"La Costeña"_s, u"Del Valle"_s, u"Nutrileche"_s, u"Don Pancho"_s,
                            u"Sol de Oro"_s, u"Marinela"_s, u"El Ranchito"_s, u"Doña Chela"_s,
                            u"Campestre"_s, u"Norteñita"_s, u"Sabrosón"_s, u"La Abuela"_s};
const QStringList sizes = {u"200 g"_s, u"500 g"_s, u"1 kg"_s, u"355 ml"_s, u"600 ml"_s, u"1 L"_s,
                           u"2 L"_s, u"pieza"_s, u"paquete"_s, u"6 pzas"_s};
const QStringList firstNames = {u"María"_s, u"José"_s, u"Guadalupe"_s, u"Juan"_s, u"Rosa"_s,
                                u"Luis"_s, u"Carmen"_s, u"Pedro"_s, u"Ana"_s, u"Jorge"_s, u"Lucía"_s,
                                u"Miguel"_s, u"Elena"_s, u"Francisco"_s, u"Sofía"_s, u"Raúl"_s};
const QStringList lastNames = {u"Hernández"_s, u"García"_s, u"Martínez"_s, u"López"_s, u"González"_s,
                               u"Pérez"_s, u"Rodríguez"_s, u"Sánchez"_s, u"Ramírez"_s, u"Cruz"_s,
                               u"Flores"_s, u"Gómez"_s, u"Morales"_s, u"Vázquez"_s, u"Reyes"_s};

void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

/** The clock of every repository: it reads the simulated time the generator walks forward. */
struct SimulatedTime
{
    QDateTime now;
};

class ShopBuilder
{
public:
    ShopBuilder(const QString& folder, ShopSize size)
        : _folder(folder)
        , _size(size)
        , _random(size.seed)
        , _time {QDateTime(QDate::currentDate().addDays(-size.days), QTime(7, 0))}
        , _database([path = databasePath()] { return path; })
        , _repositories(RepositoryContext {.database = _database,
                                           .factoryPin = [] { return factoryPin; },
                                           .clock = Clock([this] { return _time.now; }),
                                           .acting = {QString(UserRepository::DefaultUserId.toString()), deviceId}})
    { }

    QString databasePath() const { return QDir(_folder).filePath(QStringLiteral("Documents/korvel_pos.sqlite")); }

    void build()
    {
        QElapsedTimer timer;
        timer.start();
        setUpShop();
        createFamilies();
        createProducts();
        say(QStringLiteral("catálogo listo en %1 s").arg(timer.elapsed() / 1000));
        createMedicines();
        createClients();
        say(QStringLiteral("clientes listos en %1 s").arg(timer.elapsed() / 1000));
        for (int day = 0; day < _size.days; ++day) {
            sellOneDay(day);
            if (day % 10 == 9)
                say(QStringLiteral("día %1 de %2, %3 ventas, %4 s")
                        .arg(day + 1)
                        .arg(_size.days)
                        .arg(_sales)
                        .arg(timer.elapsed() / 1000));
        }
        _database.close();
        writePreferences();
        writeReadme(timer.elapsed() / 1000);
    }

private:
    SqlConnection& db() { return _database.connection(); }

    int uniform(int lowest, int highest) { return std::uniform_int_distribution<int>(lowest, highest)(_random); }

    void setUpShop()
    {
        _repositories.users().ensureDefaultUser();
        _repositories.users().updateUserPin(_repositories.acting().userId, ownerPin);
        _repositories.businessProfile().completeOnboarding(
            ModuleSet {ModuleKey::inventory, ModuleKey::families, ModuleKey::clients,
                       ModuleKey::batchesAndExpirations, ModuleKey::detailedReports, ModuleKey::layaways,
                       ModuleKey::quotes},
            QStringLiteral("Abarrotes La Esperanza"), BusinessGiro::groceryStore);
    }

    void createFamilies()
    {
        db().transaction([&] {
            for (int i = 0; i < _size.families; ++i) {
                FamilyInput input;
                input.name = QStringLiteral("%1 %2 %3").arg(articles[i % articles.size()],
                                                           brands[(i / articles.size()) % brands.size()])
                                 .arg(i);
                // Most families only group; a few share one price or one stock, as a grocery's do.
                if (i % 10 == 0) {
                    input.inventoryMode = QStringLiteral("detailed");
                    input.suggestedSalePriceCents = 1500 + 50 * (i % 40);
                }
                _familyIds.push_back(_repositories.families().create(input).id);
            }
        });
    }

    void createProducts()
    {
        const int chunk = 1000;
        for (int start = 0; start < _size.products; start += chunk) {
            db().transaction([&] {
                for (int i = start; i < std::min(_size.products, start + chunk); ++i)
                    createProduct(i);
            });
        }
    }

    void createProduct(int i)
    {
        NewProduct product;
        product.codes = {{QStringLiteral("750%1").arg(1'000'000'000 + i, 10, 10, QLatin1Char('0')),
                          QStringLiteral("barcode")}};
        product.name = QStringLiteral("%1 %2 %3 #%4")
                           .arg(articles[i % articles.size()], brands[(i / 7) % brands.size()],
                                sizes[(i / 3) % sizes.size()])
                           .arg(i);
        product.unit = QStringLiteral("pieza");
        product.salePriceCents = 500 + 100 * (i % 180);
        product.costPriceCents = product.salePriceCents * 7 / 10;
        product.taxRateBps = 1600;
        product.minStockQuantity = 5;
        // Eight members each for the families, the rest of the catalogue on its own.
        if (i < _size.families * 8)
            product.familyId = _familyIds[size_t(i / 8)];
        const Product created = _repositories.products().create(product);
        _repositories.inventory().adjustProductStock(created.id, QStringLiteral("Inventario inicial"), FullStock);
        // The last products of the catalogue, past the families' members, become medicines.
        if (i < _size.products - _size.medicines)
            _sellable.push_back(created);
        else
            _medicineCandidates.push_back(created);
    }

    void createMedicines()
    {
        // Lot-controlled, one lot each.
        db().transaction([&] {
            int lot = 0;
            for (const Product& product : _medicineCandidates) {
                _repositories.medicines().registerMedicine(product);
                _repositories.medicines().receiveBatch(product, QStringLiteral("L%1").arg(++lot),
                                                       _time.now.addDays(400), 50);
            }
        });
    }

    void createClients()
    {
        db().transaction([&] {
            for (int i = 0; i < _size.clients; ++i) {
                ClientFields fields;
                fields.name = QStringLiteral("%1 %2 %3")
                                  .arg(firstNames[i % firstNames.size()],
                                       lastNames[(i / firstNames.size()) % lastNames.size()],
                                       lastNames[(i / 7) % lastNames.size()]);
                if (i % 3 == 0)
                    fields.phone = QStringLiteral("55%1").arg(10'000'000 + i);
                _clientIds.push_back(_repositories.clients().create(fields).id);
            }
        });
    }

    /** A product index skewed towards the head of the catalogue, as real sales are. */
    const Product& pickProduct()
    {
        const double u = std::uniform_real_distribution<double>(0, 1)(_random);
        const size_t index = size_t(std::pow(u, 3.0) * double(_sellable.size() - 1));
        return _sellable[index];
    }

    void sellOneDay(int day)
    {
        const QDate date = QDate::currentDate().addDays(day - _size.days);
        _time.now = QDateTime(date, QTime(7, 55));
        const QString userId = _repositories.acting().userId;
        if (day % 7 == 0)
            restockBestSellers();
        CashRegister shift = _repositories.cashRegisters().open(deviceId, 50'000, userId);
        const int seconds = 13 * 3600;
        db().transaction([&] {
            for (int t = 0; t < _size.ticketsPerDay; ++t) {
                _time.now = QDateTime(date, QTime(8, 0)).addSecs(qint64(t) * seconds / _size.ticketsPerDay);
                sellOneTicket(shift.id, t);
            }
        });
        _time.now = QDateTime(date, QTime(21, 30));
        shift = *_repositories.cashRegisters().openRegister(deviceId);
        _repositories.cashRegisters().close(shift, 0, std::nullopt, userId);
    }

    /** The weekly delivery: the head of the catalogue, where most sales fall, back up to its full stock. */
    void restockBestSellers()
    {
        const size_t restocked = std::min<size_t>(2'000, _sellable.size());
        db().transaction([&] {
            for (size_t i = 0; i < restocked; ++i) {
                const double missing = FullStock - _repositories.inventory().getProductQuantity(_sellable[i].id);
                if (missing > 0)
                    _repositories.inventory().adjustProductStock(_sellable[i].id, QStringLiteral("Compra a proveedor"),
                                                                 missing);
            }
        });
    }

    void sellOneTicket(const QString& shiftId, int t)
    {
        CheckoutRequest request;
        request.registerId = shiftId;
        request.deviceId = deviceId;
        request.userId = _repositories.acting().userId;
        const int lineCount = uniform(1, 12);
        std::vector<QString> seen;
        for (int l = 0; l < lineCount; ++l) {
            const Product& product = pickProduct();
            if (std::find(seen.begin(), seen.end(), product.id) != seen.end())
                continue;
            seen.push_back(product.id);
            request.lines.push_back({.product = product, .quantity = double(uniform(1, 3))});
        }
        if (t % 9 == 0)
            request.clientId = _clientIds[size_t(uniform(0, int(_clientIds.size()) - 1))];
        request.paymentType = t % 4 == 0 ? QStringLiteral("card") : QStringLiteral("cash");
        _repositories.sales().checkout(request);
        ++_sales;
    }

    void writePreferences()
    {
        QSettings preferences(QDir(_folder).filePath(QStringLiteral(".config/Korvel POS/preferencias.ini")),
                              QSettings::IniFormat);
        preferences.setValue(QStringLiteral("korvel_device_id"), deviceId);
        preferences.setValue(QStringLiteral("korvel_factory_pin"), factoryPin);
        preferences.sync();
    }

    void writeReadme(qint64 seconds)
    {
        QFile file(QDir(_folder).filePath(QStringLiteral("README")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return;
        QTextStream out(&file);
        out << "Generated shop: " << _size.products << " products, " << _size.families << " families, "
            << _size.medicines << " medicines (lot-controlled), " << _size.clients
            << " clients, " << _size.days << " days x " << _size.ticketsPerDay << " tickets = " << _sales
            << " sales; built in " << seconds << " s.\n"
            << "Owner \"Administrador\" PIN " << ownerPin << "; factory PIN " << factoryPin << "; device "
            << deviceId << ".\n"
            << "Run: HOME=<copy of this folder> korvel_pos (open a new shift with \"Abrir caja\").\n"
            << "Product barcodes: 750 followed by 1000000000+i (10 digits), i = 0 .. products-1.\n";
    }

    QString _folder;
    ShopSize _size;
    std::mt19937 _random;
    SimulatedTime _time;
    KorvelDatabase _database;
    Repositories _repositories;
    std::vector<QString> _familyIds;
    std::vector<QString> _clientIds;
    std::vector<Product> _sellable;
    std::vector<Product> _medicineCandidates;
    qint64 _sales = 0;
};

bool readSize(const QStringList& arguments, ShopSize& size, QString& folder)
{
    const std::vector<std::pair<QString, int*>> options = {
        {QStringLiteral("--days"), &size.days},         {QStringLiteral("--tickets-per-day"), &size.ticketsPerDay},
        {QStringLiteral("--products"), &size.products}, {QStringLiteral("--families"), &size.families},
        {QStringLiteral("--medicines"), &size.medicines}, {QStringLiteral("--clients"), &size.clients}};
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--seed") && i + 1 < arguments.size()) {
            size.seed = arguments[++i].toUInt();
            continue;
        }
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const auto& entry) { return entry.first == argument; });
        if (option != options.end() && i + 1 < arguments.size()) {
            bool ok = false;
            *option->second = arguments[++i].toInt(&ok);
            if (!ok || *option->second < 0)
                return false;
        } else if (!argument.startsWith(QLatin1Char('-')) && folder.isEmpty()) {
            folder = argument;
        } else {
            return false;
        }
    }
    return !folder.isEmpty() && size.families * 8 + size.medicines < size.products;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ShopSize size;
    QString folder;
    if (!readSize(application.arguments(), size, folder)) {
        say(QStringLiteral("usage: korvel_real_size_shop <folder> [--days N] [--tickets-per-day N] [--products N]"
                           " [--families N] [--medicines N] [--clients N] [--seed N]"));
        return 2;
    }
    if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Documents/korvel_pos.sqlite")))) {
        say(QStringLiteral("the folder already holds a shop"));
        return 1;
    }
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("Documents")));
    try {
        ShopBuilder(folder, size).build();
    } catch (const KorvelError& error) {
        say(QStringLiteral("failed: ") + error.message());
        return 1;
    }
    return 0;
}
