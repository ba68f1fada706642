#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace korvel {

class AppServices;

/**
 * "Mi cuenta — <nombre>" for the signed-in user: an orange frame and a warning while the PIN is still
 * the factory one, and the buttons that change the user's own PIN and security question. Follows the
 * user's row as it changes.
 */
class MyAccountCard : public QFrame
{
    Q_OBJECT

public:
    explicit MyAccountCard(AppServices& services, QWidget* parent = nullptr);

    /** True while the frame warns of the factory PIN. */
    bool showsFactoryPinWarning() const;

private:
    void refresh();

    AppServices& _services;
    QLabel* _title;
    QLabel* _warning;
    QPushButton* _changePin;
    QPushButton* _question;
};

} // namespace korvel
