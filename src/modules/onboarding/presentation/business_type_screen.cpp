/*
 * Shows the two profile cards and, below them, the grid of kinds for the chosen profile. A click
 * only tells the controller; its changed signal brings the new state back to showState, which
 * marks the cards, shows the kind section and sets whether the user can continue. The grid is
 * rebuilt just when the profile differs from the one it was built for, kept in _gridProfile.
 */
#include "modules/onboarding/presentation/business_type_screen.h"

#include "modules/onboarding/presentation/choice_card.h"
#include "services/onboarding_controller.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/onboarding_step_scaffold.h"
#include "shared/widgets/scrolling_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** Each kind card is this many times as wide as high. */
constexpr double GiroCardRatio = 2.8;
constexpr int GridSpacing = 12;

// The switch has no default, so a compiler can warn when a new profile lacks a text; the empty
// string after it covers values outside the enumeration.
QString profileDescription(BusinessProfileMode profile)
{
    switch (profile) {
    case BusinessProfileMode::comercio:
        return QStringLiteral("Abarrotes, papelería, ferretería, electrónica, farmacia, ropa… Controla inventario, "
                              "existencias y productos.");
    case BusinessProfileMode::ventaRapida:
        return QStringLiteral("Panadería, tortillería, frutería, cafetería… Vende rápido sin controlar inventario de "
                              "cada pieza.");
    }
    return {};
}

QString profileIcon(BusinessProfileMode profile)
{
    return profile == BusinessProfileMode::comercio ? Artwork::Store : Artwork::Bolt;
}

// Takes a copy because remove() edits in place: "Mi tienda" gives "Mitienda", an object name
// without spaces.
QString cardName(QString label)
{
    label.remove(u' ');
    return label;
}

} // namespace

// Keeps a reference to the controller, which must outlive the screen.
BusinessTypeScreen::BusinessTypeScreen(OnboardingController& controller, std::function<void(const QString&)> goTo,
                                       QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _goTo(std::move(goTo))
{
    setObjectName(QStringLiteral("businessTypeScreen"));
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(12);

    for (BusinessProfileMode profile : {BusinessProfileMode::comercio, BusinessProfileMode::ventaRapida}) {
        // The icon is handed over as a painter, since the card needs it in another colour when
        // selected.
        auto* card = new ChoiceCard(
            businessProfileModeLabel(profile), profileDescription(profile),
            [icon = profileIcon(profile)](const QColor& colour) { return tintedPixmap(icon, colour, 28); }, true);
        card->setObjectName(QStringLiteral("profileCard_") + cardName(businessProfileModeLabel(profile)));
        connect(card, &QPushButton::clicked, this, [this, profile] { _controller.selectProfile(profile); });
        listLayout->addWidget(card);
        _profileCards.insert(profile, card);
    }

    _giroSection = new QWidget;
    auto* giroLayout = new QVBoxLayout(_giroSection);
    giroLayout->setContentsMargins(0, 12, 0, 0);
    giroLayout->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("¿Cuál es tu giro?"));
    heading->setProperty("role", QStringLiteral("heading"));
    giroLayout->addWidget(heading);
    auto* hint = new QLabel(QStringLiteral("Activa automáticamente los módulos típicos de tu negocio."));
    hint->setProperty("role", QStringLiteral("muted"));
    hint->setWordWrap(true);
    giroLayout->addWidget(hint);
    giroLayout->addSpacing(6);
    _giroGrid = new QGridLayout;
    _giroGrid->setSpacing(GridSpacing);
    giroLayout->addLayout(_giroGrid);
    listLayout->addWidget(_giroSection);
    listLayout->addStretch();

    QScrollArea* scroll = scrollingPage();
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // Tab skips the scroll area itself and goes from card to card.
    scroll->setFocusPolicy(Qt::NoFocus);

    _scaffold = new OnboardingStepScaffold(
        QStringLiteral("¿Cómo trabaja tu negocio?"),
        QStringLiteral("Elige el perfil y luego tu giro — cada giro preconfigura los módulos que ese tipo de negocio "
                       "suele usar. Podrás ajustarlos después."),
        scroll, QStringLiteral("Continuar"), [this] { _goTo(QStringLiteral("/onboarding/summary")); },
        [this] { _goTo(QStringLiteral("/onboarding/welcome")); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_scaffold);
    // Focus given to the screen lands on the first card.
    setFocusProxy(_profileCards.value(BusinessProfileMode::comercio));
    _scaffold->setTabOrder(
        {_profileCards.value(BusinessProfileMode::comercio), _profileCards.value(BusinessProfileMode::ventaRapida)});

    connect(&_controller, &OnboardingController::changed, this, &BusinessTypeScreen::showState);
    // Shows a choice the controller already holds. It comes last because showState uses the
    // scaffold, the section and the grid.
    showState(_controller.state());
}

void BusinessTypeScreen::showState(const OnboardingState& state)
{
    for (auto it = _profileCards.cbegin(); it != _profileCards.cend(); ++it)
        it.value()->setSelected(state.profile == it.key());
    _giroSection->setVisible(state.profile.has_value());
    // Choosing a kind keeps the profile, so the grid stays: a rebuild would delete the card whose
    // click may still be running. An empty _gridProfile differs from any profile, so the first
    // choice builds the grid.
    if (state.profile.has_value() && state.profile != _gridProfile)
        rebuildGiroGrid(*state.profile);
    // Runs after the rebuild so that new cards get their mark too.
    for (auto it = _giroCards.cbegin(); it != _giroCards.cend(); ++it)
        it.value()->setSelected(state.giro == it.key());
    _scaffold->setPrimaryEnabled(state.giro.has_value());
}

void BusinessTypeScreen::rebuildGiroGrid(BusinessProfileMode profile)
{
    // Deleting a widget also takes it out of its layout, so the grid needs no clean-up; the map is
    // cleared next, as its pointers are dead.
    for (ChoiceCard* card : std::as_const(_giroCards))
        delete card;
    _giroCards.clear();
    _gridProfile = profile;

    QList<QWidget*> tabOrder {_profileCards.value(BusinessProfileMode::comercio),
                              _profileCards.value(BusinessProfileMode::ventaRapida)};
    int index = 0;
    for (BusinessGiro giro : allBusinessGiros()) {
        if (businessProfileModeOf(giro) != profile)
            continue;
        const QString label = businessGiroLabel(giro);
        auto* card = new ChoiceCard(
            label, {}, [label](const QColor& colour) { return monogramTile(label, colour, 36); }, false);
        card->setObjectName(QStringLiteral("giroCard_") + businessGiroName(giro));
        card->setAspectRatio(GiroCardRatio);
        connect(card, &QPushButton::clicked, this, [this, giro] { _controller.selectGiro(giro); });
        // index counts only the kinds of this profile, so the grid has no gaps: the third card has
        // index 2 and goes to row 1, column 0, the fourth to row 1, column 1.
        _giroGrid->addWidget(card, index / 2, index % 2);
        tabOrder.append(card);
        _giroCards.insert(giro, card);
        ++index;
    }
    _scaffold->setTabOrder(tabOrder);
}

} // namespace korvel
