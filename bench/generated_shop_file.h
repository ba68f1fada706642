#pragma once

// A private copy of a generated shop (korvel_real_size_shop) for one benchmark run: the file named by
// KORVEL_SHOP_FILE is copied into a temporary folder, so the original is never opened (our side
// migrates the schema of what it opens).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace korvel::bench {

/** The copy's path, made on first use; empty when KORVEL_SHOP_FILE names no readable file. */
inline const QString& generatedShopCopy()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/korvel-generated-shop-XXXXXX"));
    static const QString path = [] {
        const QString source = qEnvironmentVariable("KORVEL_SHOP_FILE");
        const QString target = QDir(folder.path()).filePath(QStringLiteral("korvel_pos.sqlite"));
        if (source.isEmpty() || !QFile::copy(source, target)) {
            std::fprintf(stderr, "KORVEL_SHOP_FILE must name a generated shop's korvel_pos.sqlite\n");
            return QString();
        }
        return target;
    }();
    return path;
}

} // namespace korvel::bench
