#pragma once

#include "korvel_errors/korvel_error.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <span>

namespace korvel {

/** The fixed keys of the preferences store; their names, types and defaults are in Preferences::definitions(). */
enum class PreferenceKey
{
    LastLoginUserId,
    ThemeAccent,
    VisualMode,
    TourSeen, ///< per user: the stored name is "korvel_tour_seen_" followed by the user id
    GuidedTourDismissed,
    DeviceId,
    FactoryPin,
    RegisterName,
    PrintingEnabled,
    PrinterId,
    PrinterName,
    PrinterPaperWidth,
    CategoryDepartmentOverrides,
    PricingMethod,
    DefaultMarginPercent,
    SteppedMarginEnabled,
    SteppedThresholdAmount,
    SteppedBelowMarginPercent,
    SteppedAboveMarginPercent,
    ExchangeRateMxnPerUsd,
    AutoRoundingEnabled,
    AutoRoundingSalesEnabled,
    WeightedInventoryEnabled,
    WeightedInventoryCategoryIds,
    DefaultTaxRateBps,
    BrandLogoPath,
    DeploymentMode,
    AutoBackupEnabled,
    LastAutoBackupDate,
    LanAeadLabel, ///< the AEAD key label the companion apps share (19 characters ending ":v1:")
    LanPairingLabel, ///< the pairing-code label
    LanWrapLabel, ///< the key-wrapping label
    LanSecretInventory, ///< pre-shared secret of the stock app and Holvane
    LanSecretDistribution, ///< pre-shared secret of the supplier app
    LanSecretRegister, ///< pre-shared secret of the remote registers
    SupplierCatalogKeys, ///< JSON: each supplier installation's pinned catalogue signing key
};

/** The type of the value kept under a key. */
enum class PreferenceType
{
    Bool,
    Int,
    Double,
    String,
    StringList
};

/** One row of the table of keys. */
struct PreferenceDefinition
{
    PreferenceKey key;
    /** The stored name; for a per-user key, the prefix that the user id follows. */
    QLatin1StringView name;
    PreferenceType type;
    /** What a getter gives when nothing readable is stored; null for keys whose default is "none". */
    QVariant defaultValue;
    bool perUser = false;
};

/** Reading or writing the preferences file failed. */
class PreferencesError : public KorvelError
{
public:
    using KorvelError::KorvelError;
};

/**
 * The key/value preferences store of the installation: one INI file read and written through
 * QSettings, under the fixed keys of one table.
 *
 * Getters give the stored value when it reads as the key's type, otherwise the key's default (the
 * type's empty value for keys whose default is "none"; contains() tells those apart). Setters write
 * the file at once and throw PreferencesError when it cannot be written. Asking for a key with a
 * getter or setter of another type, a per-user key without a user id or a fixed key with one is a
 * programming error and throws std::logic_error.
 *
 * Not thread-safe: use an instance from one thread; other threads may open their own instance on the
 * same file.
 */
class Preferences : public QObject
{
    Q_OBJECT

public:
    /** Opens (or later creates) the INI file at @p filePath; nothing is written before the first set. */
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);
    ~Preferences() override;

    /** The table of every key, in declaration order of PreferenceKey. */
    static std::span<const PreferenceDefinition> definitions();
    static const PreferenceDefinition& definition(PreferenceKey key);
    /** The name stored in the file, the user id appended for a per-user key. */
    static QString storedName(PreferenceKey key, const QString& userId = {});

    QString filePath() const { return _filePath; }
    /** False when the file exists but could not be read or parsed when it was opened. */
    bool isReadable() const { return _openStatus == QSettings::NoError; }

    /** True when a value that reads as the key's type is stored. */
    bool contains(PreferenceKey key, const QString& userId = {}) const;

    bool boolValue(PreferenceKey key, const QString& userId = {}) const;
    int intValue(PreferenceKey key, const QString& userId = {}) const;
    double doubleValue(PreferenceKey key, const QString& userId = {}) const;
    QString stringValue(PreferenceKey key, const QString& userId = {}) const;
    QStringList stringListValue(PreferenceKey key, const QString& userId = {}) const;

    void setBool(PreferenceKey key, bool value, const QString& userId = {});
    void setInt(PreferenceKey key, int value, const QString& userId = {});
    void setDouble(PreferenceKey key, double value, const QString& userId = {});
    void setString(PreferenceKey key, const QString& value, const QString& userId = {});
    /** An empty list removes the key: the INI format cannot keep an empty list apart from no value. */
    void setStringList(PreferenceKey key, const QStringList& value, const QString& userId = {});
    /** Removes the stored value, so getters give the default again. */
    void remove(PreferenceKey key, const QString& userId = {});

Q_SIGNALS:
    /** A value was set or removed through this instance (not emitted for writes by other instances). */
    void changed(korvel::PreferenceKey key, const QString& userId);

private:
    void open();
    QVariant read(PreferenceKey key, PreferenceType type, const QString& userId) const;
    /**
     * Sets (or, for an invalid value, removes) and saves the value. A refused save throws PreferencesError
     * and leaves the value as it was, nothing of the refused one pending.
     */
    void write(PreferenceKey key, PreferenceType type, const QVariant& value, const QString& userId);
    /** Sets name to value in QSettings, or removes it for an invalid value; does not save. */
    void store(const QString& name, const QVariant& value);

    QString _filePath;
    std::unique_ptr<QSettings> _settings;
    QSettings::Status _openStatus = QSettings::NoError;
};

} // namespace korvel
