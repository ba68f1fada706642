/*
 * Opens a supplier's catalogue, picked as a file or received by LAN, previews what it would change
 * and writes what the operator accepts. Both routes compute the preview on the database worker and
 * meet in showOpened, which stores the catalogue state that rebuildPreview draws. Writes go
 * through the worker in apply or resolveMatch, and the supplier's key is pinned only after one
 * succeeds. _busy keeps picking, opening and applying from overlapping. Ticks and row buttons
 * refer to preview entries by index, so any change to those lists must be followed by a rebuild.
 */
#include "modules/distribution/presentation/distribution_tab_screen.h"

#include "core/security/catalog_codec.h"
#include "core/security/catalog_format_error.h"
#include "korvel_core_sql/async_result.h"
#include "korvel_core_sql/database_file_guard.h"
#include "korvel_register_shared/money.h"
#include "lan/inventory_lan_service.h"
#include "modules/products/application/acting_permission.h"
#include "repositories/distribution_catalog_import_repository.h"
#include "repositories/repositories.h"
#include "services/app_services.h"
#include "services/supplier_catalog_key_pins.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel {

namespace {

// These keys tie a chip in _summary to its section in rebuildPreview through the _expanded set.
// Both tables must use the same key, or a chip would toggle without opening anything.
const QString updatesKey = QStringLiteral("updates");
const QString newKey = QStringLiteral("new");
const QString existingKey = QStringLiteral("existing");
const QString multiKey = QStringLiteral("multi");
const QString upcKey = QStringLiteral("upc");
// Permission names checked on the worker right before a write: this one for cost changes and
// links, the next for creating products.
const QString changePricesPermission = QStringLiteral("change_prices");
const QString createProductsPermission = QStringLiteral("create_products");

// Returns a word-wrapped label without a parent. The role property is set only when one is given,
// so a plain label carries none.
QLabel* label(const QString& text, const QString& role = {})
{
    auto* result = new QLabel(text);
    result->setWordWrap(true);
    if (!role.isEmpty())
        result->setProperty("role", role);
    return result;
}

// Labels share the spare width and other widgets keep their natural size: with two labels and a
// button, each label gets half of what is left. A plain container also counts as "other", which is
// why matchRows sets a stretch by itself.
QWidget* row(std::initializer_list<QWidget*> widgets)
{
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, widget->inherits("QLabel") ? 1 : 0);
    return container;
}

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

/** Reads and verifies a picked file on the worker; the size is checked before anything is read. */
KorvelCatalogPayload readCatalogFile(const QString& path)
{
    QFile file(path);
    // A file of exactly the limit still passes. A missing file reports size 0, so it passes here
    // too and fails at the open below.
    if (QFileInfo(path).size() > DistributionTabScreen::maxCatalogFileBytes)
        throw CatalogFormatError::tooLarge();
    if (!file.open(QIODevice::ReadOnly))
        throw CatalogFormatError::untrusted();
    return CatalogCodec::decode(QString::fromUtf8(file.readAll()));
}

} // namespace

// Builds the fixed parts of the page once. The network panel and the preview are only placeholders
// here, refilled or replaced by buildNetworkPanel and rebuildPreview whenever their data changes.
DistributionTabScreen::DistributionTabScreen(AppServices& services, OpenFileDialog openFile, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _openFile(std::move(openFile))
{
    setObjectName(QStringLiteral("distributionTabScreen"));
    setProperty("korvelPage", true);
    auto* content = new QWidget;
    _layout = new QVBoxLayout(content);
    _layout->setContentsMargins(24, 24, 24, 24);
    _layout->setSpacing(12);
    _layout->addWidget(label(QStringLiteral("Distribución"), QStringLiteral("title")));
    _layout->addWidget(
        label(QStringLiteral("Importa el catálogo firmado que te mande tu proveedor."), QStringLiteral("muted")));

    _networkPanel = new QWidget;
    _networkPanel->setLayout(new QVBoxLayout);
    _networkPanel->layout()->setContentsMargins(0, 0, 0, 0);
    _layout->addWidget(_networkPanel);

    _pickButton = new QPushButton(QStringLiteral("Elegir catálogo (.kvx)"));
    _pickButton->setObjectName(QStringLiteral("pickCatalogButton"));
    _pickButton->setProperty("primary", true);
    connect(_pickButton, &QPushButton::clicked, this, &DistributionTabScreen::pickFile);
    auto* pickRow = new QHBoxLayout;
    pickRow->addWidget(_pickButton);
    pickRow->addStretch();
    _layout->addLayout(pickRow);

    _errorLabel = label(QString());
    _errorLabel->setObjectName(QStringLiteral("distributionErrorLabel"));
    _errorLabel->setStyleSheet(QStringLiteral("color: #E07000;"));
    _errorLabel->hide();
    _layout->addWidget(_errorLabel);

    _progress = new QProgressBar;
    // Equal bounds turn the bar into a moving indicator without a percentage, as no step reports
    // its progress.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->hide();
    _layout->addWidget(_progress);

    _previewArea = new QWidget;
    _layout->addWidget(_previewArea);
    _layout->addStretch();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollingPage(content));

    PendingSupplierCatalogs& pending = _services.inventoryLan().pendingCatalogs();
    // Normally read when the LAN host starts; without LAN keys the host never does, the list still shows.
    pending.load();
    connect(&pending, &PendingSupplierCatalogs::changed, this, &DistributionTabScreen::buildNetworkPanel);
    // Called by hand once, since the signal is connected only after the load.
    buildNetworkPanel();
}

// Reads the preferences on the calling thread. Callers hand the result to the worker by value, so
// the job itself never touches the preferences.
std::optional<QString> DistributionTabScreen::pinnedKeyFor(const KorvelCatalogPayload& payload) const
{
    return SupplierCatalogKeyPins(_services.preferences()).pinnedKey(payload.supplierInstallationId);
}

// Runs only after a write has succeeded. A failure to store the key is shown but does not undo
// that write, which is why it is caught here and not passed on.
void DistributionTabScreen::pinKey(const KorvelCatalogPayload& payload)
{
    try {
        SupplierCatalogKeyPins(_services.preferences()).pinIfNew(payload, QDateTime::currentDateTime());
    } catch (const KorvelError& error) {
        SnackBar::showError(this, error.message());
    }
}

// Empties the panel and fills it again from the current list of received catalogues. With none
// left the panel is hidden, so it takes no room on the page.
void DistributionTabScreen::buildNetworkPanel()
{
    QLayout* layout = _networkPanel->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden and detached at once, so that findChildren in setBusy and chainTabOrder no
            // longer meets the old buttons; the deletion itself waits for the event loop.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands over the layout item but not its widget, so the two are released
        // separately.
        delete item;
    }
    const QList<PendingSupplierCatalog> catalogs = _services.inventoryLan().pendingCatalogs().catalogs();
    _networkPanel->setVisible(!catalogs.isEmpty());
    if (catalogs.isEmpty())
        return;
    auto* frame = new QFrame;
    frame->setProperty("card", true);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(
        label(QStringLiteral("Catálogos recibidos por LAN (%1)").arg(catalogs.size()), QStringLiteral("heading")));
    for (int i = 0; i < catalogs.size(); ++i) {
        const PendingSupplierCatalog& catalog = catalogs.at(i);
        auto* review = new QPushButton(QStringLiteral("Revisar"));
        review->setObjectName(QStringLiteral("reviewPendingButton%1").arg(i));
        review->setProperty("outlined", true);
        // The list can change while an operation runs. Buttons made during that time start
        // disabled, and setBusy(false) enables them later.
        review->setEnabled(!_busy);
        // Captures the catalogue itself and not its position, so the button still opens the right
        // one if the list changes before the panel is redrawn.
        connect(review, &QPushButton::clicked, this, [this, catalog] { openPendingCatalog(catalog); });
        frameLayout->addWidget(
            row({label(catalog.payload.supplierBusinessName),
                 label(QStringLiteral("%1 producto(s)").arg(catalog.payload.items.size()), QStringLiteral("muted")),
                 review}));
    }
    layout->addWidget(frame);
    chainTabOrder();
}

// Rebuilds the Tab chain as network panel, pick button, preview. It has to run after either
// rebuilt part has its new widgets in place.
void DistributionTabScreen::chainTabOrder()
{
    // The panel and the preview are rebuilt after the rest of the page: put Tab back in reading order.
    QList<QWidget*> order;
    // Relies on findChildren listing widgets in the order they were added, which matches how the
    // layouts show them.
    const auto focusables = [&order](QWidget* root) {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            // Tests the Tab bit alone, so widgets that take focus only by mouse are left out, such
            // as the fingerprint label with its selectable text.
            if (widget->focusPolicy() & Qt::TabFocus)
                order.append(widget);
        }
    };
    focusables(_networkPanel);
    order.append(_pickButton);
    focusables(_previewArea);
    // Links each widget to the one before it; with the pick button alone there is no pair to link.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// Only touches the buttons that exist at this moment. Those created later read _busy when they are
// built, so the flag must be set before any rebuild that depends on it.
void DistributionTabScreen::setBusy(bool busy)
{
    _busy = busy;
    _pickButton->setEnabled(!busy);
    _progress->setVisible(busy);
    for (QPushButton* button : _networkPanel->findChildren<QPushButton*>())
        button->setEnabled(!busy);
    // Missing when no catalogue is open or when it has neither price updates nor new products.
    if (auto* applyButton = _previewArea->findChild<QPushButton*>(QStringLiteral("applyCatalogButton")))
        applyButton->setEnabled(!busy);
}

// An empty message hides the label, so showError({}) is how the other methods clear an earlier
// error.
void DistributionTabScreen::showError(const QString& message)
{
    _errorLabel->setText(message);
    _errorLabel->setVisible(!message.isEmpty());
}

// Forgets the open catalogue with its ticks and open sections, then redraws, which leaves an empty
// preview. It also drops _pending, so anything that needs that entry must use it first.
void DistributionTabScreen::closeCatalog()
{
    _catalog.reset();
    _preview = {};
    _pending.reset();
    _untickedUpdates.clear();
    _untickedNewProducts.clear();
    _expanded.clear();
    rebuildPreview();
}

// Decoding and preview both run on the worker, so a large catalogue does not freeze the page; the
// results and errors come back through the two handlers.
void DistributionTabScreen::pickFile()
{
    if (_busy)
        return;
    const QString path = _openFile(this, QStringLiteral("Elegir catálogo (.kvx)"),
                                   QStringLiteral("Catálogo Korvel Distribution (*.kvx *.KVX)"));
    if (path.isEmpty())
        return;
    // Checked before anything is closed or read: a refused path, like a cancelled dialog, leaves
    // the catalogue that is already open untouched.
    if (DatabaseFileGuard::refuses(path)) {
        showError(DatabaseFileGuard::refusalMessage());
        return;
    }
    setBusy(true);
    showError({});
    // Closed before the new file is read, so that a failed read cannot leave the previous
    // supplier's preview under the error message.
    closeCatalog();
    // The supplier is unknown until the file is decoded on the worker, so all pins are copied now
    // and the right one is looked up there. openPendingCatalog already has its payload and asks
    // for a single pin.
    const QHash<QString, QString> pins = SupplierCatalogKeyPins(_services.preferences()).pinnedKeys();
    deliver(
        _services.db().run([path, pins](Repositories& repositories) {
            KorvelCatalogPayload payload = readCatalogFile(path);
            const auto pin = pins.constFind(payload.supplierInstallationId);
            // A supplier without a pin yields nullopt, which keeps "not seen before" apart from
            // any stored key.
            DistributionImportPreview preview = repositories.distributionCatalogImport().preview(
                payload, pin == pins.constEnd() ? std::nullopt : std::optional<QString>(*pin));
            // The payload is moved only now, after the preview has finished reading it.
            return OpenedCatalog {std::move(payload), std::move(preview)};
        }),
        this,
        [this](const OpenedCatalog& opened) {
            setBusy(false);
            // A picked file has no entry in the LAN list, so apply will have nothing to consume
            // afterwards.
            showOpened(opened, std::nullopt);
        },
        [this](const KorvelError& error) {
            // Only a catalogue format error shows its own text; every other failure, such as one
            // from the database, reads as the general untrusted message.
            setBusy(false);
            showError(dynamic_cast<const CatalogFormatError*>(&error) ? error.message()
                                                                      : CatalogFormatError::untrustedMessage());
        });
}

// The payload is already in memory, so no file is read and the worker only computes the preview.
// The entry itself travels on to showOpened, so that apply can take it off the list once it has
// been imported.
void DistributionTabScreen::openPendingCatalog(const PendingSupplierCatalog& catalog)
{
    if (_busy)
        return;
    setBusy(true);
    showError({});
    _untickedUpdates.clear();
    _untickedNewProducts.clear();
    _expanded.clear();
    const std::optional<QString> pin = pinnedKeyFor(catalog.payload);
    deliver(
        _services.db().run([payload = catalog.payload, pin](Repositories& repositories) {
            return OpenedCatalog {payload, repositories.distributionCatalogImport().preview(payload, pin)};
        }),
        this,
        [this, catalog](const OpenedCatalog& opened) {
            setBusy(false);
            showOpened(opened, catalog);
        },
        [this](const KorvelError& error) {
            setBusy(false);
            SnackBar::showError(this, error.message());
        });
}

// The single point where picked and received catalogues meet. Catalogue, preview and pending entry
// are replaced together, so that apply never combines parts of two different catalogues.
void DistributionTabScreen::showOpened(const OpenedCatalog& opened,
                                       const std::optional<PendingSupplierCatalog>& pending)
{
    _catalog = opened.payload;
    _preview = opened.preview;
    _pending = pending;
    // The sets hold indices into the previous preview's lists, which mean nothing in the new one.
    // Empty sets also make every line start ticked.
    _untickedUpdates.clear();
    _untickedNewProducts.clear();
    rebuildPreview();
}

// Sends the ticked updates and new products to the worker as one job. Everything the job and its
// handlers need is copied first, since the page can change while they run.
void DistributionTabScreen::apply()
{
    if (_busy || !_catalog)
        return;
    setBusy(true);
    showError({});
    QList<DistributionImportUpdate> updates;
    // With three updates and index 1 unticked, entries 0 and 2 are sent, in their original order.
    for (int i = 0; i < _preview.updates.size(); ++i) {
        if (!_untickedUpdates.contains(i))
            updates.append(_preview.updates.at(i));
    }
    QList<DistributionImportNewProduct> newProducts;
    for (int i = 0; i < _preview.newProducts.size(); ++i) {
        if (!_untickedNewProducts.contains(i))
            newProducts.append(_preview.newProducts.at(i));
    }
    const KorvelCatalogPayload payload = *_catalog;
    const std::optional<QString> pin = pinnedKeyFor(payload);
    // Composed now from the lists being sent, but shown only on success: two updates and one new
    // product read "2 precio(s) actualizados, 1 producto(s) nuevo(s) agregados".
    const QString message = QStringLiteral("%1 precio(s) actualizados, %2 producto(s) nuevo(s) agregados "
                                           "(deshabilitados hasta que los revises).")
                                .arg(updates.size())
                                .arg(newProducts.size());
    deliver(
        _services.db().run([payload, updates, newProducts, pin](Repositories& repositories) {
            // Judged on the worker against the user as stored now, as the product screens judge these writes.
            if (!updates.isEmpty())
                ActingPermission::require(repositories, changePricesPermission);
            // Asked for only when there is something to create: a user who may change prices but
            // not create products can still apply the updates by unticking every new product.
            if (!newProducts.isEmpty())
                ActingPermission::require(repositories, createProductsPermission);
            // Comes after both permission checks, so a refusal of either kind stops the whole
            // import and not just its half.
            repositories.distributionCatalogImport().apply(payload, updates, newProducts, pin);
        }),
        this,
        [this, payload, message] {
            pinKey(payload);
            // Has to come before closeCatalog, which resets _pending. The products are already
            // written at this point, so a failure to remove the entry is only reported.
            if (_pending) {
                try {
                    _services.inventoryLan().pendingCatalogs().consume(*_pending);
                } catch (const KorvelError& error) {
                    SnackBar::showError(this, error.message());
                }
            }
            SnackBar::show(this, message);
            closeCatalog();
            setBusy(false);
        },
        [this](const KorvelError& error) {
            // Nothing was written: no key is pinned, and the catalogue stays open to untick the named line.
            setBusy(false);
            showError(error.message());
        });
}

// Supplies only the write and its message; the checks, copies and follow-up are shared in
// resolveMatch.
void DistributionTabScreen::_linkExisting(int index)
{
    resolveMatch(
        index,
        [](Repositories& repositories, const DistributionImportExistingProductMatch& match,
           const KorvelCatalogPayload& payload, const std::optional<QString>& pin) {
            // Linking takes the supplier's price as the product's cost.
            ActingPermission::require(repositories, changePricesPermission);
            repositories.distributionCatalogImport().linkExistingProduct(match, payload, pin);
        },
        [](const DistributionImportExistingProductMatch& match) {
            return QStringLiteral("Vinculado a %1.").arg(quoted(match.product.name));
        });
}

// The opposite answer to the same question: the item becomes a separate product, so the right to
// create products is asked for and not the one to change prices.
void DistributionTabScreen::_createAsNewAnyway(int index)
{
    resolveMatch(
        index,
        [](Repositories& repositories, const DistributionImportExistingProductMatch& match,
           const KorvelCatalogPayload& payload, const std::optional<QString>& pin) {
            ActingPermission::require(repositories, createProductsPermission);
            repositories.distributionCatalogImport().createApart(match, payload, pin);
        },
        [](const DistributionImportExistingProductMatch& match) {
            return QStringLiteral("%1 agregado como producto nuevo.").arg(quoted(match.item.name));
        });
}

// Settles one match at once, apart from the ticked lines that apply sends. The index serves only
// to copy the match at the start, because positions may have shifted when the write ends. After a
// success the key is pinned, the match leaves the list and the message is shown; after a failure
// the match stays, so the operator can try again.
void DistributionTabScreen::resolveMatch(int index, MatchWrite write,
                                         std::function<QString(const DistributionImportExistingProductMatch&)> done)
{
    // The index comes from a button built earlier, so it is checked against the list as it is now.
    if (!_catalog || index < 0 || index >= _preview.existingProductMatches.size())
        return;
    const DistributionImportExistingProductMatch match = _preview.existingProductMatches.at(index);
    const KorvelCatalogPayload payload = *_catalog;
    const std::optional<QString> pin = pinnedKeyFor(payload);
    deliver(
        _services.db().run([write = std::move(write), match, payload, pin](Repositories& repositories) {
            write(repositories, match, payload, pin);
        }),
        this,
        [this, match, payload, done = std::move(done)] {
            pinKey(payload);
            removeMatch(match);
            SnackBar::show(this, done(match));
        },
        [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

// Finds the entry by its content, as the position it had when the write began may now belong to
// another match. If it is not found, nothing changes.
void DistributionTabScreen::removeMatch(const DistributionImportExistingProductMatch& match)
{
    // The catalogue may have been closed or replaced meanwhile: remove the match only where it still is.
    for (int i = 0; i < _preview.existingProductMatches.size(); ++i) {
        const DistributionImportExistingProductMatch& candidate = _preview.existingProductMatches.at(i);
        if (candidate.item == match.item && candidate.product.id == match.product.id) {
            _preview.existingProductMatches.removeAt(i);
            // The rebuild renumbers the row buttons: after match 0 of three is removed, the former
            // 1 and 2 become 0 and 1. The candidate reference is no longer valid after the
            // removal, hence the immediate return.
            rebuildPreview();
            return;
        }
    }
}

// remove() tells whether the key was present, so one call both closes an open section and detects
// a closed one. Sections are independent, and several can be open together.
void DistributionTabScreen::toggleGroup(const QString& key)
{
    if (!_expanded.remove(key))
        _expanded.insert(key);
    rebuildPreview();
}

// Builds a complete new area from the current state, swaps it in for the old one and restores the
// focus. Without a catalogue the new area is simply empty. Anything the operator chose must live
// in the members, because no widget outlives this call.
void DistributionTabScreen::rebuildPreview()
{
    // Remembered by object name, since the widget itself is about to be replaced. It has to be
    // read before the old area is taken out of the tree.
    const QString focused = _previewArea->isAncestorOf(focusWidget()) ? focusWidget()->objectName() : QString();
    auto* area = new QWidget;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (_catalog) {
        layout->addWidget(
            label(QStringLiteral("Proveedor: ") + _catalog->supplierBusinessName, QStringLiteral("heading")));
        auto* fingerprint
            = label(QStringLiteral("Huella de la firma: ") + _catalog->keyFingerprint(), QStringLiteral("muted"));
        fingerprint->setObjectName(QStringLiteral("fingerprintLabel"));
        fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(fingerprint);
        layout->addWidget(_summary());
        // The order of this table is the order of the sections on the page; it does not have to
        // match the order of the chips.
        const struct
        {
            QString key;
            QString title;
            QString explanation;
            // A pointer to the method that builds the rows, called only for a section that is
            // open, so closed ones create no widgets.
            QList<QWidget*> (DistributionTabScreen::*rows)();
            bool present;
        } groups[] = {
            {updatesKey, QStringLiteral("Actualizaciones de precio de compra"),
             QStringLiteral("Es lo que te cobra el proveedor — el precio de venta a tus clientes no se toca."),
             &DistributionTabScreen::updateRows, !_preview.updates.isEmpty()},
            {newKey, QStringLiteral("Productos nuevos"),
             QStringLiteral("Se crean deshabilitados con precio de venta = precio de compra (sin margen) — ajusta el "
                            "precio de venta real; se activan solos al darles entrada a inventario."),
             &DistributionTabScreen::newProductRows, !_preview.newProducts.isEmpty()},
            {existingKey, QStringLiteral("Coinciden con un producto que ya tienes"),
             QStringLiteral("Mismo código de barras que un producto creado a mano — decide si es el mismo producto o "
                            "uno distinto."),
             &DistributionTabScreen::matchRows, !_preview.existingProductMatches.isEmpty()},
            {upcKey, QStringLiteral("Códigos reasignados"),
             QStringLiteral("El proveedor cambió el código de barras de estos productos — revísalos a mano en Gestión "
                            "antes de aceptar el cambio; no se aplican aquí."),
             &DistributionTabScreen::reassignmentRows, !_preview.upcReassignments.isEmpty()},
            {multiKey, QStringLiteral("Mismo producto, otro proveedor"),
             QStringLiteral("Ya tienes este producto de otro proveedor — decide a mano cuál precio de compra dejar; no "
                            "se aplica aquí."),
             &DistributionTabScreen::conflictRows, !_preview.multiSupplierConflicts.isEmpty()},
        };
        for (const auto& group : groups) {
            // A key can stay in _expanded after its list has run empty, for example when the last
            // match is settled; the present flag then keeps an empty section off the page.
            if (group.present && _expanded.contains(group.key))
                layout->addWidget(_section(group.title, group.explanation, (this->*group.rows)()));
        }
        // Only these two groups are applied in bulk. Matches have their own buttons, and the
        // remaining groups are there just to be read.
        if (!_preview.updates.isEmpty() || !_preview.newProducts.isEmpty()) {
            auto* applyButton = new QPushButton(QStringLiteral("Aplicar lo seleccionado"));
            applyButton->setObjectName(QStringLiteral("applyCatalogButton"));
            applyButton->setProperty("primary", true);
            // A rebuild can happen while an operation runs, for example when a chip is clicked, so
            // the new button starts in the current state.
            applyButton->setEnabled(!_busy);
            connect(applyButton, &QPushButton::clicked, this, &DistributionTabScreen::apply);
            auto* applyRow = new QHBoxLayout;
            applyRow->addWidget(applyButton);
            applyRow->addStretch();
            layout->addLayout(applyRow);
        }
    }
    _layout->replaceWidget(_previewArea, area);
    // Later, not now: this may run inside a click of one of its buttons. Out of the tree at once.
    _previewArea->hide();
    _previewArea->setParent(nullptr);
    _previewArea->deleteLater();
    _previewArea = area;
    // Shown now rather than on the layout's queued show, so the very next Tab already finds its controls.
    _previewArea->show();
    // Needs _previewArea to point at the new area already, or the chain would run through widgets
    // that are about to be deleted.
    chainTabOrder();
    // A clicked chip finds its successor under the same name and keeps the focus. If the name is
    // gone, as when the last match has been settled, the pick button takes it so the keyboard
    // stays on the page.
    if (!focused.isEmpty()) {
        if (auto* again = _previewArea->findChild<QWidget*>(focused))
            again->setFocus();
        else
            _pickButton->setFocus();
    }
}

// One chip for each group that has entries, with its count. The chips open and close the sections
// that rebuildPreview adds below them.
QWidget* DistributionTabScreen::_summary()
{
    const struct
    {
        QString key;
        QString name;
        qsizetype count;
    } chips[] = {
        {updatesKey, QStringLiteral("Actualizaciones de precio"), _preview.updates.size()},
        {newKey, QStringLiteral("Productos nuevos"), _preview.newProducts.size()},
        {existingKey, QStringLiteral("Coinciden con producto existente"), _preview.existingProductMatches.size()},
        {multiKey, QStringLiteral("Mismo producto, otro proveedor"), _preview.multiSupplierConflicts.size()},
        {upcKey, QStringLiteral("Códigos reasignados"), _preview.upcReassignments.size()},
    };
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stays false only when every count is zero; a line then says that the catalogue brings
    // nothing new.
    bool any = false;
    for (const auto& chip : chips) {
        if (chip.count == 0)
            continue;
        any = true;
        auto* button = new QPushButton(QStringLiteral("%1 (%2)").arg(chip.name).arg(chip.count));
        button->setObjectName(QStringLiteral("chip_") + chip.key);
        button->setProperty("segment", true);
        button->setCheckable(true);
        // The set decides and not the button: a click changes _expanded, and the rebuild replaces
        // this chip with one that reflects it.
        button->setChecked(_expanded.contains(chip.key));
        // The key is copied into the handler because the table is local and gone by the time of a
        // click.
        connect(button, &QPushButton::clicked, this, [this, key = chip.key] { toggleGroup(key); });
        layout->addWidget(button);
    }
    if (!any) {
        auto* nothing = label(QStringLiteral("Este catálogo no tiene novedades para tu inventario."));
        nothing->setObjectName(QStringLiteral("nothingNewLabel"));
        layout->addWidget(nothing);
    }
    layout->addStretch();
    return container;
}

// Takes rows without a parent; adding them to the frame's layout makes the frame their owner.
QWidget* DistributionTabScreen::_section(const QString& title, const QString& explanation, const QList<QWidget*>& rows)
{
    auto* frame = new QFrame;
    frame->setProperty("card", true);
    auto* layout = new QVBoxLayout(frame);
    auto* heading = label(title);
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(heading);
    auto* note = label(explanation, QStringLiteral("muted"));
    note->setStyleSheet(QStringLiteral("font-size: 12px;"));
    layout->addWidget(note);
    for (QWidget* widget : rows)
        layout->addWidget(widget);
    return frame;
}

// Stores what is unticked and not what is ticked, so an empty set means that everything is
// selected. The handler keeps a reference to the set after this method returns, so callers must
// pass a member and never a local.
QCheckBox* DistributionTabScreen::selectionTick(const QString& text, const QString& objectName, QSet<int>& unticked,
                                                int index)
{
    auto* tick = new QCheckBox(text);
    tick->setObjectName(objectName);
    // Set before the handler is connected, so restoring the state after a rebuild does not write
    // to the set again.
    tick->setChecked(!unticked.contains(index));
    // Sends the box's events through eventFilter, which adds the Enter key.
    tick->installEventFilter(this);
    connect(tick, &QCheckBox::toggled, this, [&unticked, index](bool on) {
        if (on)
            unticked.remove(index);
        else
            unticked.insert(index);
    });
    return tick;
}

// The index given to each tick is its position in _preview.updates, the same one apply tests when
// it collects the selection. The text goes from the last price recorded for the link to the price
// in this catalogue.
QList<QWidget*> DistributionTabScreen::updateRows()
{
    QList<QWidget*> rows;
    for (int i = 0; i < _preview.updates.size(); ++i) {
        const DistributionImportUpdate& update = _preview.updates.at(i);
        QCheckBox* tick = selectionTick(update.item.name, QStringLiteral("updateTick%1").arg(i), _untickedUpdates, i);
        rows.append(
            row({tick,
                 label(QStringLiteral("Costo: %1 → %2")
                           .arg(Money::format(update.link.lastPriceCents), Money::format(update.item.priceCents)),
                       QStringLiteral("muted"))}));
    }
    return rows;
}

// Indices start at 0 here as well, so these ticks need a set and an object name of their own to
// stay apart from those of the updates.
QList<QWidget*> DistributionTabScreen::newProductRows()
{
    QList<QWidget*> rows;
    for (int i = 0; i < _preview.newProducts.size(); ++i) {
        const KorvelCatalogItem& item = _preview.newProducts.at(i).item;
        QCheckBox* tick
            = selectionTick(item.name, QStringLiteral("newProductTick%1").arg(i), _untickedNewProducts, i);
        rows.append(
            row({tick, label(QStringLiteral("Costo: ") + Money::format(item.priceCents), QStringLiteral("muted"))}));
    }
    return rows;
}

// Offers two buttons and no tick, since each match needs a decision of its own that is written
// right away. The handlers hold only the row's index, which stays correct because removeMatch
// rebuilds the rows.
QList<QWidget*> DistributionTabScreen::matchRows()
{
    QList<QWidget*> rows;
    for (int i = 0; i < _preview.existingProductMatches.size(); ++i) {
        const DistributionImportExistingProductMatch& match = _preview.existingProductMatches.at(i);
        auto* separate = new QPushButton(QStringLiteral("Es otro producto"));
        separate->setObjectName(QStringLiteral("createAsNewButton%1").arg(i));
        separate->setProperty("outlined", true);
        connect(separate, &QPushButton::clicked, this, [this, i] { _createAsNewAnyway(i); });
        auto* link = new QPushButton(QStringLiteral("Vincular"));
        link->setObjectName(QStringLiteral("linkExistingButton%1").arg(i));
        connect(link, &QPushButton::clicked, this, [this, i] { _linkExisting(i); });
        auto* text = new QWidget;
        auto* textLayout = new QVBoxLayout(text);
        textLayout->setContentsMargins(0, 0, 0, 0);
        textLayout->addWidget(label(match.product.name));
        // The two-argument arg() fills both places in one pass, so a percent sign within a value
        // is not taken for a placeholder.
        textLayout->addWidget(label(QStringLiteral("Costo en catálogo: %1 · código %2")
                                        .arg(Money::format(match.item.priceCents), match.item.upc),
                                    QStringLiteral("muted")));
        rows.append(row({text, separate, link}));
        // row() gives a plain container no stretch; this lets the text take the spare width and
        // keeps the buttons at the right edge.
        qobject_cast<QHBoxLayout*>(rows.last()->layout())->setStretch(0, 1);
    }
    return rows;
}

// Text only, without ticks or buttons, as these entries are not part of what apply sends.
QList<QWidget*> DistributionTabScreen::reassignmentRows()
{
    QList<QWidget*> rows;
    // as_const keeps the loop from detaching the implicitly shared list just to read it.
    for (const DistributionImportUpcReassignment& reassignment : std::as_const(_preview.upcReassignments)) {
        rows.append(row({label(reassignment.item.name),
                         label(QStringLiteral("Código anterior %1 → nuevo %2")
                                   .arg(reassignment.link.lastUpcSeen, reassignment.item.upc),
                               QStringLiteral("muted"))}));
    }
    return rows;
}

// Also read-only: it sets the price in this catalogue beside the cheapest known one, so the
// operator can compare them before deciding elsewhere.
QList<QWidget*> DistributionTabScreen::conflictRows()
{
    QList<QWidget*> rows;
    for (const DistributionImportMultiSupplierConflict& conflict : std::as_const(_preview.multiSupplierConflicts)) {
        rows.append(
            row({label(conflict.item.name),
                 label(QStringLiteral("Costo en este catálogo: %1 · Más barato: %2")
                           .arg(Money::format(conflict.item.priceCents), Money::format(conflict.cheapestCents())),
                       QStringLiteral("muted"))}));
    }
    return rows;
}

// Receives the events of the boxes on which selectionTick installed it.
bool DistributionTabScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Tick boxes take Enter like Space, as every button of the application does.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key and Enter the one on the keypad, so both are tested. The cast
        // yields null for anything but a tick box, and the event is then handled as usual.
        if (auto* tick = qobject_cast<QCheckBox*>(watched); tick && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // toggle() emits the same signal as a click, so the set of unticked lines follows;
            // returning true stops the key press from travelling further.
            tick->toggle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvel
