#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace korvel {

class KorvelError;

/**
 * What the window shows when the data cannot be opened at start: what happened, what to do about it
 * (for a file of a newer version: install that version, where the file is, how to go back to a backup)
 * and a button that closes the application. For a file that cannot be written (permissions, a full or
 * failing disk) the message says what to put right and the advice that the data opens once it is; for a
 * damaged file, or a crash's log set aside, the message alone says what to do; for any other failure,
 * that the read is tried again by itself.
 */
class StartupFailurePage : public QWidget
{
    Q_OBJECT

public:
    explicit StartupFailurePage(QWidget* parent = nullptr);

    /** Shows @p error with the advice that fits it. */
    void showError(const KorvelError& error);
    /** The failure's own message as shown. */
    QString message() const;

private:
    QLabel* _title;
    QLabel* _message;
    QLabel* _advice;
    QPushButton* _close;
};

} // namespace korvel
