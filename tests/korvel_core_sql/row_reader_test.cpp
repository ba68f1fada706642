/*
 * Feeds bound texts through a VALUES query and the typed select, then compares the mapped rows
 * with the originals. No row is stored in the notes table, so ids may repeat despite its primary
 * key.
 */
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/sql_row.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct Note
{
    QString id;
    std::optional<QString> body;
    bool operator==(const Note&) const = default;
};

const ColumnDecl noteColumns[] = {
    {"id", "id", ColumnKind::Text, false, nullptr, nullptr, 1},
    {"body", "body", ColumnKind::Text, true, nullptr, nullptr, 1},
};

struct NotesTable
{
    using Row = Note;
    static const TableDecl& declaration()
    {
        static const TableDecl table {"notes", "Note", "NotesCompanion", noteColumns, {0}, {}};
        return table;
    }
    static Note mapRow(const RowReader& row)
    {
        // Positions follow the select list: 0 is id, 1 is body, the one that may be NULL.
        return Note {.id = row.required<QString>(0), .body = row.optional<QString>(1)};
    }
};

} // namespace

// Rows that repeat a column's text share it with the row before; every change, however small, must
// still read back as written.
TEST(RowReaderTest, RepeatedAndChangingTextsReadBackAsWritten)
{
    test::TempFolder folder;
    test::NotesDatabase database(folder.filePath(QStringLiteral("notes.sqlite")));
    // Neighbours differ by one letter of equal length (pan, pon), by a longer ending (n2, n22), by
    // NULL against empty text, and by UTF-8 size: pañ has three characters but four bytes.
    const std::vector<Note> written {
        {u"n1"_qs, u"pan"_qs},   {u"n1"_qs, u"pan"_qs}, {u"n1"_qs, u"pon"_qs}, {u"n2"_qs, std::nullopt},
        {u"n2"_qs, u"pon"_qs},   {u"n2"_qs, u""_qs},    {u"n2"_qs, u""_qs},    {u"n22"_qs, u"pan dulce"_qs},
        {u"n2"_qs, u"pañ"_qs},   {u"n2"_qs, u"paña"_qs}, {u"n2"_qs, u"pan"_qs},
    };
    QStringList values;
    SqlArgs args;
    for (const Note& note : written) {
        // Written as a bare integer, the row's index sorts numerically, so 10 follows 9 and the
        // result order matches the vector.
        values << QStringLiteral("(?, ?, %1)").arg(values.size());
        args.push_back(note.id);
        args.push_back(note.body ? SqlValue(*note.body) : SqlValue());
    }
    const std::vector<Note> read = database.connection().select<NotesTable>(
        QStringLiteral("SELECT column1 AS id, column2 AS body FROM (VALUES %1) ORDER BY column3")
            .arg(values.join(QLatin1StringView(", "))),
        args);
    EXPECT_EQ(read, written);
}
