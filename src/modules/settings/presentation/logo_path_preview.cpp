/*
 * Turns a logo path into either a thumbnail or one line of text in the same label. Checks run from
 * cheapest to costliest, and the first that fails ends the call with its message, so the image is
 * decoded only for an existing, permitted file.
 */
#include "modules/settings/presentation/logo_path_preview.h"

#include "korvel_core_sql/database_file_guard.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korvel {

namespace {

constexpr int previewHeight = 96;

// Paints through a rounded clip onto a transparent pixmap of the same size, so the corners stay
// see-through on whatever background lies behind.
QPixmap roundedCorners(const QPixmap& source, qreal radius)
{
    QPixmap rounded(source.size());
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(source.size())), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(0, 0, source);
    return rounded;
}

} // namespace

LogoPathPreview::LogoPathPreview(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("logoPreviewLabel"));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setWordWrap(true);
    setPath({});
}

void LogoPathPreview::setPath(const QString& path)
{
    if (path.isEmpty()) {
        showText(QStringLiteral("Sin logo personalizado."), false);
        return;
    }
    // Must come before anything opens the path, since a database file is never to be read here.
    if (DatabaseFileGuard::refuses(path)) {
        showText(DatabaseFileGuard::refusalMessage(), true);
        return;
    }
    if (!QFileInfo(path).isFile()) {
        showText(QStringLiteral("No se encontró el archivo. Puedes guardar de todos modos y corregir la ruta después."),
                 true);
        return;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        showText(QStringLiteral("No se pudo mostrar la imagen."), true);
        return;
    }
    // Only shrinks: a 1200x400 image becomes 288x96, while one 40 pixels high keeps its size.
    const QPixmap scaled = QPixmap::fromImage(
        image.height() > previewHeight ? image.scaledToHeight(previewHeight, Qt::SmoothTransformation) : image);
    // Drops the orange warning colour a previous path may have left.
    setStyleSheet({});
    setPixmap(roundedCorners(scaled, 8));
    _showsImage = true;
}

void LogoPathPreview::showText(const QString& text, bool warning)
{
    setPixmap({});
    setText(text);
    setProperty("role", warning ? QVariant() : QVariant(QStringLiteral("muted")));
    setStyleSheet(warning ? QStringLiteral("color: #FF8A00;") : QString());
    _showsImage = false;
}

} // namespace korvel
