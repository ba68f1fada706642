#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace korvel {

/** The first sheet of a workbook as texts: rows in document order, each cell at its column. */
struct XlsxSheet
{
    /** False when the workbook names no sheet at all. */
    bool exists = false;
    std::vector<QStringList> rows;
    /** True when the sheet holds more rows than the reader was asked to keep (the rest were not read). */
    bool truncated = false;
};

/**
 * Reads the cells of an .xlsx workbook (a zip of XML parts) with libzip and QXmlStreamReader: the first
 * sheet in the workbook's own order, its shared and inline strings, numbers in their ordinary text form
 * (7501031311309, never 7.50103E+12), each cell placed at the column its reference names.
 *
 * Each part is streamed; one that inflates beyond MaxPartBytes, holds a document type declaration
 * (no entity is ever expanded), is not well-formed XML, or points to a shared string that does not
 * exist makes the read fail. Cell texts are kept as written: a text beginning with "=" is not a formula
 * to this reader.
 */
class XlsxReader
{
public:
    static constexpr qint64 MaxPartBytes = 300LL * 1024 * 1024;

    /**
     * The first sheet of the workbook in @p bytes, keeping at most @p maxRows rows. Throws KorvelError with a
     * short technical reason when the workbook cannot be read.
     */
    static XlsxSheet firstSheet(const QByteArray& bytes, qsizetype maxRows);

    /** The column index of a cell reference ("A1" gives 0, "AB12" gives 27); -1 without letters. */
    static int columnOf(QStringView reference);
};

} // namespace korvel
