/*
 * Builds the closing form of the onboarding and ties it to the controller. Typing and ticking go
 * to the controller, and its changed signal comes back through showState(), which sets the kind,
 * the ticks and whether "Continuar" is enabled. The name field is filled once and then left to the
 * user. finish() starts the write and moves on when it succeeds. The controller is held by
 * reference and must outlive the screen.
 */
#include "modules/onboarding/presentation/module_summary_screen.h"

#include "services/onboarding_controller.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/onboarding_step_scaffold.h"
#include "shared/widgets/scrolling_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** One module row: its tile, its label and the tick (which carries the label for the keyboard). */
QWidget* moduleRow(ModuleKey module, QCheckBox* tick)
{
    // The tick comes from the caller, which keeps a pointer to it; adding it to the layout makes
    // the row its parent.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(monogramTile(moduleKeyLabel(module), row->palette().color(QPalette::Highlight), 32));
    layout->addWidget(icon);
    layout->addWidget(tick, 1);
    return row;
}

} // namespace

QList<ModuleKey> ModuleSummaryScreen::listedModules()
{
    // Works on a copy, so the shared listing order stays whole. The rows and the tab order both
    // come from this list and so agree.
    QList<ModuleKey> listed = moduleListingOrder();
    listed.removeAll(ModuleKey::holvano); // switched on later, in the business settings
    return listed;
}

ModuleSummaryScreen::ModuleSummaryScreen(OnboardingController& controller, std::function<void(const QString&)> goTo,
                                         QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _goTo(std::move(goTo))
    , _giro(new QLabel)
    , _name(new QLineEdit)
{
    setObjectName(QStringLiteral("moduleSummaryScreen"));
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    _giro->setObjectName(QStringLiteral("giroLabel"));
    _giro->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(_giro);

    auto* nameLabel = new QLabel(QStringLiteral("Nombre de tu negocio"));
    nameLabel->setBuddy(_name);
    layout->addWidget(nameLabel);
    _name->setObjectName(QStringLiteral("businessNameLineEdit"));
    _name->setPlaceholderText(QStringLiteral("Ej. Abarrotes La Esperanza"));
    _name->setAccessibleName(QStringLiteral("Nombre de tu negocio"));
    _name->setText(_controller.state().businessName);
    // textEdited fires for the user's typing but not for setText(), so filling the field from code
    // is not reported back as an edit.
    connect(_name, &QLineEdit::textEdited, this, [this](const QString& text) { _controller.setBusinessName(text); });
    layout->addWidget(_name);

    auto* note = new QLabel(QStringLiteral("Ventas y Caja ya están listos: todo negocio los usa. Si no activas "
                                           "Inventario, Ventas funciona en modo venta rápida (sin control de stock "
                                           "por producto)."));
    note->setProperty("role", QStringLiteral("muted"));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addSpacing(4);

    for (ModuleKey module : listedModules()) {
        auto* tick = new QCheckBox(moduleKeyLabel(module));
        tick->setObjectName(QStringLiteral("moduleCheckBox_") + moduleKeyName(module));
        // clicked, not toggled: showState() calls setChecked(), which emits toggled, and that
        // would flip the module again in the controller. For example, a click turns a module on,
        // the state comes back, and setting the tick must not turn it off.
        connect(tick, &QCheckBox::clicked, this, [this, module] { _controller.toggleModule(module); });
        layout->addWidget(moduleRow(module, tick));
        // Kept by key so that showState() can find the tick of each module.
        _ticks.insert(module, tick);
    }
    layout->addStretch();

    QScrollArea* scroll = scrollingPage();
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // Keeps the scroll area itself out of the Tab order, which should hold just the controls.
    scroll->setFocusPolicy(Qt::NoFocus);

    _scaffold = new OnboardingStepScaffold(
        {}, {}, scroll, QStringLiteral("Continuar"), [this] { finish(); },
        [this] { _goTo(QStringLiteral("/onboarding/business-type")); });
    _scaffold->setAppBarTitle(QStringLiteral("Confirma tu configuración"));
    QList<QWidget*> tabOrder {_name};
    // Walks the list again instead of the map, because a QMap iterates in key order and not in
    // listing order.
    for (ModuleKey module : listedModules())
        tabOrder.append(_ticks.value(module));
    _scaffold->setTabOrder(tabOrder);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_scaffold);
    // Giving the focus to the screen puts the cursor in the name field.
    setFocusProxy(_name);

    // The signal reports later changes, so the current state is shown once by hand. Both come
    // last, since showState() uses the scaffold and the ticks.
    connect(&_controller, &OnboardingController::changed, this, &ModuleSummaryScreen::showState);
    showState(_controller.state());
}

void ModuleSummaryScreen::showState(const OnboardingState& state)
{
    // The kind is optional; a dash stands for one not chosen yet.
    _giro->setText(QStringLiteral("Giro: ") + (state.giro ? businessGiroLabel(*state.giro) : QStringLiteral("—")));
    // Each tick is set from the active set, so a module that is active but not listed here simply
    // has no tick to set.
    for (auto it = _ticks.cbegin(); it != _ticks.cend(); ++it)
        it.value()->setChecked(state.activeModules.contains(it.key()));
    _scaffold->setPrimaryEnabled(state.canFinish());
}

void ModuleSummaryScreen::finish()
{
    // Without a task nothing starts and the screen stays. The task is moved into runBusy(), and
    // the callback confirms the result with the controller before leaving for the next page.
    if (std::optional<AsyncTask<void>> writing = _controller.finish())
        runBusy(_scaffold->primaryButton(), QStringLiteral("Guardando..."), std::move(*writing), [this] {
            _controller.confirmFinished();
            _goTo(QStringLiteral("/home"));
        });
}

} // namespace korvel
