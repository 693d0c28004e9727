#include "lookup/client.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "lookup/answers.h"

#ifndef TW_VERSION
#define TW_VERSION "unknown"
#endif
#ifndef TW_CONTACT
#define TW_CONTACT "unknown"
#endif

namespace lookup {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLeastInterval = std::chrono::milliseconds(1000);

// When the run's last request was sent or ended, over every client.
std::mutex g_turnMutex;
std::optional<Clock::time_point> g_lastRequest;

// The seconds a Retry-After asks for: a number of seconds or an HTTP date; 1 when there is
// none or it cannot be read.
int RetryAfterSeconds(const QByteArray& header) {
    const QByteArray value = header.trimmed();
    bool number = false;
    const long long seconds = value.toLongLong(&number);
    if (number)
        return static_cast<int>(std::clamp<long long>(seconds, 0, 24 * 3600));
    // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT" (RFC 9110), always in GMT.
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(value),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    when.setTimeZone(QTimeZone::utc());
    if (when.isValid())
        return static_cast<int>(
            std::clamp<qint64>(QDateTime::currentDateTimeUtc().secsTo(when), 0, 24 * 3600));
    return 1;
}

std::string SecondsText(int ms) {
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " seconds";
}

// One answer as it came: its status (0 when there was none), Retry-After, body, or an error.
struct Answer {
    int status = 0;
    std::string reason;
    QByteArray retryAfter;
    std::string body;
    std::string error;
};

} // namespace

void EnsureCoreApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    // Kept to the end of the program (reachable, never destroyed).
    static int argc = 1;
    static char name[] = "tagwright";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    (void)app;
}

std::string UserAgent() {
    return "Tagwright/" TW_VERSION " ( " TW_CONTACT " )";
}

struct Client::Impl {
    ClientOptions options;
    std::function<void(int)> waitObserver;
    std::unique_ptr<QNetworkAccessManager> network;
    bool cancelled = false;
    QPointer<QNetworkReply> reply;
    QEventLoop* loop = nullptr;

    // Runs the event loop until the clock reaches until; false when cancelled meanwhile.
    bool PauseUntil(Clock::time_point until) {
        while (!cancelled) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return true;
            QEventLoop wait;
            QTimer timer;
            timer.setTimerType(Qt::PreciseTimer);
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &wait, &QEventLoop::quit);
            timer.start(static_cast<int>(left.count()));
            loop = &wait;
            wait.exec();
            loop = nullptr;
        }
        return false;
    }

    // Waits until a second has passed since the run's last request, then takes the turn.
    bool WaitForTurn() {
        for (;;) {
            std::chrono::milliseconds left{0};
            {
                const std::lock_guard<std::mutex> lock(g_turnMutex);
                const Clock::time_point now = Clock::now();
                if (!g_lastRequest || now - *g_lastRequest >= kLeastInterval) {
                    g_lastRequest = now;
                    return !cancelled;
                }
                left = std::chrono::ceil<std::chrono::milliseconds>(*g_lastRequest +
                                                                    kLeastInterval - now);
            }
            if (!PauseUntil(Clock::now() + left))
                return false;
        }
    }

    // Waits seconds before a retry, telling the observer the whole seconds left each second.
    bool WaitToRetry(int seconds) {
        const Clock::time_point start = Clock::now();
        for (int left = seconds; left > 0; --left) {
            if (waitObserver)
                waitObserver(left);
            if (!PauseUntil(start + std::chrono::seconds(seconds - left + 1)))
                return false;
        }
        return !cancelled;
    }

    Answer Once(const QUrl& url) {
        const std::string host = url.host().toStdString();
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(UserAgent()));
        request.setRawHeader("Accept", "application/json");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(5);

        Answer answer;
        QByteArray body;
        bool timedOut = false, tooLarge = false;
        QStringList certificateErrors;
        QEventLoop finished;
        // The receiver of the handlers below: they go with it at the end of this call, before
        // the reply (deleted later) could call them again.
        QObject handlers;
        QNetworkReply* const r = network->get(request);
        reply = r;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &handlers, [&] {
            timedOut = true;
            r->abort();
        });
        QObject::connect(r, &QNetworkReply::metaDataChanged, &handlers, [&] {
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > options.largestAnswer) {
                tooLarge = true;
                r->abort();
            }
        });
        QObject::connect(r, &QNetworkReply::readyRead, &handlers, [&] {
            body += r->read(options.largestAnswer + 1 - body.size());
            if (body.size() > options.largestAnswer) {
                tooLarge = true;
                r->abort();
            }
        });
        QObject::connect(r, &QNetworkReply::sslErrors, &handlers,
                         [&](const QList<QSslError>& errors) {
                             for (const QSslError& e : errors)
                                 certificateErrors << e.errorString();
                         });
        QObject::connect(r, &QNetworkReply::finished, &finished, &QEventLoop::quit);
        timer.start(options.timeoutMs);
        if (!r->isFinished() && !cancelled) {
            loop = &finished;
            finished.exec();
            loop = nullptr;
        }
        if (!r->isFinished())
            r->abort();
        timer.stop();
        if (!tooLarge && !cancelled && r->error() == QNetworkReply::NoError) {
            body += r->readAll();
            tooLarge = body.size() > options.largestAnswer;
        }
        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (cancelled) {
            answer.error = kCancelled;
        } else if (timedOut) {
            answer.error =
                "Could not reach " + host + ": no answer within " + SecondsText(options.timeoutMs);
        } else if (tooLarge) {
            answer.error = "The answer of " + host + " is larger than " +
                           std::to_string(options.largestAnswer / (1024 * 1024)) +
                           " MB and was refused";
        } else if (!certificateErrors.isEmpty()) {
            answer.error = "Could not reach " + host + ": its certificate was refused (" +
                           certificateErrors.join(QStringLiteral("; ")).toStdString() + ")";
        } else if (status.isValid() && status.toInt() != 0) {
            answer.status = status.toInt();
            answer.reason =
                r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
            answer.retryAfter = r->rawHeader("Retry-After");
            answer.body = body.toStdString();
        } else if (r->error() != QNetworkReply::NoError) {
            answer.error = "Could not reach " + host + ": " + r->errorString().toStdString();
        } else {
            answer.error = "Could not reach " + host + ": no answer";
        }
        reply = nullptr;
        r->deleteLater();
        // The next turn counts from the end of this request too, so that no two requests reach
        // the server within a second however long this one took.
        {
            const std::lock_guard<std::mutex> lock(g_turnMutex);
            g_lastRequest = Clock::now();
        }
        return answer;
    }
};

Client::Client(ClientOptions options) : m_impl(std::make_unique<Impl>()) {
    EnsureCoreApplication();
    m_impl->options = std::move(options);
    m_impl->network = std::make_unique<QNetworkAccessManager>();
}

Client::~Client() = default;

const ClientOptions& Client::options() const {
    return m_impl->options;
}

void Client::SetWaitObserver(std::function<void(int secondsLeft)> observer) {
    m_impl->waitObserver = std::move(observer);
}

void Client::Cancel() {
    m_impl->cancelled = true;
    if (m_impl->reply)
        m_impl->reply->abort();
    if (m_impl->loop != nullptr)
        m_impl->loop->quit();
}

Outcome<std::string> Client::Get(const std::string& url) {
    using Result = Outcome<std::string>;
    Impl& d = *m_impl;
    d.cancelled = false;
    const QUrl target = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!target.isValid() || target.host().isEmpty() ||
        (target.scheme() != QLatin1String("https") && target.scheme() != QLatin1String("http")))
        return Result::Failed("Not a server address: " + url);
    for (int attempt = 0;; ++attempt) {
        if (!d.WaitForTurn())
            return Result::Failed(kCancelled);
        Answer answer = d.Once(target);
        if (!answer.error.empty())
            return Result::Failed(answer.error);
        const std::string said = "The server answered " + std::to_string(answer.status) +
                                 (answer.reason.empty() ? "" : " " + answer.reason);
        if (answer.status == 503 || answer.status == 429) {
            if (attempt == d.options.retries)
                return Result::Failed(said + " (tried " + std::to_string(attempt + 1) + " times)");
            if (!d.WaitToRetry(
                    std::min(RetryAfterSeconds(answer.retryAfter), d.options.longestWaitS)))
                return Result::Failed(kCancelled);
            continue;
        }
        if (answer.status < 200 || answer.status > 299)
            return Result::Failed(said);
        return {std::move(answer.body), {}};
    }
}

Outcome<std::vector<Candidate>> Client::Search(std::string_view searchText) {
    const Outcome<std::string> body = Get(SearchUrl(m_impl->options.server, searchText));
    if (!body.ok())
        return Outcome<std::vector<Candidate>>::Failed(body.error);
    return ParseSearchAnswer(body.value);
}

Outcome<std::vector<Candidate>> Client::Search(const Query& query) {
    return Search(SearchText(query));
}

Outcome<Release> Client::FetchRelease(std::string_view id) {
    if (!IsReleaseId(id))
        return Outcome<Release>::Failed("Not a MusicBrainz release ID: " + std::string(id));
    const Outcome<std::string> body = Get(ReleaseUrl(m_impl->options.server, id));
    if (!body.ok())
        return Outcome<Release>::Failed(body.error);
    return ParseReleaseAnswer(body.value);
}

} // namespace lookup
