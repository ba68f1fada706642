#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>

class QLabel;
class QWidget;

namespace korvel {

/**
 * The short message at the bottom of a window: one at a time, shown for 4 seconds when nothing waits
 * behind it. A newer message does not sit out the whole time of an older one: while messages wait, the
 * one on screen leaves after at most 1.5 seconds, and only the newest few wait at all. An error first
 * removes every message shown or waiting, so it is seen at once. The text is shown exactly as given
 * (errors carry their Spanish message unchanged).
 *
 * One host per top-level window, created on first use as a child of that window. In a dialog it shows
 * at the top edge, so it never covers the dialog's buttons.
 */
class SnackBar : public QObject
{
    Q_OBJECT

public:
    /** How long a message stays when no other waits behind it, in milliseconds. */
    static constexpr int DisplayMs = 4000;
    /** The longest a message stays while others wait behind it, in milliseconds. */
    static constexpr int QueuedDisplayMs = 1500;
    /** Messages kept waiting at most; a newer one pushes out the oldest waiting. */
    static constexpr int MaxWaiting = 2;

    /** Shows @p message in the window of @p context, after those already waiting. */
    static void show(QWidget* context, const QString& message);
    /** Removes what is shown or waiting in the window of @p context, then shows @p message. */
    static void showError(QWidget* context, const QString& message);
    /** The host of the window of @p context (created when missing); nullptr for no context. */
    static SnackBar* of(QWidget* context);

    /** The message on screen, or an empty text. */
    QString currentMessage() const;
    /** Messages waiting behind the current one. */
    qsizetype pendingCount() const { return _queue.size(); }
    /** The messages waiting, oldest first. */
    QStringList pendingMessages() const { return _queue; }
    /** How long the message on screen stays in all, in milliseconds; 0 when none shows. */
    int currentDisplayMs() const { return _timer.isActive() ? _timer.interval() : 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SnackBar(QWidget* window);
    void enqueue(const QString& message);
    void clear();
    void showNext();
    void place();

    QWidget* _window;
    QLabel* _label;
    QQueue<QString> _queue;
    QTimer _timer;
};

} // namespace korvel
