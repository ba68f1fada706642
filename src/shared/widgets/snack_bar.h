#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;

namespace korvel {

/**
 * The short message at the bottom of a window: one at a time, each shown for 4 seconds, later ones
 * waiting their turn. An error first removes every message shown or waiting, so it is seen at once.
 * The text is shown exactly as given (errors carry their Spanish message unchanged).
 *
 * One host per top-level window, created on first use as a child of that window.
 */
class SnackBar : public QObject
{
    Q_OBJECT

public:
    /** How long one message stays, in milliseconds. */
    static constexpr int DisplayMs = 4000;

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
