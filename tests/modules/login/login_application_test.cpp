/*
 * Checks the login rules directly on the repositories, without widgets. LoginCheck decides whether
 * a user may enter on a device and leaves an audit entry, AdminSetup replaces a factory PIN and
 * stores the recovery question, and AccountRecovery sets a new PIN for an administrator who knows
 * the answer. The fixtures build on each other: the login one sets the acting device, the setup
 * one adds the default owner, and the recovery one reuses both. Many refusals are followed by a
 * look at the stored data, to show that nothing was changed.
 */
#include "korvel_errors/korvel_error.h"
#include "modules/login/application/account_recovery.h"
#include "modules/login/application/admin_setup.h"
#include "modules/login/application/login_check.h"
#include "repositories/cash_register_repository.h"
#include "repositories/repository_test_fixture.h"

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

const QString here = QStringLiteral("KV-HERE");
const QString there = QStringLiteral("KV-THERE");

class LoginApplicationTest : public RepositoryTest
{
protected:
    // The acting user is empty because nobody has logged in yet. The device is the same one that
    // login() passes, so both agree on where the attempt takes place.
    LoginApplicationTest() { repositories.setActing({QString(), here}); }

    CashRegisterRepository& registers() { return repositories.cashRegisters(); }
    LoginCheck login(const QString& userId, const QString& pin = QStringLiteral("1234"))
    {
        return LoginCheck::run(repositories, userId, pin, here);
    }
    QString loginResult(const QString& userId)
    {
        // front() is read unchecked, so login() must have run for this user before. An entry
        // without a new value gives an empty string, which equals neither "failed" nor "success".
        return audit().forEntity(QStringLiteral("login"), userId).front().newValue.value_or(QString());
    }
};

TEST_F(LoginApplicationTest, AWrongOrEmptyPinIsRefusedAndAudited)
{
    addUser(QStringLiteral("ana"), QStringLiteral("cashier"));
    EXPECT_EQ(login(QStringLiteral("ana"), QStringLiteral("9999")).outcome, LoginCheck::Outcome::Refused);
    EXPECT_EQ(login(QStringLiteral("ana"), QString()).outcome, LoginCheck::Outcome::Refused);
    EXPECT_EQ(loginResult(QStringLiteral("ana")), QStringLiteral("failed"));
    // Spaces around the PIN are ignored, and the two refusals before do not keep the right PIN out
    // at this level.
    EXPECT_EQ(login(QStringLiteral("ana"), QStringLiteral(" 1234 ")).outcome, LoginCheck::Outcome::Allowed);
    EXPECT_EQ(audit().forEntity(QStringLiteral("login"), QStringLiteral("ana")).front().deviceId, here);
}

// Ana holds the shift on this device and beto one on the other, so beto's login meets two
// conflicts at once. The shift held by another is the one that must be reported, ahead of his own
// shift elsewhere.
TEST_F(LoginApplicationTest, AnotherCashiersShiftHereRefusesACashierButNotAnAdministrator)
{
    addUser(QStringLiteral("ana"), QStringLiteral("cashier"));
    addUser(QStringLiteral("beto"), QStringLiteral("cashier"));
    addUser(QStringLiteral("gerente"), QStringLiteral("manager"));
    registers().open(here, 0, QStringLiteral("ana"));
    registers().open(there, 0, QStringLiteral("beto"));

    const LoginCheck refused = login(QStringLiteral("beto"));
    EXPECT_EQ(refused.outcome, LoginCheck::Outcome::ShiftHeldByAnother);
    EXPECT_EQ(refused.holderName, QStringLiteral("Nombre ana"));
    // The audit entry records that the PIN was right, even though the login was then refused
    // because of the shift.
    EXPECT_EQ(loginResult(QStringLiteral("beto")), QStringLiteral("success"));
    EXPECT_EQ(registers().openRegister(there)->openedBy, QStringLiteral("beto")) << "nothing was moved";

    EXPECT_EQ(login(QStringLiteral("ana")).outcome, LoginCheck::Outcome::Allowed);
    EXPECT_EQ(login(QStringLiteral("gerente")).outcome, LoginCheck::Outcome::Allowed);

    // Ties the shift to a user id that was never added, so no name can be found and the general
    // wording takes its place.
    db.execute(QStringLiteral("UPDATE cash_registers SET opened_by = 'gone' WHERE device_id = ?"), {here});
    EXPECT_EQ(login(QStringLiteral("beto")).holderName, QStringLiteral("otro cajero"));
}

// The check hands back the complete shift, so the caller can move it without looking it up again.
// Comparing the stored shift afterwards shows that reporting it had no side effect.
TEST_F(LoginApplicationTest, TheUsersOwnShiftElsewhereIsReportedForTheCallerToMove)
{
    addUser(QStringLiteral("ana"), QStringLiteral("cashier"));
    const CashRegister shift = registers().open(there, 0, QStringLiteral("ana"));
    const LoginCheck check = login(QStringLiteral("ana"));
    EXPECT_EQ(check.outcome, LoginCheck::Outcome::OwnShiftElsewhere);
    EXPECT_EQ(check.shiftElsewhere, shift);
    EXPECT_EQ(registers().openRegister(there), shift) << "the check itself moves nothing";
}

struct SetupCase
{
    const char* name;
    AdminSetup::Parts parts;
    AdminSetup::Form form;
    // Empty when the form is acceptable, otherwise the exact message expected.
    std::optional<QString> error;
};

class AdminSetupValidationTest : public ::testing::TestWithParam<SetupCase>
{
};

// validate() takes 5307 as the factory PIN here and returns a single message, so a form with two
// faults reveals the order of the checks. Mismatch also leaves the question blank, yet the message
// is about the PINs.
TEST_P(AdminSetupValidationTest, FirstFailingCheckWins)
{
    EXPECT_EQ(AdminSetup::validate(GetParam().parts, GetParam().form, QStringLiteral("5307")), GetParam().error);
}

// The parts say what the form has to supply; a part that is false is not checked.
const AdminSetup::Parts both {.pin = true, .question = true};
const AdminSetup::Parts pinOnly {.pin = true, .question = false};

// " 4321 " and "4321  " match because both are trimmed first. "12a4" is long enough but fails for
// its letter, and an answer of three spaces counts as empty. QuestionOnly passes with two empty
// PINs, since its parts leave the PIN out.
INSTANTIATE_TEST_SUITE_P(
    Forms, AdminSetupValidationTest,
    ::testing::Values(
        SetupCase {"ShortPin", pinOnly, {u"123"_s, u"123"_s}, u"El PIN debe tener de 4 a 12 dígitos"_s},
        SetupCase {"LettersInPin", pinOnly, {u"12a4"_s, u"12a4"_s}, u"El PIN debe tener de 4 a 12 dígitos"_s},
        SetupCase {"Mismatch", both, {u"4321"_s, u"4322"_s}, u"Los dos PIN no coinciden"_s},
        SetupCase {"FactoryPin", pinOnly, {u"5307"_s, u"5307"_s}, u"Elige un PIN distinto al de fábrica (5307)"_s},
        SetupCase {"SpacesAroundMatch", pinOnly, {u" 4321 "_s, u"4321  "_s}, std::nullopt},
        SetupCase {"EmptyAnswer",
                   both,
                   {u"4321"_s, u"4321"_s, u"¿Ciudad?"_s, u"   "_s},
                   u"Completa la pregunta y la respuesta"_s},
        SetupCase {"PinCheckedBeforeQuestion", both, {u"1"_s, u"1"_s}, u"El PIN debe tener de 4 a 12 dígitos"_s},
        SetupCase {
            "QuestionOnly", {.pin = false, .question = true}, {{}, {}, u"¿Ciudad?"_s, u"Puebla"_s}, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

class AdminSetupTest : public LoginApplicationTest
{
protected:
    void SetUp() override
    {
        users().ensureDefaultUser();
        profile().setCashCountMode(QStringLiteral("simple"));
    }
    const QString owner = UserRepository::DefaultUserId.toString();
};

// partsFor() derives what is still missing from the stored user and profile. It asks for both
// parts at first and for neither after the save, so finishing the setup ends the need for it.
TEST_F(AdminSetupTest, TheOwnerSavesPinAndQuestionTogether)
{
    const AdminSetup::Parts parts = AdminSetup::partsFor(*users().getById(owner), profile().getProfile(), factoryPin);
    EXPECT_TRUE(parts.pin);
    EXPECT_TRUE(parts.question);

    // The PINs are valid and the answer alone is missing, so a save that stored the PIN before
    // checking the question would be caught by the next expectation.
    EXPECT_THROW(AdminSetup::save(repositories, owner, {u"4321"_s, u"4321"_s, u"¿Ciudad?"_s, {}}, factoryPin),
                 ArgumentError);
    EXPECT_TRUE(PinHash::isTemporary(users().getById(owner)->pinHash, factoryPin)) << "nothing written";

    // The PIN and the question are given with spaces around them and stored without them, as the
    // checks below show.
    AdminSetup::save(repositories, owner, {u" 4321 "_s, u"4321"_s, u" ¿Ciudad? "_s, u"Puebla"_s}, factoryPin);
    const User user = *users().getById(owner);
    EXPECT_FALSE(PinHash::isTemporary(user.pinHash, factoryPin));
    EXPECT_TRUE(PinHash::verify(u"4321"_s, user.pinHash));
    EXPECT_EQ(profile().getProfile()->securityQuestion, u"¿Ciudad?"_s);
    const AdminSetup::Parts after = AdminSetup::partsFor(user, profile().getProfile(), factoryPin);
    EXPECT_FALSE(after.pin || after.question);
}

// The trigger makes the database refuse the question after the form has passed validation. The PIN
// and the audit entry must then be undone or not written at all, so the three stand or fall
// together.
TEST_F(AdminSetupTest, AFailingQuestionLeavesThePinTemporary)
{
    db.execute(QStringLiteral("CREATE TRIGGER refuse_question BEFORE UPDATE OF security_question ON business_profiles"
                              " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_ANY_THROW(
        AdminSetup::save(repositories, owner, {u"4321"_s, u"4321"_s, u"¿Ciudad?"_s, u"Puebla"_s}, factoryPin));
    EXPECT_TRUE(PinHash::isTemporary(users().getById(owner)->pinHash, factoryPin));
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 0);
}

TEST_F(AdminSetupTest, AnotherAdministratorOnlySetsAPin)
{
    // This manager still has the factory PIN, so a PIN is asked for, but not the business
    // question, although the profile has none yet.
    addUser(QStringLiteral("gerente"), QStringLiteral("manager"), true, false, factoryPin);
    const AdminSetup::Parts parts
        = AdminSetup::partsFor(*users().getById(u"gerente"_s), profile().getProfile(), factoryPin);
    EXPECT_TRUE(parts.pin);
    EXPECT_FALSE(parts.question);
    AdminSetup::save(repositories, u"gerente"_s, {u"8642"_s, u"8642"_s}, factoryPin);
    EXPECT_FALSE(profile().getProfile()->securityQuestion);
}

class AccountRecoveryTest : public AdminSetupTest
{
};

// An offer needs a business question as well as an administrator who can use it. All three users
// added here must be left out: cajera for her role, the other two for the flags they are created
// with.
TEST_F(AccountRecoveryTest, OnlyConfiguredInstallationsWithActiveAdministratorsOffer)
{
    addUser(u"cajera"_s, u"cashier"_s);
    addUser(u"archivado"_s, u"manager"_s, false);
    addUser(u"borrado"_s, u"administrator"_s, false, true);
    users().updateUserSecurityQuestion(owner, u"¿Mascota?"_s, u"Rex"_s);
    EXPECT_FALSE(AccountRecovery::offer(repositories).isConfigured()) << "an own question is not enough";

    profile().setSecurityQuestion(u"¿Ciudad?"_s, u"Puebla"_s);
    const AccountRecovery::Offer offer = AccountRecovery::offer(repositories);
    EXPECT_TRUE(offer.isConfigured());
    ASSERT_EQ(offer.admins.size(), 1u);
    EXPECT_EQ(offer.admins[0].id, owner);
    // The owner has a question of his own, which is shown in place of the business one.
    EXPECT_EQ(AccountRecovery::questionFor(offer.admins[0], offer.profile), u"¿Mascota?"_s);
}

TEST_F(AccountRecoveryTest, TheOwnQuestionReplacesTheBusinessOne)
{
    profile().setSecurityQuestion(u"¿Ciudad?"_s, u"Puebla"_s);
    addUser(u"gerente"_s, u"manager"_s);
    users().updateUserSecurityQuestion(u"gerente"_s, u"¿Mascota?"_s, u"Rex"_s);

    // Once a user has an own question, the business answer no longer works for that user.
    EXPECT_FALSE(AccountRecovery::recover(repositories, u"gerente"_s, u"Puebla"_s, u"2468"_s));
    // Case and outer spaces in the answer do not matter, so "  REX " matches "Rex". The new PIN is
    // trimmed as well, which is why 2468 verifies below.
    EXPECT_TRUE(AccountRecovery::recover(repositories, u"gerente"_s, u"  REX "_s, u" 2468 "_s));
    EXPECT_TRUE(users().verifyPin(u"gerente"_s, u"2468"_s));

    // The owner has no question of his own in this test, so his answer is compared with the
    // business one.
    EXPECT_FALSE(AccountRecovery::recover(repositories, owner, u"Oaxaca"_s, u"1357"_s));
    EXPECT_TRUE(PinHash::isTemporary(users().getById(owner)->pinHash, factoryPin)) << "a failure changes no PIN";
    EXPECT_TRUE(AccountRecovery::recover(repositories, owner, u"puebla"_s, u"1357"_s));
    EXPECT_FALSE(PinHash::isTemporary(users().getById(owner)->pinHash, factoryPin));
}

// The answer is correct, so the role alone causes the refusal. The old PIN still verifies
// afterwards.
TEST_F(AccountRecoveryTest, ACashierCannotRecoverEvenWithTheBusinessAnswer)
{
    profile().setSecurityQuestion(u"¿Ciudad?"_s, u"Puebla"_s);
    addUser(u"cajera"_s, u"cashier"_s);
    EXPECT_FALSE(AccountRecovery::recover(repositories, u"cajera"_s, u"Puebla"_s, u"2468"_s));
    EXPECT_TRUE(users().verifyPin(u"cajera"_s, u"1234"_s));
}

} // namespace
