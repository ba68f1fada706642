#pragma once

#include <QString>
#include <QTemporaryDir>

namespace korvel::test {

/** A temporary folder removed with the test; filePath() names files inside it. */
class TempFolder
{
public:
    TempFolder() = default;

    QString path() const { return _dir.path(); }
    QString filePath(const QString& name) const { return _dir.filePath(name); }

private:
    QTemporaryDir _dir;
};

} // namespace korvel::test
