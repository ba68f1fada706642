/*
 * Builds the page where a cashier counts the received cash, and the watched products if there are
 * any, before opening the register. Two database watches supply the last counted closing and
 * whether watched products exist, while the two count screens report back through their counted
 * signals. Each of these results is stored in a member and followed by refresh(), which derives
 * the texts, visibility and button state from the members. openRegister() then sends only the cash
 * total to the database. The watched counts serve here to unlock the button and are not passed on.
 */
#include "modules/login/presentation/opening_screen.h"

#include "korvel_register_shared/money.h"
#include "modules/cash_register/presentation/register_cash_count_screen.h"
#include "modules/cash_register/presentation/watched_products_count_screen.h"
#include "modules/settings/presentation/settings_hub_screen.h"
#include "modules/settings/presentation/settings_page.h"
#include "repositories/cash_register_repository.h"
#include "repositories/user_repository.h"
#include "repositories/watched_products_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/centred_column.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/snack_bar.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

namespace {

QFrame* box()
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

// Appends below the rows already in the grid. In the closing box the title takes row 0, so
// rowCount() is 1 and the three values land on rows 1, 2 and 3. The value label must already
// exist, as the caller keeps it to change its text later.
void addRow(QGridLayout* grid, const QString& label, QLabel* value)
{
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label), row, 0);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(value, row, 1);
}

} // namespace

// The members updated later are created in the initializer list, so they exist before any watch or
// signal can reach refresh(). Adding them to the layouts gives them their parent.
OpeningScreen::OpeningScreen(AppServices& services, QString deviceId, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _deviceId(std::move(deviceId))
    , _intro(new QLabel)
    , _setupBox(box())
    , _lastClosingBox(box())
    , _previousCashier(new QLabel)
    , _closedAt(new QLabel)
    , _moneyLeft(new QLabel)
    , _countButton(new QPushButton)
    , _summary(box())
    , _countedTotal(new QLabel)
    , _comparison(new QLabel)
    , _watchedButton(new QPushButton)
    , _openButton(new BusyButton(QStringLiteral("Abrir caja")))
    , _note(new QLabel(
          QStringLiteral("Confirma el conteo de efectivo y de productos vigilados para poder abrir la caja.")))
{
    setObjectName(QStringLiteral("openingScreen"));
    QVBoxLayout* layout = centredColumn(this, 460);
    layout->addStretch();
    auto* icon = new QLabel;
    // Our own drawing, made larger than shown: the style's icons stop at 32 px and blur when scaled up.
    icon->setPixmap(tintedPixmap(Artwork::Store, palette().color(QPalette::Highlight), 56));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Abrir caja"));
    title->setProperty("role", QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    _intro->setObjectName(QStringLiteral("introLabel"));
    _intro->setWordWrap(true);
    _intro->setAlignment(Qt::AlignCenter);
    layout->addWidget(_intro);

    _setupBox->setObjectName(QStringLiteral("firstTimeBox"));
    auto* setupLayout = new QVBoxLayout(_setupBox);
    auto* setupText = new QLabel(
        QStringLiteral("¿Primera vez? Configura tu negocio antes de abrir caja: usuarios, logo, módulos y más."));
    setupText->setWordWrap(true);
    setupLayout->addWidget(setupText);
    auto* setupButton = new QPushButton(QStringLiteral("Configurar Korvel POS"));
    setupButton->setObjectName(QStringLiteral("configureButton"));
    setupButton->setAutoDefault(false);
    setupLayout->addWidget(setupButton);
    layout->addWidget(_setupBox);

    _lastClosingBox->setObjectName(QStringLiteral("lastClosingBox"));
    auto* closing = new QGridLayout(_lastClosingBox);
    auto* closingTitle = new QLabel(QStringLiteral("Cierre del turno anterior"));
    closingTitle->setStyleSheet(QStringLiteral("font-weight: 700;"));
    closing->addWidget(closingTitle, 0, 0, 1, 2);
    addRow(closing, QStringLiteral("Cajero anterior"), _previousCashier);
    addRow(closing, QStringLiteral("Cerrado"), _closedAt);
    addRow(closing, QStringLiteral("Dinero dejado"), _moneyLeft);
    layout->addWidget(_lastClosingBox);

    _countButton->setObjectName(QStringLiteral("countCashButton"));
    layout->addWidget(_countButton);
    _summary->setObjectName(QStringLiteral("openingSummary"));
    auto* summary = new QGridLayout(_summary);
    _countedTotal->setObjectName(QStringLiteral("countedTotalLabel"));
    addRow(summary, QStringLiteral("Fondo contado"), _countedTotal);
    _comparison->setObjectName(QStringLiteral("comparisonLabel"));
    _comparison->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    summary->addWidget(_comparison, summary->rowCount(), 0, 1, 2);
    layout->addWidget(_summary);
    _watchedButton->setObjectName(QStringLiteral("countWatchedButton"));
    layout->addWidget(_watchedButton);
    _openButton->setObjectName(QStringLiteral("openRegisterButton"));
    layout->addWidget(_openButton);
    _note->setObjectName(QStringLiteral("openingNoteLabel"));
    _note->setProperty("role", QStringLiteral("muted"));
    _note->setWordWrap(true);
    layout->addWidget(_note);
    layout->addStretch();

    connect(setupButton, &QPushButton::clicked, this,
            [this] { SettingsPage::open(this, new SettingsHubScreen(_services), _services.shortcuts()); });
    connect(_countButton, &QPushButton::clicked, this, &OpeningScreen::countCash);
    connect(_watchedButton, &QPushButton::clicked, this, &OpeningScreen::countWatched);
    connect(_openButton, &QPushButton::clicked, this, &OpeningScreen::openRegister);
    // The first-time box depends on whether the current user is an administrator, so a change of
    // user has to redraw the page.
    connect(&services.currentUser(), &CurrentUserState::changed, this, &OpeningScreen::refresh);

    const QString device = _deviceId;
    // The user tables are watched as well as the register tables because the result contains the
    // closing cashier's name; a renamed user would otherwise keep the old name on screen. The read
    // captures a copy of the device id instead of the screen.
    services.db().watch<History>(
        CashRegisterRepository::registerTables() + UserRepository::watchedTables(), this,
        [device](Repositories& repositories) {
            History history;
            const std::vector<CashRegister> closed = repositories.cashRegisters().history(device);
            // This is kept apart from lastClosing: a shift closed without a counted amount makes
            // anyClosed true but gives nothing to compare with. The page then shows neither the
            // first-time box nor the previous closing.
            history.anyClosed = !closed.empty();
            // Takes the first shift in history() order that has a counted amount, skipping those
            // without one. That filter is what lets showHistory(), refresh() and the comparison
            // dereference countedCashCents without testing it again.
            const auto counted = std::find_if(closed.begin(), closed.end(), [](const CashRegister& shift) {
                return shift.countedCashCents.has_value();
            });
            if (counted != closed.end()) {
                history.lastClosing = *counted;
                if (counted->closedBy) {
                    if (const std::optional<User> user = repositories.users().getById(*counted->closedBy))
                        history.closedByName = user->name;
                }
            }
            return history;
        },
        [this](const History& history) { showHistory(history); },
        [](const KorvelError& error) {
            qDebug().noquote() << "No se pudo leer el historial de la caja:" << error.message();
        });
    services.db().watch<bool>(
        WatchedProductsRepository::watchedTables(), this,
        [](Repositories& repositories) { return !repositories.watchedProducts().watched().empty(); },
        [this](bool any) {
            _hasWatched = any;
            refresh();
        });
    // Sets the texts and visibility from the initial empty state, so the page is consistent before
    // any history has been read.
    refresh();
    // The gate makes this page its focus proxy, and the page passes the focus on to the first
    // counting step.
    setFocusProxy(_countButton);
}

// Fills the closing labels only when there is a counted closing; otherwise refresh() hides their
// box and the old texts do not matter. An unknown cashier shows as a dash, and a missing closing
// time leaves an empty label that refresh() hides.
void OpeningScreen::showHistory(const History& history)
{
    _history = history;
    if (const std::optional<CashRegister>& last = history.lastClosing) {
        _previousCashier->setText(history.closedByName.value_or(QStringLiteral("—")));
        _closedAt->setText(last->closedAt ? last->closedAt->toLocalTime().toString(QStringLiteral("dd/MM HH:mm"))
                                          : QString());
        _moneyLeft->setText(Money::format(*last->countedCashCents));
    }
    refresh();
}

// Recomputes the whole page from the members and changes none of them, so it can be called after
// any event and in any order. New state that affects the page should be stored first and then
// followed by a call to this method.
void OpeningScreen::refresh()
{
    const std::optional<CashRegister> last = _history ? _history->lastClosing : std::nullopt;
    _intro->setText(last ? QStringLiteral("Recibes el turno anterior. Verifica el efectivo y los productos vigilados "
                                          "que se dejaron; el fondo recibido será tu fondo inicial.")
                         : QStringLiteral("Cuenta el fondo recibido para iniciar turno."));
    // An empty _history means the read has not delivered yet. The box stays hidden until then, so
    // an established business does not see the first-time text flash by.
    _setupBox->setVisible(_history && !_history->anyClosed && _services.currentUser().isAdmin());
    _lastClosingBox->setVisible(last.has_value());
    _closedAt->setVisible(last && last->closedAt);

    _countButton->setText(_count ? QStringLiteral("1. Efectivo contado — volver a contar")
                                 : QStringLiteral("1. Contar efectivo recibido"));
    setButtonIcon(_countButton,
                  style()->standardIcon(_count ? QStyle::SP_DialogApplyButton : QStyle::SP_FileDialogDetailedView));
    _summary->setVisible(_count.has_value());
    if (_count) {
        _countedTotal->setText(Money::format(_count->totalCents()));
        _comparison->setVisible(last.has_value());
        if (last) {
            // Counted minus left, in cents: 48000 counted against 50000 left gives -2000, shown as
            // "Faltante" with the formatted amount of 2000. A positive result is "Sobrante". The
            // sign is carried by the word and colour, hence the absolute value in the text.
            const qint64 difference = _count->totalCents() - *last->countedCashCents;
            const QString amount = Money::format(std::abs(difference));
            if (difference == 0) {
                _comparison->setText(QStringLiteral("Cuadra con el último cierre"));
                _comparison->setStyleSheet(QStringLiteral("color: #2e7d32;"));
            } else if (difference < 0) {
                _comparison->setText(QStringLiteral("Faltante ") + amount);
                _comparison->setStyleSheet(QStringLiteral("color: #d32f2f;"));
            } else {
                _comparison->setText(QStringLiteral("Sobrante ") + amount);
                _comparison->setStyleSheet(QStringLiteral("color: #1565c0;"));
            }
        }
    }
    _watchedButton->setVisible(_hasWatched);
    _watchedButton->setText(_watchedCounts ? QStringLiteral("2. Vigilados contados — volver a contar")
                                           : QStringLiteral("2. Contar productos vigilados"));
    setButtonIcon(_watchedButton,
                  style()->standardIcon(_watchedCounts ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning));

    // The cash count is always required, the watched count only while watched products exist. If
    // the first product becomes watched after the cash was counted, the button locks again until
    // countWatched() delivers its counts.
    const bool ready = _count && (!_hasWatched || _watchedCounts);
    _openButton->setAvailable(ready);
    _note->setVisible(!ready && !_openButton->isBusy());
}

// Opens the count screen pre-filled with the cashier's own earlier count, or else with the
// breakdown stored at the last closing, so that a recount does not start from nothing. With
// neither, the fields get no initial count. _count changes only when the screen emits counted, so
// leaving it without a result keeps the previous count.
void OpeningScreen::countCash()
{
    const std::optional<CashRegister> last = _history ? _history->lastClosing : std::nullopt;
    std::optional<CashCount> initial = _count;
    if (!initial && last) {
        try {
            initial = CashCount::fromJsonString(last->countBreakdownJson);
        } catch (const KorvelError&) {
            // A damaged stored count only loses its pre-filled fields.
        }
    }
    const QString title = last ? QStringLiteral("Verifica el efectivo que dejó el turno anterior")
                               : QStringLiteral("Contar fondo recibido");
    if (auto* screen = RegisterCashCountScreen::push(this, _services, title, initial)) {
        connect(screen, &RegisterCashCountScreen::counted, this, [this](const CashCount& count) {
            _count = count;
            refresh();
            focusNextStep();
        });
    }
}

void OpeningScreen::countWatched()
{
    // The navigator is looked up before the screen is created, so returning early leaves no page
    // without an owner.
    RootNavigator* navigator = RootNavigator::of(this);
    if (!navigator)
        return;
    auto* screen = new WatchedProductsCountScreen(_services);
    connect(screen, &WatchedProductsCountScreen::counted, this, [this](const QMap<QString, double>& counts) {
        _watchedCounts = counts;
        refresh();
        focusNextStep();
    });
    navigator->push(screen);
}

void OpeningScreen::focusNextStep()
{
    // Queued: closing the count page gives the focus back to where it was before.
    QTimer::singleShot(0, this, [this] {
        // With watched products still uncounted the watched button is next; in every other case it
        // is the open button. The cast gives both branches one pointer type. The test below skips
        // a target that is hidden or disabled at that moment.
        QWidget* next = _hasWatched && !_watchedCounts ? static_cast<QWidget*>(_watchedButton) : _openButton;
        if (next->isVisible() && next->isEnabled())
            next->setFocus(Qt::OtherFocusReason);
    });
}

// Checks the state again instead of relying on the button's look: without a count there is no
// total to read, and a second click while the first request is running must not open another
// shift.
void OpeningScreen::openRegister()
{
    if (!_count || !_openButton->isAvailable() || _openButton->isBusy())
        return;
    const qint64 opening = _count->totalCents();
    if (opening < 0) {
        SnackBar::showError(this, QStringLiteral("El fondo no puede ser negativo."));
        return;
    }
    // The database task captures plain copies of the ids and the total, so it does not need this
    // screen's members while it runs.
    const QString deviceId = _deviceId;
    const QString userId = _services.currentUser().currentUserId();
    _note->hide();
    // The new open shift moves the gate on to the main window; a failure stays here with its message.
    runBusy(_openButton, QStringLiteral("Abriendo..."),
            _services.db().run([deviceId, opening, userId](Repositories& repositories) {
                return repositories.cashRegisters().open(deviceId, opening, userId);
            }),
            [this](const CashRegister&) { refresh(); });
}

} // namespace korvel
