#pragma once

#include "repositories/catalog_import_options.h"
#include "repositories/catalog_import_result.h"
#include "shared/widgets/save_public_document.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

class QProgressBar;
class QPushButton;

namespace korvel {

class AppServices;
class CatalogImportJob;
class Repositories;

/**
 * "Catálogo" in "Gestión": exports the catalogue configuration file (.kvc), imports such a file and
 * imports another program's spreadsheet export (.xlsx). Each import asks which data to take, runs in
 * chunks that leave the till responsive, and ends with the summary dialog over the root navigator.
 * While an action runs, its three buttons are disabled and an indeterminate progress bar shows.
 */
class CatalogTransferScreen : public QWidget
{
    Q_OBJECT

public:
    /** The dialogs the screen asks through, replaceable in tests. */
    struct Dialogs
    {
        OpenFileDialog openFile = &askOpenLocation;
        SaveLocationDialog saveLocation = &askSaveLocation;
        std::function<std::optional<NativeImportOptions>(QWidget*)> nativeOptions;
        std::function<std::optional<SpreadsheetImportOptions>(QWidget*, std::optional<double>)> spreadsheetOptions;
        std::function<QDateTime()> now = &QDateTime::currentDateTime;
    };

    explicit CatalogTransferScreen(AppServices& services, QWidget* parent = nullptr);
    CatalogTransferScreen(AppServices& services, Dialogs dialogs, QWidget* parent = nullptr);

    /** "Exportar catálogo". */
    void exportCatalogue();
    /** "Importar catálogo": a configuration file. */
    void importCatalogue();
    /** "Importar desde Excel (.xlsx)". */
    void importSpreadsheet();

    bool isBusy() const { return _busy; }

private:
    using Prepare = std::function<std::unique_ptr<CatalogImportJob>(Repositories&)>;

    void runImport(Prepare prepare);
    void showImportSummary(const CatalogImportResult& result);
    void setBusy(bool busy);

    AppServices& _services;
    Dialogs _dialogs;
    bool _busy = false;
    QPushButton* _exportButton;
    QPushButton* _importButton;
    QPushButton* _spreadsheetButton;
    QProgressBar* _progress;
};

} // namespace korvel
