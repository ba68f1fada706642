#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace korvel::test {

/** The bytes of a golden hex text: hexadecimal digits with blanks, "#" starts a comment up to the line end. */
inline QByteArray parseGoldenHex(const QByteArray& text)
{
    QByteArray digits;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype comment = line.indexOf('#');
        digits += (comment < 0 ? line : line.left(comment)).simplified().replace(' ', "");
    }
    return QByteArray::fromHex(digits);
}

/** One line of hex per printed line, with the printable text beside it, so a diff reads like the paper. */
inline QByteArray toGoldenHex(const QByteArray& bytes)
{
    QByteArray out;
    QByteArray hex;
    QByteArray shown;
    const auto flush = [&] {
        if (hex.isEmpty())
            return;
        out += hex.trimmed() + "  # " + shown + '\n';
        hex.clear();
        shown.clear();
    };
    for (char byte : bytes) {
        hex += QByteArray(1, byte).toHex(' ').toUpper() + ' ';
        const auto value = static_cast<uchar>(byte);
        shown += value >= 0x20 && value < 0x7F ? byte : '.';
        if (byte == '\n')
            flush();
    }
    flush();
    return out;
}

/** The whole file, or nothing when it cannot be read. */
inline QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** Whether the run asks golden files to be rewritten from the current output (KORVEL_UPDATE_GOLDEN=1). */
inline bool updatingGoldenFiles()
{
    return qEnvironmentVariableIntValue("KORVEL_UPDATE_GOLDEN") == 1;
}

} // namespace korvel::test
