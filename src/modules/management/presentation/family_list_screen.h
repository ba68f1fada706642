#pragma once

#include "database/tables/families_table.h"

#include <QWidget>
#include <vector>

class QLabel;
class QListWidget;

namespace korvel {

class AppServices;
class AsyncView;

/**
 * The "Familia (F7)" tab: the families that are not archived, by name, with their inventory mode.
 * Arrows move the highlight (held at the first and last family), Enter opens the highlighted family's
 * detail, F12 opens the form for a new one. The keys act only while the tab is shown and nothing
 * covers it; with no families only F12 is taken. The list keeps no focus of its own: the management
 * frame keeps it, so its F1 and Escape stay in charge.
 */
class FamilyListScreen : public QWidget
{
    Q_OBJECT

public:
    explicit FamilyListScreen(AppServices& services, QWidget* parent = nullptr);

    /** The highlighted row, held inside the list; -1 while it is empty. */
    int highlighted() const;

    /** The text shown under a family's name for its inventory mode. */
    static QString modeText(const QString& inventoryMode);

private:
    void bindKeys();
    void showFamilies(const std::vector<Family>& families);
    bool moveHighlight(int step);
    bool openHighlighted();
    void openFamily(int row);
    void openNewFamily();

    AppServices& _services;
    AsyncView* _view;
    QLabel* _empty;
    QListWidget* _list;
    std::vector<Family> _families;
    int _highlight = 0;
};

} // namespace korvel
