#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLocalServer;

namespace korvel {

/**
 * Makes this process the one running copy of the application on a data folder: a lock file in that
 * folder, held for the life of this object. A second copy finds it held and may ask the holder to
 * bring its window forward through a local socket named after the folder.
 *
 * The holder keeps an operating-system lock on the folder and on the file for as long as it runs, and the
 * system drops them with the process however that ends. The folder's lock is the claim: the file may be
 * removed or replaced under a running copy and a later start still finds the folder held. A lock file
 * that no process holds (left by a crash, a shutdown or a power cut, empty, unreadable, or written on
 * another computer) is taken over; a held one never is, whatever its age or contents. A leaving holder
 * removes its own file, and only that, before it lets go.
 */
class RunningCopyLock : public QObject
{
    Q_OBJECT

public:
    enum class Claim
    {
        /** This process holds the folder. */
        Held,
        /** Another running copy holds it. */
        HeldByAnotherCopy,
        /** The lock file cannot be made (a folder that cannot be written, for example). */
        Unavailable,
    };

    /** The file beside the database that marks the running copy. */
    static inline const QString FileName = QStringLiteral(".korvel_pos.lock");
    static inline const QString AlreadyRunningMessage
        = QStringLiteral("Korvel POS ya está abierto en esta computadora.");

    /** What a person reads when the lock cannot be made in @p dataFolder. */
    static QString unavailableMessage(const QString& dataFolder);

    explicit RunningCopyLock(const QString& dataFolder, QObject* parent = nullptr);
    ~RunningCopyLock() override;

    /**
     * Takes the lock, creating the folder when it is missing. Once held, listens for later copies (see
     * comeForwardRequested()). Later calls answer the first outcome without trying again, except for an
     * unavailable folder, which is tried anew: the person may have put it right meanwhile. Such a later
     * call may come from another thread (the database's opening); the listening then starts on this
     * object's own thread.
     */
    Claim claim();
    bool isHeld() const;
    /** The system's error number (errno) behind the last Unavailable claim, or 0. */
    int failure() const { return _failure; }
    QString dataFolder() const { return _dataFolder; }

    /**
     * Asks the copy that holds the lock to bring its window forward. Answers whether it took the
     * request within @p timeoutMs milliseconds.
     */
    bool askHolderToComeForward(int timeoutMs = 2000) const;

    /**
     * Runs @p step when this holder leaves, before its lock file is removed: lets a test hold a leaving
     * copy at that point while another start claims the folder.
     */
    void setBeforeFileRemoved(std::function<void()> step) { _beforeFileRemoved = std::move(step); }

Q_SIGNALS:
    /** A later copy asked this one, the holder, to bring its window forward. */
    void comeForwardRequested();

private:
    Claim takeLock();
    Claim openLockFile(bool folderHeld);
    void writeHolder();
    void listen();
    void leave();
    void closeDescriptors();

    QString _dataFolder;
    QString _serverName;
    QByteArray _filePath;
    /** The data folder, flock()ed while held: what the claim rests on. */
    int _folder = -1;
    /** The lock file, flock()ed while held. */
    int _file = -1;
    std::optional<Claim> _claim;
    int _failure = 0;
    QLocalServer* _server = nullptr;
    std::function<void()> _beforeFileRemoved;
};

} // namespace korvel
