/*
 * Shows one product's stock movements, price changes and administrative changes in three tabs
 * under a header with its current stock. show() is the entry point: it stores the product, starts
 * or repoints the live queries, and their callbacks fill the lists. Movements are kept whole in
 * _entries, while _shown holds the positions that pass the filter, so list rows, totals and the
 * opened detail all go through that index. restart() clears the product, which makes the following
 * show() start the stock query afresh.
 */
#include "modules/management/presentation/product_history_body.h"

#include "core/catalog/product_display.h"
#include "modules/management/application/kardex_texts.h"
#include "modules/management/presentation/kardex_movement_detail.h"
#include "modules/management/presentation/text_rows_model.h"
#include "repositories/inventory_movement_types.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace korvel {

namespace {

// Shared by the arrows and the row text, so that both show the same direction.
const QColor incomingColour(0x15, 0x80, 0x3d);
const QColor outgoingColour(0xc2, 0x41, 0x0c);

// Each value becomes the combo item's data and is compared with the movement type in
// refreshKardex(); the empty one means no filter. It must stay first, because restart() and show()
// go back to it by selecting index 0.
const std::pair<const char*, QString> filterItems[] = {
    {"Todos", QString()},
    {"Entradas", InventoryMovementTypes::receipt},
    {"Ventas", InventoryMovementTypes::sale},
    {"Cancelaciones", InventoryMovementTypes::saleCancellation},
    {"Devoluciones", InventoryMovementTypes::saleReturn},
    {"Ajustes de entrada", InventoryMovementTypes::adjustmentIn},
    {"Ajustes de salida", InventoryMovementTypes::adjustmentOut},
};

/**
 * The row's leading arrow: down and to the left in green for what came in, up and to the right in orange
 * for what went out, so the direction reads at a glance even where the text colour does not.
 */
QIcon movementArrow(bool incoming)
{
    // Drawn at twice the 20 pixels the lists show it at.
    constexpr int size = 40;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(incoming ? incomingColour : outgoingColour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tail = incoming ? QPointF(30, 10) : QPointF(10, 30);
    const QPointF head = incoming ? QPointF(10, 30) : QPointF(30, 10);
    // The sign turns the arrow head back towards the tail. Incoming, the head at (10, 30) gets
    // strokes to (10, 16) and (24, 30); outgoing, the head at (30, 10) gets them to (30, 24) and
    // (16, 10).
    const qreal back = incoming ? 14 : -14;
    painter.drawLine(tail, head);
    painter.drawPolyline(QPolygonF {head + QPointF(0, -back), head, head + QPointF(back, 0)});
    return QIcon(pixmap);
}

QLabel* mutedCentred(const QString& text, const QString& name)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("role", QStringLiteral("muted"));
    label->setWordWrap(true);
    return label;
}

QString when(const QDateTime& at)
{
    return at.toLocalTime().toString(KardexTexts::dateFormat);
}

/** A movement as one list row: the signed change and its name, then why, then who, when and the stock. */
TextRowsModel::Row movementRow(const KardexEntry& entry, const QIcon& in, const QIcon& out)
{
    const double change = entry.quantityAfter - entry.quantityBefore;
    // No change counts as incoming, so it gets a plus sign and the green arrow.
    const bool incoming = change >= 0;
    // The sign is written separately and the size passed as an absolute value, so 5 to 2 reads as
    // a minus followed by 3.
    QStringList lines {(incoming ? QStringLiteral("+") : QStringLiteral("-")) + KardexTexts::qty(std::abs(change))
                       + QStringLiteral("   ") + KardexTexts::movementLabel(KardexTexts::movementType(entry))};
    if (entry.log.reason)
        lines << *entry.log.reason;
    QStringList parts;
    if (entry.relatedProductName)
        parts << *entry.relatedProductName;
    if (entry.log.sourceFolio)
        parts << QStringLiteral("Folio ") + *entry.log.sourceFolio;
    // A movement without a user name is put down to "Sistema".
    parts << entry.userName.value_or(QStringLiteral("Sistema")) << when(entry.log.createdAt)
          << KardexTexts::qty(entry.quantityBefore) + QStringLiteral(" → ") + KardexTexts::qty(entry.quantityAfter);
    lines << parts.join(QStringLiteral(" · "));
    // The lines form a single multi-line text, which is why row heights vary with the reason.
    return {lines.join(QLatin1Char('\n')), incoming ? in : out, incoming ? incomingColour : outgoingColour};
}

/** A change of the product or its family as one list row: the field, the values before and after, who and when. */
TextRowsModel::Row historyRow(const ProductAuditEntry& entry, const QIcon& icon)
{
    const AuditLog& log = entry.log;
    QStringList lines {KardexTexts::fieldLabel(log.fieldName),
                       KardexTexts::auditValue(log.fieldName, log.oldValue) + QStringLiteral(" → ")
                           + KardexTexts::auditValue(log.fieldName, log.newValue),
                       entry.userName.value_or(QStringLiteral("Sistema")) + QStringLiteral(" · ")
                           + when(log.createdAt)};
    if (log.reason)
        lines << *log.reason;
    // No colour is given, since a change of a field has no direction.
    return {lines.join(QLatin1Char('\n')), icon, {}};
}

// Puts the caller's value label into the box; the caller keeps the pointer to update the number
// later.
QWidget* metricBox(const QString& label, QLabel* value)
{
    auto* box = new QFrame;
    box->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 6, 12, 6);
    auto* name = new QLabel(label);
    name->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(name);
    value->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 800;"));
    layout->addWidget(value);
    return box;
}

/**
 * A list of text rows whose rows are formatted when first laid out or painted, and laid out a few at a time,
 * between other events: each row's height is its text's, and measuring all 2,000 rows of a busy product's
 * kardex before the first paint held the window for tens of milliseconds. The rows in sight come first; the
 * scroll bar grows as the rest are measured.
 */
QListView* textRowsList(const QString& name)
{
    auto* list = new QListView;
    list->setObjectName(name);
    // The list is the model's parent, so the two are destroyed together.
    list->setModel(new TextRowsModel(list));
    list->setFocusPolicy(Qt::NoFocus);
    list->setIconSize(QSize(20, 20));
    list->setSpacing(3);
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(50);
    return list;
}

TextRowsModel& rowsOf(QListView* list)
{
    // The unchecked cast relies on the list coming from textRowsList(), which installs a
    // TextRowsModel; giving such a list another model would break it.
    return *static_cast<TextRowsModel*>(list->model());
}

/** A list inside an AsyncView, with the centred text shown instead when it is empty. */
QWidget* listPage(QListView* list, QLabel* empty)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both get the same stretch because the callers show one and hide the other, so whichever is
    // visible fills the page.
    layout->addWidget(list, 1);
    layout->addWidget(empty, 1);
    return page;
}

} // namespace

ProductHistoryBody::ProductHistoryBody(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _name(new QLabel)
    , _subtitle(new QLabel)
    , _tabs(new QTabWidget)
    , _kardexView(new AsyncView)
    , _filter(new QComboBox)
    , _movements(textRowsList(QStringLiteral("kardexMovements")))
    , _noMovements(mutedCentred(QStringLiteral("Sin movimientos para los filtros seleccionados."),
                                QStringLiteral("kardexNoMovements")))
    , _pricesView(new AsyncView)
    , _prices(textRowsList(QStringLiteral("kardexPrices")))
    , _auditView(new AsyncView)
    , _audit(textRowsList(QStringLiteral("kardexAudit")))
{
    setObjectName(QStringLiteral("productHistoryBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _name->setObjectName(QStringLiteral("kardexProductName"));
    _name->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: 800;"));
    _subtitle->setObjectName(QStringLiteral("kardexProductSubtitle"));
    _subtitle->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(_name);
    layout->addWidget(_subtitle);
    layout->addWidget(_tabs, 1);
    _tabs->setFocusPolicy(Qt::NoFocus);

    auto* kardexPage = new QWidget;
    auto* kardexLayout = new QVBoxLayout(kardexPage);
    kardexLayout->setContentsMargins(0, 8, 0, 0);
    auto* metricsRow = new QHBoxLayout;
    const QString metricNames[] = {QStringLiteral("Entradas"), QStringLiteral("Salidas"), QStringLiteral("Neto"),
                                   QStringLiteral("Movimientos")};
    // The positions are fixed: refreshKardex() writes incoming, outgoing, net and count to 0, 1, 2
    // and 3, so the names above must keep that order.
    for (int i = 0; i < 4; ++i) {
        _metrics[i] = new QLabel(QStringLiteral("0"));
        _metrics[i]->setObjectName(QStringLiteral("kardexMetric") + QString::number(i));
        metricsRow->addWidget(metricBox(metricNames[i], _metrics[i]));
    }
    metricsRow->addStretch(1);
    _filter->setObjectName(QStringLiteral("kardexFilter"));
    _filter->setFocusPolicy(Qt::NoFocus);
    for (const auto& [label, value] : filterItems)
        _filter->addItem(QString::fromUtf8(label), value);
    metricsRow->addWidget(_filter);
    kardexLayout->addLayout(metricsRow);
    kardexLayout->addWidget(listPage(_movements, _noMovements), 1);
    _kardexView->setContent(kardexPage);
    _tabs->addTab(_kardexView, QStringLiteral("Kardex"));

    const auto historyTab = [this](AsyncView* view, QListView* list, const QString& title) {
        // The label is not kept in a member. showHistory() finds it again by this name, the list's
        // own name plus "Empty", and sets its text there.
        auto* empty = mutedCentred(QString(), list->objectName() + QStringLiteral("Empty"));
        view->setContent(listPage(list, empty));
        _tabs->addTab(view, title);
    };
    historyTab(_pricesView, _prices, QStringLiteral("Precios y costos"));
    historyTab(_auditView, _audit, QStringLiteral("Auditoría"));

    // Connected after the items are added: adding the first one changes the current index and
    // would otherwise run refreshKardex() during construction.
    connect(_filter, &QComboBox::currentIndexChanged, this, &ProductHistoryBody::refreshKardex);
    // A click opens a movement, and so does Enter on the current one (activated).
    connect(_movements, &QListView::clicked, this, [this](const QModelIndex& index) { openMovement(index.row()); });
    connect(_movements, &QListView::activated, this, [this](const QModelIndex& index) { openMovement(index.row()); });
}

bool ProductHistoryBody::isShared() const
{
    // The mode alone is not enough; without a family id the product is treated as having its own
    // stock.
    return _product && _product->inventoryMode == QLatin1StringView("shared") && _product->familyId;
}

void ProductHistoryBody::restart()
{
    // Returns to the first tab and the unfiltered view. With the product cleared, show() treats
    // even the same product as a new one.
    _tabs->setCurrentIndex(0);
    _filter->setCurrentIndex(0);
    _product.reset();
}

void ProductHistoryBody::nextTab()
{
    // Wraps round: with three tabs, index 2 is followed by (2 + 1) % 3 = 0.
    _tabs->setCurrentIndex((_tabs->currentIndex() + 1) % _tabs->count());
}

void ProductHistoryBody::show(const Product& product, const std::optional<QDateTime>& from,
                              const std::optional<QDateTime>& to)
{
    // Must be worked out before _product is overwritten on the next line.
    const bool otherProduct = !_product || _product->id != product.id;
    _product = product;
    if (otherProduct) {
        // A call for the same product with other dates skips this, so the chosen filter and the
        // running stock query are kept.
        _filter->setCurrentIndex(0);
        watchStock();
    }
    showHeader();

    // The family id is passed for shared stock alone, so a product that belongs to a family but
    // has its own stock is looked up by its own id.
    const ProductKardexKey kardex {product.id, isShared() ? product.familyId : std::nullopt, from, to};
    const auto onKardexError
        = [this](const KorvelError& error) { _kardexView->showError(QStringLiteral("Error: ") + error.message()); };
    _kardexView->showLoading();
    // The first call creates the query and later ones point it at the new key, so the callbacks
    // are registered once instead of piling up with each product.
    if (_kardexWatch)
        repointProductKardex(_services.db(), *_kardexWatch, kardex);
    else
        _kardexWatch = productKardexProvider(
            _services.db(), this, kardex, [this](const std::vector<KardexEntry>& entries) { showKardex(entries); },
            onKardexError);

    // Serves both tabs. The watch is taken by reference to the pointer so that the first call
    // stores the new query in the member. This lambda ends with show(), but the callbacks inside
    // it run later, so they capture view, list and prices by value.
    const auto history
        = [&](WatchQuery<std::vector<ProductAuditEntry>>*& watch, AsyncView* view, QListView* list, bool prices) {
              // Unlike the kardex key, this one carries the family id whatever the inventory mode,
              // as changes of the family are listed too.
              const ProductHistoryKey key {product.id, product.familyId, prices, from, to};
              view->showLoading();
              if (watch) {
                  repointProductHistory(_services.db(), *watch, key);
                  return;
              }
              watch = productHistoryProvider(
                  _services.db(), this, key,
                  [this, view, list, prices](const std::vector<ProductAuditEntry>& entries) {
                      showHistory(list, prices, entries);
                      view->showContent();
                  },
                  [view](const KorvelError& error) { view->showError(QStringLiteral("Error: ") + error.message()); });
          };
    history(_pricesWatch, _pricesView, _prices, true);
    history(_auditWatch, _auditView, _audit, false);
}

void ProductHistoryBody::watchStock()
{
    // The stock query is not repointed like the others: it is given an owner object of its own,
    // replaced here for each new product.
    delete _stockWatch;
    _stockWatch = new QObject(this);
    // Forgets the previous product's stock so that it is not shown under the new name while the
    // first value is awaited.
    _quantity.reset();
    _quantityFailed = false;
    const auto onValue = [this](const double& value) {
        _quantity = value;
        showHeader();
    };
    const auto onError = [this](const KorvelError&) {
        // A quantity already received is kept, so a failure after it leaves the last known stock
        // on screen.
        _quantityFailed = true;
        showHeader();
    };
    productQuantityProvider(_services.db(), _stockWatch, _product->id, onValue, onError);
}

void ProductHistoryBody::showHeader()
{
    // restart() clears the product but leaves the stock query in place, so a value can still
    // arrive when there is no product to describe.
    if (!_product)
        return;
    _name->setText(ProductDisplayName::displayName(*_product));
    // Until the first value arrives the stock reads 0; a failure before it shows that it is unknown.
    const QString stock
        = _quantity ? KardexTexts::qty(*_quantity) : (_quantityFailed ? QStringLiteral("—") : QStringLiteral("0"));
    QString text
        = _product->internalCode + QStringLiteral(" · Existencia actual: ") + stock + QLatin1Char(' ') + _product->unit;
    if (isShared())
        text += QStringLiteral(" · inventario compartido");
    _subtitle->setText(text);
}

void ProductHistoryBody::showKardex(const std::vector<KardexEntry>& entries)
{
    // Stored unfiltered, so a change of filter works from memory without a new query.
    _entries = entries;
    refreshKardex();
    _kardexView->showContent();
}

void ProductHistoryBody::refreshKardex()
{
    const QString filter = _filter->currentData().toString();
    // Holds positions in _entries, not copies. With a receipt at 0 and sales at 1 and 2, the sales
    // filter gives {1, 2}, so list row 0 is entry 1.
    _shown.clear();
    double in = 0;
    double out = 0;
    for (size_t i = 0; i < _entries.size(); ++i) {
        const KardexEntry& entry = _entries[i];
        if (!filter.isEmpty() && KardexTexts::movementType(entry) != filter)
            continue;
        _shown.push_back(i);
        in += entry.entrada();
        out += entry.salida();
    }
    // The row builder reads _entries and _shown when a row is needed, not now. Whoever replaces
    // either must set the rows again before the list is next painted, as showKardex() does by
    // calling this method right after storing the entries.
    rowsOf(_movements)
        .setRows(int(_shown.size()), [this, inIcon = movementArrow(true), outIcon = movementArrow(false)](int row) {
            return movementRow(_entries[_shown[size_t(row)]], inIcon, outIcon);
        });
    // The totals cover the filtered movements, not the whole period: 10 in and 4 out give a net of
    // 6.
    _metrics[0]->setText(KardexTexts::qty(in));
    _metrics[1]->setText(KardexTexts::qty(out));
    _metrics[2]->setText(KardexTexts::qty(in - out));
    _metrics[3]->setText(QString::number(_shown.size()));
    _movements->setVisible(!_shown.empty());
    _noMovements->setVisible(_shown.empty());
}

void ProductHistoryBody::showHistory(QListView* list, bool prices, const std::vector<ProductAuditEntry>& entries)
{
    const QIcon icon
        = style()->standardIcon(prices ? QStyle::SP_FileDialogContentsView : QStyle::SP_FileDialogInfoView);
    // The entries are not kept in a member, so the row builder owns them. Holding them by shared
    // pointer means that copying the builder does not copy the whole list.
    rowsOf(list).setRows(int(entries.size()),
                         [entries = std::make_shared<const std::vector<ProductAuditEntry>>(entries), icon](int row) {
                             return historyRow((*entries)[size_t(row)], icon);
                         });
    // Searches the page that holds both widgets. The result is used without a check, so the name
    // must match the one given in the constructor.
    auto* empty = list->parentWidget()->findChild<QLabel*>(list->objectName() + QStringLiteral("Empty"));
    empty->setText(prices ? QStringLiteral("Sin cambios de precios o costos.")
                          : QStringLiteral("Sin cambios administrativos."));
    list->setVisible(!entries.empty());
    empty->setVisible(entries.empty());
}

// The row is a position in the filtered list and is turned into an entry through _shown. It is
// checked against the current size before use.
void ProductHistoryBody::openMovement(int row)
{
    // A double click is a click and an activation: one detail is enough.
    if (row < 0 || row >= int(_shown.size()) || findChild<KardexMovementDetail*>() != nullptr)
        return;
    auto* dialog = new KardexMovementDetail(_entries[_shown[size_t(row)]], this);
    // Deletion on close is also what lets the next movement open: a closed dialog left as a child
    // would still be found by the check above and block it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace korvel
