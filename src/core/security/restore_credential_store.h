#pragma once

#include "korvel_clock/clock.h"
#include "korvel_core_sql/file_operations.h"
#include "korvel_errors/korvel_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace korvel {

/** Thrown while the restore code is locked after too many wrong codes; carries the lock's end. */
class RestoreCredentialLockedException : public StateError
{
public:
    explicit RestoreCredentialLockedException(const QDateTime& lockedUntil);
    const QDateTime& lockedUntil() const { return _lockedUntil; }

private:
    QDateTime _lockedUntil;
};

/** Thrown when the record is unreadable, or gone although one existed before. */
class RestoreCredentialUnavailableException : public StateError
{
public:
    RestoreCredentialUnavailableException();
};

/**
 * The restore code that unlocks a database restore, separate from the users' PINs. Only a salted
 * PBKDF2 hash is kept, in a 66-byte record file "restore.kvrs" beside a marker "restore.initialized"
 * that remembers a record once existed (a deleted record is never silently replaced by the initial
 * code). Five wrong codes in a row lock the store for 15 minutes. The folder is private to the user
 * (0700) and the files are 0600. Every operation reads the file afresh and derives a key: call them
 * off the UI thread.
 */
class RestoreCredentialStore
{
public:
    /** The temporary code of a fresh installation, which the owner is asked to change. */
    static inline const QString initialCode = QStringLiteral("8352");
    static constexpr int recordSize = 66;
    static constexpr int maxWrongCodes = 5;
    static constexpr int lockSeconds = 900;

    /** What tests replace: the salt generator, the file rename and the (slow) key derivation. */
    struct Seams
    {
        std::function<QByteArray()> randomSalt;
        std::function<bool(const QString& from, const QString& to)> rename;
        std::function<QByteArray(const QString& code, const QByteArray& salt)> derive;
        /** The file-system calls of the durable writes; the system's when null. */
        FileOperations* fileOperations = nullptr;
    };

    /** @p folder replaces the application data folder's "Korvel POS/Security" (tests). */
    explicit RestoreCredentialStore(QString folder = {}, Clock clock = {});
    RestoreCredentialStore(QString folder, Clock clock, Seams seams);

    /**
     * True when @p code (trimmed) matches. A wrong code is counted and stored; the fifth in a row starts
     * the lock. Throws RestoreCredentialLockedException while locked (nothing is written) and
     * RestoreCredentialUnavailableException when the record cannot be read.
     */
    bool verify(const QString& code);
    /**
     * Replaces the code. Throws ArgumentError "Usa una clave numérica de 4 a 12 dígitos." for a malformed
     * new code (nothing counted), ArgumentError "La credencial actual no coincide." for a wrong current
     * code (counted), and the exceptions of verify().
     */
    void change(const QString& currentCode, const QString& newCode);
    /** True while the code is still the initial temporary one; creates the first record when none exists. */
    bool mustChange();

    QString folder() const;
    QString recordPath() const;
    QString markerPath() const;

private:
    struct Record
    {
        bool mustChange = false;
        QByteArray salt;
        QByteArray hash;
        quint32 wrongCodes = 0;
        std::optional<QDateTime> lockEnd;
    };

    Record loadOrInitialize();
    static Record decode(const QByteArray& bytes);
    static QByteArray encode(const Record& record);
    void write(const Record& record);
    Record freshRecord(const QString& code, bool mustChange);
    QByteArray derive(const QString& code, const QByteArray& salt) const;
    QString ensureFolder() const;
    bool renameFile(const QString& from, const QString& to) const;

    QString _folder;
    Clock _clock;
    Seams _seams;
};

} // namespace korvel
