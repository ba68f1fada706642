/*
 * Keeps one set of filters and turns each change to them into a background read of a page of
 * sales, shown as a list with a receipt beside it. The constructor builds the widgets first, then
 * the search object, then the register choice, and only then starts the first search, because each
 * step uses what the earlier ones made. A page that arrives goes through showPage, which refills
 * the list, settles which sale is selected and calls showPreview. Clicks, keyboard moves and
 * automatic picks meet in select, so the selected id, the marked row and the receipt change
 * together. Signals of the list's selection model are blocked while code moves the current row, so
 * such moves are not taken for a cashier's choice.
 */
#include "modules/sales_history/presentation/sales_history_screen.h"

#include "korvel_register_shared/register_name_repository.h"
#include "lan/inventory_lan_service.h"
#include "modules/sales_history/presentation/sale_icons.h"
#include "modules/sales_history/presentation/sale_row_delegate.h"
#include "modules/sales_history/presentation/sale_ticket_preview.h"
#include "modules/sales_history/presentation/ticket_screen.h"
#include "services/app_services.h"
#include "services/printing_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/root_navigator.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Fixed width of the list in the wide layout: at the 900 pixel threshold it leaves less than 380
// for the receipt.
constexpr int listWidth = 520;

QLabel* cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft, bool bold = false)
{
    auto* label = new QLabel(text);
    label->setAlignment(alignment | Qt::AlignVCenter);
    if (bold)
        label->setStyleSheet(QStringLiteral("font-weight: 700;"));
    return label;
}

/** The column titles, in the ratio 3 : 1 : 1 : 2 of the rows. */
QWidget* listHeader()
{
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->addWidget(cell(QStringLiteral("Folio"), Qt::AlignLeft, true), 3);
    layout->addWidget(cell(QStringLiteral("Arts"), Qt::AlignLeft, true), 1);
    layout->addWidget(cell(QStringLiteral("Hora"), Qt::AlignLeft, true), 1);
    layout->addWidget(cell(QStringLiteral("Total"), Qt::AlignRight, true), 2);
    return header;
}

// The search is captured by value because the returned function runs after this call has ended;
// filter changes made meanwhile cannot alter a read already requested.
std::function<SalesPage(Repositories&)> readPage(const SalesSearch& search)
{
    return [search](Repositories& r) { return readSalesPage(r, search); };
}

} // namespace

SalesHistoryScreen::SalesHistoryScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _searchInput(new QLineEdit)
{
    setObjectName(QStringLiteral("salesHistoryScreen"));
    setProperty("korvelPage", true);
    _filters.day = QDateTime::currentDateTime();

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Historial de ventas"));
    title->setObjectName(QStringLiteral("historyTitleLabel"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);

    _searchInput->setObjectName(QStringLiteral("historySearchLineEdit"));
    _searchInput->setPlaceholderText(QStringLiteral("Folio, cajero o producto (ej. \"refresco 600\")"));
    _searchInput->addAction(saleIcon(SaleIcon::Search), QLineEdit::LeadingPosition);
    _searchInput->setClearButtonEnabled(true);
    connect(_searchInput, &QLineEdit::textChanged, this, [this](const QString& text) {
        _filters.query = text;
        searchAfterTyping();
    });
    layout->addWidget(_searchInput);
    layout->addWidget(buildFilters());
    layout->addWidget(buildResults(), 1);
    // Giving focus to the page puts the cursor in the search text.
    setFocusProxy(_searchInput);

    // Both callbacks reach the page through _results: a page brings the content back with
    // showContent, and a failure replaces it with the error message.
    _search = new PausedSearch<Page>(
        services.db(), this, [this](const Page& page) { showPage(page); },
        [this](const KorvelError& error) { _results->showError(error.message()); });
    followConnectedRegisters(services.inventoryLan().registers());
    rebuildRegisters();
    search();
}

void SalesHistoryScreen::followConnectedRegisters(RegisterLanService& remoteRegisters)
{
    // Stored directly and not through setConnectedRegisters, which would start a search; the
    // constructor rebuilds the choice and searches once right after this.
    const QList<ConnectedRegisterInfo> now = remoteRegisters.connectedRegisters();
    _connected.assign(now.begin(), now.end());
    // The list is published after every remote request: search again only when it really changed.
    connect(&remoteRegisters, &RegisterLanService::connectedRegistersChanged, this,
            [this](const QList<ConnectedRegisterInfo>& registers) {
                // The vectors are compared element by element, so the same registers in another
                // order also count as a change and search again.
                std::vector<ConnectedRegisterInfo> connected(registers.begin(), registers.end());
                if (connected != _connected)
                    setConnectedRegisters(std::move(connected));
            });
}

SalesHistoryScreen::~SalesHistoryScreen() = default;

QWidget* SalesHistoryScreen::buildFilters()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(new QLabel(QStringLiteral("Método de pago")));
    _paymentType = new QComboBox;
    _paymentType->setObjectName(QStringLiteral("paymentTypeComboBox"));
    const std::pair<const char*, const char*> types[]
        = {{"Todos", ""},      {"Efectivo", "cash"}, {"Tarjeta", "card"},
           {"Mixto", "mixed"}, {"Otro", "other"},    {"Dólares", "dollar"}};
    // The first entry carries an empty value, which the handler below turns into no payment
    // filter. fromUtf8 is needed for the accented label.
    for (const auto& [label, value] : types)
        _paymentType->addItem(QString::fromUtf8(label), QString::fromUtf8(value));
    // Connected after the entries are added: the first one added moves the index from -1 to 0, and
    // a search at that moment would use the day button and the search object before they exist.
    connect(_paymentType, &QComboBox::currentIndexChanged, this, [this] {
        const QString value = _paymentType->currentData().toString();
        _filters.paymentType = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        search();
    });
    layout->addWidget(_paymentType);

    layout->addSpacing(12);
    layout->addWidget(new QLabel(QStringLiteral("Caja")));
    _register = new QComboBox;
    _register->setObjectName(QStringLiteral("registerComboBox"));
    _register->setMaximumWidth(220);
    _register->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes from a user's choice alone, unlike currentIndexChanged, so refilling the box
    // in rebuildRegisters leaves the cashier's selectedRegister as it was.
    connect(_register, &QComboBox::activated, this, [this] {
        const QString value = _register->currentData().toString();
        _filters.selectedRegister = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        search();
    });
    layout->addWidget(_register);

    layout->addSpacing(12);
    _dayButton = new QPushButton(saleIcon(SaleIcon::Calendar), QString());
    _dayButton->setObjectName(QStringLiteral("dayButton"));
    connect(_dayButton, &QPushButton::clicked, this, &SalesHistoryScreen::pickDate);
    layout->addWidget(_dayButton);
    _allDays = new QPushButton(QStringLiteral("Ver todas"));
    _allDays->setObjectName(QStringLiteral("allDaysButton"));
    _allDays->setFlat(true);
    // No day at all means sales of all days; showFilters then hides this button, since there is no
    // day left to lift.
    connect(_allDays, &QPushButton::clicked, this, [this] { setDay(std::nullopt); });
    layout->addWidget(_allDays);
    layout->addStretch();
    return row;
}

QWidget* SalesHistoryScreen::buildResults()
{
    auto* body = new QWidget;
    auto* layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);

    _listPanel = new QWidget;
    auto* listLayout = new QVBoxLayout(_listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listLayout->addWidget(listHeader());
    auto* headerLine = new QFrame;
    headerLine->setFrameShape(QFrame::HLine);
    listLayout->addWidget(headerLine);
    // Rows are painted by a delegate, only the visible ones: a long answer costs no widget per sale.
    _model = new SalesListModel(this);
    _list = new QListView;
    _list->setObjectName(QStringLiteral("salesListView"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Equal row heights let the view measure one row instead of the whole list.
    _list->setUniformItemSizes(true);
    _list->setModel(_model);
    _list->setItemDelegate(new SaleRowDelegate(_list));
    // Covers arrow keys as well as clicks. An invalid index means the list lost its current row,
    // which must not overwrite the selected id.
    connect(_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (index.isValid())
            select(index.data(SalesListModel::SaleIdRole).toString());
    });
    // The width is checked at the moment of the click, so a resize needs no reconnecting. Opening
    // hangs on a click or activation and not on the current row, so the automatic pick in showPage
    // never opens a page.
    const auto openUnlessWide = [this](const QModelIndex& index) {
        if (!isWide())
            openTicket(index.data(SalesListModel::SaleIdRole).toString());
    };
    connect(_list, &QListView::clicked, this, openUnlessWide);
    connect(_list, &QListView::activated, this, openUnlessWide);
    listLayout->addWidget(_list, 1);
    // Shares the list's place with the same stretch; showPage shows one of the two and hides the
    // other.
    _empty = new QLabel(QStringLiteral("Sin ventas para este filtro."));
    _empty->setObjectName(QStringLiteral("noSalesLabel"));
    _empty->setProperty("role", QStringLiteral("muted"));
    _empty->setAlignment(Qt::AlignCenter);
    listLayout->addWidget(_empty, 1);
    layout->addWidget(_listPanel);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    _divider = divider;
    layout->addWidget(_divider);
    _previewHolder = new QWidget;
    auto* previewLayout = new QVBoxLayout(_previewHolder);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    _noSelection = new QLabel(QStringLiteral("Selecciona un ticket"));
    _noSelection->setProperty("role", QStringLiteral("muted"));
    _noSelection->setAlignment(Qt::AlignCenter);
    previewLayout->addWidget(_noSelection);
    layout->addWidget(_previewHolder, 1);

    _results = new AsyncView(body);
    return _results;
}

// The choice is rebuilt before searching because the search is derived from _registers as well as
// from the filters.
void SalesHistoryScreen::setConnectedRegisters(std::vector<ConnectedRegisterInfo> registers)
{
    _connected = std::move(registers);
    rebuildRegisters();
    search();
}

void SalesHistoryScreen::rebuildRegisters()
{
    _registers = historyRegisters(_services.deviceId(), _services.printing().registerName().load(), _connected);
    const QSignalBlocker blocker(_register);
    _register->clear();
    _register->addItem(QStringLiteral("Todas las cajas"), QString());
    for (const ConnectedRegisterInfo& info : _registers) {
        // The name is cut at 180 pixels to fit the box, which is at most 220 wide; the tooltip
        // keeps it whole. The device id is the entry's data and becomes the filter value when
        // chosen.
        _register->addItem(_register->fontMetrics().elidedText(info.name, Qt::ElideRight, 180), info.deviceId);
        _register->setItemData(_register->count() - 1, info.name, Qt::ToolTipRole);
    }
    // The filters decide which register counts among those listed now; with none, the box shows
    // row 0, all registers.
    const std::optional<QString> counting = _filters.countingRegister(_registers);
    _register->setCurrentIndex(counting ? _register->findData(*counting) : 0);
}

void SalesHistoryScreen::showFilters()
{
    _dayButton->setText(dayButtonLabel(_filters.day, QDateTime::currentDateTime()));
    _allDays->setVisible(_filters.day.has_value());
}

void SalesHistoryScreen::search()
{
    showFilters();
    _search->searchNow(salesPageTables(), readPage(_filters.searchFor(_registers)));
}

void SalesHistoryScreen::searchAfterTyping()
{
    // Clearing the text, or leaving only spaces, brings the unfiltered list back without the
    // typing pause.
    if (_filters.query.trimmed().isEmpty()) {
        search();
        return;
    }
    showFilters();
    _search->searchAfterPause(salesPageTables(), readPage(_filters.searchFor(_registers)));
}

void SalesHistoryScreen::showPage(const Page& page)
{
    _results->showContent();
    fillList(page);
    const bool none = page.sales.empty();
    _empty->setVisible(none);
    _list->setVisible(!none);
    if (none) {
        // The stale id is dropped in the next turn of the event loop. The receipt goes at once all
        // the same, because selectedSale finds nothing in an empty page.
        if (_selectedSaleId)
            QTimer::singleShot(0, this, [this] {
                _selectedSaleId.reset();
                showPreview();
            });
        showPreview();
        return;
    }
    // True at the first page and whenever the selected sale is not in the new one. For example,
    // with sale A selected, changing to a day whose page starts with B clears A's receipt now and
    // selects B in the next event loop turn. The timer is bound to this page, so it does not fire
    // once the page is destroyed.
    if (!selectedSale()) {
        const QString newest = page.sales.front().id;
        QTimer::singleShot(0, this, [this, newest] { select(newest); });
    }
    showPreview();
}

void SalesHistoryScreen::fillList(const Page& page)
{
    // Replacing the rows can move the current row; unblocked, that would reach select as if the
    // cashier had chosen. A selected sale missing from the page gives row -1 and marks nothing.
    const QSignalBlocker blocker(_list->selectionModel());
    _model->setPage(page);
    if (_selectedSaleId)
        markCurrent(_model->rowOf(*_selectedSaleId));
}

void SalesHistoryScreen::markCurrent(int row)
{
    if (row < 0)
        return;
    const QModelIndex index = _model->index(row);
    _list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    _list->scrollTo(index);
}

// Looks the id up in the page now listed, so a selected sale that the filters leave out counts as
// no selection even while its id is still stored.
std::optional<Sale> SalesHistoryScreen::selectedSale() const
{
    if (!_selectedSaleId)
        return std::nullopt;
    for (const Sale& sale : _model->page().sales) {
        if (sale.id == *_selectedSaleId)
            return sale;
    }
    return std::nullopt;
}

void SalesHistoryScreen::select(const QString& saleId)
{
    // Without a previous selection the optional differs from any id, so the first pick counts as a
    // change. Picking the same sale again keeps its receipt.
    const bool changed = _selectedSaleId != saleId;
    _selectedSaleId = saleId;
    {
        // This is often called from the currentChanged handler, and marking the row would
        // otherwise call it again. The block ends with these braces, before the receipt is shown.
        const QSignalBlocker blocker(_list->selectionModel());
        markCurrent(_model->rowOf(saleId));
    }
    if (changed)
        showPreview();
}

void SalesHistoryScreen::openTicket(const QString& saleId)
{
    // Selected first, so the list has the sale marked when the cashier comes back from the ticket
    // page.
    select(saleId);
    if (RootNavigator* navigator = RootNavigator::of(this))
        navigator->push(new TicketScreen(_services, saleId));
}

// Brings layout and receipt in line with the current selection and width, and can be called
// repeatedly: a receipt of the same sale is kept, so a refreshed list does not rebuild it.
void SalesHistoryScreen::showPreview()
{
    updateLayout();
    const std::optional<Sale> sale = selectedSale();
    // A new preview per sale, so nothing of the previous receipt stays behind.
    if (_preview && (!sale || _preview->saleId() != sale->id)) {
        // Deletion waits for the event loop, so a handler of the old receipt that is still running
        // can finish first.
        _preview->deleteLater();
        _preview = nullptr;
    }
    _noSelection->setVisible(!sale);
    // A narrow window creates no receipt but keeps an existing one hidden. If the sale changes at
    // 800 pixels, the old receipt is dropped, and widening to 1000 builds the new one through
    // resizeEvent.
    if (!sale || _preview || !isWide())
        return;
    _preview = new SaleTicketPreview(_services, *sale, false);
    _previewHolder->layout()->addWidget(_preview);
}

bool SalesHistoryScreen::isWide() const
{
    return width() >= WideLayoutWidth;
}

void SalesHistoryScreen::updateLayout()
{
    const bool wide = isWide();
    // Equal minimum and maximum pin the list at 520; the narrow values lift both limits so it can
    // fill the page.
    _listPanel->setMinimumWidth(wide ? listWidth : 0);
    _listPanel->setMaximumWidth(wide ? listWidth : QWIDGETSIZE_MAX);
    _divider->setVisible(wide);
    _previewHolder->setVisible(wide);
}

void SalesHistoryScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Crossing the width threshold must also create a missing receipt, so this calls showPreview,
    // which updates the layout itself.
    showPreview();
}

// The calendar opens on the filtered day, or on today when all days are shown, and offers no
// future days. The chosen day is stored at noon, clear of daylight-saving changes around midnight.
void SalesHistoryScreen::pickDate()
{
    // Dismissing the picker changes nothing.
    openDayPicker(this,
                  {.objectName = QStringLiteral("historyDateDialog"),
                   .title = QStringLiteral("Elige un día"),
                   .calendarObjectName = QStringLiteral("historyCalendar"),
                   .firstDay = QDate(2020, 1, 1),
                   .lastDay = QDate::currentDate(),
                   .selected = _filters.day.value_or(QDateTime::currentDateTime()).date()},
                  [this](QDate day) { setDay(QDateTime(day, QTime(12, 0))); });
}

void SalesHistoryScreen::setDay(std::optional<QDateTime> day)
{
    _filters.day = std::move(day);
    search();
    // Focus returns to the text from the day button or the picker, so the cashier can go on
    // typing.
    _searchInput->setFocus();
}

} // namespace korvel
