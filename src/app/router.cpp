#include "app/router.h"

#include "app/onboarding_redirect.h"
#include "app/startup_failure_page.h"
#include "app/startup_loading_page.h"
#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/sql_error.h"
#include "repositories/business_profile_repository.h"
#include "repositories/repository_runner.h"

#include <QDebug>
#include <QTimer>

namespace korvel {

namespace {

bool isOnboardingCompleted(const std::optional<BusinessProfile>& profile)
{
    return profile.has_value() && profile->onboardingCompleted;
}

} // namespace

Router::Router(RepositoryRunner& db, QList<Route> routes, QString initialLocation, QWidget* parent)
    : QStackedWidget(parent)
    , _db(db)
    , _routes(std::move(routes))
    , _initialLocation(std::move(initialLocation))
    , _errorPage(new StartupFailurePage)
{
    setObjectName(QStringLiteral("router"));
    // Until the first read answers, the opening (an upgrade, perhaps) shows its progress, not an empty failure.
    _loadingPage = new StartupLoadingPage;
    addWidget(_loadingPage);
    addWidget(_errorPage);
}

void Router::start()
{
    go(_initialLocation);
    // Every committed change of the profile row re-evaluates where the window stands.
    _db.watch<std::optional<BusinessProfile>>(
        BusinessProfileRepository::profileTables(), this,
        [](Repositories& repositories) { return repositories.businessProfile().getProfile(); },
        [this](const std::optional<BusinessProfile>& profile) {
            resolve(_location.isEmpty() ? _requested : _location, profile);
        },
        [this](const KorvelError& error) { fail(_location.isEmpty() ? _requested : _location, error); });
}

void Router::go(const QString& location)
{
    const quint64 navigation = ++_navigation;
    _requested = location;
    deliver(
        _db.run([](Repositories& repositories) { return repositories.businessProfile().getProfile(); }), this,
        [this, navigation, location](const std::optional<BusinessProfile>& profile) {
            if (navigation == _navigation)
                resolve(location, profile);
        },
        [this, navigation, location](const KorvelError& error) {
            if (navigation == _navigation)
                fail(location, error);
        });
}

void Router::resolve(const QString& requested, const std::optional<BusinessProfile>& profile)
{
    show(onboardingRedirect(requested, isOnboardingCompleted(profile)).value_or(requested));
}

void Router::fail(const QString& requested, const KorvelError& error)
{
    qDebug().noquote() << QStringLiteral("No se pudo leer perfil del negocio al iniciar: ") + error.message();
    if (!_location.isEmpty())
        return; // an installation never leaves its place, least of all for onboarding, on a failed read
    _requested = requested;
    _errorPage->showError(error);
    setCurrentWidget(_errorPage);
    _errorPage->setFocus();
    // A file of a newer version stays so while this version runs, and a damaged file or a log set aside
    // is left alone until the next start: reading it again changes nothing.
    if (dynamic_cast<const NewerSchemaError*>(&error) != nullptr
        || dynamic_cast<const DatabaseFileError*>(&error) != nullptr)
        return;
    QTimer::singleShot(RetryDelayMs, this, [this, navigation = _navigation] {
        if (_location.isEmpty() && navigation == _navigation)
            go(_requested);
    });
}

void Router::whenDataOpen(QObject* context, std::function<void()> work)
{
    if (!_location.isEmpty()) {
        work();
        return;
    }
    // Deleted with its first run, so the work runs once however often the location changes afterwards.
    auto* waiting = new QObject(context);
    connect(this, &Router::locationChanged, waiting, [waiting, work = std::move(work)]() mutable {
        const std::function<void()> run = std::move(work);
        delete waiting;
        run();
    });
}

QString Router::errorText() const
{
    return currentWidget() == _errorPage ? _errorPage->message() : QString();
}

const Route* Router::route(const QString& location) const
{
    const QString path = location.left(location.indexOf(u'?'));
    for (const Route& candidate : _routes) {
        if (candidate.path == path)
            return &candidate;
    }
    return nullptr;
}

void Router::show(const QString& location)
{
    if (location == _location && _page != nullptr)
        return;
    const Route* target = route(location);
    if (target == nullptr) {
        qWarning().noquote() << "No route for" << location;
        return;
    }
    QWidget* previous = _page;
    _page = target->build();
    addWidget(_page);
    setCurrentWidget(_page);
    _location = location;
    _requested = location;
    if (previous != nullptr) {
        removeWidget(previous);
        previous->deleteLater(); // navigation is often asked from inside the page that is left
    }
    _page->setFocus(Qt::OtherFocusReason);
    Q_EMIT locationChanged(_location);
}

} // namespace korvel
