#pragma once

#include <QWidget>
#include <vector>

class QTabWidget;

namespace korvel {

class AppServices;

/**
 * The "Reportes" tab of the main window: the day's summary of every register and the shift history,
 * and, while "Reportes avanzados" is on, the range reports with their CSV export, the products without
 * sales and the sales by weekday. The tabs follow the module as soon as the business profile changes.
 */
class ReportsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ReportsScreen(AppServices& services, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return _tabs; }
    /** Where the CSV export writes (the user's Documents folder when empty); for tests. */
    void setDocumentsFolder(const QString& folder);

private:
    void rebuildTabs();

    AppServices& _services;
    QTabWidget* _tabs;
    /** Whether the detailed tabs are shown; nothing before the first build. */
    int _detailed = -1;
    QString _documentsFolder;
    /** The range reports, stale products and weekday tabs while the module is on; owned by _tabs. */
    std::vector<QWidget*> _detailedPages;
};

} // namespace korvel
