/*
 * Keeps typed preferences in an INI file by putting a fixed table of keys between the callers and
 * QSettings. Each typed getter hands its own type to read(), which checks it against the table,
 * converts what the file gave and falls back on the table's default. Setters and remove() go
 * through write(), which saves at once, puts the old value back when the save is refused and
 * signals the change only after a good save. The constructor opens the QSettings instance they all
 * share, and write() may later replace it.
 */
#include "korvel_register_shared/preferences.h"

#include <array>
#include <stdexcept>

namespace korvel {

namespace {

using Type = PreferenceType;
using Key = PreferenceKey;

PreferenceDefinition entry(Key key, const char* name, Type type, QVariant defaultValue = {})
{
    return {key, QLatin1StringView(name), type, std::move(defaultValue)};
}

// For these rows the name is only a prefix: checkedDefinition() insists on a user id and
// storedName() appends it.
PreferenceDefinition perUserEntry(Key key, const char* name, Type type, QVariant defaultValue = {})
{
    PreferenceDefinition definition = entry(key, name, type, std::move(defaultValue));
    definition.perUser = true;
    return definition;
}

// The one table of keys. A default left out means "none": getters give the type's empty value and
// contains() is false until something is stored.
const std::array<PreferenceDefinition, 36>& table()
{
    // The rows must stand in the order of the PreferenceKey enumerators, because definition() uses
    // the key's number as the index: TourSeen is 3 and has to be the fourth row. A new key needs
    // its row at the same position and a larger array size; a missing row would leave an empty
    // definition at the end. Changing a stored name makes values already saved under the old one
    // unreachable.
    static const std::array<PreferenceDefinition, 36> definitions = {
        entry(Key::LastLoginUserId, "last_login_user_id", Type::String),
        entry(Key::ThemeAccent, "korvel_theme_accent", Type::String, QStringLiteral("classic")),
        entry(Key::VisualMode, "korvel_visual_mode", Type::String, QStringLiteral("dark")),
        perUserEntry(Key::TourSeen, "korvel_tour_seen_", Type::Bool, false),
        entry(Key::GuidedTourDismissed, "korvel_guided_tour_dismissed", Type::Bool, false),
        entry(Key::DeviceId, "korvel_device_id", Type::String),
        entry(Key::FactoryPin, "korvel_factory_pin", Type::String),
        entry(Key::RegisterName, "korvel_pos_register_name_v1", Type::String),
        entry(Key::PrintingEnabled, "korvel_printing_enabled", Type::Bool, false),
        entry(Key::PrinterId, "korvel_printer_id", Type::String),
        entry(Key::PrinterName, "korvel_printer_name", Type::String),
        entry(Key::PrinterPaperWidth, "korvel_printer_paper_width", Type::Int, 58),
        entry(Key::CategoryDepartmentOverrides, "korvel_category_department_overrides_v1", Type::StringList),
        entry(Key::PricingMethod, "korvel_pricing_method", Type::String, QStringLiteral("grossMargin")),
        entry(Key::DefaultMarginPercent, "korvel_default_margin_percent", Type::Double),
        entry(Key::SteppedMarginEnabled, "korvel_stepped_margin_enabled", Type::Bool, false),
        entry(Key::SteppedThresholdAmount, "korvel_stepped_threshold_amount", Type::Double, 50.0),
        entry(Key::SteppedBelowMarginPercent, "korvel_stepped_below_margin_percent", Type::Double, 30.0),
        entry(Key::SteppedAboveMarginPercent, "korvel_stepped_above_margin_percent", Type::Double, 20.0),
        entry(Key::ExchangeRateMxnPerUsd, "korvel_exchange_rate_mxn_per_usd", Type::Double),
        entry(Key::AutoRoundingEnabled, "korvel_auto_rounding_enabled", Type::Bool, true),
        entry(Key::AutoRoundingSalesEnabled, "korvel_auto_rounding_sales_enabled", Type::Bool, true),
        entry(Key::WeightedInventoryEnabled, "korvel_weighted_inventory_enabled", Type::Bool, false),
        entry(Key::WeightedInventoryCategoryIds, "korvel_weighted_inventory_category_ids", Type::StringList),
        entry(Key::DefaultTaxRateBps, "korvel_default_tax_rate_bps", Type::Int),
        entry(Key::BrandLogoPath, "korvel_brand_logo_path", Type::String),
        entry(Key::DeploymentMode, "korvel_pos_deployment_mode_v1", Type::String),
        entry(Key::AutoBackupEnabled, "korvel_auto_backup_enabled", Type::Bool, false),
        entry(Key::LastAutoBackupDate, "korvel_last_auto_backup_date", Type::String),
        // Shared with the companion apps and set by the installer; never built in, written or shown.
        entry(Key::LanAeadLabel, "korvel_lan_aead_label", Type::String),
        entry(Key::LanPairingLabel, "korvel_lan_pairing_label", Type::String),
        entry(Key::LanWrapLabel, "korvel_lan_wrap_label", Type::String),
        entry(Key::LanSecretInventory, "korvel_lan_secret_inventory", Type::String),
        entry(Key::LanSecretDistribution, "korvel_lan_secret_distribution", Type::String),
        entry(Key::LanSecretRegister, "korvel_lan_secret_register", Type::String),
        entry(Key::SupplierCatalogKeys, "korvel_supplier_catalog_keys_v1", Type::String),
    };
    return definitions;
}

QString describe(PreferenceKey key)
{
    return QString(Preferences::definition(key).name);
}

[[noreturn]] void misuse(PreferenceKey key, const char* problem)
{
    throw std::logic_error(describe(key).toStdString() + ": " + problem);
}

// Gate for reads and writes: it throws before QSettings is touched, so a wrong call leaves the
// stored values alone.
const PreferenceDefinition& checkedDefinition(PreferenceKey key, PreferenceType type, const QString& userId)
{
    const PreferenceDefinition& definition = Preferences::definition(key);
    if (definition.type != type) {
        misuse(key, "read or written as another type");
    }
    // The two flags are equal exactly in the two wrong cases: a per-user key with an empty id
    // (true, true) and a fixed key with an id (false, false).
    if (definition.perUser == userId.isEmpty()) {
        misuse(key, definition.perUser ? "needs a user id" : "takes no user id");
    }
    return definition;
}

// The INI file holds every value as text (a list as several texts); values set during this run come
// back with their own type. Both read the same way here. A null result means "nothing readable".
QVariant readAs(const QVariant& raw, PreferenceType type)
{
    if (!raw.isValid()) {
        return {};
    }
    // QSettings reads an unquoted comma in an INI value as a list separator, so a hand-edited "a,
    // b" arrives as a list. The single-value types treat that as unreadable and do not pick one of
    // the parts.
    const bool isList = raw.typeId() == QMetaType::QStringList;
    bool ok = false;
    switch (type) {
    case PreferenceType::Bool:
        if (raw.typeId() == QMetaType::Bool) {
            return raw;
        }
        // Only these exact lower-case words count; text such as "1" or "True" reads as nothing and
        // the key's default applies.
        if (raw.typeId() == QMetaType::QString && (raw.toString() == u"true" || raw.toString() == u"false")) {
            return raw.toString() == u"true";
        }
        return {};
    case PreferenceType::Int: {
        // For a list the conversion is skipped and ok stays false, so it ends as a null result,
        // just like text that is no whole number: "58" gives 58, "58mm" gives nothing.
        const int value = isList ? 0 : raw.toInt(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    case PreferenceType::Double: {
        const double value = isList ? 0.0 : raw.toDouble(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    case PreferenceType::String:
        return isList ? QVariant() : QVariant(raw.toString());
    case PreferenceType::StringList:
        // A list with one element is written to the INI file as plain text and comes back as a
        // string, so it is wrapped into a list again here.
        return isList ? raw : QVariant(QStringList {raw.toString()});
    }
    return {};
}

} // namespace

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent)
    , _filePath(filePath)
{
    open();
}

Preferences::~Preferences() = default;

std::span<const PreferenceDefinition> Preferences::definitions()
{
    // The span points into a function-local static array, so it stays valid after the call and can
    // be kept by callers.
    return table();
}

const PreferenceDefinition& Preferences::definition(PreferenceKey key)
{
    // at() throws std::out_of_range for a number outside the table, such as a key made by a bad
    // cast.
    return table().at(static_cast<std::size_t>(key));
}

QString Preferences::storedName(PreferenceKey key, const QString& userId)
{
    // No check is made here that the id suits the key. With the id "u7", TourSeen gives
    // "korvel_tour_seen_u7"; without an id it gives the bare prefix, which is why read() and
    // write() run checkedDefinition() first.
    return QString(definition(key).name) + userId;
}

bool Preferences::contains(PreferenceKey key, const QString& userId) const
{
    // The key's own type is passed, so the type test cannot fail here and only a wrong user id
    // throws.
    const PreferenceDefinition& definition = checkedDefinition(key, Preferences::definition(key).type, userId);
    return readAs(_settings->value(storedName(key, userId)), definition.type).isValid();
}

bool Preferences::boolValue(PreferenceKey key, const QString& userId) const
{
    // For a key without a default, read() returns a null QVariant, which toBool() turns into
    // false. The other getters rely on the same conversion for 0, an empty text or an empty list.
    return read(key, PreferenceType::Bool, userId).toBool();
}

int Preferences::intValue(PreferenceKey key, const QString& userId) const
{
    return read(key, PreferenceType::Int, userId).toInt();
}

double Preferences::doubleValue(PreferenceKey key, const QString& userId) const
{
    return read(key, PreferenceType::Double, userId).toDouble();
}

QString Preferences::stringValue(PreferenceKey key, const QString& userId) const
{
    return read(key, PreferenceType::String, userId).toString();
}

QStringList Preferences::stringListValue(PreferenceKey key, const QString& userId) const
{
    return read(key, PreferenceType::StringList, userId).toStringList();
}

void Preferences::setBool(PreferenceKey key, bool value, const QString& userId)
{
    write(key, PreferenceType::Bool, value, userId);
}

void Preferences::setInt(PreferenceKey key, int value, const QString& userId)
{
    write(key, PreferenceType::Int, value, userId);
}

void Preferences::setDouble(PreferenceKey key, double value, const QString& userId)
{
    write(key, PreferenceType::Double, value, userId);
}

void Preferences::setString(PreferenceKey key, const QString& value, const QString& userId)
{
    write(key, PreferenceType::String, value, userId);
}

void Preferences::setStringList(PreferenceKey key, const QStringList& value, const QString& userId)
{
    // The INI format writes an empty list as an invalid value, which would read back as "not stored"
    // only after a restart; removing the key gives that answer at once as well.
    write(key, PreferenceType::StringList, value.isEmpty() ? QVariant() : QVariant(value), userId);
}

void Preferences::remove(PreferenceKey key, const QString& userId)
{
    write(key, Preferences::definition(key).type, QVariant(), userId);
}

void Preferences::open()
{
    _settings = std::make_unique<QSettings>(_filePath, QSettings::IniFormat);
    // Kept apart from the live status, which later writes can change. When write() opens a fresh
    // instance this is taken again, so isReadable() describes the latest opening.
    _openStatus = _settings->status();
}

QVariant Preferences::read(PreferenceKey key, PreferenceType type, const QString& userId) const
{
    const PreferenceDefinition& definition = checkedDefinition(key, type, userId);
    const QVariant stored = readAs(_settings->value(storedName(key, userId)), type);
    // A stored value of the wrong form is passed over but not erased: it stays in the file until
    // the key is set or removed.
    return stored.isValid() ? stored : definition.defaultValue;
}

void Preferences::store(const QString& name, const QVariant& value)
{
    if (value.isValid()) {
        _settings->setValue(name, value);
    } else {
        _settings->remove(name);
    }
}

void Preferences::write(PreferenceKey key, PreferenceType type, const QVariant& value, const QString& userId)
{
    checkedDefinition(key, type, userId);
    // QSettings keeps the first error it met for the rest of its life; a fresh instance (which shares
    // the process-wide cache of the file, pending changes included) tells whether this write fails.
    if (_settings->status() != QSettings::NoError) {
        open();
    }
    const QString name = storedName(key, userId);
    // Taken before the change so that a refused save can be undone. It is invalid when nothing was
    // stored, and store() then removes the name, which restores that state too.
    const QVariant previous = _settings->value(name);
    store(name, value);
    // Without this call QSettings would save at some later moment, and the status tested next
    // would say nothing about this write.
    _settings->sync();
    if (_settings->status() == QSettings::AccessError) {
        // The refused value must not stay pending in QSettings' cache: it would be read back now and
        // written with the next good write, although the caller was told it was not saved.
        store(name, previous);
        throw PreferencesError(QStringLiteral("No se pudieron guardar las preferencias en ") + _filePath);
    }
    // Reached only after the save was accepted. The old and new values are not compared, so
    // setting the same value again or removing an absent key also emits the signal.
    Q_EMIT changed(key, userId);
}

} // namespace korvel
