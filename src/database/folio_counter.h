#pragma once

#include <QString>

namespace korvel {

class SqlConnection;

/** The document series whose numbers a device draws from its folio counters. */
enum class FolioSeries
{
    Sale, ///< "V" folios, counted in sale_folios under the device id.
    Layaway, ///< "A" folios, counted in sale_folios under "layaway:" and the device id.
    Quote, ///< "C" folios, counted in quote_folios under the device id.
};

/**
 * Hands out each device's next document folio: the series letter followed by the number, zero-padded
 * to six digits (a longer number is written whole). The counter row of the device holds the number of
 * the next claim. A device without a counter row starts at 1 for layaways, and for sales and quotes
 * continues after the largest number among its stored folios of that series, so a device whose
 * documents predate the counter (or whose counter was lost) keeps its sequence.
 *
 * Call claim() inside the transaction that writes the document: a write that fails then leaves the
 * counter as it was, and the next document takes the same number.
 */
class FolioCounter
{
public:
    /** A counter on connection, which must outlive it. */
    explicit FolioCounter(SqlConnection& connection);

    /**
     * Claims the next folio of series for deviceId and advances the device's counter by one.
     * Stored folios are read by their digits alone (every other character dropped); a folio with no
     * digits, or whose digits do not fit a signed 64-bit number, is skipped.
     * Throws StateError when the number would pass the largest 64-bit number, and what the
     * connection throws.
     */
    QString claim(FolioSeries series, const QString& deviceId);

private:
    SqlConnection& _connection;
};

} // namespace korvel
