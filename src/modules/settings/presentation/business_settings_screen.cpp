/*
 * Builds the business form in code and moves data between its widgets, the profile and tax states,
 * the database and the LAN host. The constructor creates the widgets, subscribes to both states
 * and then draws what they already hold; the first readable profile fills the fields once. From
 * then on edits live in the widgets and in `_modules`, and save() takes copies of them, writes the
 * profile in a database task and continues with the supplier keys, the logo path and the LAN host,
 * in that order. The tax rate bypasses save(): choosing an entry hands it straight to its
 * controller.
 */
#include "modules/settings/presentation/business_settings_screen.h"

#include "core/constants/app_modules.h"
#include "lan/inventory_lan_service.h"
#include "modules/settings/presentation/logo_path_preview.h"
#include "repositories/business_profile_repository.h"
#include "services/app_services.h"
#include "services/brand_settings_controller.h"
#include "services/business_profile_state.h"
#include "services/lan_host_startup.h"
#include "services/supplier_catalog_key_pins.h"
#include "services/tax_settings_controller.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/role_labels.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace korvel {

namespace {

// In pixels. The help text under the kind selector is also measured at this width, so a change
// here moves both its limit and its minimum height.
constexpr int fieldWidth = 520;

// The label is returned without a parent; the layout the caller adds it to gives it one.
QLabel* caption(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-weight: 700;"));
    label->setBuddy(buddy);
    return label;
}

/** The tax entries of the selector: none (exempt), 8 % and 16 %, in basis points. */
const QList<std::pair<QString, std::optional<int>>>& taxRates()
{
    // The position in this list is also the row in the combo box: showTaxRate() and
    // chooseTaxRate() translate between the two by index alone. Exempt is an absent value, not a
    // rate of zero.
    static const QList<std::pair<QString, std::optional<int>>> rates
        = {{QStringLiteral("Exento"), std::nullopt}, {QStringLiteral("8%"), 800}, {QStringLiteral("16%"), 1600}};
    return rates;
}

} // namespace

// The form has to be built before the focus proxy is set and before the two show calls at the end,
// because `_name`, `_tax` and the other field pointers are null until buildForm() runs.
BusinessSettingsScreen::BusinessSettingsScreen(AppServices& services, LanHostSync lanHostSync, OpenFileDialog openFile,
                                               QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _lanHostSync(std::move(lanHostSync))
    , _openFile(std::move(openFile))
    , _view(new AsyncView)
    , _pages(new QStackedWidget)
{
    // An empty std::function tests as false, so a caller that passes nothing gets the real host.
    // The lambda keeps a reference to the services, which must therefore outlive the screen.
    if (!_lanHostSync)
        _lanHostSync = [&services](const ModuleSet& modules) { return syncInventoryLanHost(services, modules); };
    setObjectName(QStringLiteral("businessSettingsScreen"));
    setProperty("korvelPage", true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* noRow = new QLabel(QStringLiteral("Primero completa la configuración inicial."));
    noRow->setObjectName(QStringLiteral("noProfileLabel"));
    noRow->setAlignment(Qt::AlignCenter);
    // The order of these two pages matters: showProfile() picks them by number, 0 for the notice
    // and 1 for the form.
    _pages->addWidget(noRow);
    _pages->addWidget(buildForm());
    _view->setContent(_pages);
    outer->addWidget(_view);
    setFocusProxy(_name);

    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &BusinessSettingsScreen::showProfile);
    connect(&services.taxSettingsController(), &SettingsController::changed, this,
            &BusinessSettingsScreen::showTaxRate);
    // The signals above report later changes only, so the state that already exists is drawn once
    // by hand.
    showProfile();
    showTaxRate();
}

QWidget* BusinessSettingsScreen::buildForm()
{
    QScrollArea* scroll = scrollingPage();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(10);
    layout->addWidget(headingLabel(QStringLiteral("Datos del negocio")));

    _name = new QLineEdit;
    _name->setObjectName(QStringLiteral("businessNameLineEdit"));
    _name->setMaximumWidth(fieldWidth);
    layout->addWidget(caption(QStringLiteral("Nombre del negocio"), _name));
    layout->addWidget(_name);
    _nameError = new QLabel;
    _nameError->setObjectName(QStringLiteral("businessNameErrorLabel"));
    _nameError->setStyleSheet(QStringLiteral("color: #FF3D8B;"));
    _nameError->hide();
    layout->addWidget(_nameError);
    connect(_name, &QLineEdit::returnPressed, this, &BusinessSettingsScreen::save);
    // textEdited fires for typing but not for setText(), so the error goes away as soon as the
    // user starts to correct the name.
    connect(_name, &QLineEdit::textEdited, _nameError, &QWidget::hide);

    _logo = new QLineEdit;
    _logo->setObjectName(QStringLiteral("logoPathLineEdit"));
    _logo->setPlaceholderText(QStringLiteral("Elige tu imagen con \"Buscar logo\""));
    auto* browse = new QPushButton(QStringLiteral("Buscar logo"));
    browse->setObjectName(QStringLiteral("pickLogoButton"));
    layout->addWidget(caption(QStringLiteral("Logo del negocio (opcional)"), _logo));
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(_logo, 1);
    logoRow->addWidget(browse);
    auto* logoBox = new QWidget;
    logoBox->setMaximumWidth(fieldWidth + 160);
    logoRow->setContentsMargins(0, 0, 0, 0);
    logoBox->setLayout(logoRow);
    layout->addWidget(logoBox);
    _preview = new LogoPathPreview;
    layout->addWidget(_preview);
    connect(browse, &QPushButton::clicked, this, &BusinessSettingsScreen::pickLogo);
    // textChanged also fires for setText(), which is how a path chosen in pickLogo() reaches the
    // preview. Only the preview gets the trimmed text; the field keeps what was typed.
    connect(_logo, &QLineEdit::textChanged, this, [this](const QString& text) { _preview->setPath(text.trimmed()); });
    connect(_logo, &QLineEdit::returnPressed, this, &BusinessSettingsScreen::save);

    // The kind and tax selectors must both exist before the minimum height below is set, since one
    // is measured from the other.
    layout->addWidget(buildGiroSelector());
    layout->addWidget(buildTaxSection());
    layout->addWidget(buildModules());
    // The bold headings of the kind list make the style measure the box too low: match the tax box.
    _giro->setMinimumHeight(_tax->sizeHint().height());

    _saveButton = new BusyButton(QStringLiteral("Guardar"));
    _saveButton->setObjectName(QStringLiteral("saveBusinessButton"));
    _saveButton->setProperty("primary", true);
    connect(_saveButton, &QPushButton::clicked, this, &BusinessSettingsScreen::save);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(_saveButton);
    layout->addLayout(saveRow);
    layout->addStretch();
    scroll->setWidget(page);
    return scroll;
}

QWidget* BusinessSettingsScreen::buildGiroSelector()
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    // The help text wraps to two lines: room below it keeps it off the next section's edge.
    layout->setContentsMargins(0, 8, 0, 12);
    _giro = new QComboBox;
    _giro->setObjectName(QStringLiteral("giroComboBox"));
    _giro->setMaximumWidth(fieldWidth);
    // A combo box uses a QStandardItemModel by default, and the cast gives access to its items so
    // that single rows can get their own flags and font. Setting another model on the box would
    // make this pointer null.
    auto* model = qobject_cast<QStandardItemModel*>(_giro->model());
    for (BusinessProfileMode mode : {BusinessProfileMode::comercio, BusinessProfileMode::ventaRapida}) {
        // A heading names the profile; only the kinds under it can be chosen.
        _giro->addItem(businessProfileModeLabel(mode));
        // The heading was appended just now, so the last row is its own.
        QStandardItem* headingItem = model->item(_giro->count() - 1);
        headingItem->setFlags(headingItem->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        QFont bold = _giro->font();
        bold.setBold(true);
        headingItem->setFont(bold);
        // Each pass adds the kinds of one profile below its heading. The indentation belongs to
        // the shown text only; the enum value stored as item data is what loadProfile() searches
        // for and save() reads back.
        for (BusinessGiro giro : allBusinessGiros()) {
            if (businessProfileModeOf(giro) == mode)
                _giro->addItem(QStringLiteral("    ") + businessGiroLabel(giro), static_cast<int>(giro));
        }
    }
    layout->addWidget(caption(QStringLiteral("Giro del negocio"), _giro));
    layout->addWidget(_giro);
    auto* help
        = mutedLabel(QStringLiteral("El giro pertenece a un perfil (Comercio con Inventario o Venta Rápida) que decide "
                                    "la interfaz. Cambiarlo NO toca tu selección de módulos."));
    help->setObjectName(QStringLiteral("giroHelpLabel"));
    help->setMaximumWidth(fieldWidth);
    // The scrolling page does not ask a wrapped label for its height at the width it gets: without a floor
    // the two lines were squeezed into one line's room and ran into the box above.
    help->ensurePolished();
    // Polishing first applies the style's font, so the height is measured with the font the label
    // is drawn in.
    help->setMinimumHeight(help->heightForWidth(fieldWidth));
    layout->addWidget(help);
    return box;
}

QWidget* BusinessSettingsScreen::buildTaxSection()
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(headingLabel(QStringLiteral("IVA")));
    layout->addWidget(
        mutedLabel(QStringLiteral("Tasa general para productos nuevos — ya no se captura por producto.")));
    _tax = new QComboBox;
    _tax->setObjectName(QStringLiteral("taxRateComboBox"));
    _tax->setMaximumWidth(220);
    for (const auto& [label, rate] : taxRates())
        _tax->addItem(label);
    layout->addWidget(caption(QStringLiteral("IVA general"), _tax));
    layout->addWidget(_tax);
    // activated fires for a choice by the user and not for setCurrentIndex(), so showTaxRate() can
    // move the selection without saving the rate again.
    connect(_tax, &QComboBox::activated, this, &BusinessSettingsScreen::chooseTaxRate);
    return box;
}

QWidget* BusinessSettingsScreen::buildModules()
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(headingLabel(QStringLiteral("Módulos activos")));
    layout->addWidget(mutedLabel(QStringLiteral("Inventario apagado activa venta rápida: no descuenta stock.")));
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    // Cards fill two columns row by row: the fifth card has index 4 and lands in row 2, column 0,
    // counted from zero.
    int index = 0;
    for (ModuleKey key : moduleListingOrder()) {
        auto* card = new QFrame;
        card->setProperty("card", true);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(12, 8, 12, 8);
        auto* tick = new QCheckBox(moduleKeyLabel(key));
        tick->setObjectName(moduleKeyName(key) + QStringLiteral("ModuleCheckBox"));
        cardLayout->addWidget(tick);
        if (key == ModuleKey::holvano)
            cardLayout->addWidget(mutedLabel(
                QStringLiteral("Habilita la recepción y sincronización de ventas desde la app móvil Korvel Holvane.")));
        // The handler keeps `_modules` equal to the ticked boxes. save() reads that set and never
        // the boxes, so a box without this connection would have no effect on what is stored.
        connect(tick, &QCheckBox::toggled, this, [this, key](bool on) {
            if (on)
                _modules.insert(key);
            else
                _modules.remove(key);
        });
        _moduleBoxes.insert(key, tick);
        grid->addWidget(card, index / 2, index % 2);
        ++index;
    }
    layout->addLayout(grid);
    return box;
}

// Runs at construction and on each change of the profile state. The tests go from least to most
// known: nothing read yet, a failed read, a read without a profile, and a profile to show.
// loadProfile() dereferences the profile and relies on this order.
void BusinessSettingsScreen::showProfile()
{
    const BusinessProfileState& state = _services.businessProfile();
    // Nothing has been read yet: the view stays as it is until the state's next change.
    if (!state.hasValue())
        return;
    if (state.error()) {
        _view->showError(*state.error());
        return;
    }
    _view->showContent();
    // A missing profile is not an error; it shows the notice that asks for the initial setup.
    if (!state.profile()) {
        _pages->setCurrentIndex(0);
        return;
    }
    _pages->setCurrentIndex(1);
    loadProfile();
}

void BusinessSettingsScreen::loadProfile()
{
    // Once filled, the fields are this screen's copy: later writes from elsewhere do not overwrite them.
    if (_loaded)
        return;
    // save() refuses to run until this flag is set, so a form that was never filled cannot
    // overwrite the stored profile.
    _loaded = true;
    const BusinessProfileState& state = _services.businessProfile();
    const BusinessProfile& profile = *state.profile();
    _name->setText(profile.businessName.value_or(QString()));
    const BusinessGiro giro = businessGiroFromStored(profile.businessType);
    _giro->setCurrentIndex(_giro->findData(static_cast<int>(giro)));
    _modules = state.activeModules();
    for (auto it = _moduleBoxes.cbegin(); it != _moduleBoxes.cend(); ++it) {
        // `_modules` already holds the stored set, so the boxes are ticked to match it without
        // their handlers writing into it again.
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(_modules.contains(it.key()));
    }
    _logo->setText(_services.brandSettingsController().state().logoPath.value_or(QString()));
    // Setting an empty text on an empty field emits no textChanged. Without this call the preview
    // would not be told that no logo is stored.
    _preview->setPath(_logo->text().trimmed());
}

// Selects the row whose rate equals the controller's: 1600 selects row 2 and an absent value
// selects row 0. A rate outside the list, such as 1000, matches no row and leaves the selection
// where it was.
void BusinessSettingsScreen::showTaxRate()
{
    const std::optional<int>& rate = _services.taxSettingsController().state();
    const auto& rates = taxRates();
    for (int i = 0; i < rates.size(); ++i) {
        if (rates.at(i).second == rate)
            _tax->setCurrentIndex(i);
    }
}

// The box already shows the new choice when this runs. If the controller throws, showTaxRate()
// puts the selection back to the rate the controller holds.
void BusinessSettingsScreen::chooseTaxRate(int index)
{
    try {
        _services.taxSettingsController().setDefaultTaxRateBps(taxRates().at(index).second);
    } catch (const KorvelError& error) {
        SnackBar::showError(this, error.message());
        showTaxRate();
    }
}

// Only the field and, through it, the preview change here; the path is stored by finishSave().
void BusinessSettingsScreen::pickLogo()
{
    const QString path = _openFile(this, QStringLiteral("Buscar logo"),
                                   QStringLiteral("Imagen del logo (*.png *.jpg *.jpeg *.bmp *.webp)"));
    if (!path.isEmpty())
        _logo->setText(path);
}

// Reached from the button and from Enter in the name and logo fields. True means that the write
// was started, not that it succeeded.
bool BusinessSettingsScreen::save()
{
    // Enter does not pass through the button, so the busy test is needed here to stop a second
    // save while the first one runs.
    if (!_loaded || _saveButton->isBusy())
        return false;
    // Trimmed before the test, so a name made only of spaces counts as empty.
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        _nameError->setText(QStringLiteral("Escribe el nombre del negocio"));
        _nameError->show();
        _name->setFocus();
        return false;
    }
    _nameError->hide();
    // The values are copied now because the write ends later and the fields may change meanwhile;
    // such edits wait for the next save.
    const ModuleSet modules = _modules;
    const BusinessGiro giro = static_cast<BusinessGiro>(_giro->currentData().toInt());
    const QString logoPath = _logo->text();
    // Read before the write: once it has finished, the profile state may already hold the new
    // modules and the change from on to off could no longer be seen.
    const bool supplierImportWasOn = _services.businessProfile().activeModules().contains(ModuleKey::supplierImport);
    // The database function captures plain copies and not the screen; the widgets and services are
    // used only in the follow-up.
    runBusy(_saveButton, QStringLiteral("Guardando..."),
            _services.db().run([modules, name, giro](Repositories& repositories) {
                repositories.businessProfile().updateBusinessSettings(modules, name, giro);
            }),
            [this, modules, logoPath, supplierImportWasOn] {
                // Switching supplier imports off ends the trust in every supplier's key: the next
                // catalogue applied after switching them on again pins its key anew.
                if (supplierImportWasOn && !modules.contains(ModuleKey::supplierImport))
                    forgetSupplierKeys();
                // Reached even when the keys could not be forgotten, because forgetSupplierKeys()
                // shows that error itself and does not pass it on.
                finishSave(modules, logoPath);
            });
    return true;
}

void BusinessSettingsScreen::forgetSupplierKeys()
{
    try {
        SupplierCatalogKeyPins(_services.preferences()).forgetAll();
    } catch (const KorvelError& error) {
        SnackBar::showError(this, error.message());
    }
}

// The last part of a save, run after the profile was written. It works with the values passed in
// and not with `_modules` or the logo field, which may have been edited since. Each failure shows
// its own message and returns, so the success message appears only when the logo and the LAN host
// both went through.
void BusinessSettingsScreen::finishSave(const ModuleSet& modules, const QString& logoPath)
{
    try {
        _services.brandSettingsController().setLogoPath(logoPath);
    } catch (const KorvelError& error) {
        // The profile is stored, the logo is not: say so and leave the LAN host as it was.
        SnackBar::showError(this, error.message());
        return;
    }
    const LanHostState state = _lanHostSync(modules);
    // A host that does not start undoes nothing: the profile and the logo are already stored, and
    // the message says so before it gives the cause.
    if (lanHostFailed(state)) {
        SnackBar::showError(this,
                            QStringLiteral("Datos guardados, pero el host de Korvel Inventario no pudo iniciar: ")
                                + lanHostFailureCause(state, _services.inventoryLan().boundPort())
                                + QStringLiteral("."));
        return;
    }
    SnackBar::show(this, QStringLiteral("Datos del negocio guardados."));
}

} // namespace korvel
