#pragma once

#include "core/constants/business_types.h"
#include "core/constants/module_set.h"
#include "lan/sync_inventory_lan_host.h"
#include "shared/widgets/save_public_document.h"

#include <QHash>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace korvel {

class AppServices;
class AsyncView;
class BusyButton;
class LogoPathPreview;

/**
 * "Datos del negocio": the business name, the ticket logo, the kind of business, the general tax rate
 * of new products and the active modules. The fields are filled once from the stored profile and then
 * edited here; "Guardar" writes the profile and the logo path and restarts the LAN host with the saved
 * modules. The tax rate is saved as soon as it is chosen.
 */
class BusinessSettingsScreen : public QWidget
{
    Q_OBJECT

public:
    /** Restarts the LAN host with the modules just saved. */
    using LanHostSync = std::function<LanHostState(const ModuleSet& modules)>;

    /** Without @p lanHostSync the real host is restarted (syncInventoryLanHost). */
    explicit BusinessSettingsScreen(AppServices& services, LanHostSync lanHostSync = {},
                                    OpenFileDialog openFile = &askOpenLocation, QWidget* parent = nullptr);

    /** "Guardar": validates the name, then saves; answers whether the save started. */
    bool save();
    /** "Buscar logo": the chosen image's path goes to the logo field; a cancelled dialog changes nothing. */
    void pickLogo();

private:
    QWidget* buildForm();
    QWidget* buildGiroSelector();
    QWidget* buildTaxSection();
    QWidget* buildModules();
    void showProfile();
    void loadProfile();
    void showTaxRate();
    void chooseTaxRate(int index);
    void forgetSupplierKeys();
    void finishSave(const ModuleSet& modules, const QString& logoPath);

    AppServices& _services;
    LanHostSync _lanHostSync;
    OpenFileDialog _openFile;
    bool _loaded = false;
    ModuleSet _modules;
    AsyncView* _view;
    QStackedWidget* _pages;
    QLineEdit* _name = nullptr;
    QLabel* _nameError = nullptr;
    QLineEdit* _logo = nullptr;
    LogoPathPreview* _preview = nullptr;
    QComboBox* _giro = nullptr;
    QComboBox* _tax = nullptr;
    QHash<ModuleKey, QCheckBox*> _moduleBoxes;
    BusyButton* _saveButton = nullptr;
};

} // namespace korvel
