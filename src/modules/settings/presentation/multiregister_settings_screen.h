#pragma once

#include "lan/sync_inventory_lan_host.h"
#include "repositories/deployment_mode_repository.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace korvel {

class AppServices;
class DeploymentModeController;

/**
 * "Multicaja": whether this computer works alone or as the brain of several registers, this register's
 * name, and what remote registers need to find the host (whether it runs, how many are connected, this
 * computer's addresses). The mode only goes forward: once "Cerebro multicaja" is stored, "Una sola caja"
 * is disabled. Only the connected count follows changes; the rest is read when the screen is built.
 */
class MultiregisterSettingsScreen : public QWidget
{
    Q_OBJECT

public:
    /** Restarts the LAN host with the stored mode. */
    using LanHostSync = std::function<LanHostState()>;

    /** Without @p lanHostSync the real host is restarted (syncInventoryLanHost). */
    explicit MultiregisterSettingsScreen(AppServices& services, LanHostSync lanHostSync = {},
                                         QWidget* parent = nullptr);

    /** Every address of every network interface, loopback and link-local ones left out, in system order. */
    static QStringList localAddresses();

private:
    /** A settings row: icon, title, subtitle and a trailing mark; the labels are handed back to update. */
    QPushButton* entry(const QString& objectName, const QString& iconResource, const QString& title,
                       const QString& subtitleText, QLabel** subtitle, QLabel** trailing);
    QWidget* buildHostEntry();
    void refreshMode();
    /** The host line: on or off and, while off, why. */
    void refreshHost();
    void refreshName();
    void refreshConnected(int count);
    void select(PosDeploymentMode mode);
    void editName();

    AppServices& _services;
    LanHostSync _lanHostSync;
    DeploymentModeController* _mode;
    QLabel* _notice = nullptr;
    QPushButton* _standalone = nullptr;
    QPushButton* _host = nullptr;
    QLabel* _standaloneCheck = nullptr;
    QLabel* _hostCheck = nullptr;
    QLabel* _nameSubtitle = nullptr;
    QLabel* _nameEdit = nullptr;
    QLabel* _hostIcon = nullptr;
    QLabel* _hostTitle = nullptr;
    QLabel* _hostCause = nullptr;
    QLabel* _connected = nullptr;
    QLabel* _addresses = nullptr;
};

} // namespace korvel
