#pragma once

#include <QString>
#include <map>
#include <memory>
#include <string>

namespace korvel::test {

/**
 * A model of a disk that loses power: SQLite's default file system for as long as this object lives,
 * writing through to the real files while keeping, for each file, what a power cut would leave of it:
 * its content as of its last sync. Writes and truncations made since are lost by cutPower(); the shared
 * memory index beside a write-ahead log is memory, and is lost whole.
 *
 * Only connections opened while it lives go through it. Not thread-safe: one thread opens and writes.
 */
class PowerCutVfs
{
public:
    PowerCutVfs();
    ~PowerCutVfs();
    PowerCutVfs(const PowerCutVfs&) = delete;
    PowerCutVfs& operator=(const PowerCutVfs&) = delete;

    /**
     * Writes into @p folder, under their own names, the files as the disk would hold them after a power
     * cut now (what was synced), so they can be opened as the next start finds them.
     */
    void cutPower(const QString& folder) const;

    /** One file as a power cut leaves it, and the changes made to it since its last sync. */
    struct File;

private:
    std::map<std::string, std::shared_ptr<File>> _files;
    struct Registration;
    std::unique_ptr<Registration> _registration;
};

} // namespace korvel::test
