#include "services/running_copy_lock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

/** Takes an flock() on @p fd without waiting. Answers 0, or the error (EWOULDBLOCK: another holds it). */
int lockWithoutWaiting(int fd)
{
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

/** Whether @p path still names the file open on @p fd: neither removed nor replaced since. */
bool pathNames(const QByteArray& path, int fd)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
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

RunningCopyLock::~RunningCopyLock()
{
    if (isHeld())
        leave();
}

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
        closeDescriptors();
    return *_claim;
}

RunningCopyLock::Claim RunningCopyLock::takeLock()
{
    _filePath = QFile::encodeName(QDir(_dataFolder).filePath(FileName));
    return openLockFile();
}

RunningCopyLock::Claim RunningCopyLock::openLockFile()
{
    // The file's contents never matter: whatever a crash, a power cut or another computer left there is
    // taken over unless a running process holds the file's lock.
    for (;;) {
        _file = ::open(_filePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (_file < 0)
            return Claim::Unavailable;
        const int error = lockWithoutWaiting(_file);
        if (error == EWOULDBLOCK)
            return Claim::HeldByAnotherCopy;
        if (error != 0)
            return Claim::Unavailable;
        // Locked after a leaving copy removed it (or someone replaced it): a lock on a file the path no
        // longer names holds nothing, so the file the path names now is tried.
        if (pathNames(_filePath, _file)) {
            writeHolder();
            return Claim::Held;
        }
        closeDescriptors();
    }
}

void RunningCopyLock::writeHolder()
{
    // For a person who finds the file; nothing reads it back, so a full disk that leaves it empty takes
    // nothing from the lock.
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(_file, 0) != 0)
        return;
    const ssize_t written = ::write(_file, holder.constData(), static_cast<size_t>(holder.size()));
    Q_UNUSED(written);
}

void RunningCopyLock::leave()
{
    // Later starts are told this copy runs only while it answers them.
    delete _server;
    _server = nullptr;
    ::close(_file);
    _file = -1;
    if (_beforeFileRemoved)
        _beforeFileRemoved();
    ::unlink(_filePath.constData());
}

void RunningCopyLock::closeDescriptors()
{
    if (_file >= 0)
        ::close(_file);
    _file = -1;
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
