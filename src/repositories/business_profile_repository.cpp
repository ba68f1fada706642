/*
 * Reads and writes the one business profile row. The setters fill a companion with their own
 * columns and hand it to save(), which adds the id and the time and upserts. Module and
 * denomination lists are kept as JSON text and decoded strictly, with one lenient reader for code
 * that must not throw. The security answer is checked in two steps: readSecurityAnswer() tests it,
 * and its result must then go to recordSecurityAnswer(), which counts it in a transaction against
 * the answer stored by then.
 */
#include "repositories/business_profile_repository.h"

#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/pin_hash.h"
#include "repositories/security_recovery_attempts.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace korvel {

namespace {

/** The JSON array in @p text; throws ArgumentError with @p what when the text is no JSON array. */
QJsonArray parseArray(const QString& text, const QString& what)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw ArgumentError(what + QStringLiteral(" no son JSON válido: ") + error.errorString());
    // An object such as {"a":1} parses without error and is stopped here; array() would turn it
    // into an empty array, and the damage would pass for an empty list.
    if (!document.isArray())
        throw ArgumentError(what + QStringLiteral(" no son una lista."));
    return document.array();
}

/** The business answer to test; nothing when none is stored. */
std::optional<QString> storedAnswer(const std::optional<BusinessProfile>& profile)
{
    // No row, a null hash and an empty hash all count as no answer, so callers have a single case
    // to handle.
    if (!profile || !profile->securityAnswerHash || profile->securityAnswerHash->isEmpty())
        return std::nullopt;
    return profile->securityAnswerHash;
}

// 50000 and 20000 become [50000,20000]. An empty list becomes [], which decodes to an empty list
// again, whereas a null column decodes to nothing.
QString centsJson(const QList<qint64>& cents)
{
    QJsonArray array;
    for (qint64 value : cents)
        array.append(value);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

BusinessProfileRepository::BusinessProfileRepository(KorvelDatabase& database, Clock clock)
    : _database(database)
    , _clock(std::move(clock))
{ }

std::optional<BusinessProfile> BusinessProfileRepository::getProfile()
{
    return _database.connection().selectOne<BusinessProfilesTable>(
        QStringLiteral("SELECT * FROM business_profiles WHERE id = ?"), {ProfileId.toString()});
}

QSet<QString> BusinessProfileRepository::profileTables()
{
    return {QStringLiteral("business_profiles")};
}

void BusinessProfileRepository::save(BusinessProfilesCompanion columns)
{
    // Overwrites whatever id the caller left in the columns, so the upsert cannot create a second
    // profile row.
    columns.id = ProfileId.toString();
    columns.updatedAt = _clock.now();
    _database.connection().upsert(BusinessProfilesTable(), columns);
}

void BusinessProfileRepository::completeOnboarding(const ModuleSet& modules, const QString& businessName,
                                                   BusinessGiro giro)
{
    BusinessProfilesCompanion columns;
    columns.businessName = businessName;
    columns.businessType = businessGiroName(giro);
    columns.eventaModeEnabled = false;
    columns.onboardingCompleted = true;
    columns.activeModules = modules.toJson();
    save(std::move(columns));
}

void BusinessProfileRepository::updateBusinessSettings(const ModuleSet& modules, const QString& businessName,
                                                       BusinessGiro giro)
{
    // onboardingCompleted and eventaModeEnabled stay unset here, so changing the settings later
    // does not touch the onboarding state.
    BusinessProfilesCompanion columns;
    columns.businessName = businessName;
    columns.businessType = businessGiroName(giro);
    columns.activeModules = modules.toJson();
    save(std::move(columns));
}

void BusinessProfileRepository::setCashCountMode(const QString& mode)
{
    BusinessProfilesCompanion columns;
    columns.cashCountMode = mode;
    save(std::move(columns));
}

void BusinessProfileRepository::setCashDenominations(const QList<qint64>& billsCents, const QList<qint64>& coinsCents)
{
    for (const QList<qint64>& values : {billsCents, coinsCents}) {
        for (const qint64 cents : values)
            EntryBounds::requireAmount(cents);
    }
    BusinessProfilesCompanion columns;
    columns.cashDenominationBillsJson = centsJson(billsCents);
    columns.cashDenominationCoinsJson = centsJson(coinsCents);
    save(std::move(columns));
}

bool BusinessProfileRepository::isModuleActive(ModuleKey key)
{
    return isModuleActive(getProfile(), key);
}

bool BusinessProfileRepository::isInventoryModuleActive()
{
    return isInventoryModuleActive(getProfile());
}

// With no row this answers false even for inventory, while isInventoryModuleActive() answers true.
// Code that moves stock must ask the latter, or sales made before onboarding would not be tracked.
bool BusinessProfileRepository::isModuleActive(const std::optional<BusinessProfile>& profile, ModuleKey key)
{
    return profile && decodeActiveModules(profile->activeModules).contains(key);
}

bool BusinessProfileRepository::isInventoryModuleActive(const std::optional<BusinessProfile>& profile)
{
    // Before onboarding has written the row, sales keep tracking stock.
    return !profile || decodeActiveModules(profile->activeModules).contains(ModuleKey::inventory);
}

ModuleSet BusinessProfileRepository::readableActiveModules(const std::optional<BusinessProfile>& profile)
{
    if (!profile)
        return {};
    // One bad item loses the whole list: when the second item is a number, the exception discards
    // the module already decoded from the first.
    try {
        return decodeActiveModules(profile->activeModules);
    } catch (const KorvelError& error) {
        qDebug().noquote() << QStringLiteral("No se pudieron leer los módulos activos: ") + error.message();
        return {};
    }
}

ModuleSet BusinessProfileRepository::decodeActiveModules(const QString& stored)
{
    const QString what = QStringLiteral("Los módulos guardados");
    ModuleSet modules;
    for (const QJsonValue& item : parseArray(stored, what)) {
        // toString() gives an empty text for a number, which would then be skipped like an unknown
        // name; this check keeps damage apart from a module that is merely unknown.
        if (!item.isString())
            throw ArgumentError(what + QStringLiteral(" no son una lista de textos."));
        // A module of a newer or older build that this one does not know is skipped.
        if (const std::optional<ModuleKey> key = moduleKeyFromName(item.toString()))
            modules.insert(*key);
    }
    return modules;
}

std::optional<QList<qint64>> BusinessProfileRepository::decodeDenominationsList(const std::optional<QString>& stored)
{
    if (!stored)
        return std::nullopt;
    const QString what = QStringLiteral("Las denominaciones guardadas");
    QList<qint64> cents;
    for (const QJsonValue& item : parseArray(*stored, what)) {
        if (!item.isDouble())
            throw ArgumentError(what + QStringLiteral(" no son una lista de números."));
        // Fractions are cut toward zero: 2050.9 gives 2050 and -2050.9 gives -2050, where rounding
        // down would give -2051.
        cents.append(static_cast<qint64>(std::trunc(item.toDouble())));
    }
    return cents;
}

void BusinessProfileRepository::setSecurityQuestion(const QString& question, const QString& answer)
{
    setSecurityQuestion(question, DerivedSecret::ofAnswer(answer));
}

void BusinessProfileRepository::setSecurityQuestion(const QString& question, const DerivedSecret& answer)
{
    // An answer that is blank once trimmed derives nothing and leaves stored unset, so this check
    // also guards the dereference below.
    if (!answer.stored)
        throw ArgumentError(QStringLiteral("La pregunta y la respuesta no pueden estar vacías."));
    BusinessProfilesCompanion columns;
    columns.securityQuestion = question.trimmed();
    columns.securityAnswerHash = *answer.stored;
    save(std::move(columns));
}

bool BusinessProfileRepository::verifySecurityAnswer(const BusinessProfile& profile, const QString& answer)
{
    // The read, with its hash derivation, finishes before recordSecurityAnswer() opens its
    // transaction. The answer is passed on as well because recording may have to test it again.
    return recordSecurityAnswer(readSecurityAnswer(profile, answer), answer);
}

AnswerCheck BusinessProfileRepository::readSecurityAnswer(const BusinessProfile& profile, const QString& answer)
{
    // Tests against the row the caller passed in, which may be out of date; recordSecurityAnswer()
    // reads the row again.
    AnswerCheck checked = SecurityRecoveryAttempts(_database.connection(), _clock)
                              .checkAnswer(profile.id, storedAnswer(profile), answer);
    // The new hash is derived at this point so that the writer's transaction need not do that
    // work.
    if (checked.matches && PinHash::needsRehash(*checked.stored))
        checked.upgrade = DerivedSecret::ofAnswer(answer).stored;
    return checked;
}

bool BusinessProfileRepository::recordSecurityAnswer(const AnswerCheck& checked, const QString& answer)
{
    SqlConnection& db = _database.connection();
    SecurityRecoveryAttempts attempts(db, _clock);
    // Reading the current answer, counting the attempt and replacing the hash share one
    // transaction, so the hash replaced is the one the attempt was counted against.
    return db.transaction([&] {
        const QString id = ProfileId.toString();
        const std::optional<QString> current = storedAnswer(getProfile());
        const AnswerCheck counted = attempts.recordAnswer(id, checked, current, answer);
        // Looks at the current hash, not the one read earlier: if another check has upgraded it
        // meanwhile, nothing is rewritten. The dereference relies on recordAnswer() reporting no
        // match when there is no stored answer.
        if (counted.matches && PinHash::needsRehash(*current)) {
            // Derived here only when the answer was tested again here; otherwise it came with the check.
            const std::optional<QString> upgrade
                = counted.upgrade ? counted.upgrade : DerivedSecret::ofAnswer(answer).stored;
            if (upgrade) {
                // The row was read in this transaction, so a plain update is enough; it bypasses
                // save(), hence updatedAt is set by hand.
                BusinessProfilesCompanion columns;
                columns.securityAnswerHash = *upgrade;
                columns.updatedAt = _clock.now();
                db.update(BusinessProfilesTable(), columns, QStringLiteral("id = ?"), {id});
            }
        }
        // The recorded result counts, not checked.matches, since the answer or the block may have
        // changed between the two steps.
        return counted.matches;
    });
}

} // namespace korvel
