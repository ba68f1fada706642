/*
 * Shows a switch for weighted inventory and, while it is on, one check box per category. A click
 * goes to the settings controller first and the card is then redrawn from the controller's state,
 * so the boxes show what the controller holds rather than what was clicked. The categories come
 * from a database watch, and their rows are rebuilt whole on each delivery, while a settings
 * change only sets the ticks of the existing rows.
 */
#include "modules/pricing/presentation/weighted_inventory_rule_card.h"

#include "modules/pricing/presentation/auto_rounding_rule_card.h"
#include "modules/pricing/presentation/setting_save.h"
#include "repositories/category_repository.h"
#include "services/app_services.h"
#include "services/pricing_settings_controllers.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace korvel {

WeightedInventoryRuleCard::WeightedInventoryRuleCard(AppServices& services, QWidget* parent)
    : QFrame(parent)
    , _services(services)
    , _body(new QWidget)
    , _loading(new QProgressBar)
    , _message(new QLabel)
    , _rows(new QWidget)
{
    setObjectName(QStringLiteral("weightedInventoryRuleCard"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    _switch = addSwitchRow(layout, QStringLiteral("Inventario ponderado"),
                           QStringLiteral("Calcula costo promedio y precio sugerido al recibir mercancía."),
                           QStringLiteral("weightedInventorySwitch"));
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    // A range of 0 to 0 makes Qt draw a busy bar, which needs no known amount of work.
    _loading->setRange(0, 0);
    _loading->setMaximumHeight(6);
    _loading->setTextVisible(false);
    body->addWidget(_loading);
    _message->setObjectName(QStringLiteral("weightedInventoryMessage"));
    _message->setWordWrap(true);
    body->addWidget(_message);
    new QVBoxLayout(_rows);
    _rows->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(_rows);
    layout->addWidget(_body);

    // QCheckBox emits clicked for a user's action but not for setChecked, so refresh can set the
    // box without starting another save. The refresh after the save puts the switch back if the
    // state did not change.
    connect(_switch, &QCheckBox::clicked, this, [this](bool on) {
        trySaveSetting(this, [&] { _services.weightedInventorySettingsController().setEnabled(on); });
        refresh();
    });
    connect(&services.weightedInventorySettingsController(), &SettingsController::changed, this,
            &WeightedInventoryRuleCard::refresh);
    services.db().watch<std::vector<Category>>(
        CategoryRepository::tables(), this, [](Repositories& r) { return r.categories().getAll(); },
        [this](const std::vector<Category>& categories) {
            _categories = categories;
            showCategories();
        },
        [this](const KorvelError& error) {
            // The rows are hidden but not deleted; showCategories makes them visible again if a
            // later delivery arrives.
            _loading->hide();
            _rows->hide();
            _message->setText(QStringLiteral("Error al cargar departamentos: ") + error.message());
        });
    refresh();
}

void WeightedInventoryRuleCard::refresh()
{
    const bool enabled = _services.weightedInventorySettingsController().state().enabled;
    _switch->setChecked(enabled);
    _body->setVisible(enabled);
    const QSet<QString>& chosen = _services.weightedInventorySettingsController().state().categoryIds;
    for (auto tick = _ticks.cbegin(); tick != _ticks.cend(); ++tick)
        tick.value()->setChecked(chosen.contains(tick.key()));
}

void WeightedInventoryRuleCard::showCategories()
{
    _loading->setVisible(!_categories);
    if (!_categories)
        return;
    QLayout* layout = _rows->layout();
    // takeAt hands over the item without freeing it or its widget, so both are deleted here. It
    // returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The pointers in this map belonged to the rows just deleted, and refresh would follow them if
    // they stayed.
    _ticks.clear();
    _rows->show();
    if (_categories->empty()) {
        _message->setProperty("role", QString());
        _message->setText(QStringLiteral("Crea departamentos antes de activar ponderado."));
        return;
    }
    _message->setProperty("role", QStringLiteral("muted"));
    _message->setText(QStringLiteral("Selecciona solo departamentos donde el costo cambia por compra: abarrotes, "
                                     "granel, huevo, frutas o verduras."));
    const QSet<QString>& chosen = _services.weightedInventorySettingsController().state().categoryIds;
    for (const Category& category : *_categories) {
        auto* tick = new QCheckBox(category.name);
        tick->setObjectName(QStringLiteral("weightedCategory_") + category.id);
        tick->setChecked(chosen.contains(category.id));
        // The click handler runs long after this loop, so it captures its own copy of the id
        // instead of the loop's reference.
        const QString id = category.id;
        _ticks.insert(id, tick);
        connect(tick, &QCheckBox::clicked, this, [this, id](bool selected) {
            trySaveSetting(this, [&] { _services.weightedInventorySettingsController().toggleCategory(id, selected); });
            refresh();
        });
        layout->addWidget(tick);
    }
}

} // namespace korvel
