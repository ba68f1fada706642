#include "services/running_copy_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

/**
 * Whether a running process holds the lock file at @p path: QLockFile keeps an flock() on it while it
 * holds it. A file that cannot be opened is taken as held (QLockFile then decides, as before).
 */
bool heldByARunningProcess(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also drops the flock taken here, if any
    return held;
}

/**
 * Holds the data folder's own flock while a start claims it, so that two copies starting at once
 * never both find a left-over lock free and each take it over from the other.
 */
class ClaimInProgress
{
public:
    explicit ClaimInProgress(const QString& folder)
        : _fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (_fd >= 0)
            ::flock(_fd, LOCK_EX);
    }
    ~ClaimInProgress()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    ClaimInProgress(const ClaimInProgress&) = delete;
    ClaimInProgress& operator=(const ClaimInProgress&) = delete;

private:
    int _fd;
};

} // namespace

QString RunningCopyLock::unavailableMessage(const QString& dataFolder)
{
    return QStringLiteral("Korvel POS no puede escribir en su carpeta de datos (")
        + QDir::toNativeSeparators(dataFolder)
        + QStringLiteral("). Revisa que exista, que tengas permiso de escritura y que haya espacio libre.");
}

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
    const ClaimInProgress claiming(_dataFolder);
    _claim = takeLock();
    if (_claim == Claim::Held)
        listen();
    else
        _lock.reset();
    return *_claim;
}

RunningCopyLock::Claim RunningCopyLock::takeLock()
{
    const QString path = QDir(_dataFolder).filePath(FileName);
    _lock = std::make_unique<QLockFile>(path);
    // A live copy may run for weeks: never stale for its age.
    _lock->setStaleLockTime(0);
    if (_lock->tryLock(0))
        return Claim::Held;
    if (_lock->error() != QLockFile::LockFailedError)
        return Claim::Unavailable;
    // QLockFile trusts the process named in the file, and keeps a lock it cannot read or that names
    // another computer; the system's own lock on the file says whether anything still holds it.
    if (heldByARunningProcess(path))
        return Claim::HeldByAnotherCopy;
    if (!QFile::remove(path) && QFile::exists(path))
        return Claim::Unavailable;
    if (_lock->tryLock(0))
        return Claim::Held;
    return _lock->error() == QLockFile::LockFailedError ? Claim::HeldByAnotherCopy : Claim::Unavailable;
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
