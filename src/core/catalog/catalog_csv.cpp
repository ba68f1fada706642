/*
 * Writes single CSV cells and reads a whole CSV text back into records. Reading takes two passes
 * through the same state machine: one scanner walks the text from the start, noting where each
 * record lies and throwing on an unclosed quote, then a fresh scanner per span builds the cells,
 * with the spans shared out over threads. As both passes run the same code, they agree on where a
 * record ends. Line counting shares only the line break helpers with the scanner and ignores
 * quotes.
 */
#include "core/catalog/catalog_csv.h"

#include "core/utils/parallel_ranges.h"
#include "korvel_errors/korvel_error.h"

namespace korvel {

namespace {

constexpr QChar Quote = u'"';
constexpr QChar Comma = u',';
constexpr QChar LineFeed = u'\n';
constexpr QChar CarriageReturn = u'\r';
constexpr QChar ByteOrderMark = QChar(0xFEFF);

bool isBreak(QChar c)
{
    return c == LineFeed || c == CarriageReturn;
}

/** The length of the line break at @p i (1 or 2 for a carriage return plus line feed). */
qsizetype breakLength(QStringView text, qsizetype i)
{
    // Expects a break character at i. The pair counts as one break only in this order: a line feed
    // followed by a carriage return is two breaks of length 1.
    return text[i] == CarriageReturn && i + 1 < text.size() && text[i + 1] == LineFeed ? 2 : 1;
}

[[noreturn]] void throwUnclosedQuote(int line)
{
    throw ArgumentError(QStringLiteral("El catálogo tiene comillas sin cerrar en la línea ") + QString::number(line)
                        + QStringLiteral("."));
}

/** Where one record lies in the text: from its first character up to the next record. */
struct RecordSpan
{
    qsizetype begin = 0;
    qsizetype end = 0;
    // Seeds the scanner that later builds this record alone, so its line stays that of the whole
    // text.
    int line = 0;
};

/**
 * Walks one text record by record, keeping the line count. Finding where records lie (which checks the
 * quotes) and building their cells are separate passes, so the second can run on many threads.
 */
class RecordScanner
{
public:
    RecordScanner(QStringView text, int firstLine)
        : _text(text)
        , _line(firstLine)
    { }

    std::vector<RecordSpan> spans()
    {
        std::vector<RecordSpan> spans;
        while (_pos < _text.size()) {
            RecordSpan span {.begin = _pos, .end = 0, .line = _line};
            next<false>();
            span.end = _pos;
            spans.push_back(span);
        }
        return spans;
    }

    CatalogCsvRecord record() { return next<true>(); }

private:
    /** Reads one record; only a building pass keeps its cells. */
    template <bool Build> CatalogCsvRecord next()
    {
        CatalogCsvRecord record {.line = _line, .cells = {}, .blank = true};
        QString cell;
        bool inQuotes = false;
        // Only a quote that is the first character of its cell lets the cell run on over line
        // breaks.
        bool cellOpenedWithQuote = false;
        bool cellStarted = false;
        int quoteLine = _line;
        // Plain characters are copied a run at a time, up to the next quote, comma or line break.
        qsizetype runStart = _pos;
        const auto takeRun = [&] {
            if (Build && _pos > runStart)
                cell.append(_text.sliced(runStart, _pos - runStart));
        };
        const auto endCell = [&] {
            if constexpr (Build) {
                record.cells.append(cell);
                cell.clear();
            }
        };
        while (_pos < _text.size()) {
            const QChar c = _text[_pos];
            if (isBreak(c)) {
                takeRun();
                const qsizetype length = breakLength(_text, _pos);
                if (!inQuotes) {
                    _pos += length;
                    ++_line;
                    endCell();
                    return record;
                }
                // A quote opened in mid-cell cannot have crossed a break before, so the current
                // line is also the one where it opened.
                if (!cellOpenedWithQuote)
                    throwUnclosedQuote(_line);
                if constexpr (Build)
                    cell.append(_text.sliced(_pos, length));
                _pos += length;
                runStart = _pos;
                ++_line;
                continue;
            }
            // Commas and quotes count as content: a record of ",," is not blank.
            if (Build && record.blank && !c.isSpace() && c != ByteOrderMark)
                record.blank = false;
            if (c == Quote) {
                takeRun();
                ++_pos;
                // Inside quotes a pair stands for one quote and quoting goes on: "a""b" in quotes
                // reads a"b. Outside quotes the first of two quotes opens and the second closes,
                // which leaves nothing in the cell.
                if (inQuotes && _pos < _text.size() && _text[_pos] == Quote) {
                    if constexpr (Build)
                        cell.append(Quote);
                    ++_pos;
                } else {
                    // Even a blank before the quote has already started the cell, so that quote
                    // does not count as opening it.
                    if (!cellStarted) {
                        cellOpenedWithQuote = true;
                        quoteLine = _line;
                    }
                    inQuotes = !inQuotes;
                }
                cellStarted = true;
                runStart = _pos;
            } else if (c == Comma && !inQuotes) {
                takeRun();
                ++_pos;
                endCell();
                cellStarted = false;
                cellOpenedWithQuote = false;
                runStart = _pos;
            } else {
                ++_pos;
                cellStarted = true;
            }
        }
        takeRun();
        if (inQuotes)
            throwUnclosedQuote(cellOpenedWithQuote ? quoteLine : _line);
        // The last record may lack a line break. A text ending in a comma still gets its empty
        // last cell: "a," gives two cells.
        endCell();
        return record;
    }

    QStringView _text;
    qsizetype _pos = 0;
    int _line = 1;
};

} // namespace

QString CatalogCsv::cell(const QString& value)
{
    if (!value.contains(Quote) && !value.contains(Comma) && !value.contains(LineFeed)
        && !value.contains(CarriageReturn))
        return value;
    QString escaped = value;
    // Inner quotes are doubled before the outer ones are added, or those would be doubled too: 5"
    // tubo becomes "5"" tubo".
    escaped.replace(Quote, QStringLiteral("\"\""));
    return Quote + escaped + Quote;
}

QString CatalogCsv::normalizeHeader(const QString& text)
{
    QString lowered = text;
    // Trimming does not treat the byte-order mark as white space, so it becomes a blank first.
    lowered.replace(ByteOrderMark, u' ');
    lowered = lowered.trimmed().toLower();
    QString result;
    result.reserve(lowered.size());
    bool inRun = false;
    for (QChar c : std::as_const(lowered)) {
        if (c == u'_' || c.isSpace()) {
            if (!inRun)
                result.append(u' ');
            inRun = true;
            continue;
        }
        inRun = false;
        switch (c.unicode()) {
        case u'á': c = u'a'; break;
        case u'é': c = u'e'; break;
        case u'í': c = u'i'; break;
        case u'ó': c = u'o'; break;
        case u'ú': c = u'u'; break;
        default: break;
        }
        result.append(c);
    }
    return result;
}

// "a\n\nb" gives 3, "a\n" gives 1 and an empty text gives 0; open tells whether characters follow
// the last break.
qsizetype CatalogCsv::lineCount(QStringView text)
{
    qsizetype lines = 0;
    qsizetype i = 0;
    bool open = false;
    while (i < text.size()) {
        if (isBreak(text[i])) {
            i += breakLength(text, i);
            ++lines;
            open = false;
        } else {
            ++i;
            open = true;
        }
    }
    return lines + (open ? 1 : 0);
}

std::vector<CatalogCsvRecord> CatalogCsv::records(QStringView text)
{
    // This pass has to run in order: whether a break ends a record depends on the quotes before
    // it.
    const std::vector<RecordSpan> spans = RecordScanner(text, 1).spans();
    // Sized before the threads start, so each one writes only to its own elements and the records
    // keep the order of the text without a lock.
    std::vector<CatalogCsvRecord> records(spans.size());
    // The quotes were checked by the first pass: building a record from its span cannot fail.
    forEachRangeInParallel(spans.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const RecordSpan& span = spans[i];
            records[i] = RecordScanner(text.sliced(span.begin, span.end - span.begin), span.line).record();
        }
    });
    return records;
}

} // namespace korvel
