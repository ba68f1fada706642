#pragma once

#include "korvel_errors/korvel_error.h"

namespace korvel {

/** A failure reported by SQLite: opening the file, preparing or running a statement, a constraint. */
class SqlException : public KorvelError
{
public:
    SqlException(QString message, int code, int systemErrno = 0, QString readOnlyFile = {})
        : KorvelError(std::move(message))
        , _code(code)
        , _systemErrno(systemErrno)
        , _readOnlyFile(std::move(readOnlyFile))
    { }

    /** SQLite's extended result code. */
    int code() const noexcept { return _code; }
    /** The system's error number (errno) of a failed file operation behind the failure, or 0. */
    int systemErrno() const noexcept { return _systemErrno; }
    /** A row refused by a key, a check or a trigger (SQLITE_CONSTRAINT and its extended codes). */
    bool isConstraint() const noexcept { return (_code & 0xff) == 19; }
    /**
     * For a write refused because SQLite could open a file for reading only: that file (the database,
     * its write-ahead log or the log's index), as SQLite's answer tells it; empty otherwise.
     */
    const QString& readOnlyFile() const noexcept { return _readOnlyFile; }

private:
    int _code;
    int _systemErrno;
    QString _readOnlyFile;
};

/**
 * A database file whose schema was written by a newer version: refused before anything in it changed.
 * Carries the file's path so a failed start can say where the data is.
 */
class NewerSchemaError : public StateError
{
public:
    NewerSchemaError(QString message, QString filePath)
        : StateError(std::move(message))
        , _filePath(std::move(filePath))
    { }

    const QString& filePath() const noexcept { return _filePath; }

private:
    QString _filePath;
};

/** A write refused before any SQL ran because its values break the table's declaration. */
class InvalidDataException : public KorvelError
{
public:
    using KorvelError::KorvelError;
};

} // namespace korvel
