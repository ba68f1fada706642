#pragma once

#include <QSet>
#include <QString>

namespace korvel {

/** The tables written by one committed transaction (or one statement outside a transaction). */
class TableChanges
{
public:
    TableChanges() = default;
    explicit TableChanges(QSet<QString> tables)
        : _tables(std::move(tables))
    { }

    void add(const QString& table) { _tables.insert(table); }
    bool contains(const QString& table) const { return _tables.contains(table); }
    bool intersects(const QSet<QString>& tables) const { return _tables.intersects(tables); }
    bool isEmpty() const { return _tables.isEmpty(); }
    const QSet<QString>& tables() const { return _tables; }

private:
    QSet<QString> _tables;
};

} // namespace korvel
