#pragma once

#include <QString>

namespace korvel {

/**
 * The one place where a PIN (or a normalised security answer) becomes the text stored in the database,
 * and where a typed PIN is checked against that text.
 *
 * Stored forms:
 * - current: "pbkdf2-sha256$200000$" + Base64 of a 16-byte random salt + "$" + Base64 of the 32-byte
 *   PBKDF2-HMAC-SHA256 key of the trimmed PIN (90 characters);
 * - temporary: "temporary:" before a current or older form; the PIN must be replaced at the next login;
 * - older: 64 lower-case hexadecimal digits, the unsalted SHA-256 of the trimmed PIN; still accepted,
 *   and replaced by the current form by the caller after the next good check (see needsRehash()).
 *
 * All operations are static and synchronous. hash() and verify() of the current form each cost one
 * 200,000-iteration key derivation (see bench/pin_hash_bench.cpp): call them on a read thread (or a LAN
 * request thread) before the write that stores or records the result, never on the writer while it could
 * be writing, nor on the UI thread.
 */
class PinHash
{
public:
    PinHash() = delete;

    /** The prefix that marks a PIN the user must replace. */
    static constexpr QStringView temporaryPrefix = u"temporary:";

    /**
     * A new current form of the trimmed @p pin with a fresh salt, prefixed with "temporary:" when
     * @p temporary. Two hashes of one PIN differ. Throws KorvelError when the secure random generator
     * or the derivation fails, rather than store a weak hash.
     */
    static QString hash(const QString& pin, bool temporary = false);

    /**
     * True when the trimmed @p pin matches @p stored in any of the three forms. The current form must
     * carry exactly 200,000 iterations; any other count, a malformed text or bad Base64 gives false.
     * Comparisons take constant time. Never throws.
     */
    static bool verify(const QString& pin, const QString& stored);

    /**
     * Called on the deriving thread before each key derivation of hash() and verify(), while set: lets a
     * test see on which thread the derivations of a piece of work ran. Nothing is called by default.
     */
    using DerivationObserver = void (*)();
    static void setDerivationObserver(DerivationObserver observer);

    /** True when @p stored, without its "temporary:" prefix, is not of the current form. */
    static bool needsRehash(const QString& stored);

    /**
     * True when @p stored begins with "temporary:" or is the older form of @p factoryPin (the factory
     * PIN of the installation, see FactoryPin).
     */
    static bool isTemporary(const QString& stored, const QString& factoryPin);

    /** True when the whole text is 4 to 12 ASCII digits. Nothing is trimmed: callers trim first. */
    static bool isValidPin(const QString& pin);

    /** The older form of the trimmed @p pin; empty only if SHA-256 itself fails. */
    static QString legacyHash(const QString& pin);
};

} // namespace korvel
