#pragma once

#include "korvel_errors/korvel_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace korvel {

/** A workbook that holds more text than the reader keeps; its message is the Spanish refusal. */
class XlsxTooLarge : public KorvelError
{
public:
    XlsxTooLarge();
};

/**
 * The first sheet of a workbook as texts: its first row whole, and the later rows holding only the
 * columns picked from that first row, so a stray cell far to the right costs nothing.
 */
struct XlsxSheet
{
    /** False when the workbook names no sheet at all. */
    bool exists = false;
    /** False when the sheet has no row at all. */
    bool hasHeader = false;
    /** The first row, each cell at its column. */
    QStringList header;
    /** The sheet columns kept for the later rows, as picked from the header; -1 keeps a cell that stays empty. */
    QList<int> columns;
    /** The rows after the first, in document order: cell k holds the text of column columns[k]; trailing empty
     * cells are left out. */
    std::vector<QStringList> rows;
    /**
     * Per later row, bit k set when cell k held a number rather than text (its text is then the number's
     * ordinary decimal form, binary noise and all: 2.4899999999999998). Only the first 64 kept cells are marked.
     */
    std::vector<quint64> numberCells;
    /** True when the sheet holds more rows than the reader was asked to keep (the rest were not read). */
    bool truncated = false;
};

/**
 * Reads the cells of an .xlsx workbook (a zip of XML parts) with libzip and QXmlStreamReader: the first
 * sheet in the workbook's own order, its shared and inline strings, numbers in their ordinary text form
 * (7501031311309, never 7.50103E+12), each cell placed at the column its reference names.
 *
 * Each part is streamed, its comments skipped before the XML reader sees them; one that inflates beyond
 * MaxPartBytes, holds a token (a cell, a tag) that goes on for a megabyte or comments of a megabyte in all
 * throws XlsxTooLarge.
 * One that holds a document type declaration (no entity is ever expanded), is not well-formed XML, ends
 * before its root element closes, nests elements deeper than MaxElementDepth, or points to a shared string
 * that does not exist makes the read fail, and so does a first sheet whose relation leads to a part that is
 * no sheet (the workbook itself, its relations). Cell
 * texts are kept as written: a text beginning with "=" is not a formula to this reader.
 *
 * What it holds is bounded whatever the workbook: at most MaxSharedStrings shared strings, no cell text
 * longer than MaxCellCharacters (the most a spreadsheet cell holds), and at most MaxHeldCharacters
 * characters of text in all; beyond them it throws XlsxTooLarge.
 */
class XlsxReader
{
public:
    static constexpr qint64 MaxPartBytes = 300LL * 1024 * 1024;
    static constexpr qsizetype MaxSharedStrings = 1'000'000;
    static constexpr qsizetype MaxCellCharacters = 32'767;
    /** Shared strings and kept cells together; a catalogue of 100,000 products needs about a third of it. */
    static constexpr qsizetype MaxHeldCharacters = 16 * 1024 * 1024;
    /** Elements open at once in any part: a worksheet needs about seven (worksheet, sheetData, row, c, is, r,
     * t), its extensions a few more. */
    static constexpr int MaxElementDepth = 64;

    /** Chooses, from the first row's texts (each at its column), the columns the later rows keep. */
    using ColumnPicker = std::function<QList<int>(const QStringList& header)>;

    /**
     * The first sheet of the workbook in @p bytes, keeping at most @p maxRows rows (the first included) and,
     * after the first, only the columns @p pick chooses. Throws XlsxTooLarge beyond the reader's bounds, and
     * KorvelError with a short technical reason when the workbook cannot be read.
     */
    static XlsxSheet firstSheet(const QByteArray& bytes, qsizetype maxRows, const ColumnPicker& pick);

    /** The column index of a cell reference ("A1" gives 0, "AB12" gives 27); -1 without letters. */
    static int columnOf(QStringView reference);
};

} // namespace korvel
