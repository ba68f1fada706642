#include "services/running_copy_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace korvel {

namespace {

/**
 * One socket name per data folder and user: in the user's own runtime folder when there is one, so
 * no other account can answer in the holder's place.
 */
QString serverNameFor(const QString& dataFolder)
{
    const QByteArray folder = QDir::cleanPath(QDir(dataFolder).absolutePath()).toUtf8();
    const QString name = QStringLiteral("korvel-pos-")
        + QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

} // namespace

RunningCopyLock::RunningCopyLock(const QString& dataFolder, QObject* parent)
    : QObject(parent)
    , _dataFolder(dataFolder)
    , _serverName(serverNameFor(dataFolder))
{ }

RunningCopyLock::~RunningCopyLock() = default;

RunningCopyLock::Claim RunningCopyLock::claim()
{
    if (_claim)
        return *_claim;
    if (!QDir().mkpath(_dataFolder)) {
        _claim = Claim::Unavailable;
        return *_claim;
    }
    _lock = std::make_unique<QLockFile>(QDir(_dataFolder).filePath(FileName));
    // A live copy may run for weeks: only a holder that no longer runs makes the lock stale.
    _lock->setStaleLockTime(0);
    if (_lock->tryLock(0)) {
        _claim = Claim::Held;
        listen();
    } else {
        _claim = _lock->error() == QLockFile::LockFailedError ? Claim::HeldByAnotherCopy : Claim::Unavailable;
        _lock.reset();
    }
    return *_claim;
}

bool RunningCopyLock::isHeld() const
{
    return _claim == Claim::Held;
}

void RunningCopyLock::listen()
{
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket under our name was left by a copy that is gone.
    QLocalServer::removeServer(_serverName);
    if (!_server->listen(_serverName))
        return; // later copies then say that this one runs instead of bringing it forward
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            // Nothing is read: a connection is the whole request.
            socket->disconnectFromServer();
            socket->deleteLater();
            Q_EMIT comeForwardRequested();
        }
    });
}

bool RunningCopyLock::askHolderToComeForward(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

} // namespace korvel
