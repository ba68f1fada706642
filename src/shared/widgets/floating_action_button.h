#pragma once

#include <QPushButton>

namespace korvel {

/**
 * The extended button that floats over the bottom-right corner of a list screen ("Nuevo cliente",
 * "Nuevo adeudo"): a child of @p host that stays at that corner as the host resizes and over its
 * content. Lists under it leave room after their last row so that it covers nothing.
 */
class FloatingActionButton : public QPushButton
{
    Q_OBJECT

public:
    /** The room a list leaves after its last row, in pixels. */
    static constexpr int ClearanceHeight = 88;

    FloatingActionButton(const QString& text, QWidget* host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
};

} // namespace korvel
