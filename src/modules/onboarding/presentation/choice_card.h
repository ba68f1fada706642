#pragma once

#include <QPushButton>
#include <functional>

class QLabel;

namespace korvel {

/**
 * A selectable card of the onboarding steps: an icon tile, a title and an optional description, and,
 * when chosen, a tinted background, a thicker border, the title in the accent colour and (if asked) a
 * tick at the end. Tab reaches it; Enter, Return or Space choose it.
 */
class ChoiceCard : public QPushButton
{
    Q_OBJECT

public:
    /** Paints the card's icon in the given colour (the accent when chosen, else the text colour). */
    using IconPainter = std::function<QPixmap(const QColor&)>;

    ChoiceCard(const QString& title, const QString& description, IconPainter icon, bool tickWhenSelected,
               QWidget* parent = nullptr);

    void setSelected(bool selected);
    /** Keeps the card @p ratio times as wide as high (0: as high as its content). */
    void setAspectRatio(double ratio);
    bool isSelected() const { return _selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    IconPainter _iconPainter;
    QLabel* _icon;
    QLabel* _title;
    QLabel* _tick = nullptr;
    bool _selected = false;
    bool _refreshing = false;
    double _aspectRatio = 0;
};

} // namespace korvel
