/*
 * Saves text through savePublicTextFile and checks the returned path, the bytes on disk and the
 * errors. The save dialog is replaced by a function from answering(), which returns a path fixed
 * by the test and notes the suggested name and the filter in the fixture. Files go into a
 * temporary folder, where one test also keeps a live database to prove that it cannot be
 * overwritten.
 */
#include "korvel_core_sql/sql_connection.h"
#include "korvel_errors/korvel_error.h"
#include "shared/widgets/save_public_document.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace korvel;

namespace {

class SavePublicTextFileTest : public ::testing::Test
{
protected:
    /** A dialog that answers @p path and remembers what it was asked. */
    SaveLocationDialog answering(const QString& path)
    {
        // The path is copied into the function, which outlives this call; the fixture is reached
        // through this and must still exist when the function runs.
        return [this, path](QWidget*, const QString&, const QString& suggested, const QString& filter) {
            askedName = suggested;
            askedFilter = filter;
            return path;
        };
    }

    // A file that cannot be opened reads as empty, so callers compare with content that is not
    // empty.
    QByteArray content(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::TempFolder folder;
    QString askedName;
    QString askedFilter;
};

TEST_F(SavePublicTextFileTest, CancellingWritesNothing)
{
    // An empty path from the dialog means that the user cancelled. The result then has no value,
    // while the name and filter are still noted because the dialog was asked.
    const auto saved = savePublicTextFile(nullptr, QStringLiteral("a"), QStringLiteral("csv"),
                                          QStringLiteral("catalogo.csv"), QStringLiteral("Catálogo"), answering({}));
    EXPECT_FALSE(saved.has_value());
    EXPECT_EQ(askedName, QStringLiteral("catalogo.csv"));
    EXPECT_EQ(askedFilter, QStringLiteral("Catálogo (*.csv)"));
}

TEST_F(SavePublicTextFileTest, ReplacesAnExistingFileWithUtf8WithoutAByteOrderMark)
{
    const QString path = folder.filePath(QStringLiteral("catalogo.csv"));
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // Longer than the new text on purpose: a write that did not truncate the file would leave the
    // old tail behind and fail the comparison of the bytes.
    existing.write("contenido anterior que es más largo que el nuevo");
    existing.close();

    const QString text = QStringLiteral("código,año\nPiñata,10\n");
    const auto saved = savePublicTextFile(nullptr, text, QStringLiteral("csv"), QStringLiteral("catalogo.csv"),
                                          QStringLiteral("Catálogo"), answering(path));
    ASSERT_EQ(saved, path);
    EXPECT_EQ(content(path), text.toUtf8());
    EXPECT_FALSE(content(path).startsWith("\xEF\xBB\xBF"));
}

TEST_F(SavePublicTextFileTest, ANameWithoutTheExtensionGetsIt)
{
    const QString chosen = folder.filePath(QStringLiteral("medicamentos"));
    const auto saved = savePublicTextFile(nullptr, QStringLiteral("{}"), QStringLiteral("kvm"),
                                          QStringLiteral("medicamentos_20270331.kvm"),
                                          QStringLiteral("Catálogo Korvel Medicamentos"), answering(chosen));
    // The returned path is the one really written, "medicamentos.kvm", not the one chosen in the
    // dialog.
    ASSERT_EQ(saved, chosen + QStringLiteral(".kvm"));
    EXPECT_EQ(content(*saved), QByteArray("{}"));
    EXPECT_EQ(askedFilter, QStringLiteral("Catálogo Korvel Medicamentos (*.kvm)"));

    // The extension is matched without regard to case; otherwise this name would become
    // "COPIA.KVM.kvm".
    const QString upper = folder.filePath(QStringLiteral("COPIA.KVM"));
    EXPECT_EQ(savePublicTextFile(nullptr, QStringLiteral("{}"), QStringLiteral("kvm"), QString(), QString(),
                                 answering(upper)),
              upper);
}

TEST_F(SavePublicTextFileTest, AFailedWriteReachesTheCaller)
{
    // The folder "no-existe" is not there, so the file cannot be created. The failure must be
    // thrown, as a result without a value already means cancelled.
    const QString path = folder.filePath(QStringLiteral("no-existe/catalogo.csv"));
    EXPECT_THROW(savePublicTextFile(nullptr, QStringLiteral("x"), QStringLiteral("csv"), QStringLiteral("c.csv"),
                                    QStringLiteral("Catálogo"), answering(path)),
                 KorvelError);
}

TEST_F(SavePublicTextFileTest, AChosenNameThatLeadsToTheOpenDatabaseIsRefusedAndTheDatabaseStays)
{
    const QString live = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    // The connection stays open through both attempts, so the database is in use when the export
    // is aimed at it.
    const auto connection = SqlConnection::open(live);
    connection->execute(QStringLiteral("CREATE TABLE receipts (what TEXT)"));
    const QString symbolic = folder.filePath(QStringLiteral("catalogo.kvc"));
    const QString hard = folder.filePath(QStringLiteral("medicamentos.kvm"));
    ASSERT_TRUE(QFile::link(live, symbolic));
    // A hard link is a second name for the same file, with no target to resolve, so comparing
    // resolved paths would catch the symbolic link but not this one.
    ASSERT_EQ(::link(QFile::encodeName(live).constData(), QFile::encodeName(hard).constData()), 0);
    for (const QString& path : {symbolic, hard}) {
        try {
            // The extension is taken from the link itself, "kvc" or "kvm", so nothing is appended;
            // an added extension would lead to a different file that is not the database.
            savePublicTextFile(nullptr, QStringLiteral("codigo,nombre\n"), QFileInfo(path).suffix(),
                               QStringLiteral("catalogo"), QStringLiteral("Catálogo"), answering(path));
            // Reached only if no exception came. try and catch are used instead of EXPECT_THROW
            // because the message is checked as well.
            ADD_FAILURE() << path.toStdString() << " was written";
        } catch (const KorvelError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Ese archivo es la base de datos de Korvel POS. Elige otro archivo."));
        }
    }
    // An SQLite database file begins with this text, so exported text in its place would show at
    // once. The insert that follows shows that the open connection can still write.
    EXPECT_TRUE(content(live).startsWith("SQLite format 3")) << "the export replaced the database";
    EXPECT_NO_THROW(connection->execute(QStringLiteral("INSERT INTO receipts VALUES ('después')")));
}

} // namespace
