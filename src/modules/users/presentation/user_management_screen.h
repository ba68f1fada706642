#pragma once

#include "database/tables/users_table.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <vector>

class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class Repositories;
class UserTile;

/**
 * "Usuarios": the users in two tabs ("Activos" with the signed-in user's own card first, "Archivados"),
 * each tile opening the actions an administrator may take on that user, and "Nuevo usuario". Every
 * change goes through UserRepository, which decides whether the acting user may make it; a refusal
 * shows its message in the snack bar and stores nothing.
 */
class UserManagementScreen : public QWidget
{
    Q_OBJECT

public:
    /** Builds the page "Actividad del equipo" opens (owners only); the owner activity screen when not given. */
    using PageFactory = std::function<QWidget*()>;

    explicit UserManagementScreen(AppServices& services, PageFactory teamActivity = {}, QWidget* parent = nullptr);

    /** Opens the actions dialog of the listed user with @p userId (nothing when absent or locked). */
    void openUser(const QString& userId);

private:
    void showUsers(const std::vector<User>& users);
    void rebuildLists();
    void fillList(QVBoxLayout* layout, bool active);
    UserTile* addTile(QVBoxLayout* layout, const User& user);
    bool activeOwnerExists() const;
    const User* findUser(const QString& userId) const;

    void runAction(const User& user, int choice, const QString& role, const QSet<QString>& permissions);
    void promptNewPin(const User& user);
    void promptRename(const User& user);
    void promptConfirm(const User& user, int choice);
    /** Runs one change on the worker; its refusal shows unchanged in the snack bar, @p success on success. */
    void applyChange(std::function<void(Repositories&)> change, const QString& success);
    void createUser();

    AppServices& _services;
    PageFactory _teamActivity;
    std::vector<User> _users;
    AsyncView* _view;
    QTabWidget* _tabs;
    QVBoxLayout* _activeLayout;
    QVBoxLayout* _archivedLayout;
    QWidget* _accountCard;
    QPushButton* _teamActivityButton;
};

} // namespace korvel
