#include "repositories/user_secret_writes.h"

namespace korvel {

namespace {

/** A login check of the current PIN and the new PIN, both derived off the writer. */
struct OwnPinChange
{
    UserRepository::PinLogin login;
    UserRepository::PinCheck check;
    DerivedSecret next;
};

} // namespace

AsyncTask<void> UserSecretWrites::setPin(RepositoryRunner& db, ActingParty acting, QString userId, QString pin)
{
    return db.deriveThenRunAs(
        std::move(acting), [pin](Repositories&) { return DerivedSecret::ofPin(pin); },
        [userId](Repositories& r, const DerivedSecret& derived) { r.users().updateUserPin(userId, derived); });
}

AsyncTask<User> UserSecretWrites::createUser(RepositoryRunner& db, ActingParty acting, QString name, QString role)
{
    return db.deriveThenRunAs(
        std::move(acting), [](Repositories& r) { return r.users().newUserPin(); },
        [name, role](Repositories& r, const DerivedSecret& factoryPin) {
            return r.users().createCashier(name, role, factoryPin);
        });
}

AsyncTask<void> UserSecretWrites::setSecurityQuestion(RepositoryRunner& db, ActingParty acting, QString userId,
                                                      QString question, QString answer)
{
    return db.deriveThenRunAs(
        std::move(acting), [answer](Repositories&) { return DerivedSecret::ofAnswer(answer); },
        [userId, question](Repositories& r, const DerivedSecret& derived) {
            r.users().updateUserSecurityQuestion(userId, question, derived);
        });
}

AsyncTask<QString> UserSecretWrites::changeOwnPin(RepositoryRunner& db, ActingParty acting, QString userId,
                                                  QString current, QString next)
{
    return db.deriveThenRunAs(
        std::move(acting),
        [userId, current, next](Repositories& r) {
            const UserRepository::PinLogin login = r.users().readPinLogin(userId);
            // The new PIN is derived even when the current one looks wrong: the writer judges the current
            // one again on the account as it is then, and may find it right.
            return OwnPinChange {login, UserRepository::checkPinLogin(login, current), DerivedSecret::ofPin(next)};
        },
        [userId, current, next](Repositories& r, const OwnPinChange& change) {
            if (!r.users().recordPinLogin(change.login, change.check, current))
                return QStringLiteral("PIN actual incorrecto");
            if (next.size() < 4)
                return QStringLiteral("El PIN nuevo debe tener 4 dígitos");
            if (r.users().getById(userId))
                r.users().updateUserPin(userId, change.next);
            return QString();
        });
}

} // namespace korvel
