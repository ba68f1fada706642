#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace korvel {

class Preferences;

/**
 * The identifier of this register: a short text that shifts, tickets, sales, folios, cash movements and
 * audit rows record. It is derived once from the machine's hardware identifier, stored in the
 * preferences and read back on every later start, so it stays the same for an installation even when
 * the hardware answer changes. All operations are static.
 */
class DeviceIdentity
{
public:
    DeviceIdentity() = delete;

    /**
     * The stored identifier when a non-empty one is stored, returned unchanged whatever its form;
     * otherwise derives one from hardwareSeed(), stores it under "korvel_device_id" and returns it.
     * @p machineIdFiles are tried in order for the hardware identifier.
     * Throws PreferencesError when the preferences cannot be read or written, and KorvelError when the
     * digest cannot be computed; the caller then uses fallback() for this run.
     */
    static QString resolve(Preferences& preferences, const QStringList& machineIdFiles = defaultMachineIdFiles());

    /** "KV-" and the first 10 hexadecimal digits, upper-cased, of SHA-256("caja:v1:korvel_pos:" + seed). */
    static QString shortIdFromSeed(const QString& seed);

    /**
     * machineId() when there is one, otherwise the host name, "windows" and the number of logical
     * processors joined by "|".
     */
    static QString hardwareSeed(const QStringList& machineIdFiles = defaultMachineIdFiles());

    /**
     * The hardware identifier: the last white-space separated word, in lower case, of the first file in
     * @p files that holds a usable one (not blank, not a placeholder of all "f" digits); nothing when no
     * file does.
     */
    static std::optional<QString> machineId(const QStringList& files);

    /** The systemd machine identifier, then the D-Bus one. */
    static QStringList defaultMachineIdFiles();

    /**
     * The identifier used for one run when resolve() failed: "fallback-", the computer name, "-" and
     * the user name. The computer name is $COMPUTERNAME, else the host name, else "local"; the user
     * name is $USERNAME, else $USER, else "user". Never fails; nothing is stored.
     */
    static QString fallback();

    /** fallback() for the given names, each replaced by its placeholder when empty. */
    static QString fallbackFrom(const QString& computerName, const QString& userName);
};

} // namespace korvel
