#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <zip.h>

namespace korvel::test {

/**
 * Small .xlsx workbooks written by the tests: the parts of a minimal workbook zipped with libzip. Texts
 * go to the shared strings (or inline), texts that read as numbers become number cells, and empty texts
 * leave their cell out, so the next cell's reference carries its column.
 */
class TestWorkbook
{
public:
    enum class Strings
    {
        Shared,
        Inline
    };

    /**
     * A part written as @p head, @p unit repeated @p count times, then @p tail, streamed into the zip so that
     * a part of hundreds of megabytes never sits in the test's memory.
     */
    struct RepeatedPart
    {
        QString name;
        QByteArray head;
        QByteArray unit;
        qint64 count = 0;
        QByteArray tail;
    };

    /** A zip holding @p parts (name → content) and the @p repeated parts. */
    static QByteArray zipOf(const QMap<QString, QByteArray>& parts, const QList<RepeatedPart>& repeated = {})
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
        zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
        zip_source_keep(buffer);
        QList<QByteArray> kept;
        for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
            kept.append(it.value());
            zip_source_t* part
                = zip_source_buffer(archive, kept.last().constData(), zip_uint64_t(kept.last().size()), 0);
            zip_file_add(archive, it.key().toUtf8().constData(), part, ZIP_FL_ENC_UTF_8);
        }
        for (const RepeatedPart& part : repeated) {
            zip_source_t* source = zip_source_function(archive, &RepeatedReader::callback, new RepeatedReader {part});
            zip_file_add(archive, part.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        zip_close(archive);
        zip_source_open(buffer);
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        zip_source_read(buffer, bytes.data(), zip_uint64_t(size));
        zip_source_close(buffer);
        zip_source_free(buffer);
        zip_error_fini(&error);
        return bytes;
    }

    /** The parts of a workbook whose first sheet holds @p rows. */
    static QMap<QString, QByteArray> partsOf(const std::vector<QStringList>& rows, Strings strings = Strings::Shared)
    {
        static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?(E[+-]?[0-9]+)?$"));
        QStringList shared;
        QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        for (size_t r = 0; r < rows.size(); ++r) {
            sheet += "<row r=\"" + QByteArray::number(qulonglong(r + 1)) + "\">";
            for (qsizetype c = 0; c < rows[r].size(); ++c) {
                const QString& text = rows[r][c];
                if (text.isEmpty())
                    continue;
                const QByteArray ref = columnName(int(c)) + QByteArray::number(qulonglong(r + 1));
                if (number.match(text).hasMatch()) {
                    sheet += "<c r=\"" + ref + "\"><v>" + text.toUtf8() + "</v></c>";
                } else if (strings == Strings::Inline) {
                    sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + escaped(text) + "</t></is></c>";
                } else {
                    sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(shared.size()) + "</v></c>";
                    shared.append(text);
                }
            }
            sheet += "</row>";
        }
        sheet += "</sheetData></worksheet>";
        QByteArray sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"http://schemas.openxmlformats.org/"
                         "spreadsheetml/2006/main\">";
        for (const QString& text : shared)
            sst += "<si><t xml:space=\"preserve\">" + escaped(text) + "</t></si>";
        sst += "</sst>";
        QMap<QString, QByteArray> parts {
            {QStringLiteral("[Content_Types].xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
             "content-types\"/>"},
            {QStringLiteral("xl/workbook.xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook xmlns=\"http://schemas.openxmlformats.org/"
             "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships\"><sheets><sheet name=\"Productos\" sheetId=\"2\" r:id=\"rId7\"/>"
             "<sheet name=\"Otra\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {QStringLiteral("xl/_rels/workbook.xml.rels"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/"
             "package/2006/relationships\"><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId7\" Target=\"/xl/worksheets/productos.xml\"/></Relationships>"},
            {QStringLiteral("xl/worksheets/sheet1.xml"),
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row><c "
             "t=\"inlineStr\"><is><t>No es esta hoja</t></is></c></row></sheetData></worksheet>"},
            {QStringLiteral("xl/worksheets/productos.xml"), sheet},
        };
        if (!shared.isEmpty())
            parts.insert(QStringLiteral("xl/sharedStrings.xml"), sst);
        return parts;
    }

    static QByteArray of(const std::vector<QStringList>& rows, Strings strings = Strings::Shared)
    {
        return zipOf(partsOf(rows, strings));
    }

    /**
     * A catalogue header (Código, Producto) and @p rows rows, each holding only one number in the last
     * column a sheet has (XFD): small on disk, a row of 16,384 cells to a reader that pads rows.
     */
    static QByteArray cellInTheLastColumnOfEveryRow(int rows)
    {
        QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                           "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Código</t></is></c><c r=\"B1\" "
                           "t=\"inlineStr\"><is><t>Producto</t></is></c></row>";
        for (int r = 2; r <= rows + 1; ++r) {
            const QByteArray n = QByteArray::number(r);
            sheet += "<row r=\"" + n + "\"><c r=\"XFD" + n + "\"><v>1</v></c></row>";
        }
        sheet += "</sheetData></worksheet>";
        QMap<QString, QByteArray> parts = partsOf({{QStringLiteral("x")}});
        parts[QStringLiteral("xl/worksheets/productos.xml")] = sheet;
        return zipOf(parts);
    }

    /**
     * A catalogue header (Código, Producto) and one number cell in a column the import does not keep,
     * whose digits inflate the sheet past @p bytes: small on disk, a part past the reader's cap.
     */
    static QByteArray oneCellInflatingPast(qint64 bytes)
    {
        const QString sheetName = QStringLiteral("xl/worksheets/productos.xml");
        QMap<QString, QByteArray> parts = partsOf({{QStringLiteral("x")}});
        parts.remove(sheetName);
        const QByteArray unit(64 * 1024, '7');
        return zipOf(parts,
                     {{sheetName,
                       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Código</t></is></c><c r=\"B1\" "
                       "t=\"inlineStr\"><is><t>Producto</t></is></c></row><row r=\"2\"><c r=\"Z2\"><v>",
                       unit, bytes / unit.size() + 1, "</v></c></row></sheetData></worksheet>"}});
    }

    /**
     * A catalogue header (Código, Producto) whose shared strings go on with @p count strings of @p length
     * characters each: a few hundred kilobytes that inflate to count × length bytes.
     */
    static QByteArray inflatingSharedStrings(qint64 count, int length)
    {
        const QByteArray unit = "<si><t>" + QByteArray(length, 'x') + "</t></si>";
        return zipOf(partsOf({{QStringLiteral("Código"), QStringLiteral("Producto")}}),
                     {{QStringLiteral("xl/sharedStrings.xml"), "<sst><si><t>Código</t></si><si><t>Producto</t></si>",
                       unit, count, "</sst>"}});
    }

    static QByteArray columnName(int index)
    {
        QByteArray name;
        for (int n = index + 1; n > 0; n = (n - 1) / 26)
            name.prepend(char('A' + (n - 1) % 26));
        return name;
    }

private:
    /** libzip's reader of a RepeatedPart: it yields the bytes on demand. */
    struct RepeatedReader
    {
        RepeatedPart part;
        qint64 offset = 0;

        qint64 size() const { return part.head.size() + part.unit.size() * part.count + part.tail.size(); }

        char at(qint64 index) const
        {
            if (index < part.head.size())
                return part.head[qsizetype(index)];
            index -= part.head.size();
            if (index < part.unit.size() * part.count)
                return part.unit[qsizetype(index % part.unit.size())];
            return part.tail[qsizetype(index - part.unit.size() * part.count)];
        }

        static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
        {
            auto* reader = static_cast<RepeatedReader*>(state);
            switch (command) {
            case ZIP_SOURCE_OPEN:
                reader->offset = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                auto* out = static_cast<char*>(data);
                const qint64 n = std::min<qint64>(qint64(length), reader->size() - reader->offset);
                for (qint64 i = 0; i < n; ++i)
                    out[i] = reader->at(reader->offset + i);
                reader->offset += n;
                return n;
            }
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* stat = static_cast<zip_stat_t*>(data);
                zip_stat_init(stat);
                stat->size = zip_uint64_t(reader->size());
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: {
                auto* codes = static_cast<int*>(data);
                codes[0] = codes[1] = 0;
                return 2 * sizeof(int);
            }
            case ZIP_SOURCE_FREE:
                delete reader;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                return -1;
            }
        }
    };

    static QByteArray escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }
};

} // namespace korvel::test
