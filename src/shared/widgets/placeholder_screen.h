#pragma once

#include <QWidget>

namespace korvel {

/** Stands in for a screen that is not built yet: its title and a short line saying so. */
class PlaceholderScreen : public QWidget
{
    Q_OBJECT

public:
    explicit PlaceholderScreen(const QString& title, QWidget* parent = nullptr);

    const QString& title() const { return _title; }

private:
    QString _title;
};

} // namespace korvel
