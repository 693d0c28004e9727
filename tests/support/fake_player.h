// A private session bus for one test program and a stand-in media player on it that offers the
// MPRIS track list, for tests of the player link.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

namespace twtest {

// Starts a dbus-daemon of its own and makes it the session bus of this process; it must be set
// up before anything in the process uses the session bus. The daemon is ended at tear-down.
class PrivateBus : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    // Empty when the daemon could not be started.
    static const QByteArray& Address() { return address_; }

private:
    QProcess daemon_;
    static inline QByteArray address_;
};

// The part of a media player's TrackList interface that the link uses.
class TrackListAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.TrackList")
    Q_PROPERTY(bool CanEditTracks READ canEditTracks)
public:
    TrackListAdaptor(QObject* parent, bool canEdit)
        : QDBusAbstractAdaptor(parent), canEdit_(canEdit) {}
    bool canEditTracks() const { return canEdit_; }

    struct Added {
        QString uri;
        QString after;
        bool setAsCurrent;
    };
    std::vector<Added> Take();

public slots:
    void AddTrack(const QString& uri, const QDBusObjectPath& after, bool setAsCurrent);

private:
    bool canEdit_;
    std::mutex mutex_;
    std::vector<Added> added_;
};

// A player on the private bus, living in its own thread with its own connection, so that the
// link's blocking calls from the test thread are answered.
class FakePlayer {
public:
    FakePlayer(const QString& service, bool canEdit);
    ~FakePlayer();
    FakePlayer(const FakePlayer&) = delete;
    FakePlayer& operator=(const FakePlayer&) = delete;
    bool ok() const { return ok_; }
    // The tracks added since the last call, in the order they arrived.
    std::vector<TrackListAdaptor::Added> Added() { return adaptor_->Take(); }

private:
    QString service_;
    QThread thread_;
    QObject* root_ = nullptr;
    TrackListAdaptor* adaptor_ = nullptr;
    std::unique_ptr<QDBusConnection> connection_;
    bool ok_ = false;
};

} // namespace twtest
