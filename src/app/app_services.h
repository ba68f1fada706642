#pragma once

#include "korvel_core_sql/database_worker.h"
#include "repositories/repository_runner.h"

#include <QObject>

#include <memory>

namespace korvel {

/**
 * The container created once in main: it owns the database, its worker thread and every repository,
 * controller and service, each built on first use. Screens receive what they need from it.
 * Destroying it closes the database on the worker and stops the thread.
 */
class AppServices : public QObject
{
    Q_OBJECT

public:
    explicit AppServices(std::unique_ptr<KorvelDatabase> database, QObject* parent = nullptr);
    ~AppServices() override;

    /** Submit work to the repositories (see RepositoryRunner). */
    RepositoryRunner& db() { return _runner; }

private:
    std::unique_ptr<KorvelDatabase> _database;
    DatabaseWorker _worker;
    Repositories _repositories;
    RepositoryRunner _runner;
};

} // namespace korvel
