#include "services/running_copy_lock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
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
    struct stat held = {};
    struct stat named = {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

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
    if (_claim && _claim != Claim::Unavailable)
        return *_claim;
    _failure = 0;
    if (!QDir().mkpath(_dataFolder)) {
        _failure = errno;
        _claim = Claim::Unavailable;
        return *_claim;
    }
    _claim = takeLock();
    if (_claim != Claim::Held) {
        closeDescriptors();
        return *_claim;
    }
    if (QThread::currentThread() == thread())
        listen();
    else
        QMetaObject::invokeMethod(this, &RunningCopyLock::listen, Qt::QueuedConnection);
    return *_claim;
}

RunningCopyLock::Claim RunningCopyLock::takeLock()
{
    // The claim rests on the folder itself, locked for the life of this process: removing or replacing the
    // lock file under a running copy (a person, a sync client, a restore of the folder) cannot take it away,
    // and two copies starting at once never both find the file free. A folder that cannot be opened or
    // locked (no read permission, a network share) leaves the decision to the lock file's own lock.
    _folder = ::open(QFile::encodeName(_dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int folderError = _folder >= 0 ? lockWithoutWaiting(_folder) : errno;
    if (folderError == EWOULDBLOCK)
        return Claim::HeldByAnotherCopy;
    _filePath = QFile::encodeName(QDir(_dataFolder).filePath(FileName));
    return openLockFile(folderError == 0);
}

RunningCopyLock::Claim RunningCopyLock::openLockFile(bool folderHeld)
{
    // The file's contents never matter: whatever a crash, a power cut or another computer left there is
    // taken over unless a running process holds the file's lock.
    for (;;) {
        _file = ::open(_filePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const int openError = _file < 0 ? errno : 0;
        // Once the folder is ours, a file this user may not write (left by a run as administrator) is
        // nobody's either.
        if (openError == EACCES && folderHeld && ::unlink(_filePath.constData()) == 0)
            continue;
        if (_file < 0) {
            _failure = openError;
            return Claim::Unavailable;
        }
        const int error = lockWithoutWaiting(_file);
        if (error == EWOULDBLOCK)
            return Claim::HeldByAnotherCopy;
        if (error != 0) {
            _failure = error;
            return Claim::Unavailable;
        }
        // Locked after a leaving copy removed it (or someone replaced it): a lock on a file the path no
        // longer names holds nothing, so the file the path names now is tried.
        if (pathNames(_filePath, _file)) {
            writeHolder();
            return Claim::Held;
        }
        ::close(_file);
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
    // Closed first: a start from here on is told this copy runs, not that it came forward.
    delete _server;
    _server = nullptr;
    if (_beforeFileRemoved)
        _beforeFileRemoved();
    // Removed while both locks are still held, so no later start has made a file of its own under the name;
    // a file someone else put there (a copy of ours, restored) is not this copy's to remove.
    if (pathNames(_filePath, _file))
        ::unlink(_filePath.constData());
    closeDescriptors();
}

void RunningCopyLock::closeDescriptors()
{
    for (int* descriptor : {&_file, &_folder}) {
        if (*descriptor >= 0)
            ::close(*descriptor);
        *descriptor = -1;
    }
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
