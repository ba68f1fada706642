#pragma once

#include "repositories/inventory_mobile_repository.h"

#include <QFuture>
#include <QWidget>

class QVBoxLayout;

namespace korvel {

class InventoryLanService;

/**
 * The paired companion devices, newest request first, following every change: an approved device can
 * be revoked, a pending one authorised after comparing its pairing code, or rejected. A refused
 * approval, rejection or revocation shows its message in the snack bar.
 */
class TrustedInventoryDevices : public QWidget
{
    Q_OBJECT

public:
    explicit TrustedInventoryDevices(InventoryLanService& lan, QWidget* parent = nullptr);

    /** The name shown for a device kind: "Korvel Holvane", "Korvel Vantrel" or "Korvel Inventario". */
    static QString applicationLabel(const QString& kind);

private:
    void showDevices(const QList<TrustedMobileDevice>& devices);
    QWidget* card(const TrustedMobileDevice& device);
    /** The approval dialog: the name to keep and the code the device must show. */
    void _approve(const TrustedMobileDevice& device);
    /** The revocation dialog. */
    void _revoke(const TrustedMobileDevice& device);
    void reject(const TrustedMobileDevice& device);
    /** Shows a refusal of @p future once it completes. */
    void reportFailure(QFuture<void> future);

    InventoryLanService& _lan;
    QVBoxLayout* _list;
};

} // namespace korvel
