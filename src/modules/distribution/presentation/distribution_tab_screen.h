#pragma once

#include "core/security/korvel_catalog_payload.h"
#include "lan/pending_supplier_catalogs.h"
#include "repositories/distribution_import_preview.h"
#include "shared/widgets/save_public_document.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace korvel {

class AppServices;
class Repositories;

/**
 * "Distribución": opens a supplier's signed catalogue, from a ".kvx" file or one received over the
 * network, shows what it would change in groups, and applies the ticked cost updates and new products;
 * items whose barcode matches a product made by hand are linked to it or created apart, one by one.
 * A catalogue whose supplier is pinned to another signing key is refused; the first write pins the key.
 */
class DistributionTabScreen : public QWidget
{
    Q_OBJECT

public:
    /** Files larger than this are refused before they are read. */
    static constexpr qint64 maxCatalogFileBytes = 32LL * 1024 * 1024;

    explicit DistributionTabScreen(AppServices& services, OpenFileDialog openFile = &askOpenLocation,
                                   QWidget* parent = nullptr);

    /** "Elegir catálogo (.kvx)". */
    void pickFile();
    /** "Revisar" of a catalogue received over the network. */
    void openPendingCatalog(const PendingSupplierCatalog& catalog);
    /** "Aplicar lo seleccionado". */
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OpenedCatalog
    {
        KorvelCatalogPayload payload;
        DistributionImportPreview preview;
    };

    void buildNetworkPanel();
    void chainTabOrder();
    void showOpened(const OpenedCatalog& opened, const std::optional<PendingSupplierCatalog>& pending);
    void closeCatalog();
    void setBusy(bool busy);
    void showError(const QString& message);
    void rebuildPreview();
    QWidget* _summary();
    QWidget* _section(const QString& title, const QString& explanation, const QList<QWidget*>& rows);
    /** A ticked row choice at @p index, whose unticking is kept in @p unticked (a member set). */
    QCheckBox* selectionTick(const QString& text, const QString& objectName, QSet<int>& unticked, int index);
    QList<QWidget*> updateRows();
    QList<QWidget*> newProductRows();
    QList<QWidget*> matchRows();
    QList<QWidget*> reassignmentRows();
    QList<QWidget*> conflictRows();
    void toggleGroup(const QString& key);
    void _linkExisting(int index);
    void _createAsNewAnyway(int index);
    using MatchWrite = std::function<void(Repositories&, const DistributionImportExistingProductMatch&,
                                          const KorvelCatalogPayload&, const std::optional<QString>& pin)>;
    /** Settles the match at @p index with @p write; once written, the match leaves the list and @p done is shown. */
    void resolveMatch(int index, MatchWrite write,
                      std::function<QString(const DistributionImportExistingProductMatch&)> done);
    void removeMatch(const DistributionImportExistingProductMatch& match);
    std::optional<QString> pinnedKeyFor(const KorvelCatalogPayload& payload) const;
    void pinKey(const KorvelCatalogPayload& payload);

    AppServices& _services;
    OpenFileDialog _openFile;
    bool _busy = false;
    std::optional<KorvelCatalogPayload> _catalog;
    DistributionImportPreview _preview;
    std::optional<PendingSupplierCatalog> _pending;
    QSet<int> _untickedUpdates;
    QSet<int> _untickedNewProducts;
    QSet<QString> _expanded;

    QVBoxLayout* _layout = nullptr;
    QWidget* _networkPanel = nullptr;
    QPushButton* _pickButton = nullptr;
    QLabel* _errorLabel = nullptr;
    QProgressBar* _progress = nullptr;
    QWidget* _previewArea = nullptr;
};

} // namespace korvel
