#pragma once

#include <QWidget>

class QLabel;

namespace korvel {

/**
 * What the window shows until the data has been opened: a moving bar under "Abriendo tus datos…". The
 * first start after an update brings the file up to date, which on years of sales takes minutes; after a
 * few seconds a second line says so and asks not to close Korvel POS, so nobody closes it halfway. After an
 * unexpected end the page says instead, from the start, that the data is being checked.
 */
class StartupLoadingPage : public QWidget
{
    Q_OBJECT

public:
    /** How long the opening runs before the page says it may take minutes, in milliseconds. */
    static constexpr int PatienceDelayMs = 3000;

    explicit StartupLoadingPage(QWidget* parent = nullptr);

    /**
     * Says what the opening does after the program last ended without closing its data (a crash, a power
     * cut): it checks that the data is whole before anything is written to it.
     */
    void sayCheckingAfterUnexpectedEnd();

private:
    QLabel* _title;
    QLabel* _patience;
};

} // namespace korvel
