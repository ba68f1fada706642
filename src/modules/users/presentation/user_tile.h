#pragma once

#include "database/tables/users_table.h"

#include <QPushButton>

namespace korvel {

/**
 * One user in the list: a person icon, the name in bold and the role (" · Inactivo" when archived).
 * A locked tile (an owner seen by a non-owner) is disabled.
 */
class UserTile : public QPushButton
{
    Q_OBJECT

public:
    UserTile(const User& user, bool locked, QWidget* parent = nullptr);

    const QString& userId() const { return _userId; }
    /** The subtitle line: the role label, and " · Inactivo" for an archived user. */
    static QString subtitle(const User& user);

private:
    QString _userId;
};

} // namespace korvel
