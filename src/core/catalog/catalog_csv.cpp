#include "core/catalog/catalog_csv.h"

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
    return text[i] == CarriageReturn && i + 1 < text.size() && text[i + 1] == LineFeed ? 2 : 1;
}

[[noreturn]] void throwUnclosedQuote(int line)
{
    throw ArgumentError(QStringLiteral("El catálogo tiene comillas sin cerrar en la línea ") + QString::number(line)
                        + QStringLiteral("."));
}

/** Walks one text record by record, keeping the line count. */
class RecordScanner
{
public:
    explicit RecordScanner(QStringView text)
        : _text(text)
    { }

    std::vector<CatalogCsvRecord> scan()
    {
        std::vector<CatalogCsvRecord> records;
        while (_pos < _text.size())
            records.push_back(next());
        return records;
    }

private:
    CatalogCsvRecord next()
    {
        CatalogCsvRecord record {.line = _line, .cells = {}, .blank = true};
        QString cell;
        bool inQuotes = false;
        bool cellOpenedWithQuote = false;
        bool cellStarted = false;
        int quoteLine = _line;
        while (_pos < _text.size()) {
            const QChar c = _text[_pos];
            if (isBreak(c)) {
                const qsizetype length = breakLength(_text, _pos);
                if (!inQuotes) {
                    _pos += length;
                    ++_line;
                    record.cells.append(cell);
                    return record;
                }
                if (!cellOpenedWithQuote)
                    throwUnclosedQuote(_line);
                cell.append(_text.mid(_pos, length));
                _pos += length;
                ++_line;
                continue;
            }
            if (!c.isSpace() && c != ByteOrderMark)
                record.blank = false;
            ++_pos;
            if (c == Quote) {
                if (inQuotes && _pos < _text.size() && _text[_pos] == Quote) {
                    cell.append(Quote);
                    ++_pos;
                } else {
                    if (!cellStarted) {
                        cellOpenedWithQuote = true;
                        quoteLine = _line;
                    }
                    inQuotes = !inQuotes;
                }
                cellStarted = true;
            } else if (c == Comma && !inQuotes) {
                record.cells.append(cell);
                cell.clear();
                cellStarted = false;
                cellOpenedWithQuote = false;
            } else {
                cell.append(c);
                cellStarted = true;
            }
        }
        if (inQuotes)
            throwUnclosedQuote(cellOpenedWithQuote ? quoteLine : _line);
        record.cells.append(cell);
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
    escaped.replace(Quote, QStringLiteral("\"\""));
    return Quote + escaped + Quote;
}

QString CatalogCsv::normalizeHeader(const QString& text)
{
    QString lowered = text;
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
    return RecordScanner(text).scan();
}

} // namespace korvel
