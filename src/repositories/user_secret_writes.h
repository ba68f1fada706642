#pragma once

#include "repositories/repository_runner.h"
#include "repositories/user_repository.h"

namespace korvel {

/**
 * The user writes that store a PIN or a security answer, as screens submit them: the key derivation runs
 * on a read thread first and the writer only checks and stores (RepositoryRunner::deriveThenRunAs), so
 * no register's sale waits for it. Each answers as the UserRepository write it ends in, refusals
 * included.
 */
class UserSecretWrites
{
public:
    /** UserRepository::updateUserPin(). */
    static AsyncTask<void> setPin(RepositoryRunner& db, ActingParty acting, QString userId, QString pin);

    /** UserRepository::createCashier(), the new user's temporary factory PIN derived first. */
    static AsyncTask<User> createUser(RepositoryRunner& db, ActingParty acting, QString name, QString role);

    /** UserRepository::updateUserSecurityQuestion(). */
    static AsyncTask<void> setSecurityQuestion(RepositoryRunner& db, ActingParty acting, QString userId,
                                               QString question, QString answer);

    /**
     * "Cambiar mi PIN": checks @p current like a login (attempt limit and audit row) and stores @p next as
     * the user's PIN. Answers why it did not store ("PIN actual incorrecto", "El PIN nuevo debe tener 4
     * dígitos"), empty once stored or when the user is gone. Both PINs are derived on the read thread.
     */
    static AsyncTask<QString> changeOwnPin(RepositoryRunner& db, ActingParty acting, QString userId, QString current,
                                           QString next);
};

} // namespace korvel
