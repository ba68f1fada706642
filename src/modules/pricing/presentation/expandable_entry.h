#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvel {

/**
 * A header with an icon, a coloured bold title and a subtitle that shows or hides the body under it;
 * collapsed at first. The header takes the focus and opens with Space or a click.
 */
class ExpandableEntry : public QWidget
{
    Q_OBJECT

public:
    ExpandableEntry(const QString& icon, const QString& colour, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setSubtitle(const QString& subtitle);
    /** Where the body's widgets go. */
    QVBoxLayout* body() const { return _bodyLayout; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QPushButton* header() const { return _header; }

private:
    QPushButton* _header;
    QLabel* _title;
    QLabel* _subtitle;
    QWidget* _body;
    QVBoxLayout* _bodyLayout;
};

} // namespace korvel
