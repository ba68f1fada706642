#pragma once

#include "core/constants/business_types.h"
#include "core/constants/module_set.h"
#include "database/tables/business_profiles_table.h"
#include "korvel_clock/clock.h"
#include "repositories/derived_secret.h"
#include "repositories/security_recovery_attempts.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace korvel {

class KorvelDatabase;

/**
 * The installation's business profile: the one row "local" of business_profiles with the business
 * name and kind, the onboarding state, the active modules and the cash count settings.
 *
 * Every write is one upsert of that row that sets only its own columns and updatedAt; the first write of
 * any kind creates the row with the column defaults for the rest. Nothing is validated and no audit row
 * is written.
 */
class BusinessProfileRepository
{
public:
    /** The id of the one profile row. */
    static constexpr QStringView ProfileId = u"local";

    BusinessProfileRepository(KorvelDatabase& database, Clock clock = {});

    /** The row "local", or nothing before the first write. */
    std::optional<BusinessProfile> getProfile();
    /** The tables getProfile() reads. */
    static QSet<QString> profileTables();

    /** Finishes onboarding: name, kind, modules, onboardingCompleted true and eventaModeEnabled false. */
    void completeOnboarding(const ModuleSet& modules, const QString& businessName, BusinessGiro giro);
    /** Saves name, kind and modules. */
    void updateBusinessSettings(const ModuleSet& modules, const QString& businessName, BusinessGiro giro);
    /** Saves the cash count mode as given ("simple" or "advanced"). */
    void setCashCountMode(const QString& mode);
    /**
     * Saves the bill and coin denominations of the cash count, in cents, in the given order. A value past
     * the largest amount (EntryBounds) is refused and nothing is saved.
     */
    void setCashDenominations(const QList<qint64>& billsCents, const QList<qint64>& coinsCents);

    /**
     * Whether @p key is active: false for every module while there is no profile row. Throws like
     * decodeActiveModules when the stored list is damaged.
     */
    bool isModuleActive(ModuleKey key);
    /** Whether sales move stock: true while there is no profile row, else whether inventory is active. */
    bool isInventoryModuleActive();

    /** isModuleActive for a row already read (or none). */
    static bool isModuleActive(const std::optional<BusinessProfile>& profile, ModuleKey key);
    /** isInventoryModuleActive for a row already read (or none). */
    static bool isInventoryModuleActive(const std::optional<BusinessProfile>& profile);

    /**
     * The active modules of a row already read, for code that must not throw (the UI thread): a damaged
     * list reads as no module, with a "No se pudo" debug line; no row gives no module.
     */
    static ModuleSet readableActiveModules(const std::optional<BusinessProfile>& profile);

    /**
     * The modules of a stored activeModules text, in stored order; names this build does not know are
     * skipped and a repeated name counts once. Throws ArgumentError when the text is not a JSON array of
     * texts.
     */
    static ModuleSet decodeActiveModules(const QString& stored);

    /**
     * A stored denomination list in cents, fractions dropped toward zero; nothing for no text. Throws
     * ArgumentError when the text is not a JSON array of numbers.
     */
    static std::optional<QList<qint64>> decodeDenominationsList(const std::optional<QString>& stored);

    /**
     * Stores the business recovery question (trimmed) and the hash of its normalised answer (trimmed,
     * lower case). Tests no emptiness of the question: the caller does. An answer that is empty once
     * trimmed has nothing to derive and is refused with an ArgumentError. Writes no audit row.
     */
    void setSecurityQuestion(const QString& question, const QString& answer);
    /** As above with DerivedSecret::ofAnswer(answer), derived beforehand (off the writer). */
    void setSecurityQuestion(const QString& question, const DerivedSecret& answer);

    /**
     * True when @p answer, normalised, matches the business answer of @p profile. Each tested answer
     * leaves an attempt row; while the attempt limit holds (see SecurityRecoveryAttempts) the answer is
     * not tested and the result is false. A good answer stored in an older form is stored again in the
     * current one.
     */
    bool verifySecurityAnswer(const BusinessProfile& profile, const QString& answer);
    /**
     * verifySecurityAnswer() in two steps, like the login: readSecurityAnswer() reads the block and derives
     * (with the upgrade of an older stored form), on a read thread; recordSecurityAnswer() records on the
     * writer against the stored answer as it is then, testing again when it or the block changed since.
     */
    AnswerCheck readSecurityAnswer(const BusinessProfile& profile, const QString& answer);
    bool recordSecurityAnswer(const AnswerCheck& checked, const QString& answer);

private:
    void save(BusinessProfilesCompanion columns);

    KorvelDatabase& _database;
    Clock _clock;
};

} // namespace korvel
