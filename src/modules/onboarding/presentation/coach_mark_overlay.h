#pragma once

#include <QDialog>
#include <QPixmap>
#include <QRect>

class QFrame;
class QPushButton;

namespace korvel {

/**
 * Paints the dimmed layer of a coach mark: the whole area in black at 65 % opacity except a rounded
 * hole around the target, grown by CoachHoleMargin on every side.
 */
class HolePainter
{
public:
    explicit HolePainter(const QRect& target)
        : _target(target)
    {
    }

    void paint(QPainter& painter, const QRect& area) const;

private:
    QRect _target;
};

/**
 * One step of the interactive tour over the whole main window: a picture of the window as it is,
 * dimmed but for the target, and a card with the step's title, progress and text. Modal, so no shortcut
 * of the window acts under it. "Siguiente" ("Terminar" on the last step) accepts it, "Saltar recorrido"
 * and Escape reject it.
 */
class CoachMarkOverlay : public QDialog
{
    Q_OBJECT

public:
    /** @p target is in @p window's coordinates; the overlay covers @p window exactly. */
    CoachMarkOverlay(QWidget* window, const QRect& target, const QString& title, const QString& body,
                     const QString& progress, bool last);

    QRect target() const { return _target; }
    QFrame* card() const { return _card; }
    QPushButton* nextButton() const { return _next; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeCard();

    QRect _target;
    QPixmap _snapshot;
    QFrame* _card = nullptr;
    QPushButton* _next = nullptr;
};

} // namespace korvel
