#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace korvel {

/**
 * Base of every failure the system reports to a person: it carries the Spanish message that a screen
 * shows unchanged.
 */
class KorvelError : public std::exception
{
public:
    explicit KorvelError(QString message)
        : _message(std::move(message))
        , _utf8(_message.toUtf8())
    { }

    const QString& message() const noexcept { return _message; }
    const char* what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

/** Bad input given to an operation. */
class ArgumentError : public KorvelError
{
public:
    using KorvelError::KorvelError;
};

/**
 * A value beyond what may be entered: an amount or a quantity past its largest, a price below zero, a
 * fraction of a product sold by the piece. Its message speaks to whoever sent the value, a person at a
 * screen or a peer on the LAN, so the LAN hands it on unchanged instead of a generic failure.
 */
class EntryBoundError : public ArgumentError
{
public:
    using ArgumentError::ArgumentError;
};

/** A change that the current state forbids. */
class StateError : public KorvelError
{
public:
    using KorvelError::KorvelError;
};

} // namespace korvel
