#include "core/catalog/xlsx_reader.h"

#include "core/catalog/decimal_text.h"
#include "korvel_errors/korvel_error.h"

#include <QHash>
#include <QXmlStreamReader>
#include <cmath>
#include <functional>
#include <memory>
#include <zip.h>

namespace korvel {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString& reason)
{
    throw KorvelError(reason);
}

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
     * more at the end; it answers false to stop reading. Fails beyond MaxPartBytes or when the part is
     * damaged.
     */
    void stream(const QString& name, QXmlStreamReader& reader, const std::function<bool()>& onTokens) const
    {
        zip_file_t* file = zip_fopen(_archive, name.toUtf8().constData(), 0);
        if (!file)
            fail(u"falta la parte "_s + name);
        const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, &zip_fclose);
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        qint64 total = 0;
        while (true) {
            const zip_int64_t got = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
            if (got < 0)
                fail(u"la parte "_s + name + u" está dañada"_s);
            if (got == 0)
                break;
            total += got;
            if (total > XlsxReader::MaxPartBytes)
                fail(u"la parte "_s + name + u" es demasiado grande"_s);
            reader.addData(QByteArray(buffer.constData(), qsizetype(got)));
            if (!onTokens())
                return;
        }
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

/** Parses a whole part through @p onToken, then checks that the document ended. */
void parsePart(const ZipArchive& zip, const QString& name, const std::function<bool(QXmlStreamReader&)>& onToken)
{
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(true);
    bool stopped = false;
    zip.stream(name, reader, [&] {
        while (!stopped && nextToken(reader)) {
            if (!onToken(reader))
                stopped = true;
        }
        return !stopped;
    });
    if (!stopped && !reader.atEnd())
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

QStringList sharedStrings(const ZipArchive& zip)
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
            if (reader.name() == u"si")
                strings.append(current);
            else if (reader.name() == u"rPh")
                --phoneticDepth;
            else if (reader.name() == u"t")
                inText = false;
        } else if (reader.isCharacters() && inText) {
            current += reader.text();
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

/** Collects the rows of a sheet while it streams in. */
class SheetCollector
{
public:
    SheetCollector(const QStringList& strings, qsizetype maxRows, XlsxSheet& sheet)
        : _strings(strings)
        , _maxRows(maxRows)
        , _sheet(sheet)
    { }

    bool onToken(QXmlStreamReader& reader)
    {
        if (reader.isStartElement())
            return start(reader);
        if (reader.isEndElement())
            end(reader);
        else if (reader.isCharacters() && _inValue)
            _value += reader.text();
        return true;
    }

private:
    bool start(QXmlStreamReader& reader)
    {
        const QStringView name = reader.name();
        if (name == u"row") {
            if (qsizetype(_sheet.rows.size()) >= _maxRows) {
                _sheet.truncated = true;
                return false;
            }
            _sheet.rows.emplace_back();
            _column = -1;
        } else if (name == u"c") {
            const int column = XlsxReader::columnOf(reader.attributes().value(u"r"_s));
            _column = column >= 0 ? column : _column + 1;
            if (_column > 16'383)
                fail(u"referencia de celda fuera de rango"_s);
            _type = reader.attributes().value(u"t"_s).toString();
            _value.clear();
            _inCell = true;
        } else if (_inCell && (name == u"v" || (name == u"t" && _type == u"inlineStr"))) {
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
            if (_sheet.rows.empty())
                fail(u"celda fuera de un renglón"_s);
            QStringList& row = _sheet.rows.back();
            while (row.size() <= _column)
                row.append(QString());
            row[_column] = cellText();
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
        if (_type.isEmpty() || _type == u"n")
            return plainNumber(_value.trimmed());
        return _value;
    }

    const QStringList& _strings;
    const qsizetype _maxRows;
    XlsxSheet& _sheet;
    int _column = -1;
    QString _type;
    QString _value;
    bool _inCell = false;
    bool _inValue = false;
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

XlsxSheet XlsxReader::firstSheet(const QByteArray& bytes, qsizetype maxRows)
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
    const QStringList strings = sharedStrings(zip);
    SheetCollector collector(strings, maxRows, sheet);
    parsePart(zip, part, [&](QXmlStreamReader& reader) { return collector.onToken(reader); });
    return sheet;
}

} // namespace korvel
