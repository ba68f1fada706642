#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * A PIN or a security answer in its stored form, derived before the write that stores it: the key
 * derivation takes a fraction of a second, and on the writer every register's sale would wait for it
 * (see RepositoryRunner::deriveThenRunAs). Nothing is derived for a text the write would refuse; the
 * write then refuses it with its own message, in the order of its other checks.
 */
struct DerivedSecret
{
    std::optional<QString> stored;

    /** The trimmed PIN's stored form (temporary when asked), or nothing when it is not 4 to 12 digits. */
    static DerivedSecret ofPin(const QString& pin, bool temporary = false);
    /** The stored form of the answer trimmed and lower-cased, or nothing when that leaves it empty. */
    static DerivedSecret ofAnswer(const QString& answer);
};

} // namespace korvel
