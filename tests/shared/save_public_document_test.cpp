#include "korvel_errors/korvel_error.h"
#include "shared/widgets/save_public_document.h"
#include "support/temp_folder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

class SavePublicTextFileTest : public ::testing::Test
{
protected:
    /** A dialog that answers @p path and remembers what it was asked. */
    SaveLocationDialog answering(const QString& path)
    {
        return [this, path](QWidget*, const QString&, const QString& suggested, const QString& filter) {
            askedName = suggested;
            askedFilter = filter;
            return path;
        };
    }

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
    ASSERT_EQ(saved, chosen + QStringLiteral(".kvm"));
    EXPECT_EQ(content(*saved), QByteArray("{}"));
    EXPECT_EQ(askedFilter, QStringLiteral("Catálogo Korvel Medicamentos (*.kvm)"));

    const QString upper = folder.filePath(QStringLiteral("COPIA.KVM"));
    EXPECT_EQ(savePublicTextFile(nullptr, QStringLiteral("{}"), QStringLiteral("kvm"), QString(), QString(),
                                 answering(upper)),
              upper);
}

TEST_F(SavePublicTextFileTest, AFailedWriteReachesTheCaller)
{
    const QString path = folder.filePath(QStringLiteral("no-existe/catalogo.csv"));
    EXPECT_THROW(savePublicTextFile(nullptr, QStringLiteral("x"), QStringLiteral("csv"), QStringLiteral("c.csv"),
                                    QStringLiteral("Catálogo"), answering(path)),
                 KorvelError);
}

} // namespace
