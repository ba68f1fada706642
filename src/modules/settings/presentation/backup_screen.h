#pragma once

#include "repositories/backup_repository.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class BusyButton;

/**
 * "Respaldo": administrative users make a backup now, restore one (from the list or any ".kvrb" file)
 * under the restore code, and switch the automatic daily backup; the owner changes the restore code.
 * A restore that succeeds ends the application; one that fails after the database closed shows why and
 * ends it too.
 */
class BackupScreen : public QWidget
{
    Q_OBJECT

public:
    /** Asks for an archive to open; an empty text when the user cancelled. */
    using OpenArchiveDialog = std::function<QString(QWidget* parent)>;

    explicit BackupScreen(AppServices& services, OpenArchiveDialog openArchive = {}, QWidget* parent = nullptr);

    /** Reads the list, the switch, the last automatic date and the code's flag, and shows them together. */
    void load();
    /** "Crear respaldo ahora". */
    void createBackup();
    /** "Abrir respaldo .kvrb". */
    void pickBackup();
    /** Asks to confirm, then for the code, then restores @p entry. */
    void confirmRestore(const BackupEntry& entry);
    /** "Cambiar clave de restauración". */
    void changeRestoreCredential();
    void setAutoBackupEnabled(bool enabled);

    /** The size as shown: MB with one decimal from 1,048,576 bytes, else whole KB. */
    static QString sizeText(qint64 bytes);

private:
    void buildLayout();
    QWidget* buildSwitchRow();
    QWidget* buildButtonsRow();
    void showList(const QList<BackupEntry>& entries);
    void refresh();
    void askCode(const BackupEntry& entry);
    void restore(const BackupEntry& entry, const QString& code);
    void swapIn(std::shared_ptr<RestoreCandidate> candidate);
    /** After a swap that failed before the database was let go: reads and the LAN host start again. */
    void resumeAfterFailedSwap(const QString& message);
    void endAfterFailedSwap(const QString& message, bool previousKept);
    void setRestoring(bool restoring);
    bool isOwner() const;
    void showFailure(const QString& prefix, const QString& message);

    AppServices& _services;
    OpenArchiveDialog _openArchive;
    bool _busy = false;
    bool _restoring = false;
    /** Whether the LAN host ran when the swap stopped it: it runs again if the swap fails before the database goes. */
    bool _lanRanBeforeSwap = false;
    bool _mustChange = false;
    std::optional<QDateTime> _lastAutomatic;
    QString _createdPath;

    QCheckBox* _switch;
    QLabel* _switchSubtitle;
    BusyButton* _createButton;
    QPushButton* _openButton;
    QPushButton* _codeButton;
    QLabel* _warning;
    QFrame* _createdBox;
    QLabel* _createdPathLabel;
    AsyncView* _listView;
    QLabel* _emptyLabel;
    QVBoxLayout* _rowsLayout;
    QList<QPushButton*> _restoreButtons;
};

} // namespace korvel
