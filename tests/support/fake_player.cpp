#include "support/fake_player.h"

#include <algorithm>
#include <utility>

#include <QTimer>

namespace twtest {

namespace {
constexpr char kPlayerPath[] = "/org/mpris/MediaPlayer2";
constexpr char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
} // namespace

void PrivateBus::SetUp() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000))
        return;
    address_ = daemon_.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
}

void PrivateBus::TearDown() {
    // Only the daemon this object started.
    daemon_.kill();
    daemon_.waitForFinished(5000);
}

QList<QDBusObjectPath> TrackListAdaptor::tracks() {
    std::lock_guard lock(mutex_);
    QList<QDBusObjectPath> ids;
    for (const auto& [id, uri] : list_)
        ids << QDBusObjectPath(id);
    return ids;
}

std::vector<TrackListAdaptor::Added> TrackListAdaptor::Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(added_, {});
}

std::vector<QString> TrackListAdaptor::Uris() {
    std::lock_guard lock(mutex_);
    std::vector<QString> uris;
    for (const auto& [id, uri] : list_)
        uris.push_back(uri);
    return uris;
}

void TrackListAdaptor::Seed(const QString& uri) {
    std::lock_guard lock(mutex_);
    list_.emplace_back(QStringLiteral("/org/tagwright/test/track/%1").arg(nextId_++), uri);
}

void TrackListAdaptor::AddTrack(const QString& uri, const QDBusObjectPath& after,
                                bool setAsCurrent) {
    {
        std::lock_guard lock(mutex_);
        added_.push_back({uri, after.path(), setAsCurrent});
    }
    if (!canEdit_)
        return;
    if (addDelayMs_ <= 0)
        Insert(uri, after.path());
    else
        QTimer::singleShot(addDelayMs_, this,
                           [this, uri, path = after.path()] { Insert(uri, path); });
}

void TrackListAdaptor::Insert(const QString& uri, const QString& after) {
    std::lock_guard lock(mutex_);
    auto at = list_.begin();
    if (after != QLatin1String(kNoTrack)) {
        at = std::find_if(list_.begin(), list_.end(),
                          [&](const auto& track) { return track.first == after; });
        if (at != list_.end())
            ++at;
    }
    list_.emplace(at, QStringLiteral("/org/tagwright/test/track/%1").arg(nextId_++), uri);
}

FakePlayer::FakePlayer(const QString& service, bool canEdit, int addDelayMs) : service_(service) {
    root_ = new QObject;
    adaptor_ = new TrackListAdaptor(root_, canEdit, addDelayMs);
    root_->moveToThread(&thread_);
    thread_.start();
    connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromLatin1(PrivateBus::Address()), service));
    connection_->registerObject(kPlayerPath, root_);
    ok_ = connection_->registerService(service);
}

FakePlayer::~FakePlayer() {
    connection_->unregisterService(service_);
    connection_->unregisterObject(kPlayerPath);
    QDBusConnection::disconnectFromBus(service_);
    QMetaObject::invokeMethod(root_, "deleteLater");
    thread_.quit();
    thread_.wait();
}

} // namespace twtest
