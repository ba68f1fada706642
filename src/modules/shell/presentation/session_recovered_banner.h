#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;

namespace korvel {

/**
 * The notice that the window works as the user who opened the device's shift: a pill in the accent
 * colour, "Sesión recuperada (<name>)" and a close button. It hides itself 6 seconds after it appears.
 */
class SessionRecoveredBanner : public QFrame
{
    Q_OBJECT

public:
    explicit SessionRecoveredBanner(QWidget* parent = nullptr);

    /** Shows the notice for @p shiftId; @p name may be empty while the user is not loaded yet. */
    void showFor(const QString& shiftId, const QString& name);
    /** Replaces the name once the user row has arrived. */
    void setName(const QString& name);
    /** The shift whose notice is shown (possibly under a page that covers the window), or empty. */
    QString shiftId() const { return isHidden() ? QString() : _shiftId; }
    QString text() const;

    static constexpr int AutoHideMs = 6000;

public Q_SLOTS:
    void dismiss();

Q_SIGNALS:
    void dismissed();

private:
    QString _shiftId;
    QLabel* _text;
    QTimer _autoHide;
};

} // namespace korvel
