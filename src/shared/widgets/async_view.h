#pragma once

#include <QStackedWidget>

class QLabel;

namespace korvel {

/**
 * Where an asynchronous list or value appears: a centred progress indicator while it loads, the
 * text "Error: " followed by the failure's message when it fails, and the content once it is there.
 */
class AsyncView : public QStackedWidget
{
    Q_OBJECT

public:
    /** Starts loading; @p content (may be set later) is reparented to the view. */
    explicit AsyncView(QWidget* content = nullptr, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

    void showLoading();
    void showError(const QString& message);
    void showContent();

    bool isLoading() const;
    /** The error text on screen ("Error: " and the message), or an empty text. */
    QString errorText() const;

private:
    QWidget* _loading;
    QLabel* _error;
    QWidget* _content = nullptr;
};

} // namespace korvel
