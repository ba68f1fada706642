// How GoogleTest prints Qt values in failure messages. Force-included into every test source (as part
// of the test programs' precompiled header) so every translation unit sees the same printers.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QStringList& value, std::ostream* out)
{
    *out << '[';
    for (qsizetype i = 0; i < value.size(); ++i)
        *out << (i == 0 ? "" : ", ") << '"' << value[i].toStdString() << '"';
    *out << ']';
}

inline void PrintTo(const QByteArray& value, std::ostream* out)
{
    *out << "QByteArray(" << value.toHex().toStdString() << ')';
}

inline void PrintTo(const QDateTime& value, std::ostream* out)
{
    *out << value.toString(Qt::ISODateWithMs).toStdString();
}
