#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QLabel;
class QWidget;

namespace korvel {

/**
 * The short message at the bottom of a window: one at a time. Two kinds, marked by the call that shows
 * them:
 * - an error (showError()): a failure or a refusal. It is never dropped, never merged with another
 *   message and always stays its full time (errorDisplayMs(): 4 seconds, longer for a long text so it
 *   can be read to its end); it goes ahead of the notices that wait, and a notice
 *   on screen makes way for it at once. An error equal to one still waiting is the same message.
 * - a notice (show()): what went well. It stays 4 seconds when nothing waits behind it, at most 1.5
 *   seconds while others wait; only the newest few notices wait, and a notice equal to the one
 *   before it is shown once.
 * The text is shown exactly as given (errors carry their Spanish message unchanged).
 *
 * One host per top-level window, created on first use as a child of that window; NoticePlacement
 * decides where it shows.
 */
class SnackBar : public QObject
{
    Q_OBJECT

public:
    /** How long an error stays, and a notice when nothing waits behind it, in milliseconds. */
    static constexpr int DisplayMs = 4000;
    /** The longest a notice stays while others wait behind it, in milliseconds. */
    static constexpr int QueuedDisplayMs = 1500;
    /** Notices kept waiting at most; a newer one pushes out the oldest waiting notice. */
    static constexpr int MaxWaitingNotices = 2;
    /** The reading time an error gets per character, and the longest it stays, in milliseconds. */
    static constexpr int ErrorMsPerCharacter = 65;
    static constexpr int LongestErrorMs = 15000;

    /**
     * How long the error @p message stays: DisplayMs, or ErrorMsPerCharacter for each of its characters
     * when that is longer (a two-line refusal), up to LongestErrorMs.
     */
    static int errorDisplayMs(const QString& message);

    /** Shows the notice @p message in the window of @p context, after those already waiting. */
    static void show(QWidget* context, const QString& message);
    /** Shows @p message, a failure or a refusal, in the window of @p context: see the class. */
    static void showError(QWidget* context, const QString& message);
    /** The host of the window of @p context (created when missing); nullptr for no context. */
    static SnackBar* of(QWidget* context);

    /** The message on screen, or an empty text. */
    QString currentMessage() const;
    /** Whether the message on screen is an error. */
    bool currentIsError() const { return !currentMessage().isEmpty() && _currentIsError; }
    /** Messages waiting behind the current one. */
    qsizetype pendingCount() const { return _queue.size(); }
    /** The messages waiting, in the order they will show. */
    QStringList pendingMessages() const;
    /** How long the message on screen stays in all, in milliseconds; 0 when none shows. */
    int currentDisplayMs() const { return _timer.isActive() ? _timer.interval() : 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Message
    {
        QString text;
        bool error = false;
    };

    explicit SnackBar(QWidget* window);
    void enqueueNotice(const QString& text);
    void enqueueError(const QString& text);
    void showNext();
    void place();

    QWidget* _window;
    QLabel* _label;
    bool _currentIsError = false;
    QList<Message> _queue;
    QTimer _timer;
};

} // namespace korvel
