/*
 * Exercises the secret recovery answers of the business and of single users: how they are stored,
 * tested, limited and logged. An attempt leaves a success or failed row in audit_logs, and those
 * same rows are what the limit counts, so the log is the state that links one attempt to the next.
 * The business writes under the id "local" and a user under their own id, which keeps their counts
 * apart. Tests move the fixture's clock with advance() to age failures out of the window. The last
 * test covers a separate matter, when a PIN counts as personal.
 */
#include "repositories/security_recovery_attempts.h"
#include "repository_test_fixture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// The capital differs from the stored lower-case form, so each use also checks that a typed answer
// is normalised before it is tested.
const QString rightAnswer = QStringLiteral("Puebla");

class SecurityRecoveryTest : public RepositoryTest
{
protected:
    BusinessProfile profileWithQuestion()
    {
        // The padding and capitals are deliberate: the first test checks that neither survives in
        // what is stored.
        profile().setSecurityQuestion(QStringLiteral("  ¿Ciudad de mi primer cliente?  "), QStringLiteral(" PUEBLA "));
        // The caller gets a snapshot by value, which does not follow later changes to the row.
        return *profile().getProfile();
    }

    /** The new_value of every recovery attempt row of @p entityId, oldest first. */
    QStringList attempts(const QString& entityId)
    {
        QStringList values;
        // Ordering by rowid keeps the order of insertion even for attempts made at the same clock
        // time, as happens when a test does not advance the clock between them.
        for (const auto& row : db.rows(QStringLiteral("SELECT new_value FROM audit_logs WHERE entity_type ="
                                                      " 'security_recovery' AND entity_id = ? ORDER BY rowid"),
                                       {entityId}))
            values << row[0].toText();
        return values;
    }

    void giveOwnAnswer(const QString& userId)
    {
        users().updateUserSecurityQuestion(userId, QStringLiteral("¿Mascota?"), QStringLiteral("Firulais"));
    }
};

TEST_F(SecurityRecoveryTest, TheBusinessQuestionIsTrimmedAndTheAnswerNormalised)
{
    const BusinessProfile stored = profileWithQuestion();
    EXPECT_EQ(stored.securityQuestion, QStringLiteral("¿Ciudad de mi primer cliente?"));
    // Calling PinHash directly skips the repository's normalising, so a match here shows that "
    // PUEBLA " was reduced to "puebla" before it was hashed.
    EXPECT_TRUE(PinHash::verify(QStringLiteral("puebla"), *stored.securityAnswerHash));
    EXPECT_FALSE(PinHash::needsRehash(*stored.securityAnswerHash));
    EXPECT_TRUE(profile().verifySecurityAnswer(stored, QStringLiteral("  pUEBLA")));
    // Spaces are dropped at the ends only; one inside the word makes it a different answer.
    EXPECT_FALSE(profile().verifySecurityAnswer(stored, QStringLiteral("Pue bla")));
    EXPECT_EQ(attempts(QStringLiteral("local")), (QStringList {QStringLiteral("success"), QStringLiteral("failed")}));

    const auto rows = audit().forEntity(QStringLiteral("security_recovery"), QStringLiteral("local"));
    ASSERT_EQ(rows.size(), 2u);
    // forEntity() lists the newest row first, the reverse of attempts(), so index 0 is the failed
    // try and index 1 the success before it.
    EXPECT_EQ(rows[0].reason, QStringLiteral("Intento fallido de recuperación local"));
    EXPECT_EQ(rows[1].reason, QStringLiteral("Respuesta de recuperación correcta"));
    EXPECT_EQ(rows[1].fieldName, QStringLiteral("answer"));
    EXPECT_FALSE(rows[1].userId);
    EXPECT_FALSE(rows[1].deviceId);
}

// An empty answer is no secret: whoever leaves the field blank would give it.
TEST_F(SecurityRecoveryTest, AnEmptyBusinessAnswerIsRefused)
{
    EXPECT_EQ(errorOf([&] { profile().setSecurityQuestion(QStringLiteral("¿Ciudad?"), QStringLiteral("  ")); }),
              QStringLiteral("La pregunta y la respuesta no pueden estar vacías."));
    // The refusal must come before anything is saved: not even a profile row may be left behind.
    EXPECT_FALSE(profile().getProfile());
}

TEST_F(SecurityRecoveryTest, WithoutABusinessAnswerNothingIsTestedOrWritten)
{
    // Saving an unrelated setting creates the profile row without an answer, so there is a profile
    // to dereference on the next line.
    profile().setCashCountMode(QStringLiteral("simple"));
    EXPECT_FALSE(profile().verifySecurityAnswer(*profile().getProfile(), rightAnswer));
    // The whole table is counted, so this also requires that saving the cash count mode logs
    // nothing.
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 0);
}

TEST_F(SecurityRecoveryTest, FiveWrongBusinessAnswersBlockTheSixthForNineHundredSeconds)
{
    const BusinessProfile stored = profileWithQuestion();
    // The failures fall at 0, 60, 120, 180 and 240 s, and the clock stands at 300 s after the
    // loop.
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(profile().verifySecurityAnswer(stored, QStringLiteral("Oaxaca")));
        advance(60);
    }
    EXPECT_FALSE(profile().verifySecurityAnswer(stored, rightAnswer)) << "blocked even with the right answer";
    EXPECT_EQ(attempts(QStringLiteral("local")).size(), 5) << "a blocked attempt writes no row";

    // The first failure was 300 s ago; it leaves the window just after 900 s.
    advance(900 - 5 * 60);
    // The clock is now at 900 s and the first failure is exactly 900 s old, which still counts, so
    // five remain and the block holds.
    EXPECT_FALSE(profile().verifySecurityAnswer(stored, rightAnswer));
    advance(1);
    // At 901 s the first failure is out and four are left, one below the limit. The two blocked
    // tries wrote no rows, so they did not prolong the block.
    EXPECT_TRUE(profile().verifySecurityAnswer(stored, rightAnswer));
}

TEST_F(SecurityRecoveryTest, ARightAnswerAfterFourFailuresSucceedsAndEndsTheCount)
{
    const BusinessProfile stored = profileWithQuestion();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(profile().verifySecurityAnswer(stored, QStringLiteral("Oaxaca")));
    EXPECT_TRUE(profile().verifySecurityAnswer(stored, rightAnswer));
    // The clock has not moved, so eight failures now lie inside the window. Counted together they
    // would block the next answer; counted from the last success they are four.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(profile().verifySecurityAnswer(stored, QStringLiteral("Oaxaca")));
    EXPECT_TRUE(profile().verifySecurityAnswer(stored, rightAnswer)) << "the success reset the count";
}

TEST_F(SecurityRecoveryTest, AnOlderBusinessHashIsUpgradedAfterAGoodAnswer)
{
    profileWithQuestion();
    // The older hash is written straight into the row, over the already normalised text, because
    // the repository itself would store the current form.
    db.execute(QStringLiteral("UPDATE business_profiles SET security_answer_hash = ?"),
               {PinHash::legacyHash(QStringLiteral("puebla"))});
    const BusinessProfile legacy = *profile().getProfile();
    EXPECT_FALSE(profile().verifySecurityAnswer(legacy, QStringLiteral("Oaxaca")));
    EXPECT_TRUE(PinHash::needsRehash(*profile().getProfile()->securityAnswerHash)) << "a failure upgrades nothing";
    // The snapshot still holds the older hash and matches it. The upgrade goes to the row and not
    // to this copy, which is why the profile is read again below.
    EXPECT_TRUE(profile().verifySecurityAnswer(legacy, rightAnswer));
    const QString upgraded = *profile().getProfile()->securityAnswerHash;
    EXPECT_FALSE(PinHash::needsRehash(upgraded));
    EXPECT_TRUE(PinHash::verify(QStringLiteral("puebla"), upgraded));
}

TEST_F(SecurityRecoveryTest, AUsersOwnAnswerIsLimitedAndRecordedUnderTheUsersId)
{
    addUser(QStringLiteral("gerente"), QStringLiteral("manager"));
    addUser(QStringLiteral("otro"), QStringLiteral("manager"));
    giveOwnAnswer(QStringLiteral("gerente"));
    giveOwnAnswer(QStringLiteral("otro"));

    // This success comes before the failures, so it adds a row to the log without easing the count
    // that follows.
    EXPECT_TRUE(users().verifyUserSecurityAnswer(QStringLiteral("gerente"), QStringLiteral(" FIRULAIS ")));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(users().verifyUserSecurityAnswer(QStringLiteral("gerente"), QStringLiteral("Rex")));
    EXPECT_FALSE(users().verifyUserSecurityAnswer(QStringLiteral("gerente"), QStringLiteral("Firulais")));
    // One success and five failures make six; the right answer given while blocked added none.
    EXPECT_EQ(attempts(QStringLiteral("gerente")).size(), 6);
    EXPECT_TRUE(users().verifyUserSecurityAnswer(QStringLiteral("otro"), QStringLiteral("firulais")))
        << "another user's failures do not count";
    EXPECT_TRUE(attempts(QStringLiteral("local")).isEmpty());

    // The five failures share one clock time, so a single step past the window drops them
    // together.
    advance(SecurityRecoveryAttempts::WindowSeconds + 1);
    EXPECT_TRUE(users().verifyUserSecurityAnswer(QStringLiteral("gerente"), QStringLiteral("Firulais")));
}

// An answer is read and tested off the writer, then recorded on it: what changed in between (other
// attempts' failures, a block that ended, a new or removed answer) decides, not what was read.
TEST_F(SecurityRecoveryTest, AnAnswerCheckedOffTheWriterIsJudgedOnTheAnswerAsItIsWhenRecorded)
{
    // Gives the user and the business the same two-step interface, so that one set of cases can
    // run against both. The record step takes the answer again besides the earlier check, because
    // a hash that changed in between has to be tested anew.
    struct Owner
    {
        const char* name;
        QString entityId;
        QString table;
        std::function<AnswerCheck(const QString&)> read;
        std::function<bool(const AnswerCheck&, const QString&)> record;
    };
    addUser(QStringLiteral("gerente"), QStringLiteral("manager"));
    // Creates the "local" row. Without it the UPDATE in store() would match nothing and leave the
    // business with no answer, without an error.
    profile().setCashCountMode(QStringLiteral("simple"));
    const std::vector<Owner> owners {
        {"user", QStringLiteral("gerente"), QStringLiteral("users"),
         [&](const QString& answer) { return users().readSecurityAnswer(QStringLiteral("gerente"), answer); },
         [&](const AnswerCheck& checked, const QString& answer) {
             return users().recordSecurityAnswer(QStringLiteral("gerente"), checked, answer);
         }},
        {"business", QStringLiteral("local"), QStringLiteral("business_profiles"),
         [&](const QString& answer) { return profile().readSecurityAnswer(*profile().getProfile(), answer); },
         [&](const AnswerCheck& checked, const QString& answer) {
             return profile().recordSecurityAnswer(checked, answer);
         }},
    };
    // The older form keeps the many answers of this test cheap.
    const auto store = [&](const Owner& owner, const QString& answer) {
        db.execute(QStringLiteral("UPDATE ") + owner.table
                       + QStringLiteral(" SET security_answer_hash = ? WHERE id = ?"),
                   {PinHash::legacyHash(answer), owner.entityId});
    };
    // Wrong answers go through both steps like real ones, so they leave the failed rows that the
    // limit counts.
    const auto fail = [](const Owner& owner, int times) {
        for (int i = 0; i < times; ++i)
            owner.record(owner.read(QStringLiteral("Oaxaca")), QStringLiteral("Oaxaca"));
    };
    const QStringList fiveFailed(SecurityRecoveryAttempts::AttemptLimit, QStringLiteral("failed"));
    // One change made between read and record: the failures logged before the read, the change
    // itself, the verdict expected from record, and the full list of rows expected afterwards.
    struct Case
    {
        const char* name;
        int failuresBeforeRead;
        std::function<void(const Owner&)> meanwhile;
        bool accepted;
        QStringList rows;
    };
    // The read always tests "Puebla" against the stored "puebla". In "newAnswer" it matched, yet
    // the row holds "oaxaca" by the time of recording, so it is logged as failed. In
    // "answerRemoved" there is nothing left to judge, so no row is written. In "blockEnded" five
    // failures precede the read, but they have expired when the result is recorded, so it is
    // accepted.
    const std::vector<Case> cases {
        {"nothing", 0, [](const Owner&) {}, true, {QStringLiteral("success")}},
        {"blocked", 0, [&](const Owner& owner) { fail(owner, SecurityRecoveryAttempts::AttemptLimit); }, false,
         fiveFailed},
        {"blockEnded", SecurityRecoveryAttempts::AttemptLimit,
         [&](const Owner&) { advance(SecurityRecoveryAttempts::WindowSeconds + 1); }, true,
         fiveFailed + QStringList {QStringLiteral("success")}},
        {"newAnswer",
         0,
         [&](const Owner& owner) { store(owner, QStringLiteral("oaxaca")); },
         false,
         {QStringLiteral("failed")}},
        {"answerRemoved",
         0,
         [&](const Owner& owner) {
             db.execute(QStringLiteral("UPDATE ") + owner.table + QStringLiteral(" SET security_answer_hash = NULL"));
         },
         false,
         {}},
    };
    for (const Owner& owner : owners) {
        for (const Case& c : cases) {
            // Clearing the log removes the failures of the previous case, which would otherwise
            // count here too. The answer is then restored, since earlier cases replace, remove or
            // upgrade it, and only after that are the failures added.
            db.execute(QStringLiteral("DELETE FROM audit_logs"));
            store(owner, QStringLiteral("puebla"));
            fail(owner, c.failuresBeforeRead);
            const AnswerCheck read = owner.read(rightAnswer);
            c.meanwhile(owner);
            EXPECT_EQ(owner.record(read, rightAnswer), c.accepted) << owner.name << ' ' << c.name;
            EXPECT_EQ(attempts(owner.entityId), c.rows) << owner.name << ' ' << c.name;
        }
    }
}

TEST_F(SecurityRecoveryTest, NoPersonalPinUntilSomebodyChoosesOne)
{
    factoryPin = QStringLiteral("5307");
    users().ensureDefaultUser();
    // This user shares the factory PIN, so two accounts now exist and neither may count as having
    // chosen a PIN.
    addUser(QStringLiteral("viejo"), QStringLiteral("cashier"), true, false, factoryPin);
    EXPECT_FALSE(users().hasPersonalPin()) << "the older form of the factory PIN is temporary too";

    // A PIN other than the factory one is enough, even for an account added with the flag that was
    // true above set to false.
    addUser(QStringLiteral("archivado"), QStringLiteral("cashier"), false, false, QStringLiteral("9999"));
    EXPECT_TRUE(users().hasPersonalPin());
}

} // namespace
