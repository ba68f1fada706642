/*
 * Lays out the settings tab and keeps it in step with the signed-in user, the business profile and
 * the theme. The constructor builds the fixed widgets once, and refresh then fills in the user's
 * texts, shows either the administrative section or the text explaining its absence, and updates
 * the count mode and the entries. User and profile signals lead to refresh, while a theme signal
 * leads to restyle. A chosen count mode is written to the database, and the card follows the
 * profile when it changes. Screens are created on the click that opens them and go through
 * openScreen.
 */
#include "modules/settings/presentation/settings_hub_screen.h"

#include "core/onboarding/guided_tour_repository.h"
#include "korvel_core_sql/async_result.h"
#include "korvel_register_shared/theme_settings_controller.h"
#include "modules/onboarding/presentation/guided_tour_dialog.h"
#include "modules/settings/presentation/settings_page.h"
#include "modules/settings/presentation/settings_screens.h"
#include "modules/settings/presentation/settings_style.h"
#include "modules/shell/presentation/shell_access_state.h"
#include "repositories/business_profile_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

namespace {

// These texts are the values kept in the profile and also the start of the segments' object names:
// "simple" gives "simpleModeButton". refreshCashCountMode finds the segment to check by that name,
// so both uses must change together.
const QString simpleMode = QStringLiteral("simple");
const QString advancedMode = QStringLiteral("advanced");

// The scale multiplies the label's inherited font size: 1.3 turns 10 points into 13.
QLabel* boldLabel(const QString& text, QWidget* parent, double scale = 1.0)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

QLabel* smallLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}

QFrame* card(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

} // namespace

SettingsHubScreen::SettingsHubScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
{
    setObjectName(QStringLiteral("settingsHubScreen"));
    setFocusPolicy(Qt::ClickFocus);
    // Default action, which setTourAction can replace. If either preference call throws, the error
    // is shown and the dialog stays closed.
    _tourAction = [this] {
        try {
            GuidedTourRepository tours(_services.preferences());
            tours.reactivate();
            // Asking for the tour here is also how a user who declined the interactive one gets it back.
            tours.offerTourAgain(_services.currentUser().currentUserId());
        } catch (const KorvelError& error) {
            SnackBar::showError(this, error.message());
            return;
        }
        showGuidedTourDialog(this, _services.preferences());
    };

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* userCard = card(content);
    auto* userLayout = new QHBoxLayout(userCard);
    _userInitial = boldLabel(QString(), userCard, 1.3);
    _userInitial->setAlignment(Qt::AlignCenter);
    _userInitial->setFixedSize(40, 40);
    // A radius of 20 is half the fixed side of 40, which turns the square label into a circle.
    _userInitial->setStyleSheet(
        QStringLiteral("border-radius: 20px; background: %1; color: %2;")
            .arg(palette().color(QPalette::Highlight).name(), palette().color(QPalette::HighlightedText).name()));
    userLayout->addWidget(_userInitial);
    auto* userText = new QVBoxLayout;
    _userName = boldLabel(QStringLiteral("—"), userCard);
    _userName->setObjectName(QStringLiteral("userNameLabel"));
    _userRole = smallLabel(QStringLiteral("—"), userCard);
    _userRole->setObjectName(QStringLiteral("userRoleLabel"));
    userText->addWidget(_userName);
    userText->addWidget(_userRole);
    userLayout->addLayout(userText, 1);
    column->addWidget(userCard);

    QPushButton* tour = entryButton(QStringLiteral("tourEntry"), QStringLiteral("Recorrido de bienvenida"),
                                    QStringLiteral("Productos, familias, promociones, granel, catálogo y más"));
    // Calls through the member at each click instead of connecting its present value, so an action
    // set later with setTourAction takes effect.
    connect(tour, &QPushButton::clicked, this, [this] { _tourAction(); });
    column->addWidget(tour);

    _adminSection = new QWidget(content);
    auto* adminLayout = new QVBoxLayout(_adminSection);
    adminLayout->setContentsMargins(0, 0, 0, 0);
    adminLayout->setSpacing(12);
    // The card takes _adminSection as its parent, so the section has to exist before this call.
    adminLayout->addWidget(buildCashCountCard());
    // Stays empty until refreshEntries fills it, and is the only part of the section that is
    // rebuilt later.
    _entries = new QVBoxLayout;
    _entries->setSpacing(8);
    adminLayout->addLayout(_entries);
    column->addWidget(_adminSection);

    _notAdminText = new QLabel(
        QStringLiteral(
            "Solo un administrador, dueño o gerente puede cambiar los ajustes del negocio y gestionar usuarios."),
        content);
    _notAdminText->setObjectName(QStringLiteral("notAdminLabel"));
    _notAdminText->setWordWrap(true);
    column->addWidget(_notAdminText);
    column->addStretch();

    QScrollArea* scroll = scrollingPage(content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(&services.currentUser(), &CurrentUserState::changed, this, &SettingsHubScreen::refresh);
    // The application takes new colours on the same signal; draw the rows and segments once it has.
    connect(&services.themeSettings(), &ThemeSettingsController::changed, this,
            [this] { QTimer::singleShot(0, this, &SettingsHubScreen::restyle); });
    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &SettingsHubScreen::refresh);
    // Comes last because it writes to the labels, the mode group and the entry layout created
    // above.
    refresh();
}

// Builds a button without text of its own; title, subtitle and arrow are labels in a layout inside
// it. The button has no parent yet, so the caller must place it in a layout or give it one.
QPushButton* SettingsHubScreen::entryButton(const QString& objectName, const QString& title, const QString& subtitle)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    // A push button takes its preferred size from its own text and icon, not from a layout inside
    // it, so a minimum height makes room for the two lines.
    button->setMinimumHeight(64);
    button->setStyleSheet(SettingsStyle::entry());
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 8, 16, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Labels pass their clicks on to the button.
    QLabel* titleLabel = boldLabel(title, button);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel* subtitleLabel = smallLabel(subtitle, button);
    subtitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    auto* arrow = new QLabel(QStringLiteral("›"), button);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(arrow);
    button->setToolTip(title);
    return button;
}

// Creates the card with no segment checked and no explanation; refreshCashCountMode sets both from
// the profile. It must therefore have run before the first refresh.
QWidget* SettingsHubScreen::buildCashCountCard()
{
    QFrame* frame = card(_adminSection);
    frame->setObjectName(QStringLiteral("cashCountCard"));
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(boldLabel(QStringLiteral("Conteo físico de efectivo"), frame));
    layout->addWidget(smallLabel(QStringLiteral("Se usa al cerrar caja o cambiar de turno."), frame));

    _modeGroup = new QButtonGroup(frame);
    // Qt keeps at most one segment checked, so a click moves the mark by itself before the choice
    // has been saved.
    _modeGroup->setExclusive(true);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    const std::pair<QString, QString> modes[]
        = {{QStringLiteral("Simple"), simpleMode}, {QStringLiteral("Avanzado"), advancedMode}};
    for (const auto& [label, mode] : modes) {
        auto* segment = new QPushButton(label, frame);
        segment->setObjectName(mode + QStringLiteral("ModeButton"));
        segment->setCheckable(true);
        segment->setStyleSheet(SettingsStyle::segment());
        _modeGroup->addButton(segment);
        // The mode is copied into the handler, because the array it comes from is gone once this
        // method returns.
        connect(segment, &QPushButton::clicked, this, [this, mode] { chooseCashCountMode(mode); });
        segments->addWidget(segment);
    }
    segments->addStretch();
    layout->addLayout(segments);

    _modeExplanation = smallLabel(QString(), frame);
    _modeExplanation->setObjectName(QStringLiteral("modeExplanationLabel"));
    layout->addWidget(_modeExplanation);

    _denominations = new QPushButton(QStringLiteral("Denominaciones (billetes y monedas)"), frame);
    _denominations->setObjectName(QStringLiteral("denominationsButton"));
    connect(_denominations, &QPushButton::clicked, this,
            [this] { openScreen(createDenominationSettingsScreen(_services)); });
    layout->addWidget(_denominations, 0, Qt::AlignLeft);
    return frame;
}

// The style sheets hold fixed colour values, so they have to be generated again after a theme
// change. Checkable buttons are taken for segments and the others for entry rows, except the
// denominations button, which has no sheet of its own. A new plain button on this screen would get
// the row style unless it is excluded too.
void SettingsHubScreen::restyle()
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isCheckable())
            button->setStyleSheet(SettingsStyle::segment());
        else if (button->objectName() != u"denominationsButton")
            button->setStyleSheet(SettingsStyle::entry());
    }
}

void SettingsHubScreen::refresh()
{
    const CurrentUserState& user = _services.currentUser();
    const std::optional<User>& row = user.currentUser();
    _userName->setText(row ? row->name : QStringLiteral("—"));
    // "ana" gives "A"; a missing user and an empty name both give the dash.
    _userInitial->setText(row && !row->name.isEmpty() ? row->name.left(1).toUpper() : QStringLiteral("—"));
    _userRole->setText(settingsRoleLabel(row ? std::optional(row->role) : std::nullopt));

    const bool admin = user.isAdmin();
    _adminSection->setVisible(admin);
    _notAdminText->setVisible(!admin);
    // The administrative section is brought up to date even while hidden, so it is already right
    // when a change of user shows it.
    refreshCashCountMode();
    refreshEntries();
}

void SettingsHubScreen::refreshCashCountMode()
{
    const std::optional<BusinessProfile>& profile = _services.businessProfile().profile();
    // A missing profile and an empty mode both read as simple.
    const QString mode = profile && !profile->cashCountMode.isEmpty() ? profile->cashCountMode : simpleMode;
    const bool simple = mode == simpleMode;
    // setChecked does not emit clicked, so following the profile never starts another write. The
    // order of the segments does not matter: checking one unchecks the other in the exclusive
    // group.
    for (QAbstractButton* segment : _modeGroup->buttons())
        segment->setChecked(segment->objectName() == (simple ? simpleMode : advancedMode) + u"ModeButton");
    _modeExplanation->setText(
        simple ? QStringLiteral("Simple: solo se captura el monto total contado, sin desglose.")
               : QStringLiteral(
                   "Avanzado: billete por billete y moneda por moneda, con bolsas y moneda secundaria opcionales."));
    _denominations->setVisible(mode == advancedMode);
}

// Rebuilds the rows from the entries that the current access allows, but only when that list
// differs from the one shown.
void SettingsHubScreen::refreshEntries()
{
    std::vector<SettingsEntry> entries = settingsEntries(shellAccessOf(_services));
    // Refreshes also come from changes that leave the entries alone, such as a new count mode; the
    // existing buttons are then kept.
    if (entries == _shownEntries && _entries->count() > 0)
        return;
    _shownEntries = entries;
    while (QLayoutItem* item = _entries->takeAt(0)) {
        // takeAt hands over only the layout item, so the button it holds must be deleted
        // separately or it would stay in the section.
        delete item->widget();
        delete item;
    }
    for (const SettingsEntry& entry : entries) {
        QPushButton* button = entryButton(QStringLiteral("settingsEntry"), entry.title, entry.subtitle);
        button->setParent(_adminSection);
        // Copied because entry refers to a local vector that no longer exists when the button is
        // clicked.
        const SettingsEntryKind kind = entry.kind;
        connect(button, &QPushButton::clicked, this,
                [this, kind] { openScreen(createSettingsScreen(kind, _services)); });
        _entries->addWidget(button);
    }
}

// Saves the mode through the database runner; the task holds its own copy of the text, as it may
// run after this call returns. Success needs no action, since the profile's change signal leads to
// refresh.
void SettingsHubScreen::chooseCashCountMode(const QString& mode)
{
    // The card follows the profile stream; until the write lands it shows the choice already.
    deliver(
        _services.db().run(
            [mode](Repositories& repositories) { repositories.businessProfile().setCashCountMode(mode); }),
        this, [] {},
        [this](const KorvelError& error) {
            // The click has already checked the new segment, so after a failed write the card is
            // set again from the profile, which still holds the old mode.
            SnackBar::showError(this, error.message());
            refreshCashCountMode();
        });
}

// Hands the new screen over to a settings page; this widget keeps no pointer to it.
void SettingsHubScreen::openScreen(QWidget* screen)
{
    SettingsPage::open(this, screen, _services.shortcuts());
}

} // namespace korvel
