#pragma once

#include "database/tables/business_profiles_table.h"

#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <functional>
#include <optional>

namespace korvel {

class KorvelError;
class RepositoryRunner;

/** One entry of the route table: a plain path and what builds its page. */
struct Route
{
    QString path;
    std::function<QWidget*()> build;
};

/**
 * Which top-level page the window shows. Every navigation first reads the business profile afresh
 * on the database worker and applies onboardingRedirect(); the router also re-evaluates the current
 * location whenever the profile row changes. Pages live in this stacked widget; the page of a
 * location is built when it is entered and deleted when it is left.
 *
 * Until the first read answers (the database opens, and upgrades an older file), the loading page
 * (StartupLoadingPage) shows. A failed profile read never moves an installation that already has a
 * location: it writes the debug line and stays. Before the first good read it shows the failed-start
 * page (StartupFailurePage) and reads again on the next profile change or after a short delay; not for
 * a file written by a newer version, which this version can never open.
 */
class Router : public QStackedWidget
{
    Q_OBJECT

public:
    /** How long the router waits before reading again after a failed first read, in milliseconds. */
    static constexpr int RetryDelayMs = 2000;

    Router(RepositoryRunner& db, QList<Route> routes, QString initialLocation, QWidget* parent = nullptr);

    /** Replaces the route table (before start()). */
    void setRoutes(QList<Route> routes) { _routes = std::move(routes); }
    /** Goes to the initial location and starts following the profile row. */
    void start();
    /** Navigates to @p location, after the redirect. */
    void go(const QString& location);

    /** The location shown, or an empty text before the first page (and while the error page shows). */
    const QString& location() const { return _location; }
    /** The page of the current location, or nullptr. */
    QWidget* currentPage() const { return _page; }
    /** What the window shows until the data is open. */
    class StartupLoadingPage* loadingPage() const { return _loadingPage; }
    /** The failure's message on screen, or an empty text. */
    QString errorText() const;
    /**
     * Runs @p work once the first page shows, which is once the data opened: at once if one already
     * shows, else when it does (after the failed-start page, once its cause is put right). Never while
     * @p context is gone.
     */
    void whenDataOpen(QObject* context, std::function<void()> work);

Q_SIGNALS:
    void locationChanged(const QString& location);

private:
    void resolve(const QString& requested, const std::optional<BusinessProfile>& profile);
    void fail(const QString& requested, const KorvelError& error);
    void show(const QString& location);
    const Route* route(const QString& location) const;

    RepositoryRunner& _db;
    QList<Route> _routes;
    QString _initialLocation;
    QString _location;
    /** Where the newest navigation wanted to go; re-evaluated on profile changes. */
    QString _requested;
    quint64 _navigation = 0;
    QPointer<QWidget> _page;
    class StartupFailurePage* _errorPage;
    class StartupLoadingPage* _loadingPage;
};

} // namespace korvel
