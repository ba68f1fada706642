#pragma once

#include "shared/widgets/save_public_document.h"

#include <QDate>
#include <QWidget>

class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace korvel {

class AppServices;
class KorvelError;
struct MedicineCatalogImportResult;

/**
 * The "Catálogo de medicamentos" menu of the medicines tab: "Exportar catálogo .kvm" saves the medicine
 * catalogue file (medicamentos_YYYYMMDD.kvm); "Importar catálogo .kvm", offered to whoever may create,
 * edit and reprice products, reads one with or without its lots. While either runs, a small progress
 * indicator stands in for the button.
 */
class MedicineCatalogMenu : public QWidget
{
    Q_OBJECT

public:
    explicit MedicineCatalogMenu(AppServices& services, QWidget* parent = nullptr);

    /** Replaces the platform's file dialogs (tests answer them). */
    void setFileDialogs(SaveLocationDialog save, OpenFileDialog open);

    QPushButton* button() const { return _button; }
    bool isBusy() const { return _busy; }
    /** Whether the signed-in user may import now (with the lots when @p restoreBatches). */
    bool mayImport(bool restoreBatches = false) const;

    /** The suggested file name for the export on @p day: "medicamentos_20270331.kvm". */
    static QString suggestedFileName(const QDate& day);

private:
    void setBusy(bool busy);
    void exportCatalog();
    void importCatalog();
    /** "Importar medicamentos": true to go on, with the check box's value in @p restoreBatches. */
    bool askImportMode(bool& restoreBatches);
    void showImportDone(const MedicineCatalogImportResult& result, bool restoreBatches);
    void failImport(const KorvelError& error);

    AppServices& _services;
    SaveLocationDialog _saveDialog = &askSaveLocation;
    OpenFileDialog _openDialog = &askOpenLocation;
    QStackedWidget* _stack;
    QPushButton* _button;
    QMenu* _menu;
    QAction* _import;
    QProgressBar* _busyIndicator;
    bool _busy = false;
};

} // namespace korvel
