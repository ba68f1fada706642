#pragma once

#include "repositories/catalog_import_result.h"

#include <QDialog>

namespace korvel {

/** "Importación terminada": one line per figure of the import, and "Entendido" (which has the focus). */
class CatalogImportSummaryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CatalogImportSummaryDialog(const CatalogImportResult& result, QWidget* parent = nullptr);
};

} // namespace korvel
