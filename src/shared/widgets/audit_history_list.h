#pragma once

#include "database/tables/audit_logs_table.h"

#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace korvel {

class AsyncView;
class RepositoryRunner;

/**
 * The change history of one thing (a product, a family), newest first, kept live: a change recorded
 * anywhere while it is shown appears at once. It does not scroll by itself; the hosting screen does.
 */
class AuditHistoryList : public QWidget
{
    Q_OBJECT

public:
    AuditHistoryList(RepositoryRunner& db, const QString& entityType, const QString& entityId,
                     QWidget* parent = nullptr);

    /**
     * The texts of one entry: the bold title, then the optional change line and the time. Values read as
     * an owner reads them (money, percents, modes in words); the stored row is not changed.
     */
    struct EntryTexts
    {
        QString title;
        QString change;
        QString time;
    };
    static EntryTexts entryTexts(const AuditLog& row);
    /** The label of a stored field name ("salePriceCents" reads "Precio de venta"); others as stored. */
    static QString fieldLabel(const QString& fieldName);

private:
    void showRows(const std::vector<AuditLog>& rows);

    AsyncView* _view;
};

} // namespace korvel
