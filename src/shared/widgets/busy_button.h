#pragma once

#include <QPushButton>

namespace korvel {

/**
 * A button for long work: while busy it is disabled and reads its progress label (such as
 * "Guardando..."); afterwards it reads its own text again. Whether it may be pressed at all is set
 * with setAvailable(), so the busy state and the screen's own rule never overwrite each other.
 * Enter and Return press it like Space.
 */
class BusyButton : public QPushButton
{
    Q_OBJECT

public:
    explicit BusyButton(const QString& text, QWidget* parent = nullptr);

    /** Busy: disabled, showing @p progressLabel. Not busy: the button's text and availability again. */
    void setBusy(bool busy, const QString& progressLabel = {});
    bool isBusy() const { return _busy; }

    /** Whether the screen allows pressing the button; it stays disabled while busy regardless. */
    void setAvailable(bool available);
    bool isAvailable() const { return _available; }

    /** The text shown when not busy. */
    void setIdleText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    QString _idleText;
    bool _busy = false;
    bool _available = true;
};

} // namespace korvel
