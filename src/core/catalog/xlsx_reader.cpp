#include "core/catalog/xlsx_reader.h"

#include "core/catalog/decimal_text.h"
#include "korvel_errors/korvel_error.h"

#include <QHash>
#include <QXmlStreamReader>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <zip.h>

namespace korvel {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString& reason)
{
    throw KorvelError(reason);
}

/** What a pass over the tokens available did. */
struct TokensRead
{
    /** The caller needs nothing more of the part. */
    bool stop = false;
    /** At least one token was read. */
    bool any = false;
};

/**
 * Far above any token of a workbook (a cell holds at most 32,767 characters, 128 KB in UTF-8), and small:
 * the XML reader scans an unfinished comment, processing instruction or CDATA section again from its start
 * each time more data arrives, and holds several copies of it meanwhile.
 */
constexpr qint64 MaxUnfinishedTokenBytes = 1024 * 1024;

/**
 * Takes the comments out of a part's text before the XML reader sees it. The reader scans an unfinished
 * comment again from its start each time more text arrives, so a part of long comments held it (and the
 * import, and the till waiting behind it) for many seconds; here each byte of a comment is looked at once
 * and nothing of it is kept. A comment means nothing to a workbook, and no spreadsheet program writes
 * them: a part whose comments come to more than MaxUnfinishedTokenBytes in all is refused (XlsxTooLarge)
 * before much of it is even inflated. The text of CDATA sections and processing instructions passes as it
 * is (a "<!--" in them starts no comment).
 */
class CommentFilter
{
public:
    /** What the reader gets of @p chunk, the next piece of the part's text. */
    QByteArray pass(QByteArrayView chunk)
    {
        QByteArray text = std::exchange(_held, QByteArray()) + chunk;
        QByteArray kept;
        kept.reserve(text.size());
        qsizetype at = 0;
        while (at < text.size()) {
            switch (_state) {
            case State::Markup:
                at = markup(text, at, kept);
                break;
            case State::Comment:
                at = comment(text, at);
                break;
            case State::CData:
                at = passUntil(text, at, "]]>", kept);
                break;
            case State::Instruction:
                at = passUntil(text, at, "?>", kept);
                break;
            }
        }
        return kept;
    }

    /** What the reader gets once the part ended: a comment that never ended leaves the part unfinished. */
    QByteArray finish() const { return _state == State::Comment ? QByteArray("<!--") : _held; }

private:
    enum class State
    {
        Markup,
        Comment,
        CData,
        Instruction,
    };

    static constexpr QByteArrayView CommentStart = "<!--";
    static constexpr QByteArrayView CDataStart = "<![CDATA[";
    static constexpr QByteArrayView InstructionStart = "<?";

    /** From @p at in markup: passes on to the next delimiter and enters what it starts; answers where it stopped. */
    qsizetype markup(const QByteArray& text, qsizetype at, QByteArray& kept)
    {
        const qsizetype open = text.indexOf('<', at);
        if (open < 0) {
            kept += QByteArrayView(text).sliced(at);
            return text.size();
        }
        kept += QByteArrayView(text).sliced(at, open - at);
        const QByteArrayView rest = QByteArrayView(text).sliced(open);
        for (const QByteArrayView start : {CommentStart, CDataStart, InstructionStart}) {
            if (rest.size() < start.size() && start.startsWith(rest)) {
                _held = rest.toByteArray(); // the next piece tells what it starts
                return text.size();
            }
        }
        if (rest.startsWith(CommentStart)) {
            _state = State::Comment;
            return open + CommentStart.size();
        }
        for (const auto& [start, state] :
             {std::pair(CDataStart, State::CData), std::pair(InstructionStart, State::Instruction)}) {
            if (rest.startsWith(start)) {
                kept += start;
                _state = state;
                return open + start.size();
            }
        }
        kept += '<';
        return open + 1;
    }

    /** From @p at inside a comment: skips to its end, or keeps what may begin it for the next piece. */
    qsizetype comment(const QByteArray& text, qsizetype at)
    {
        const qsizetype end = text.indexOf("-->", at);
        const qsizetype skipped = end >= 0 ? end + 3 : std::max(at, text.size() - 2);
        _commentBytes += skipped - at;
        if (_commentBytes > MaxUnfinishedTokenBytes)
            throw XlsxTooLarge();
        if (end >= 0) {
            _state = State::Markup;
            return skipped;
        }
        _held = text.mid(skipped);
        return text.size();
    }

    /** From @p at inside a section that ends with @p end: passes it on, keeping what may begin @p end. */
    qsizetype passUntil(const QByteArray& text, qsizetype at, QByteArrayView end, QByteArray& kept)
    {
        const qsizetype found = text.indexOf(end, at);
        if (found >= 0) {
            kept += QByteArrayView(text).sliced(at, found + end.size() - at);
            _state = State::Markup;
            return found + end.size();
        }
        const qsizetype passed = std::max(at, text.size() - (end.size() - 1));
        kept += QByteArrayView(text).sliced(at, passed - at);
        _held = text.mid(passed);
        return text.size();
    }

    State _state = State::Markup;
    /** The end of the last piece, when it may begin a delimiter. */
    QByteArray _held;
    /** The comments of the part so far, in bytes. */
    qint64 _commentBytes = 0;
};

/** The workbook's zip, opened read-only from memory. */
class ZipArchive
{
public:
    explicit ZipArchive(const QByteArray& bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source)
            _archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!_archive) {
            if (source)
                zip_source_free(source);
            const QString reason = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            fail(u"no es un archivo zip: "_s + reason);
        }
        zip_error_fini(&error);
    }
    ~ZipArchive() { zip_discard(_archive); }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool contains(const QString& name) const { return zip_name_locate(_archive, name.toUtf8().constData(), 0) >= 0; }

    /**
     * Streams the part @p name into @p reader, calling @p onTokens whenever more text arrived, and once
     * more at the end; it answers what it read, and whether to stop. Throws XlsxTooLarge beyond
     * MaxPartBytes or MaxUnfinishedTokenBytes read without a token; fails when the part is damaged.
     */
    void stream(const QString& name, QXmlStreamReader& reader, const std::function<TokensRead()>& onTokens) const
    {
        zip_file_t* file = zip_fopen(_archive, name.toUtf8().constData(), 0);
        if (!file)
            fail(u"falta la parte "_s + name);
        const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, &zip_fclose);
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        CommentFilter comments;
        qint64 total = 0;
        qint64 sinceLastToken = 0;
        while (true) {
            const zip_int64_t got = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
            if (got < 0)
                fail(u"la parte "_s + name + u" está dañada"_s);
            if (got == 0)
                break;
            total += got;
            // Past the cap is a workbook too large to import, not a damaged one: a cell the reader skips
            // (a column not picked) can inflate this far without any cell's own bound seeing it.
            if (total > XlsxReader::MaxPartBytes)
                throw XlsxTooLarge();
            const QByteArray text = comments.pass(QByteArrayView(buffer.constData(), qsizetype(got)));
            reader.addData(text);
            const TokensRead read = onTokens();
            if (read.stop)
                return;
            // The XML reader holds an unfinished token whole: one that never ends (a cell of endless
            // digits) would take twice its size in memory before the cap above is reached.
            sinceLastToken = read.any ? 0 : sinceLastToken + text.size();
            if (sinceLastToken > MaxUnfinishedTokenBytes)
                throw XlsxTooLarge();
        }
        reader.addData(comments.finish());
        onTokens();
    }

private:
    zip_t* _archive = nullptr;
};

/** Reads the tokens available so far; refuses document type declarations and malformed XML. */
bool nextToken(QXmlStreamReader& reader)
{
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::DTD)
        fail(u"el XML trae una declaración de tipo de documento"_s);
    if (reader.hasError()) {
        if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return false;
        fail(u"XML dañado: "_s + reader.errorString());
    }
    return token != QXmlStreamReader::EndDocument && token != QXmlStreamReader::Invalid;
}

/** Counts the elements open in a part: the XML reader keeps each one, so tags that never close would take
 * gigabytes of a part that takes kilobytes zipped. */
class ElementDepth
{
public:
    explicit ElementDepth(const QString& part)
        : _part(part)
    { }

    /** Follows the token @p reader is at; fails past XlsxReader::MaxElementDepth. */
    void follow(const QXmlStreamReader& reader)
    {
        if (reader.isEndElement())
            --_depth;
        else if (reader.isStartElement() && ++_depth > XlsxReader::MaxElementDepth)
            fail(u"XML anidado a más de %1 niveles en %2"_s.arg(XlsxReader::MaxElementDepth).arg(_part));
    }

private:
    const QString& _part;
    int _depth = 0;
};

/** Parses a whole part through @p onToken, then checks that the document ended. */
void parsePart(const ZipArchive& zip, const QString& name, const std::function<bool(QXmlStreamReader&)>& onToken)
{
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(true);
    ElementDepth depth(name);
    bool stopped = false;
    // The reader cannot tell a part that ends early from one still arriving: only its end says it is whole.
    bool ended = false;
    zip.stream(name, reader, [&] {
        bool any = false;
        while (!stopped && nextToken(reader)) {
            any = true;
            depth.follow(reader);
            if (!onToken(reader))
                stopped = true;
        }
        ended = ended || reader.tokenType() == QXmlStreamReader::EndDocument;
        return TokensRead {stopped, any};
    });
    if (!stopped && !ended)
        fail(u"XML incompleto en "_s + name);
}

/** The target of the relation @p id in the workbook's relations, as a part name. */
QString sheetPart(const ZipArchive& zip, const QString& relationId)
{
    const QString relations = u"xl/_rels/workbook.xml.rels"_s;
    QString target;
    if (zip.contains(relations)) {
        parsePart(zip, relations, [&](QXmlStreamReader& reader) {
            if (reader.isStartElement() && reader.name() == u"Relationship"
                && reader.attributes().value(u"Id"_s) == relationId) {
                target = reader.attributes().value(u"Target"_s).toString();
                return false;
            }
            return true;
        });
    }
    if (target.isEmpty())
        fail(u"la hoja "_s + relationId + u" no tiene destino"_s);
    if (target.startsWith(u'/'))
        return target.mid(1);
    return u"xl/"_s + target;
}

/** Counts the text the reader holds, refusing a workbook beyond the reader's bounds. */
class TextBudget
{
public:
    /** Checks a text that is still growing: one cell never holds more than a spreadsheet cell can. */
    static void checkCell(const QString& text)
    {
        if (text.size() > XlsxReader::MaxCellCharacters)
            throw XlsxTooLarge();
    }

    /** Takes @p text, whole, into what the reader holds. */
    void hold(const QString& text)
    {
        checkCell(text);
        _held += text.size();
        if (_held > XlsxReader::MaxHeldCharacters)
            throw XlsxTooLarge();
    }

private:
    qsizetype _held = 0;
};

QStringList sharedStrings(const ZipArchive& zip, TextBudget& budget)
{
    QStringList strings;
    const QString part = u"xl/sharedStrings.xml"_s;
    if (!zip.contains(part))
        return strings;
    QString current;
    int phoneticDepth = 0;
    bool inText = false;
    parsePart(zip, part, [&](QXmlStreamReader& reader) {
        if (reader.isStartElement()) {
            if (reader.name() == u"si")
                current.clear();
            else if (reader.name() == u"rPh")
                ++phoneticDepth;
            else if (reader.name() == u"t")
                inText = phoneticDepth == 0;
        } else if (reader.isEndElement()) {
            if (reader.name() == u"si") {
                if (strings.size() >= XlsxReader::MaxSharedStrings)
                    throw XlsxTooLarge();
                budget.hold(current);
                strings.append(current);
                // A fresh string: reusing the buffer would share it with the stored one and copy on every append.
                current = QString();
            } else if (reader.name() == u"rPh") {
                --phoneticDepth;
            } else if (reader.name() == u"t") {
                inText = false;
            }
        } else if (reader.isCharacters() && inText) {
            current += reader.text();
            TextBudget::checkCell(current);
        }
        return true;
    });
    return strings;
}

/** A number cell's value in ordinary notation: 7.501031311309E12 gives 7501031311309. */
QString plainNumber(const QString& value)
{
    if (!value.contains(u'E') && !value.contains(u'e'))
        return value;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return value;
    if (number == std::trunc(number) && std::abs(number) < 1e18)
        return QString::number(qint64(number));
    return shortestDecimalDigits(number);
}

/**
 * Collects the rows of a sheet while it streams in: the first whole, the later ones only in the picked
 * columns. A cell outside them is skipped without reading its value.
 */
class SheetCollector
{
public:
    SheetCollector(const QStringList& strings, TextBudget& budget, qsizetype maxRows,
                   const XlsxReader::ColumnPicker& pick, XlsxSheet& sheet)
        : _strings(strings)
        , _budget(budget)
        , _maxRows(maxRows)
        , _pick(pick)
        , _sheet(sheet)
    { }

    bool onToken(QXmlStreamReader& reader)
    {
        if (reader.isStartElement())
            return start(reader);
        if (reader.isEndElement())
            end(reader);
        else if (reader.isCharacters() && _inValue) {
            _value += reader.text();
            TextBudget::checkCell(_value);
        }
        return true;
    }

    /** Picks the columns when the sheet ends right after its first row. */
    void finish()
    {
        if (_sheet.hasHeader && _positions.empty())
            pickColumns();
    }

private:
    static constexpr int ColumnCount = 16'384;

    qsizetype rowsRead() const { return (_sheet.hasHeader ? 1 : 0) + qsizetype(_sheet.rows.size()); }

    bool start(QXmlStreamReader& reader)
    {
        const QStringView name = reader.name();
        if (!_rootSeen) {
            // A relation that leads elsewhere (the workbook itself, its relations, the shared strings)
            // holds no rows: a damaged workbook, not an empty sheet.
            _rootSeen = true;
            if (name != u"worksheet" && name != u"chartsheet" && name != u"dialogsheet" && name != u"macrosheet")
                fail(u"la hoja lleva a una parte que no es una hoja"_s);
        }
        if (name == u"row") {
            if (rowsRead() >= _maxRows) {
                _sheet.truncated = true;
                return false;
            }
            if (!_sheet.hasHeader) {
                _sheet.hasHeader = true;
            } else {
                if (_positions.empty())
                    pickColumns();
                _sheet.rows.emplace_back();
                _sheet.numberCells.push_back(0);
            }
            _column = -1;
        } else if (name == u"c") {
            const int column = XlsxReader::columnOf(reader.attributes().value(u"r"_s));
            _column = column >= 0 ? column : _column + 1;
            if (_column >= ColumnCount)
                fail(u"referencia de celda fuera de rango"_s);
            _type = reader.attributes().value(u"t"_s).toString();
            _value.clear();
            _inCell = true;
            _keep = _sheet.rows.empty() || _positions[size_t(_column)] >= 0;
        } else if (_inCell && _keep && (name == u"v" || (name == u"t" && _type == u"inlineStr"))) {
            _inValue = true;
        }
        return true;
    }

    void end(QXmlStreamReader& reader)
    {
        const QStringView name = reader.name();
        if (name == u"v" || name == u"t") {
            _inValue = false;
        } else if (name == u"c" && _inCell) {
            _inCell = false;
            if (!_sheet.hasHeader)
                fail(u"celda fuera de un renglón"_s);
            if (_keep)
                place(cellText());
        }
    }

    void place(const QString& text)
    {
        if (text.isEmpty())
            return;
        const bool header = _sheet.rows.empty();
        QStringList& row = header ? _sheet.header : _sheet.rows.back();
        const int at = header ? _column : _positions[size_t(_column)];
        while (row.size() <= at)
            row.append(QString());
        row[at] = text;
        if (!header && isNumber() && at < 64)
            _sheet.numberCells.back() |= quint64(1) << at;
        if (_type != u"s")
            _budget.hold(text); // a shared string is held once, however many cells show it
    }

    void pickColumns()
    {
        _sheet.columns = _pick(_sheet.header);
        _positions.assign(ColumnCount, -1);
        for (qsizetype k = 0; k < _sheet.columns.size(); ++k) {
            const int column = _sheet.columns[k];
            if (column >= 0 && column < ColumnCount && _positions[size_t(column)] < 0)
                _positions[size_t(column)] = int(k);
        }
    }

    QString cellText() const
    {
        if (_type == u"s") {
            bool ok = false;
            const int index = _value.trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= _strings.size())
                fail(u"la celda apunta a un texto compartido que no existe"_s);
            return _strings[index];
        }
        if (isNumber())
            return plainNumber(_value.trimmed());
        return _value;
    }

    bool isNumber() const { return _type.isEmpty() || _type == u"n"; }

    const QStringList& _strings;
    TextBudget& _budget;
    const qsizetype _maxRows;
    const XlsxReader::ColumnPicker& _pick;
    XlsxSheet& _sheet;
    /** Sheet column → position in a later row, -1 for a column not kept; filled once the first row ended. */
    std::vector<int> _positions;
    int _column = -1;
    QString _type;
    QString _value;
    bool _rootSeen = false;
    bool _inCell = false;
    bool _inValue = false;
    bool _keep = false;
};

} // namespace

int XlsxReader::columnOf(QStringView reference)
{
    int column = 0;
    int letters = 0;
    for (QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        column = column * 26 + (u - u'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

XlsxTooLarge::XlsxTooLarge()
    : KorvelError(u"El archivo .xlsx tiene demasiado texto para importarlo: una celda pasa de 32,767 caracteres o el"
                  " libro de 16 millones. Deja sólo las columnas del catálogo y vuelve a guardarlo."_s)
{ }

XlsxSheet XlsxReader::firstSheet(const QByteArray& bytes, qsizetype maxRows, const ColumnPicker& pick)
{
    const ZipArchive zip(bytes);
    XlsxSheet sheet;
    QString relationId;
    parsePart(zip, u"xl/workbook.xml"_s, [&](QXmlStreamReader& reader) {
        if (reader.isStartElement() && reader.name() == u"sheet") {
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (attribute.name() == u"id")
                    relationId = attribute.value().toString();
            }
            sheet.exists = true;
            return false;
        }
        return true;
    });
    if (!sheet.exists)
        return sheet;
    const QString part = sheetPart(zip, relationId);
    TextBudget budget;
    const QStringList strings = sharedStrings(zip, budget);
    SheetCollector collector(strings, budget, maxRows, pick, sheet);
    parsePart(zip, part, [&](QXmlStreamReader& reader) { return collector.onToken(reader); });
    collector.finish();
    return sheet;
}

} // namespace korvel
