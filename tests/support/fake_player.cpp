#include "support/fake_player.h"

#include <utility>

namespace twtest {

namespace {
constexpr char kPlayerPath[] = "/org/mpris/MediaPlayer2";
}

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

std::vector<TrackListAdaptor::Added> TrackListAdaptor::Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(added_, {});
}

void TrackListAdaptor::AddTrack(const QString& uri, const QDBusObjectPath& after,
                                bool setAsCurrent) {
    std::lock_guard lock(mutex_);
    added_.push_back({uri, after.path(), setAsCurrent});
}

FakePlayer::FakePlayer(const QString& service, bool canEdit) : service_(service) {
    root_ = new QObject;
    adaptor_ = new TrackListAdaptor(root_, canEdit);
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
