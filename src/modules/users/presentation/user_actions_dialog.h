#pragma once

#include "database/tables/users_table.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>

class QCheckBox;
class QComboBox;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace korvel {

/**
 * What an administrator may do to one listed user: pick the role and the permission keys (in five
 * groups), or leave for one of the other actions. Nothing is stored here: the caller reads choice(),
 * selectedRole() and permissions() once the dialog closes.
 */
class UserActionsDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Choice
    {
        Cancel,
        Save,
        ChangePin,
        Rename,
        Archive,
        Reactivate,
        Delete
    };

    /** What the acting user may do to this user; decides the roles and buttons offered. */
    struct Rights
    {
        bool mayManageOwners = false;
        bool mayManageUser = false;
        bool mayDeleteUser = false;
    };

    /** One titled group of permission keys, in the order shown. */
    struct PermissionGroup
    {
        QString title;
        QString description;
        QStringList keys;
    };
    /** The five groups; every permission key is in exactly one. */
    static const QList<PermissionGroup>& permissionGroups();

    UserActionsDialog(const User& user, Rights rights, QWidget* parent = nullptr);

    Choice choice() const { return _choice; }
    QString selectedRole() const;
    const QSet<QString>& permissions() const { return _permissions; }

    /** "Aplicar recomendados para …": the set becomes exactly the selected role's recommended keys. */
    void applyRecommended();

private:
    QWidget* buildRoleSection(const User& user, bool mayManageOwners);
    QWidget* buildPermissionSection();
    QWidget* buildButtons(const User& user, Rights rights);
    void addButton(QLayout* layout, const QString& objectName, const QString& text, Choice choice,
                   const QString& colour = {});
    void showRole();
    void finishWith(Choice choice);

    Choice _choice = Choice::Cancel;
    QSet<QString> _permissions;
    QComboBox* _role = nullptr;
    QWidget* _adminLine = nullptr;
    QWidget* _permissionSection = nullptr;
    QPushButton* _recommendedButton = nullptr;
    QHash<QString, QCheckBox*> _boxes;
};

} // namespace korvel
