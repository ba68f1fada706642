// Builds the file of a shop of real size through the project's own repositories, so what the screens and
// the benchmarks are measured on grew the way a shop's file grows: a catalogue of grocery products with
// families (some sharing one stock), goods sold by the kilo, packs and wholesale prices, medicines in lots,
// the shop's clients with their agreed prices and memberships, and a year (by default) of days of two
// shifts, each worked by one of the cashiers: sales in cash, on card and on credit, cancellations and
// returns, layaways and quotes, payments on account, cash in and out, and a count of the drawer at the
// close, all dated by a clock that walks through the days.
//
//   korvel_real_size_shop <folder> [--days N] [--tickets-per-day N] [--products N] [--families N]
//                                  [--weighed N] [--medicines N] [--clients N] [--seed N]
//   korvel_real_size_shop --check-index <folder>
//
// --check-index opens a shop's file as the application does (an older file is brought up to date, which
// builds the movement-search index again when it is missing) and compares that index with the history
// rows it must hold; it exits with 1 when they differ.
//
// The folder receives Documents/korvel_pos.sqlite and .config/Korvel POS/preferencias.ini, so the
// application runs on it with HOME=<folder>; README in the folder says the PIN and the counts.
//
// Five years of sales through the repositories take hours; real_size_shop_older_years.sql turns a
// generated year into five (sqlite3 <folder>/Documents/korvel_pos.sqlite < real_size_shop_older_years.sql)
// by copying its sales, shifts, their drawers and returns and their history rows four times, each a year
// further back; run --check-index on the copy afterwards.
#include "core/sales/sale_mode_math.h"
#include "core/sales/wholesale_threshold_math.h"
#include "database/audit_log_store.h"
#include "database/audit_search_terms.h"
#include "database/korvel_database.h"
#include "database/movement_filter.h"
#include "korvel_register_shared/cash_count.h"
#include "korvel_register_shared/sale_payment_allocation.h"
#include "repositories/business_profile_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/client_pricing_repository.h"
#include "repositories/client_repository.h"
#include "repositories/family_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/layaway_repository.h"
#include "repositories/medicine_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/product_repository.h"
#include "repositories/quote_repository.h"
#include "repositories/receivables_repository.h"
#include "repositories/repositories.h"
#include "repositories/returns_repository.h"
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
#include <deque>
#include <map>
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
    int weighed = 300;
    int medicines = 300;
    int clients = 2'000;
    unsigned seed = 7;
};

const QString deviceId = QStringLiteral("KV-TIENDA-01");
const QString factoryPin = QStringLiteral("1357");
const QString ownerPin = QStringLiteral("2468");
const QString cashierPin = QStringLiteral("1122");
constexpr double FullStock = 5000;

const QStringList articles
    = {u"Galletas"_s,  u"Refresco"_s,   u"Leche"_s,   u"Jabón"_s,        u"Arroz"_s,       u"Frijol"_s,     u"Aceite"_s,
       u"Atún"_s,      u"Sopa"_s,       u"Café"_s,    u"Azúcar"_s,       u"Harina"_s,      u"Detergente"_s, u"Papel"_s,
       u"Cereal"_s,    u"Chiles"_s,     u"Salsa"_s,   u"Yogur"_s,        u"Queso"_s,       u"Jamón"_s,      u"Pan"_s,
       u"Tortillas"_s, u"Agua"_s,       u"Jugo"_s,    u"Cerveza"_s,      u"Dulces"_s,      u"Chocolate"_s,  u"Papas"_s,
       u"Cloro"_s,     u"Suavizante"_s, u"Shampoo"_s, u"Pasta dental"_s, u"Servilletas"_s, u"Veladora"_s,   u"Pilas"_s,
       u"Mayonesa"_s,  u"Mostaza"_s,    u"Catsup"_s,  u"Avena"_s,        u"Lentejas"_s};
const QStringList brands
    = {u"La Costeña"_s,  u"Del Valle"_s,  u"Nutrileche"_s, u"Don Pancho"_s, u"Sol de Oro"_s, u"Marinela"_s,
       u"El Ranchito"_s, u"Doña Chela"_s, u"Campestre"_s,  u"Norteñita"_s,  u"Sabrosón"_s,   u"La Abuela"_s};
const QStringList sizes = {u"200 g"_s, u"500 g"_s, u"1 kg"_s,  u"355 ml"_s,  u"600 ml"_s,
                           u"1 L"_s,   u"2 L"_s,   u"pieza"_s, u"paquete"_s, u"6 pzas"_s};
const QStringList firstNames
    = {u"María"_s, u"José"_s,  u"Guadalupe"_s, u"Juan"_s,   u"Rosa"_s,  u"Luis"_s,      u"Carmen"_s, u"Pedro"_s,
       u"Ana"_s,   u"Jorge"_s, u"Lucía"_s,     u"Miguel"_s, u"Elena"_s, u"Francisco"_s, u"Sofía"_s,  u"Raúl"_s};
const QStringList lastNames = {u"Hernández"_s, u"García"_s,    u"Martínez"_s, u"López"_s,   u"González"_s,
                               u"Pérez"_s,     u"Rodríguez"_s, u"Sánchez"_s,  u"Ramírez"_s, u"Cruz"_s,
                               u"Flores"_s,    u"Gómez"_s,     u"Morales"_s,  u"Vázquez"_s, u"Reyes"_s};

void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

QString shopDatabase(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("Documents/korvel_pos.sqlite"));
}

/** The clock of every repository: it reads the simulated time the generator walks forward. */
struct SimulatedTime
{
    QDateTime now;
};

/** How often each road of the shop is walked, per shift of about half a day's tickets. */
struct RoadRates
{
    /** Shares of the tickets. */
    double withClient = 1.0 / 9;
    double onCard = 0.25;
    double onCredit = 0.01;
    double withMedicine = 0.08;
    double withWeighed = 0.15;
    double cancelled = 0.004;
    double returned = 0.015;
    /** Events per shift. */
    double cashMovements = 1.5;
    double paymentsOnAccount = 4;
    double layaways = 0.3;
    double overdueLayawayChecks = 0.2;
    double quotes = 1;
    double quoteFollowUps = 0.8;
    double memberships = 0.3;
    /** Shares of the shifts whose count differs a little from the expected cash. */
    double countDifference = 0.15;
};

/** A product as the till sells it: with the sale mode the generator applies to it, when it has one. */
struct Sellable
{
    Product product;
    std::optional<SaleMode> mode;
};

/** A debt whose payments on account the shop takes: a credit sale's or a layaway's receivable. */
struct Debt
{
    QString sourceType;
    QString sourceId;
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

    QString databasePath() const { return shopDatabase(_folder); }

    void build()
    {
        QElapsedTimer timer;
        timer.start();
        setUpShop();
        createCashiers();
        createFamilies();
        createProducts();
        say(QStringLiteral("catálogo listo en %1 s").arg(timer.elapsed() / 1000));
        createMedicines();
        createMembershipPlans();
        createClients();
        giveClientPrices();
        say(QStringLiteral("clientes listos en %1 s").arg(timer.elapsed() / 1000));
        for (int day = 0; day < _size.days; ++day) {
            workOneDay(day);
            if (day % 10 == 9)
                say(QStringLiteral("día %1 de %2, %3 ventas, %4 s")
                        .arg(day + 1)
                        .arg(_size.days)
                        .arg(_sales)
                        .arg(timer.elapsed() / 1000));
        }
        const QString makeUp = shopMakeUp();
        say(makeUp);
        reportRefusals();
        _database.close();
        writePreferences();
        writeReadme(timer.elapsed() / 1000, makeUp);
    }

private:
    SqlConnection& db() { return _database.connection(); }

    int uniform(int lowest, int highest) { return std::uniform_int_distribution<int>(lowest, highest)(_random); }
    bool chance(double probability) { return std::bernoulli_distribution(std::clamp(probability, 0.0, 1.0))(_random); }
    template <typename T> const T& anyOf(const std::vector<T>& items)
    {
        return items[size_t(uniform(0, int(items.size()) - 1))];
    }
    QString anyText(const QStringList& texts) { return texts[uniform(0, int(texts.size()) - 1)]; }

    /**
     * Walks one road; a refusal of the repositories (stock run short, a debt already settled) is counted
     * and the day goes on, as it would at the till. Inside the day's transaction the refused call has
     * rolled back its own savepoint only.
     */
    template <typename Fn> void attempt(const char* road, Fn&& walk)
    {
        try {
            walk();
        } catch (const KorvelError& error) {
            if (_refusals[road]++ < 3)
                say(QStringLiteral("%1 rechazado: %2").arg(QString::fromUtf8(road), error.message()));
        }
    }

    // The shop, its people and its catalogue ----------------------------------------------------------

    void setUpShop()
    {
        _repositories.users().ensureDefaultUser();
        _ownerId = _repositories.acting().userId;
        _repositories.users().updateUserPin(_ownerId, ownerPin);
        _repositories.businessProfile().completeOnboarding(
            ModuleSet {ModuleKey::inventory, ModuleKey::families, ModuleKey::clients, ModuleKey::batchesAndExpirations,
                       ModuleKey::detailedReports, ModuleKey::layaways, ModuleKey::quotes, ModuleKey::specialPrices,
                       ModuleKey::memberships, ModuleKey::weightedInventory, ModuleKey::productPresentations},
            QStringLiteral("Abarrotes La Esperanza"), BusinessGiro::groceryStore);
    }

    void createCashiers()
    {
        for (const QString& name : {u"Lupita Hernández"_s, u"Juan Pérez"_s, u"Rosa Martínez"_s}) {
            const User cashier = _repositories.users().createCashier(name, QStringLiteral("cashier"));
            _repositories.users().updateUserPin(cashier.id, cashierPin);
            _cashierIds.push_back(cashier.id);
        }
    }

    void createFamilies()
    {
        db().transaction([&] {
            for (int i = 0; i < _size.families; ++i) {
                FamilyInput input;
                input.name = QStringLiteral("%1 %2 %3")
                                 .arg(articles[i % articles.size()], brands[(i / articles.size()) % brands.size()])
                                 .arg(i);
                // Most families only group; a few share one price, and a few one price and one stock, as a
                // grocery's do.
                if (i % 10 == 0 || i % 10 == 5) {
                    input.inventoryMode = i % 10 == 0 ? QStringLiteral("detailed") : QStringLiteral("shared");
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

    /**
     * Product i: the first ones are the families' members (eight each), then the weighed goods sold by the
     * kilo, the plain catalogue, and at the end the medicines.
     */
    void createProduct(int i)
    {
        const int firstWeighed = _size.families * 8;
        const int firstMedicine = _size.products - _size.medicines;
        const bool weighed = i >= firstWeighed && i < firstWeighed + _size.weighed;
        NewProduct product;
        product.codes
            = {{QStringLiteral("750%1").arg(1'000'000'000 + i, 10, 10, QLatin1Char('0')), QStringLiteral("barcode")}};
        product.name = QStringLiteral("%1 %2 %3 #%4")
                           .arg(articles[i % articles.size()], brands[(i / 7) % brands.size()],
                                weighed ? u"a granel"_s : sizes[(i / 3) % sizes.size()])
                           .arg(i);
        product.unit = weighed ? QStringLiteral("kg") : QStringLiteral("pieza");
        product.salePriceCents = weighed ? 4000 + 500 * (i % 30) : 500 + 100 * (i % 180);
        product.costPriceCents = product.salePriceCents * 7 / 10;
        product.taxRateBps = 1600;
        product.minStockQuantity = 5;
        if (i < firstWeighed)
            product.familyId = _familyIds[size_t(i / 8)];
        const Product created = _repositories.products().create(product);
        if (i >= firstMedicine) {
            // Lot-controlled: their stock comes with their lots.
            _medicines.push_back(created);
            return;
        }
        stockUp(created.id, QStringLiteral("Inventario inicial"));
        if (weighed)
            _weighed.push_back({created, addSaleMode({.productId = created.id, .modeType = u"weight"_s})});
        else
            _sellable.push_back({created, saleModeFor(created, i)});
    }

    /** A pack of six on some products, a wholesale price from twelve on others, as a grocery's shelf has. */
    std::optional<SaleMode> saleModeFor(const Product& product, int i)
    {
        const qint64 price = product.salePriceCents;
        if (i % 41 == 3)
            return addSaleMode({.productId = product.id,
                                .modeType = u"preset"_s,
                                .label = u"Paquete 6 pzas"_s,
                                .presetQuantity = 6,
                                .presetPriceCents = price * 6 * 92 / 100 / 50 * 50});
        if (i % 37 == 5)
            return addSaleMode({.productId = product.id,
                                .modeType = u"wholesale_threshold"_s,
                                .label = u"Mayoreo"_s,
                                .presetQuantity = 12,
                                .presetPriceCents = price * 90 / 100 / 50 * 50});
        return std::nullopt;
    }

    SaleMode addSaleMode(const NewSaleMode& mode) { return _repositories.products().addSaleMode(mode); }

    /** Brings the stock the product sells from (its own, or its family's shared one) up to FullStock. */
    void stockUp(const QString& productId, const QString& reason)
    {
        const double missing = FullStock - _repositories.inventory().getStockQuantity(productId);
        if (missing > 0)
            _repositories.inventory().adjustProductStock(productId, reason, missing);
    }

    void createMedicines()
    {
        db().transaction([&] {
            for (const Product& product : _medicines) {
                _repositories.medicines().registerMedicine(product);
                receiveMedicineLot(product);
            }
        });
    }

    void receiveMedicineLot(const Product& product)
    {
        _repositories.medicines().receiveBatch(product, QStringLiteral("L%1").arg(++_lots), _time.now.addDays(720), 60);
    }

    void createMembershipPlans()
    {
        _plans.push_back(_repositories.memberships().createPlan(QStringLiteral("Membresía mensual"), 25'000, 30));
        _plans.push_back(_repositories.memberships().createPlan(QStringLiteral("Membresía anual"), 250'000, 365));
    }

    void createClients()
    {
        db().transaction([&] {
            for (int i = 0; i < _size.clients; ++i) {
                ClientFields fields;
                fields.name
                    = QStringLiteral("%1 %2 %3")
                          .arg(firstNames[i % firstNames.size()], lastNames[(i / firstNames.size()) % lastNames.size()],
                               lastNames[(i / 7) % lastNames.size()]);
                if (i % 3 == 0)
                    fields.phone = QStringLiteral("55%1").arg(10'000'000 + i);
                _clientIds.push_back(_repositories.clients().create(fields).id);
            }
        });
        // The shop's regulars buy on credit; some of them have prices of their own.
        _creditClientIds.assign(_clientIds.begin(), _clientIds.begin() + std::min<size_t>(150, _clientIds.size()));
    }

    /** One client in forty has agreed prices for a few of the products they buy most. */
    void giveClientPrices()
    {
        const int head = std::min<int>(300, int(_sellable.size()));
        db().transaction([&] {
            for (size_t c = 0; c < _clientIds.size(); c += 40) {
                std::vector<size_t>& priced = _clientPrices[_clientIds[c]];
                for (int n = uniform(3, 6); n > 0; --n) {
                    const size_t index = size_t(uniform(0, head - 1));
                    _repositories.clientPricing().setPrice(_clientIds[c], _sellable[index].product.id,
                                                           clientPriceOf(_sellable[index].product));
                    priced.push_back(index);
                }
            }
        });
    }

    static qint64 clientPriceOf(const Product& product) { return product.salePriceCents * 90 / 100 / 50 * 50; }

    // A day: the weekly delivery, then a morning and an afternoon shift ---------------------------------

    void workOneDay(int day)
    {
        const QDate date = QDate::currentDate().addDays(day - _size.days);
        _time.now = QDateTime(date, QTime(7, 30));
        _repositories.setActing({_ownerId, deviceId});
        if (day % 7 == 0)
            receiveWeeklyDelivery();
        const int morningTickets = _size.ticketsPerDay * 45 / 100;
        workShift(_cashierIds[size_t(day) % _cashierIds.size()], QDateTime(date, QTime(8, 0)),
                  QDateTime(date, QTime(14, 30)), morningTickets);
        workShift(_cashierIds[size_t(day + 1) % _cashierIds.size()], QDateTime(date, QTime(14, 30)),
                  QDateTime(date, QTime(21, 0)), _size.ticketsPerDay - morningTickets);
    }

    /**
     * The head of the catalogue, where most sales fall, and the weighed goods back up to full stock; low medicines get
     * a lot.
     */
    void receiveWeeklyDelivery()
    {
        const size_t restocked = std::min<size_t>(2'000, _sellable.size());
        db().transaction([&] {
            for (size_t i = 0; i < restocked; ++i)
                stockUp(_sellable[i].product.id, QStringLiteral("Compra a proveedor"));
            for (const Sellable& item : _weighed)
                stockUp(item.product.id, QStringLiteral("Compra a proveedor"));
            // A medicine's stock is what its lots hold; none of them expires within the generated year.
            for (const Product& medicine : _medicines) {
                if (_repositories.inventory().getProductQuantity(medicine.id) < 20)
                    receiveMedicineLot(medicine);
            }
        });
    }

    using RoadWalk = void (ShopBuilder::*)(const CashRegister&);
    struct Road
    {
        const char* name;
        /** Expected walks per shift. */
        double perShift;
        RoadWalk walk;
    };

    /** The roads walked between tickets, each at its rate. */
    std::vector<Road> roadsBetweenTickets(int tickets) const
    {
        return {
            {"cancelación", _rates.cancelled * tickets, &ShopBuilder::cancelLastSale},
            {"devolución", _rates.returned * tickets, &ShopBuilder::returnRecentSale},
            {"movimiento de efectivo", _rates.cashMovements, &ShopBuilder::moveCash},
            {"abono", _rates.paymentsOnAccount, &ShopBuilder::payOnAccount},
            {"apartado", _rates.layaways, &ShopBuilder::reserveLayaway},
            {"apartado vencido", _rates.overdueLayawayChecks, &ShopBuilder::cancelOverdueLayaway},
            {"cotización", _rates.quotes, &ShopBuilder::quote},
            {"seguimiento de cotización", _rates.quoteFollowUps, &ShopBuilder::followUpQuote},
            {"membresía", _rates.memberships, &ShopBuilder::sellMembership},
        };
    }

    void workShift(const QString& cashierId, const QDateTime& start, const QDateTime& end, int tickets)
    {
        _repositories.setActing({cashierId, deviceId});
        _time.now = start;
        const CashRegister shift = _repositories.cashRegisters().open(deviceId, 100'000, cashierId);
        _lastSale.reset();
        const std::vector<Road> roads = roadsBetweenTickets(tickets);
        // The tickets fill the shift but its first and last minutes, when the drawer is opened and counted.
        const qint64 seconds = start.secsTo(end) - 600;
        db().transaction([&] {
            for (int t = 0; t < tickets; ++t) {
                _time.now = start.addSecs(300 + qint64(t) * seconds / tickets);
                attempt("venta", [&] { sellOneTicket(shift); });
                for (const Road& road : roads) {
                    if (chance(road.perShift / tickets))
                        attempt(road.name, [&] { (this->*road.walk)(shift); });
                }
            }
        });
        _time.now = end.addSecs(-60);
        closeWithCount(shift);
    }

    /** The cashier counts the drawer bill by bill; now and then it is a few pesos off. */
    void closeWithCount(const CashRegister& opened)
    {
        const CashRegister shift = _repositories.cashRegisters().requireShift(opened.id);
        qint64 counted = _repositories.cashRegisters().expectedCash(shift.id);
        if (chance(_rates.countDifference))
            counted = std::max<qint64>(0, counted + 100 * uniform(-20, 5));
        _repositories.cashRegisters().close(shift, counted, countOf(counted).toJsonString(),
                                            _repositories.acting().userId);
    }

    /** @p cents as bills and coins, largest first; what no coin makes is counted as loose change. */
    static CashCount countOf(qint64 cents)
    {
        CashCount count;
        count.mode = CashCount::AdvancedMode.toString();
        qint64 left = cents;
        for (const qint64 value : CashCount::defaultBillsCents() + CashCount::defaultCoinsCents()) {
            count.denominations.push_back({.valueCents = value, .quantity = left / value});
            left %= value;
        }
        if (left > 0)
            count.bags.push_back({.label = QStringLiteral("Morralla"), .amountCents = left});
        return count;
    }

    // Tickets ----------------------------------------------------------------------------------------

    /** A product index skewed towards the head of the catalogue, as real sales are. */
    const Sellable& pickProduct()
    {
        const double u = std::uniform_real_distribution<double>(0, 1)(_random);
        const size_t index = size_t(std::pow(u, 3.0) * double(_sellable.size() - 1));
        return _sellable[index];
    }

    /** One line of @p item as the till makes it: by the kilo, a pack, a wholesale quantity or plain pieces. */
    CartLine lineFor(const Sellable& item)
    {
        CartLine line {.product = item.product, .quantity = double(uniform(1, 3))};
        if (!item.mode)
            return line;
        const SaleMode& mode = *item.mode;
        const qint64 price = item.product.salePriceCents;
        if (mode.modeType == u"weight") {
            const SaleModeLine weighed = *SaleModeMath::resolveWeight(mode, price, uniform(50, 400) * 0.005);
            line.quantity = weighed.quantity;
            line.unitPriceCents = weighed.unitPriceCents;
        } else if (mode.modeType == u"preset" && chance(0.5)) {
            const SaleModeLine pack = SaleModeMath::resolvePreset(mode, price);
            line.quantity = pack.quantity;
            line.unitPriceCents = pack.unitPriceCents;
            line.adjustment = mode.label;
        } else if (mode.modeType == u"wholesale_threshold" && chance(0.3)) {
            line.quantity = 12;
            if (const std::optional<SaleMode> rule = WholesaleThresholdMath::bestRule(price, {mode}, line.quantity)) {
                line.unitPriceCents = rule->presetPriceCents;
                line.adjustment = rule->label;
            }
        }
        return line;
    }

    /**
     * The lines of one customer: a few products, now and then something weighed, a medicine, or the client's agreed
     * prices.
     */
    std::vector<CartLine> basket(const std::optional<QString>& clientId)
    {
        std::vector<CartLine> lines;
        const auto add = [&](CartLine line) {
            const bool seen = std::any_of(lines.begin(), lines.end(),
                                          [&](const CartLine& other) { return other.product.id == line.product.id; });
            if (!seen)
                lines.push_back(std::move(line));
        };
        for (int l = uniform(1, 12); l > 0; --l)
            add(lineFor(pickProduct()));
        if (chance(_rates.withWeighed))
            add(lineFor(anyOf(_weighed)));
        if (chance(_rates.withMedicine))
            add({.product = anyOf(_medicines), .quantity = double(uniform(1, 2))});
        const auto priced = clientId ? _clientPrices.find(*clientId) : _clientPrices.end();
        if (priced != _clientPrices.end()) {
            const Product& product = _sellable[anyOf(priced->second)].product;
            add({.product = product,
                 .quantity = double(uniform(1, 4)),
                 .adjustment = u"Precio de cliente"_s,
                 .unitPriceCents = clientPriceOf(product)});
        }
        return lines;
    }

    static qint64 totalOf(const std::vector<CartLine>& lines)
    {
        qint64 total = 0;
        for (const CartLine& line : lines)
            total += line.subtotalCents();
        return total;
    }

    /**
     * The payment as the till hands it over: cash with the bill the customer gives, or the exact amount on card or
     * credit.
     */
    SalePaymentHandOver paymentOf(const QString& type, qint64 totalCents)
    {
        SalePaymentAllocation::Input input {.paymentType = type, .totalCents = totalCents};
        if (type == u"cash") {
            static const std::vector<qint64> bills = {2'000, 5'000, 10'000, 20'000, 50'000, 100'000};
            const auto bill
                = std::find_if(bills.begin(), bills.end(), [&](qint64 value) { return value >= totalCents; });
            const qint64 exact = (totalCents + 99) / 100 * 100;
            input.cashReceivedCents = bill == bills.end() || chance(0.3) ? exact : *bill;
        }
        return SalePaymentAllocation::tryCreate(input)->handOver();
    }

    void sellOneTicket(const CashRegister& shift)
    {
        CheckoutRequest request;
        request.registerId = shift.id;
        request.deviceId = deviceId;
        request.userId = _repositories.acting().userId;
        const bool onCredit = chance(_rates.onCredit);
        if (onCredit)
            request.clientId = anyOf(_creditClientIds);
        else if (chance(_rates.withClient))
            request.clientId = anyOf(_clientIds);
        request.lines = basket(request.clientId);
        const QString type = onCredit ? u"credit"_s : chance(_rates.onCard) ? u"card"_s : u"cash"_s;
        request.setPayment(paymentOf(type, totalOf(request.lines)));
        const Sale sale = _repositories.sales().checkout(request);
        if (onCredit)
            _debts.push_back({u"sale"_s, sale.id});
        remember(sale);
    }

    void remember(const Sale& sale)
    {
        ++_sales;
        _lastSale = sale;
        _recentSales.push_back(sale);
        if (_recentSales.size() > 800)
            _recentSales.pop_front();
    }

    // The roads between tickets ----------------------------------------------------------------------

    /** The cashier rang the wrong ticket, or the customer changed their mind at the counter. */
    void cancelLastSale(const CashRegister& shift)
    {
        if (!_lastSale)
            return;
        const Sale sale = *std::exchange(_lastSale, std::nullopt);
        if (!_recentSales.empty() && _recentSales.back().id == sale.id)
            _recentSales.pop_back();
        _repositories.sales().cancel({.deviceId = deviceId,
                                      .reason = anyText({u"Error de captura"_s, u"El cliente ya no quiso"_s}),
                                      .registerId = shift.id,
                                      .sale = sale,
                                      .userId = _repositories.acting().userId});
    }

    /** A customer of the last day or two brings one line back. */
    void returnRecentSale(const CashRegister& shift)
    {
        if (_recentSales.empty())
            return;
        const size_t index = size_t(uniform(0, int(_recentSales.size()) - 1));
        const Sale sale = _recentSales[index];
        _recentSales.erase(_recentSales.begin() + qsizetype(index));
        const std::vector<SaleItem> items = _repositories.sales().watchItems(sale.id);
        if (items.empty())
            return;
        const SaleItem& item = anyOf(items);
        const bool byPiece = item.quantity == std::floor(item.quantity) && item.quantity > 1;
        _repositories.returns().process(
            {.deviceId = deviceId,
             .lines = {{.item = item, .quantity = byPiece ? 1.0 : item.quantity}},
             .reason = anyText({u"Producto dañado"_s, u"Producto caducado"_s, u"El cliente se equivocó de producto"_s}),
             .registerId = shift.id,
             .sale = sale,
             .userId = _repositories.acting().userId});
    }

    /** A supplier paid from the drawer, the owner's withdrawal, or change brought in. */
    void moveCash(const CashRegister& shift)
    {
        static const QStringList suppliers = {u"Bimbo"_s, u"Sabritas"_s, u"Coca-Cola"_s, u"Lala"_s, u"Gas"_s};
        const qint64 inDrawer = _repositories.cashRegisters().expectedCash(shift.id);
        NewCashMovement movement {.registerId = shift.id,
                                  .type = u"cash_out"_s,
                                  .userId = _repositories.acting().userId,
                                  .deviceId = deviceId};
        const int kind = uniform(0, 9);
        if (kind < 6) {
            movement.amountCents = 100 * uniform(150, 1500);
            movement.reason = QStringLiteral("Pago a proveedor: ") + anyText(suppliers);
        } else if (kind < 8) {
            movement.amountCents = 100 * uniform(1000, 3000);
            movement.reason = QStringLiteral("Retiro del dueño");
        } else {
            movement.type = u"cash_in"_s;
            movement.amountCents = 50'000;
            movement.reason = QStringLiteral("Cambio para la caja");
        }
        if (movement.type == u"cash_out" && movement.amountCents > inDrawer - 50'000)
            return;
        _repositories.cashRegisters().addMovement(movement);
    }

    /** A client pays part or all of one of the oldest debts. */
    void payOnAccount(const CashRegister& shift)
    {
        if (_debts.empty())
            return;
        const size_t index = size_t(uniform(0, int(_debts.size() - 1) / 2));
        const Debt debt = _debts[index];
        const std::optional<Receivable> receivable
            = _repositories.receivables().findBySource(debt.sourceType, debt.sourceId);
        if (!receivable || receivable->status != u"open") {
            _debts.erase(_debts.begin() + qsizetype(index));
            return;
        }
        const qint64 balance = receivable->balanceCents;
        const qint64 amount
            = chance(0.5) ? balance : std::clamp<qint64>(balance * uniform(30, 70) / 100 / 100 * 100, 1, balance);
        const Receivable stored
            = _repositories.receivables().recordPayment({.amountCents = amount,
                                                         .deviceId = deviceId,
                                                         .paymentType = chance(0.85) ? u"cash"_s : u"card"_s,
                                                         .receivableId = receivable->id,
                                                         .registerId = shift.id,
                                                         .userId = _repositories.acting().userId});
        if (stored.status == u"open")
            return;
        _debts.erase(_debts.begin() + qsizetype(index));
        if (debt.sourceType == u"layaway")
            deliverLayaway(debt.sourceId);
    }

    /** Up to @p count lines of different products at their sale price, as a layaway or a quote lists them. */
    template <typename Line> std::vector<Line> pricedLines(int count, int mostOfEach)
    {
        std::vector<Line> lines;
        for (; count > 0; --count) {
            const Product& product = pickProduct().product;
            if (std::none_of(lines.begin(), lines.end(),
                             [&](const Line& line) { return line.product.id == product.id; }))
                lines.push_back({.product = product,
                                 .quantity = double(uniform(1, mostOfEach)),
                                 .unitPriceCents = product.salePriceCents});
        }
        return lines;
    }

    void deliverLayaway(const QString& layawayId)
    {
        if (const std::optional<Layaway> layaway = _repositories.layaways().byId(layawayId))
            _repositories.layaways().deliver(deviceId, *layaway, _repositories.acting().userId);
    }

    /** A client reserves a few of the dearer goods with a deposit, to be paid within a month. */
    void reserveLayaway(const CashRegister& shift)
    {
        const std::vector<LayawayLine> lines = pricedLines<LayawayLine>(uniform(1, 4), 3);
        qint64 total = 0;
        for (const LayawayLine& line : lines)
            total += qint64(line.quantity) * line.unitPriceCents;
        const Layaway layaway = _repositories.layaways().create(
            {.clientId = anyOf(_clientIds),
             .deviceId = deviceId,
             .dueAt = _time.now.addDays(30),
             .deposit = {.cents = total * uniform(20, 30) / 100 / 100 * 100, .registerId = shift.id},
             .lines = lines,
             .userId = _repositories.acting().userId});
        trackLayaway(layaway);
    }

    void trackLayaway(const Layaway& layaway)
    {
        if (layaway.status == u"paid")
            deliverLayaway(layaway.id);
        else
            _debts.push_back({u"layaway"_s, layaway.id});
        _layaways.push_back(layaway.id);
    }

    /**
     * The oldest layaway still open a fortnight past its due date is given up: the goods go back, the deposit is
     * refunded.
     */
    void cancelOverdueLayaway(const CashRegister& shift)
    {
        while (!_layaways.empty()) {
            const std::optional<Layaway> layaway = _repositories.layaways().byId(_layaways.front());
            if (layaway && layaway->status == u"open" && layaway->dueAt && layaway->dueAt->addDays(15) > _time.now)
                return;
            _layaways.pop_front();
            if (layaway && layaway->status == u"open") {
                _repositories.layaways().cancel(deviceId, *layaway, QStringLiteral("El cliente no regresó"), shift.id,
                                                _repositories.acting().userId);
                return;
            }
        }
    }

    /** A customer asks for prices of a list; most quotes are for known clients. */
    void quote(const CashRegister&)
    {
        const std::vector<QuoteLine> lines = pricedLines<QuoteLine>(uniform(2, 6), 10);
        const std::optional<QString> clientId = chance(0.6) ? std::optional(anyOf(_clientIds)) : std::nullopt;
        _openQuotes.push_back(_repositories.quotes().create(AutoRoundingConfig {}, clientId, deviceId, lines,
                                                            std::nullopt, _repositories.acting().userId));
    }

    /** A quote of an earlier day comes back: sold through a ticket, reserved as a layaway, called off, or forgotten. */
    void followUpQuote(const CashRegister& shift)
    {
        if (_openQuotes.empty())
            return;
        const Quote quote = _openQuotes.front();
        _openQuotes.pop_front();
        const int outcome = uniform(0, 19);
        if (outcome < 9)
            sellQuote(quote, shift);
        else if (outcome < 11 && quote.clientId)
            trackLayaway(_repositories.layaways().createFromQuote(
                {.quoteId = quote.id,
                 .deviceId = deviceId,
                 .dueAt = _time.now.addDays(30),
                 .deposit = {.cents = quote.totalCents / 4 / 100 * 100, .registerId = shift.id},
                 .userId = _repositories.acting().userId}));
        else if (outcome < 15)
            _repositories.quotes().cancel(quote);
    }

    void sellQuote(const Quote& quote, const CashRegister& shift)
    {
        const Ticket ticket = _repositories.quotes().convertToTicket(quote, deviceId, _repositories.acting().userId);
        CheckoutTicketRequest request;
        request.ticketId = ticket.id;
        request.registerId = shift.id;
        request.deviceId = deviceId;
        request.userId = _repositories.acting().userId;
        request.setPayment(paymentOf(u"cash"_s, quote.totalCents));
        remember(_repositories.sales().checkoutTicket(request));
    }

    /** A client pays a membership plan at the till, and the membership is recorded or renewed. */
    void sellMembership(const CashRegister& shift)
    {
        const Product& plan = _plans[chance(0.85) ? 0 : 1];
        const QString& clientId = anyOf(_clientIds);
        CheckoutRequest request;
        request.registerId = shift.id;
        request.deviceId = deviceId;
        request.userId = _repositories.acting().userId;
        request.clientId = clientId;
        request.lines = {{.product = plan, .quantity = 1}};
        request.setPayment(paymentOf(u"cash"_s, plan.salePriceCents));
        remember(_repositories.sales().checkout(request));
        _repositories.memberships().sellPlanToClient(clientId, plan);
    }

    // What was built ---------------------------------------------------------------------------------

    /** The counts of every road, read back from the file. */
    QString shopMakeUp()
    {
        static const std::vector<std::pair<const char*, const char*>> counts = {
            {"sales completed", "SELECT count(*) FROM sales WHERE status = 'completed'"},
            {"sales cancelled", "SELECT count(*) FROM sales WHERE status = 'cancelled'"},
            {"sales with returns",
             "SELECT count(DISTINCT sale_id) FROM sale_returns WHERE reason NOT LIKE 'Cancelación total%'"},
            {"return rows", "SELECT count(*) FROM sale_returns"},
            {"credit sales", "SELECT count(*) FROM sales WHERE payment_type = 'credit'"},
            {"card sales", "SELECT count(*) FROM sales WHERE payment_type = 'card'"},
            {"sales to a client", "SELECT count(*) FROM sales WHERE client_id IS NOT NULL"},
            {"sales from a quote", "SELECT count(*) FROM quotes WHERE converted_sale_id IS NOT NULL"},
            {"sale lines", "SELECT count(*) FROM sale_items"},
            {"lines at a client's price",
             "SELECT count(*) FROM sale_items WHERE adjustment_label = 'Precio de cliente'"},
            {"lines by a sale mode",
             "SELECT count(*) FROM sale_items WHERE adjustment_label IN ('Paquete 6 pzas', 'Mayoreo')"},
            {"weighed lines",
             "SELECT count(*) FROM sale_items i JOIN products p ON p.id = i.product_id WHERE p.unit = 'kg'"},
            {"medicine lines", "SELECT count(DISTINCT sale_item_id) FROM sale_batch_allocations"},
            {"shared-stock lines",
             "SELECT count(*) FROM sale_items i JOIN products p ON p.id = i.product_id WHERE p.inventory_mode = "
             "'shared'"},
            {"layaways open", "SELECT count(*) FROM layaways WHERE status = 'open'"},
            {"layaways delivered", "SELECT count(*) FROM layaways WHERE status = 'delivered'"},
            {"layaways cancelled", "SELECT count(*) FROM layaways WHERE status = 'cancelled'"},
            {"quotes open", "SELECT count(*) FROM quotes WHERE status = 'open'"},
            {"quotes converted", "SELECT count(*) FROM quotes WHERE status = 'converted'"},
            {"quotes cancelled", "SELECT count(*) FROM quotes WHERE status = 'cancelled'"},
            {"receivables open", "SELECT count(*) FROM receivables WHERE status = 'open'"},
            {"receivables paid", "SELECT count(*) FROM receivables WHERE status = 'paid'"},
            {"receivables cancelled", "SELECT count(*) FROM receivables WHERE status = 'cancelled'"},
            {"payments on account", "SELECT count(*) FROM receivable_payments"},
            {"cash in", "SELECT count(*) FROM cash_movements WHERE type = 'cash_in'"},
            {"cash out", "SELECT count(*) FROM cash_movements WHERE type = 'cash_out'"},
            {"refunds", "SELECT count(*) FROM cash_movements WHERE type = 'refund'"},
            {"memberships", "SELECT count(*) FROM memberships"},
            {"client prices", "SELECT count(*) FROM client_product_prices"},
            {"sale modes", "SELECT count(*) FROM sale_modes"},
            {"shared-stock families", "SELECT count(*) FROM families WHERE inventory_mode = 'shared'"},
            {"medicine lots", "SELECT count(*) FROM medicine_batches"},
            {"cashiers", "SELECT count(*) FROM users"},
            {"shifts closed", "SELECT count(*) FROM cash_registers WHERE status = 'closed'"},
            {"shifts counted off by some pesos", "SELECT count(*) FROM cash_registers WHERE difference_cents <> 0"},
            {"history rows", "SELECT count(*) FROM audit_logs"},
        };
        QString text;
        for (const auto& [label, sql] : counts)
            text += QStringLiteral("  %1: %2\n")
                        .arg(QString::fromUtf8(label))
                        .arg(db().scalar(QString::fromUtf8(sql))->toInteger());
        return text;
    }

    void reportRefusals()
    {
        for (const auto& [road, count] : _refusals)
            say(QStringLiteral("%1: %2 rechazos").arg(QString::fromStdString(road)).arg(count));
    }

    void writePreferences()
    {
        QSettings preferences(QDir(_folder).filePath(QStringLiteral(".config/Korvel POS/preferencias.ini")),
                              QSettings::IniFormat);
        preferences.setValue(QStringLiteral("korvel_device_id"), deviceId);
        preferences.setValue(QStringLiteral("korvel_factory_pin"), factoryPin);
        preferences.sync();
    }

    void writeReadme(qint64 seconds, const QString& makeUp)
    {
        QFile file(QDir(_folder).filePath(QStringLiteral("README")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return;
        QTextStream out(&file);
        out << "Generated shop: " << _size.products << " products (" << _size.weighed << " by the kilo), "
            << _size.families << " families, " << _size.medicines << " medicines (lot-controlled), " << _size.clients
            << " clients, " << _size.days << " days x " << _size.ticketsPerDay << " tickets in two shifts; built in "
            << seconds << " s.\n"
            << "Owner \"Administrador\" PIN " << ownerPin << "; cashiers PIN " << cashierPin << "; factory PIN "
            << factoryPin << "; device " << deviceId << ".\n"
            << "Run: HOME=<copy of this folder> korvel_pos (open a new shift with \"Abrir caja\").\n"
            << "Product barcodes: 750 followed by 1000000000+i (10 digits), i = 0 .. products-1.\n"
            << "Make-up:\n"
            << makeUp;
    }

    QString _folder;
    ShopSize _size;
    RoadRates _rates;
    std::mt19937 _random;
    SimulatedTime _time;
    KorvelDatabase _database;
    Repositories _repositories;
    QString _ownerId;
    std::vector<QString> _cashierIds;
    std::vector<QString> _familyIds;
    std::vector<QString> _clientIds;
    std::vector<QString> _creditClientIds;
    /** The client's agreed prices, as indexes of _sellable. */
    std::map<QString, std::vector<size_t>> _clientPrices;
    std::vector<Sellable> _sellable;
    std::vector<Sellable> _weighed;
    std::vector<Product> _medicines;
    std::vector<Product> _plans;
    int _lots = 0;
    std::optional<Sale> _lastSale;
    std::deque<Sale> _recentSales;
    std::vector<Debt> _debts;
    std::deque<QString> _layaways;
    std::deque<Quote> _openQuotes;
    std::map<std::string, int> _refusals;
    qint64 _sales = 0;
};

bool readSize(const QStringList& arguments, ShopSize& size, QString& folder)
{
    const std::vector<std::pair<QString, int*>> options
        = {{QStringLiteral("--days"), &size.days},           {QStringLiteral("--tickets-per-day"), &size.ticketsPerDay},
           {QStringLiteral("--products"), &size.products},   {QStringLiteral("--families"), &size.families},
           {QStringLiteral("--medicines"), &size.medicines}, {QStringLiteral("--clients"), &size.clients},
           {QStringLiteral("--weighed"), &size.weighed}};
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--seed") && i + 1 < arguments.size()) {
            size.seed = arguments[++i].toUInt();
            continue;
        }
        const auto option
            = std::find_if(options.begin(), options.end(), [&](const auto& entry) { return entry.first == argument; });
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
    return !folder.isEmpty() && size.families * 8 + size.weighed + size.medicines < size.products && size.weighed > 0
        && size.medicines > 0 && size.clients > 0 && size.ticketsPerDay > 0;
}

/**
 * Opens the shop's file through the application's database layer (an older file is upgraded, which builds a
 * missing movement-search index) and compares the rows of that index with the history rows it must hold:
 * every row with a reason that some movement filter shows. 0 when they agree, 1 when not.
 */
int checkReasonIndex(const QString& folder)
{
    const QString path = shopDatabase(folder);
    if (!QFileInfo::exists(path)) {
        say(QStringLiteral("no shop in ") + folder);
        return 2;
    }
    KorvelDatabase database([path] { return path; });
    SqlConnection& db = database.connection();
    const auto count = [&](const QString& sql) { return db.scalar(sql)->toInteger(); };
    const qint64 history = count(QStringLiteral("SELECT count(*) FROM audit_logs"));
    const qint64 searchable = count(
        QStringLiteral("SELECT count(*) FROM audit_logs AS a LEFT JOIN cash_movements AS cm ON cm.id = a.entity_id"
                       " WHERE (")
        + MovementFilterRules::kindExpression() + QStringLiteral(") <> 0"));
    // Every indexed row carries the word of its kind: asking for every kind the index holds counts them all.
    AuditSearchRequest everyKind;
    for (const std::vector<SqlValue>& row : db.rows(QStringLiteral("SELECT kind FROM ") + AuditLogStore::searchKindsTable()))
        everyKind.kinds.push_back(int(row[0].toInteger()));
    const qint64 indexed = everyKind.kinds.empty()
        ? 0
        : db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %1 MATCH ?").arg(AuditLogStore::searchTable()),
                    {AuditSearchTerms::match(everyKind)})
              ->toInteger();
    say(QStringLiteral("history rows %1, searchable %2, in the movement-search index %3")
            .arg(history)
            .arg(searchable)
            .arg(indexed));
    return indexed == searchable ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == u"--check-index") {
        try {
            return checkReasonIndex(arguments[2]);
        } catch (const KorvelError& error) {
            say(QStringLiteral("failed: ") + error.message());
            return 1;
        }
    }
    ShopSize size;
    QString folder;
    if (!readSize(arguments, size, folder)) {
        say(QStringLiteral("usage: korvel_real_size_shop <folder> [--days N] [--tickets-per-day N] [--products N]"
                           " [--families N] [--weighed N] [--medicines N] [--clients N] [--seed N]\n"
                           "       korvel_real_size_shop --check-index <folder>"));
        return 2;
    }
    if (QFileInfo::exists(shopDatabase(folder))) {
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
