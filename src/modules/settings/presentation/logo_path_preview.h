#pragma once

#include <QLabel>

namespace korvel {

/**
 * What a logo path points to: "Sin logo personalizado." for none, a warning when no file is there, when
 * it is one of the database's files (never read) or when it is no readable image, otherwise the image
 * itself (at most 96 pixels high).
 */
class LogoPathPreview : public QLabel
{
    Q_OBJECT

public:
    explicit LogoPathPreview(QWidget* parent = nullptr);

    /** Looks at @p path (trimmed by the caller) now. */
    void setPath(const QString& path);
    /** True while an image is shown. */
    bool showsImage() const { return _showsImage; }

private:
    void showText(const QString& text, bool warning);

    bool _showsImage = false;
};

} // namespace korvel
