#pragma once

#include "lan/lan_device_info.h"
#include "lan/lan_host_state.h"

#include <QDateTime>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace korvel {

class AppServices;

/**
 * "Dispositivos": the trusted devices and their pairing codes, the Holvane batches waiting for this
 * register (while the Holvane module is on), whether the LAN host is visible, and the stock-app
 * sessions with "Desconectar". The page holds nothing of its own: every part follows the LAN service,
 * the database and the business profile.
 */
class DevicesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DevicesScreen(AppServices& services, QWidget* parent = nullptr);

    /** The wording of a last activity at @p then, seen at @p now: "hace un momento", "hace 5 min", "hace 2 h 5 min". */
    static QString _ago(const QDateTime& then, const QDateTime& now);

private:
    void showHolvanoSection();
    void showHostState(LanHostState state);
    void showSessions(const QList<LanDeviceInfo>& devices);
    QWidget* sessionCard(const LanDeviceInfo& device);

    AppServices& _services;
    QVBoxLayout* _holvano;
    std::optional<bool> _holvanoShown;
    QLabel* _hostLine;
    QVBoxLayout* _sessions;
};

} // namespace korvel
