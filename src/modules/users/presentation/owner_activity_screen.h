#pragma once

#include "repositories/movement_entry.h"

#include <QWidget>
#include <vector>

class QLabel;
class QListWidget;
class QStackedWidget;

namespace korvel {

class AppServices;
class AsyncView;
template <typename Result> class WatchQuery;

/**
 * "Actividad del equipo": the sensitive changes other users made (prices, creations, archiving,
 * manual stock adjustments), newest first, kept live. Only an owner sees it; anybody else gets
 * "Esta sección es exclusiva del Dueño." and nothing is read. Follows the signed-in user's role.
 */
class OwnerActivityScreen : public QWidget
{
    Q_OBJECT

public:
    explicit OwnerActivityScreen(AppServices& services, QWidget* parent = nullptr);

    /** The lines under the title of one entry: who and when, the product, the values before and after. */
    static QStringList entryLines(const MovementEntry& entry);

private:
    void followRole();
    void showRows(const std::vector<MovementEntry>& rows);

    AppServices& _services;
    QStackedWidget* _pages;
    AsyncView* _view;
    QListWidget* _list;
    QLabel* _empty;
    WatchQuery<std::vector<MovementEntry>>* _watch = nullptr;
};

} // namespace korvel
