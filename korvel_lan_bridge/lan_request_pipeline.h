#pragma once

#include "korvel_clock/clock.h"
#include "korvel_lan_bridge/expiring_keys.h"
#include "korvel_lan_bridge/korvel_lan_client_policy.h"
#include "korvel_lan_bridge/korvel_lan_labels.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace korvel {

class LanSignatureLedger;

/** The parts of an HTTP request that the checks read; header names in lower case. */
struct LanHttpRequest
{
    QString method;
    QString path;
    QHash<QString, QString> headers;
    QByteArray body;

    QString header(const QString& name) const { return headers.value(name); }
};

/** What goes back: the status, the body and, for an encrypted reply, its signature. */
struct LanHttpReply
{
    int status = 200;
    QByteArray body;
    /** Set for encrypted replies (with "x-korvel-encryption"); empty for plain ones. */
    QString signature;

    bool isEncrypted() const { return !signature.isEmpty(); }
};

/** A request that passed every check: what its handler gets, its kind, and what seals its reply. */
struct LanAcceptedRequest
{
    KorvelLanIdentity identity;
    KorvelLanRequest request;
    LanActionKind kind = LanActionKind::quick;
    QString secret;
    QString timestamp;
};

/** The reply that refuses a request, or the request accepted for its handler. */
using LanCheckedRequest = std::variant<LanHttpReply, LanAcceptedRequest>;

/**
 * The host's fixed order of checks on one request, independent of the HTTP server that carries it:
 * application, size, UTF-8, timestamp, signature and decryption, clock window, encryption version,
 * request fields, pairing state, device identity, replay, then the handler. The checks and the handler
 * are two steps, so the host can give the handler a thread by the action's kind. Thread-safe: requests of
 * several connections run through it at once.
 */
class LanRequestPipeline
{
public:
    static constexpr QStringView path = u"/korvel/v1/request";
    static constexpr qsizetype maxBodyBytes = 4'194'304;
    static constexpr qint64 windowMs = 120'000;

    LanRequestPipeline(const QList<KorvelLanClientPolicy>& policies, KorvelLanHandler handler, KorvelLanLabels labels,
                       Clock clock, std::shared_ptr<LanSignatureLedger> ledger);

    /**
     * The checks that need only the request line and the headers (route, application); a reply when
     * one fails, nothing when the body may be read.
     */
    std::optional<LanHttpReply> screen(const QString& method, const QString& requestPath, const QString& appId) const;
    /** Runs every check; the refusal, or the request for answer(). Never throws. */
    LanCheckedRequest check(const LanHttpRequest& request);
    /** Runs the handler of an accepted request and seals its reply; never throws. */
    LanHttpReply answer(const LanAcceptedRequest& accepted) const;

    const KorvelLanClientPolicy* policy(const QString& appId) const;
    const QList<KorvelLanClientPolicy>& policies() const { return _ordered; }

    /** The plain failure record {"ok": false, "data": {}, "error": message} as UTF-8. */
    static QByteArray failureRecord(const QString& message);

private:
    struct Secret
    {
        QString text;
        bool isShared = false;
        QString plaintext;
    };

    LanAcceptedRequest run(const LanHttpRequest& request, std::optional<Secret>& secret, QString& timestamp);
    std::optional<Secret> findSecret(const KorvelLanClientPolicy& policy, const QString& deviceId,
                                     const QString& timestamp, const QString& body, const QString& signature) const;
    bool acceptReplayKey(const QString& key, const QString& ledgerKey, qint64 timestampMs);
    LanHttpReply encrypted(int status, const QString& json, const QString& secret, const QString& timestamp) const;
    /** The failure record with @p message, sealed when the secret is known, plain else. */
    LanHttpReply failure(int status, const QString& message, const QString& secret, const QString& timestamp) const;

    QList<KorvelLanClientPolicy> _ordered;
    QHash<QString, KorvelLanClientPolicy> _policies;
    KorvelLanHandler _handler;
    KorvelLanLabels _labels;
    Clock _clock;
    std::shared_ptr<LanSignatureLedger> _ledger;
    std::mutex _replayMutex;
    /** The request ids seen within the window, each held for the window from its arrival. */
    ExpiringKeys _replayCache;
};

} // namespace korvel
