#pragma once

#include <QRect>
#include <functional>

class QWidget;

namespace korvel {

/**
 * Where a passing notice (the snack bar, the recovered-session pill) shows, decided once for all of
 * them so that none covers a control it may speak of:
 * - in a dialog, under its top edge: the dialog's fields and buttons fill the rest;
 * - elsewhere at the bottom of its host, raised above every shown widget marked keepInView() that it
 *   would otherwise overlap (the till's total and its buttons), and never above the host's top.
 */
class NoticePlacement
{
public:
    /** Marks @p widget as one that no notice may cover while it is shown. */
    static void keepInView(QWidget* widget);
    static bool isKeptInView(const QWidget* widget);

    /**
     * Calls @p place again whenever a widget kept in view in the window of @p notice moves, resizes,
     * shows or hides while @p notice is shown: a page laid out after the notice appeared still keeps
     * its controls clear. Lives as long as @p notice.
     */
    static void follow(QWidget* notice, std::function<void()> place);

    /**
     * The geometry of a notice of @p size in @p host (the notice's parent), @p margin pixels from the
     * edges: centred, or at the left edge when @p atLeft.
     */
    static QRect geometry(const QWidget* host, const QSize& size, int margin, bool atLeft = false);
};

} // namespace korvel
