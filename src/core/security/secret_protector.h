#pragma once

#include "korvel_core_sql/file_operations.h"
#include "korvel_errors/korvel_error.h"

#include <QString>

namespace korvel {

/**
 * Keeps small secrets (the LAN device keys) unreadable at rest: AES-256-GCM under a random 32-byte key
 * kept in "secret_protector.key" in the application data folder (file mode 0600, folder 0700). The
 * key file is created on first use and never replaced, so a blob stops opening only when the file is
 * gone or another file is in its place (the database was moved to another user or computer).
 *
 * A blob is the standard Base64 of "KVP1" ‖ nonce (12) ‖ ciphertext ‖ tag (16). Both operations throw
 * StateError "No se pudo proteger la clave LAN: " followed by what went wrong; the message never
 * carries the secret.
 */
class SecretProtector
{
public:
    static constexpr QStringView keyFileName = u"secret_protector.key";

    /** Uses the key file in @p folder (created with the file when missing), written through @p operations. */
    explicit SecretProtector(QString folder, FileOperations& operations = FileOperations::system());

    QString protect(const QString& secret) const;
    QString unprotect(const QString& blob) const;

    QString keyFilePath() const;

private:
    QByteArray key(bool create) const;

    QString _folder;
    FileOperations& _operations;
};

} // namespace korvel
