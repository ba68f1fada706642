/*
 * Draws document numbers from per-device counter rows and formats them as folios. Each claim reads
 * the device's row, or works out a first number when there is none, then stores the following
 * number before returning. The stored documents are therefore scanned only while the counter row
 * is absent, and reading and advancing share one transaction.
 */
#include "database/folio_counter.h"

#include "database/tables/quote_folios_table.h"
#include "database/tables/sale_folios_table.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_core_sql/sql_connection.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace korvel {

namespace {

constexpr qsizetype FolioDigits = 6;

/** The number that the digits of a stored folio spell, when there are any and they fit 64 bits. */
std::optional<qint64> folioNumber(const QString& folio)
{
    // Digits are joined across whatever separates them, so "V000041" gives 41 and "V1-20" gives
    // 120. With no digits the conversion fails, which yields nullopt rather than 0.
    QString digits;
    for (const QChar character : folio) {
        if (character >= u'0' && character <= u'9')
            digits += character;
    }
    bool fits = false;
    const qint64 number = digits.toLongLong(&fits);
    return fits ? std::optional<qint64>(number) : std::nullopt;
}

qint64 successor(qint64 number)
{
    // Checked before adding, since signed overflow is undefined behaviour.
    if (number == std::numeric_limits<qint64>::max())
        throw StateError(QStringLiteral("No se pudo asignar el folio: el contador del dispositivo llegó a su límite."));
    return number + 1;
}

/** The first number of a device without a counter row: one past the largest of its folios in documentTable. */
auto afterStoredFolios(SqlConnection& connection, QLatin1StringView documentTable, const QString& deviceId)
{
    // The device id and connection are captured by reference, so the lambda must run while both
    // still exist; claim() uses it within the same expression.
    return [&connection, documentTable, &deviceId] {
        // Starting at 0 makes a device without readable folios begin at 1.
        qint64 largest = 0;
        const QString sql
            = QLatin1StringView("SELECT folio FROM ") + documentTable + QLatin1StringView(" WHERE device_id = ?");
        connection.query(sql, {deviceId}, [&](const SqlRow& row) {
            if (const std::optional<qint64> number = folioNumber(row.value(0).toText()))
                largest = std::max(largest, *number);
        });
        return successor(largest);
    };
}

/** Draws the number under key from Table's counter; firstNumber gives it when the key has no row yet. */
template <typename Table, typename FirstNumber>
qint64 drawNumber(SqlConnection& connection, const QString& key, FirstNumber firstNumber)
{
    const Table table;
    const auto counter = connection.selectOne<Table>(QLatin1StringView("SELECT * FROM ") + table.actualTableName()
                                                         + QLatin1StringView(" WHERE device_id = ?"),
                                                     {key});
    // firstNumber is called only when no row exists, so an existing counter costs no document
    // scan.
    const qint64 number = counter ? counter->nextValue : firstNumber();
    // The row holds the next number, not the one returned: drawing 42 stores 43. Because
    // successor() throws at the 64-bit maximum, that value itself is never handed out.
    connection.upsert(table, Table::Companion::insert(key, successor(number)));
    return number;
}

QString formatFolio(QChar letter, qint64 number)
{
    // Padding never truncates: 42 with 'V' gives "V000042", 1234567 gives "V1234567".
    return letter + QString::number(number).rightJustified(FolioDigits, u'0');
}

} // namespace

FolioCounter::FolioCounter(SqlConnection& connection)
    : _connection(connection)
{ }

QString FolioCounter::claim(FolioSeries series, const QString& deviceId)
{
    return _connection.transaction([&] {
        switch (series) {
        case FolioSeries::Sale:
            return formatFolio(
                u'V',
                drawNumber<SaleFoliosTable>(_connection, deviceId,
                                            afterStoredFolios(_connection, QLatin1StringView("sales"), deviceId)));
        case FolioSeries::Layaway:
            // The key prefix keeps this count apart from the sales row of the same device in the
            // shared table.
            return formatFolio(
                u'A',
                drawNumber<SaleFoliosTable>(_connection, QLatin1StringView("layaway:") + deviceId, [] { return 1; }));
        case FolioSeries::Quote:
            return formatFolio(
                u'C',
                drawNumber<QuoteFoliosTable>(_connection, deviceId,
                                             afterStoredFolios(_connection, QLatin1StringView("quotes"), deviceId)));
        }
        // Reached only by a value outside the enumerators.
        throw ArgumentError(QStringLiteral("Serie de folios desconocida."));
    });
}

} // namespace korvel
