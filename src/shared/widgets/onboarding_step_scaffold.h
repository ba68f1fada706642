#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace korvel {

class BusyButton;

/**
 * The frame of an onboarding step: a title bar whose only control is a back arrow, then a column at
 * most 720 wide with the title in large heavy letters, the subtitle in muted text, the step's content
 * filling the height, and a full-width primary button at the bottom.
 */
class OnboardingStepScaffold : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxColumnWidth = 720;

    OnboardingStepScaffold(const QString& title, const QString& subtitle, QWidget* content, const QString& buttonLabel,
                           std::function<void()> onPrimary, std::function<void()> onBack, QWidget* parent = nullptr);

    BusyButton* primaryButton() const { return _primary; }
    QToolButton* backButton() const { return _back; }
    /** Whether the step allows going on; the button is disabled otherwise. */
    void setPrimaryEnabled(bool enabled);
    /** Tab goes through @p controls in this order, then the primary button, then the back arrow. */
    void setTabOrder(const QList<QWidget*>& controls);
    /** A title in the title bar beside the back arrow (none by default). */
    void setAppBarTitle(const QString& title);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcons();

    QToolButton* _back;
    QLabel* _appBarTitle;
    BusyButton* _primary;
};

} // namespace korvel
