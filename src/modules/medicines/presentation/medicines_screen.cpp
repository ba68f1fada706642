/*
 * Shows the medicines page: a searchable list of medicines and lots, a list of expiry alerts, and
 * the actions that change stock. Two database watches feed it: one stores its result in
 * _medicines, which showMedicines filters and hands to the model, and the other rebuilds the alert
 * tiles. Filter, lot text, permission and date changes redraw from the stored result, and the
 * query is replaced when the search that applies changes. Clicks and keys on the list meet in
 * activate. Writes run as database jobs that check the permission again, and their failures appear
 * in a snack bar.
 */
#include "modules/medicines/presentation/medicines_screen.h"

#include "core/medicine/medicine_expiry_urgency.h"
#include "modules/medicines/application/defective_medicines.h"
#include "modules/medicines/presentation/medicine_catalog_menu.h"
#include "modules/medicines/presentation/medicine_expiry_tile.h"
#include "modules/medicines/presentation/medicine_list_model.h"
#include "modules/medicines/presentation/medicine_row_delegate.h"
#include "modules/medicines/presentation/receive_medicine_dialog.h"
#include "modules/products/application/acting_permission.h"
#include "modules/products/presentation/confirm_dialog.h"
#include "modules/products/presentation/product_form_screen.h"
#include "repositories/medicine_expiry_alerts_watch.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/row_list.h"

#include <QAction>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace korvel {

namespace {

const QString createPermission = QStringLiteral("create_products");
const QString receivePermission = QStringLiteral("receive_inventory");

/** A clear button at the end of @p field, shown by the caller while there is something to clear. */
QAction* clearAction(QLineEdit* field, const QString& tooltip, const QString& objectName)
{
    QAction* action = field->addAction(field->style()->standardIcon(QStyle::SP_LineEditClearButton),
                                       QLineEdit::TrailingPosition);
    action->setObjectName(objectName);
    action->setToolTip(tooltip);
    action->setText(tooltip);
    action->setVisible(false);
    return action;
}

/** Removes every widget of @p rows but the last item (the stretch that keeps the rows at the top). */
void clearRows(QVBoxLayout* rows)
{
    // takeAt hands over the layout item but not its widget, so both are deleted here. Taking index
    // 0 each time leaves the final stretch in place.
    while (rows->count() > 1) {
        QLayoutItem* item = rows->takeAt(0);
        delete item->widget();
        delete item;
    }
}

} // namespace

// Order matters here. The header, filters and both lists must exist before followPermissions runs,
// because it shows and hides the header's buttons and rebuilds the tab order from the search
// field, the segments and the list.
MedicinesScreen::MedicinesScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
{
    setObjectName(QStringLiteral("medicinesScreen"));
    setProperty("korvelPage", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 12);
    layout->setSpacing(10);
    layout->addWidget(buildHeader());

    _searchField = new QLineEdit(this);
    _searchField->setObjectName(QStringLiteral("medicineSearchLineEdit"));
    _searchField->setPlaceholderText(QStringLiteral("Buscar medicamento, código o lote"));
    _searchField->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    _clearSearch = clearAction(_searchField, QStringLiteral("Limpiar búsqueda"), QStringLiteral("clearSearchAction"));
    layout->addWidget(_searchField);
    connect(_searchField, &QLineEdit::textChanged, this, &MedicinesScreen::onSearchEdited);
    connect(_clearSearch, &QAction::triggered, _searchField, &QLineEdit::clear);

    layout->addWidget(buildFilters());

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    _body = new QStackedWidget(this);
    _listView = new AsyncView;
    _listView->setContent(buildMedicineList());
    _alertsView = new AsyncView;
    _alertsView->setContent(buildAlertsList());
    _body->addWidget(_listView);
    _body->addWidget(_alertsView);
    layout->addWidget(_body, 1);
    // Giving focus to the screen as a whole puts the cursor in the search field.
    setFocusProxy(_searchField);

    watchMedicines();
    // The alerts have a watch of their own that ignores search and filter, so their page stays up
    // to date while the list is in front.
    new MedicineExpiryAlertsWatch(
        services.db(), this, [this](const std::vector<MedicineExpiryAlert>& alerts) { showAlerts(alerts); },
        [this](const KorvelError& error) { _alertsView->showError(error.message()); });
    connect(&services.currentUser(), &CurrentUserState::changed, this, &MedicinesScreen::followPermissions);
    // The signal reports later changes; this call applies the rights of the user who is already
    // there.
    followPermissions();

    // A lot's state depends on the day: a list left open overnight is drawn again for the new day.
    _midnight.setSingleShot(true);
    // The wait is worked out anew after each redraw instead of repeating a fixed 24 hours, since
    // days with a clock change are longer or shorter.
    connect(&_midnight, &QTimer::timeout, this, [this] {
        showMedicines();
        scheduleMidnight();
    });
    scheduleMidnight();
}

void MedicinesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The tab opens in its search field; after this round of events, when the window's own focus handling
    // for the new tab has run.
    QTimer::singleShot(0, this, [this] {
        // By the time this runs the user may have moved on or focus may already be on a control of
        // this screen; in both cases it is left alone.
        QWidget* focused = window()->focusWidget();
        if (isVisible() && (!focused || !isAncestorOf(focused)))
            _searchField->setFocus(Qt::OtherFocusReason);
    });
}

void MedicinesScreen::scheduleMidnight()
{
    // A second past midnight, so the new day has surely begun.
    const qint64 wait = MedicineExpiryAlertsWatch::msecsToNextMidnight(QDateTime::currentDateTime()) + 1000;
    // QTimer takes an int, so the 64-bit wait is capped before the cast. At 23:59:30 the wait is
    // 30,000 + 1,000 = 31,000 ms, far below the cap.
    _midnight.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

QWidget* MedicinesScreen::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* icon = new QLabel(QStringLiteral("℞"), header);
    icon->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 700;"));
    row->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Medicamentos"), header);
    title->setObjectName(QStringLiteral("medicinesTitle"));
    title->setProperty("role", QStringLiteral("heading"));
    row->addWidget(title);
    row->addStretch();
    _catalogMenu = new MedicineCatalogMenu(_services, header);
    row->addWidget(_catalogMenu);

    _newMedicine = new QPushButton(QStringLiteral("Nuevo medicamento"), header);
    _newMedicine->setObjectName(QStringLiteral("newMedicineButton"));
    _newMedicine->setProperty("outlined", true);
    row->addWidget(_newMedicine);
    connect(_newMedicine, &QPushButton::clicked, this, &MedicinesScreen::openNewMedicine);

    _addInventory = new QPushButton(QStringLiteral("Agregar inventario"), header);
    _addInventory->setObjectName(QStringLiteral("addInventoryButton"));
    row->addWidget(_addInventory);
    connect(_addInventory, &QPushButton::clicked, this, &MedicinesScreen::addInventory);
    return header;
}

QWidget* MedicinesScreen::buildFilters()
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto* group = new QButtonGroup(box);
    const std::pair<Filter, QString> choices[] = {{Filter::All, QStringLiteral("Todos")},
                                                  {Filter::Alerts, QStringLiteral("Por caducar")},
                                                  {Filter::Defective, QStringLiteral("Defectuosos")}};
    for (const auto& [choice, label] : choices) {
        auto* segment = new QPushButton(label, box);
        segment->setObjectName(QStringLiteral("filterSegment_%1").arg(int(choice)));
        segment->setProperty("segment", true);
        segment->setCheckable(true);
        segment->setChecked(choice == _filter);
        segment->setAutoDefault(false);
        // The id is the filter's own number, which lets the idClicked handler cast it straight
        // back. That signal comes from clicks and not from setChecked, so setFilter can update the
        // buttons without calling itself.
        group->addButton(segment, int(choice));
        segments->addWidget(segment);
        // setFilter looks up the segment by int(filter), so the order of choices has to follow the
        // values of Filter.
        _segments.append(segment);
    }
    segments->addStretch();
    column->addLayout(segments);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { setFilter(Filter(id)); });

    _lotRow = new QWidget(box);
    auto* lotColumn = new QVBoxLayout(_lotRow);
    lotColumn->setContentsMargins(0, 0, 0, 0);
    lotColumn->setSpacing(2);
    auto* caption = new QLabel(QStringLiteral("Revisar lote defectuoso"), _lotRow);
    lotColumn->addWidget(caption);
    _lotField = new QLineEdit(_lotRow);
    _lotField->setObjectName(QStringLiteral("defectiveLotLineEdit"));
    _lotField->setPlaceholderText(QStringLiteral("Escribe o escanea el lote y presiona Enter"));
    caption->setBuddy(_lotField);
    _clearLot = clearAction(_lotField, QStringLiteral("Limpiar lote"), QStringLiteral("clearLotAction"));
    lotColumn->addWidget(_lotField);
    _lotRow->hide();
    column->addWidget(_lotRow);
    // Typing alone changes nothing in the list; the lot is looked up on Enter, which also suits a
    // scanner that ends its input with that key.
    connect(_lotField, &QLineEdit::returnPressed, this, &MedicinesScreen::lookUpLot);
    // Clearing the field does not send returnPressed, so the lot text has to be reset here for the
    // full defective list to come back.
    connect(_clearLot, &QAction::triggered, this, [this] {
        _lotField->clear();
        setLotText(QString());
    });
    return box;
}

QWidget* MedicinesScreen::buildAlertsList()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("expiryList"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 8, 0, 8);
    _alertsEmpty = new QLabel(QStringLiteral("No hay lotes próximos a caducar."), content);
    _alertsEmpty->setObjectName(QStringLiteral("expiryListEmpty"));
    _alertsEmpty->setProperty("role", QStringLiteral("muted"));
    _alertsEmpty->setAlignment(Qt::AlignCenter);
    _alertsEmpty->hide();
    layout->addWidget(_alertsEmpty);
    _alertRows = new QVBoxLayout;
    _alertRows->setSpacing(8);
    // This stretch has to stay the last item: showAlerts inserts in front of it and clearRows
    // stops at it.
    _alertRows->addStretch();
    layout->addLayout(_alertRows, 1);
    return scrollingPage(content);
}

QWidget* MedicinesScreen::buildMedicineList()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 8);
    _listEmpty = new QLabel(content);
    _listEmpty->setObjectName(QStringLiteral("medicineListEmpty"));
    _listEmpty->setProperty("role", QStringLiteral("muted"));
    _listEmpty->setAlignment(Qt::AlignCenter);
    _listEmpty->hide();
    layout->addWidget(_listEmpty);

    _model = new MedicineListModel(this);
    _list = new QListView(content);
    _list->setObjectName(QStringLiteral("medicineList"));
    auto* delegate = new MedicineRowDelegate(_list);
    setUpRowList(_list, _model, delegate);
    // Lets eventFilter see the keys before the list view handles them itself.
    _list->installEventFilter(this);
    layout->addWidget(_list, 1);
    // Both signals carry a row number and lead to the same slot, which decides by the kind of row.
    // Enter and Space take that path too, so mouse and keyboard behave alike.
    connect(delegate, &MedicineRowDelegate::medicineClicked, this, &MedicinesScreen::activate);
    connect(delegate, &MedicineRowDelegate::toggleClicked, this, &MedicinesScreen::activate);
    return content;
}

void MedicinesScreen::activate(int row)
{
    // Turns away a row number that the model does not have, before it is used to read from it.
    if (row < 0 || row >= _model->rowCount())
        return;
    _list->setCurrentIndex(_model->index(row));
    switch (_model->kind(row)) {
    case MedicineListModel::Kind::Medicine: {
        // A copy of the id, because setExpanded changes the model it was read from.
        const QString id = _model->medicine(row).product.id;
        _model->setExpanded(id, !_model->isExpanded(id));
        break;
    }
    case MedicineListModel::Kind::Lot:
        // Enter or Space on a lot row gets here without any button being hit, so the permission
        // must be checked here as well.
        if (_canReceive)
            toggleBatch(_model->batch(row));
        break;
    case MedicineListModel::Kind::NoLots:
        break;
    }
}

bool MedicinesScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _list || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const QModelIndex current = _list->currentIndex();
    // With no current row there is nothing to act on, and the key takes its normal course.
    if (!current.isValid())
        return QWidget::eventFilter(watched, event);
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        activate(current.row());
        return true;
    }
    // Right opens and Left closes, so pressing the same arrow twice does not flip the medicine
    // back. On lot rows both arrows are left to the list.
    const bool opens = key == Qt::Key_Right;
    if ((opens || key == Qt::Key_Left) && _model->kind(current.row()) == MedicineListModel::Kind::Medicine) {
        _model->setExpanded(_model->medicine(current.row()).product.id, opens);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Search and views ---

void MedicinesScreen::onSearchEdited(const QString& text)
{
    _clearSearch->setVisible(!text.isEmpty());
    // The text is stored even in the defective view, where it has no effect, so that it applies
    // again once the user leaves that view.
    _search = text;
    if (_filter != Filter::Defective)
        watchMedicines();
}

void MedicinesScreen::watchMedicines()
{
    // The defective view looks at every medicine: the search text does not apply there.
    const QString search = _filter == Filter::Defective ? QString() : _search;
    // The query holds its own copy of the search text, because the watch keeps it and runs it
    // later, when _search may have changed.
    std::function<std::vector<MedicineWithBatches>(Repositories&)> query
        = [search](Repositories& r) { return r.medicines().all(search); };
    // The first call creates the watch with its callbacks. Later calls give that same watch a new
    // query, so there is one watch for the list however often the text changes.
    if (!_watch) {
        _watch = _services.db().watch<std::vector<MedicineWithBatches>>(
            MedicineRepository::watchedTables(), this, std::move(query),
            [this](const std::vector<MedicineWithBatches>& medicines) {
                _medicines = medicines;
                showMedicines();
            },
            [this](const KorvelError& error) { _listView->showError(error.message()); });
        // Sales write the stock it lists: hidden behind the till, it reads again once shown.
        _watch->pauseWhileHidden(this);
        return;
    }
    // The result and error callbacks from the first call stay in use; only the query differs.
    _services.db().rewatch(*_watch, MedicineRepository::watchedTables(), std::move(query));
}

void MedicinesScreen::setFilter(Filter filter)
{
    if (filter == _filter)
        return;
    // The query changes on entering or leaving the defective view, and then only if there is a
    // search text. With "para" typed, going from all to defective drops the search and reads
    // again, while going from all to alerts keeps the stored result.
    const bool searchChanges = (filter == Filter::Defective) != (_filter == Filter::Defective);
    _filter = filter;
    for (QPushButton* segment : std::as_const(_segments))
        segment->setChecked(segment == _segments[int(filter)]);
    _lotRow->setVisible(filter == Filter::Defective);
    _body->setCurrentWidget(filter == Filter::Alerts ? static_cast<QWidget*>(_alertsView) : _listView);
    if (searchChanges && !_search.isEmpty()) {
        // The list of the other query is not this view's: nothing is shown until the new one is there.
        _medicines.reset();
        // With _medicines empty, showMedicines returns early, so a midnight or permission redraw
        // in the meantime cannot bring the old list back or replace the loading state. Clearing
        // the model also drops the current row, and the new list starts at its first one.
        _model->setMedicines({}, QDateTime::currentDateTime(), _canReceive);
        _listView->showLoading();
        watchMedicines();
    } else {
        showMedicines();
    }
    // The lot field and the list take part in the tab order in some views and not in others.
    refreshTabOrder();
}

void MedicinesScreen::lookUpLot()
{
    // Spaces around a typed or scanned lot are dropped: " L12 " is looked up as "L12". Blank input
    // becomes an empty lot text, the same as clearing.
    setLotText(_lotField->text().trimmed());
}

void MedicinesScreen::setLotText(const QString& text)
{
    // The text outlives a change of filter, but showMedicines uses it in the defective view alone.
    _lotText = text;
    _clearLot->setVisible(!_lotText.isEmpty());
    showMedicines();
}

// Redraws the list from the stored result without touching the database. It can be called at any
// time: before the first result has arrived it does nothing, and the caller's change is picked up
// when that result comes.
void MedicinesScreen::showMedicines()
{
    if (!_medicines)
        return;
    const QModelIndex current = _list->currentIndex();
    // The key has to be read before setMedicines, since the index belongs to the old rows
    // afterwards. It names the row by its content, not its position.
    const QString currentKey = current.isValid() ? current.data(MedicineListModel::KeyRole).toString() : QString();
    const int currentRow = current.row();
    // Works on a copy, so _medicines stays complete for the next filter or lot text while the copy
    // is moved into the model.
    std::vector<MedicineWithBatches> shown
        = _filter == Filter::Defective ? DefectiveMedicines::select(*_medicines, _lotText) : *_medicines;
    const bool empty = shown.empty();
    // The model gets the start of the day rather than the present time, so lots are judged by date
    // and the result stays the same until midnight.
    _model->setMedicines(std::move(shown), startOfLocalDay(QDateTime::currentDateTime()), _canReceive);
    _listEmpty->setText(QStringLiteral("No hay medicamentos para mostrar."));
    // The label and the list take turns: one of the two is visible.
    _listEmpty->setVisible(empty);
    _list->setVisible(!empty);
    _listView->showContent();
    refreshTabOrder();

    // The keyboard stays where it was: on the same medicine or lot after the list redrew, else near it.
    if (empty)
        return;
    // No earlier row means the first one. If the old row is gone, its position is used, cut to the
    // new length: row 7 in a list that now has 5 rows becomes row 4. The empty list has already
    // returned, so the upper bound is not -1.
    int row = currentKey.isEmpty() ? 0 : _model->rowOf(currentKey);
    if (row < 0)
        row = std::clamp(currentRow, 0, _model->rowCount() - 1);
    _list->setCurrentIndex(_model->index(row));
}

void MedicinesScreen::showAlerts(const std::vector<MedicineExpiryAlert>& alerts)
{
    // The tiles are built anew for each result instead of being matched with the old ones.
    clearRows(_alertRows);
    for (const MedicineExpiryAlert& alert : alerts)
        _alertRows->insertWidget(_alertRows->count() - 1, new MedicineExpiryTile(alert));
    _alertsEmpty->setVisible(alerts.empty());
    _alertsView->showContent();
}

void MedicinesScreen::followPermissions()
{
    const CurrentUserState& user = _services.currentUser();
    _newMedicine->setVisible(user.currentUserCan(createPermission));
    _addInventory->setVisible(user.currentUserCan(receivePermission));
    const bool canReceive = user.currentUserCan(receivePermission);
    // The list is redrawn just when this right really changes, because the model needs the new
    // value to decide on the lot buttons. If no result is there yet, the stored flag is used with
    // the first one.
    if (canReceive != _canReceive) {
        _canReceive = canReceive;
        showMedicines();
    }
    refreshTabOrder();
}

void MedicinesScreen::refreshTabOrder()
{
    // Lists the controls in the order Tab should visit them in the current view. Buttons hidden
    // for lack of permission can stay in the chain, as Qt passes over hidden widgets.
    QList<QWidget*> chain {_searchField};
    chain.append(QList<QWidget*>(_segments.begin(), _segments.end()));
    if (_filter == Filter::Defective)
        chain.append(_lotField);
    if (_filter != Filter::Alerts)
        chain.append(_list);
    chain.append({_catalogMenu->button(), _newMedicine, _addInventory});
    // Links each control to the one before it: search field to first segment, first segment to
    // second, and so on to the last button.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// --- Actions ---

void MedicinesScreen::toggleBatch(const MedicineBatch& batch)
{
    // Releasing asks nothing; blocking a lot takes it off sale, so it is confirmed first.
    if (!batch.defective
        && !confirmDialog(this, QStringLiteral("¿Marcar lote defectuoso?"),
                          QStringLiteral("El lote ") + batch.lotNumber
                              + QStringLiteral(" dejará de venderse automáticamente."),
                          QStringLiteral("Cancelar"), QStringLiteral("Marcar defectuoso")))
        return;
    // The job keeps its own copy of the lot, since the reference need not last until it runs.
    // Nothing is redrawn here on success; the list follows its database watch.
    _services.db()
        .run([batch](Repositories& r) {
            // The permission is checked again in the same job as the write, because the user's
            // rights may have changed since the screen was drawn.
            ActingPermission::require(r, QStringLiteral("receive_inventory"));
            // Writes the opposite of the state the user saw, so one action serves both blocking
            // and releasing.
            r.medicines().setDefective(batch, !batch.defective);
        })
        .then(this, [] {})
        .orElse(this,
                [this](const KorvelError& error) { SnackBar::showError(this, QStringLiteral("Error: ") + error.message()); });
}

void MedicinesScreen::openNewMedicine()
{
    // Looks for the navigator around this screen first, then falls back to the application-wide
    // one. If neither exists, the button does nothing.
    RootNavigator* navigator = RootNavigator::of(this);
    if (!navigator)
        navigator = rootNavigatorKey();
    if (navigator)
        navigator->push(new ProductFormScreen(_services, std::nullopt, false, true));
}

void MedicinesScreen::addInventory()
{
    // Reads the medicines without a search text, so the dialog offers the full set even while the
    // list on screen is filtered.
    _services.db()
        .run([](Repositories& r) {
            std::vector<Product> products;
            for (const MedicineWithBatches& medicine : r.medicines().all())
                products.push_back(medicine.product);
            return products;
        })
        .then(this,
              [this](const std::vector<Product>& products) {
                  // The dialog opens without blocking and deletes itself when closed. Its receipt
                  // is therefore read in the accepted handler, while the dialog still exists, and
                  // an empty receipt is ignored.
                  auto* dialog = new ReceiveMedicineDialog(products, QDateTime::currentDateTime(), this);
                  dialog->setAttribute(Qt::WA_DeleteOnClose);
                  connect(dialog, &QDialog::accepted, this, [this, dialog] {
                      if (dialog->receipt())
                          receive(*dialog->receipt());
                  });
                  dialog->open();
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

void MedicinesScreen::receive(const MedicineReceipt& receipt)
{
    // The receipt belongs to a dialog that is about to be deleted, so the job takes a copy.
    _services.db()
        .run([receipt](Repositories& r) {
            // Checked at the time of writing too: hiding the button does not cover a right that
            // was withdrawn while the dialog stood open.
            ActingPermission::require(r, QStringLiteral("receive_inventory"));
            r.medicines().receiveBatch(receipt.product, receipt.lotNumber, receipt.expiresAt, receipt.quantity);
        })
        .then(this, [this] { SnackBar::show(this, QStringLiteral("Lote registrado.")); })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

} // namespace korvel
