#pragma once

// A private copy of a generated shop (korvel_real_size_shop) for one benchmark run: the database of the
// shop folder named by KORVEL_SHOP is copied into a temporary folder, so the original is never opened
// (our side migrates the schema of what it opens).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace korvel::bench {

/** The database file of the shop folder that KORVEL_SHOP names; empty when it names none. */
inline QString generatedShopDatabase()
{
    const QString folder = qEnvironmentVariable("KORVEL_SHOP");
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Documents/korvel_pos.sqlite"));
}

/**
 * Copies @p source to @p target and writes back everything of the copy's file system before it returns:
 * left to the kernel, a copy of a gigabyte is written back while the benchmark sells, and a sale's
 * commit waits behind it.
 */
inline bool copyAndSync(const QString& source, const QString& target)
{
    if (!QFile::copy(source, target))
        return false;
    QFile copy(target);
    return copy.open(QIODevice::ReadOnly) && ::syncfs(copy.handle()) == 0;
}

/** The copy's path, made on first use; empty when KORVEL_SHOP names no shop folder with a database. */
inline const QString& generatedShopCopy()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/korvel-generated-shop-XXXXXX"));
    static const QString path = [] {
        const QString source = generatedShopDatabase();
        const QString target = QDir(folder.path()).filePath(QStringLiteral("korvel_pos.sqlite"));
        if (source.isEmpty() || !copyAndSync(source, target)) {
            std::fprintf(stderr, "KORVEL_SHOP must name a generated shop's folder (korvel_real_size_shop)\n");
            return QString();
        }
        return target;
    }();
    return path;
}

} // namespace korvel::bench
