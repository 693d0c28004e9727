// A private session bus for one test program and a stand-in media player on it that offers the
// MPRIS track list, for tests of the player link.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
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

// The part of a media player's TrackList interface that the link uses: a track list that
// inserts each added track after the one named (at the start for "no track"), optionally some
// time after the call has been answered, as a player may.
class TrackListAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.TrackList")
    Q_PROPERTY(bool CanEditTracks READ canEditTracks)
    Q_PROPERTY(QList<QDBusObjectPath> Tracks READ tracks)
public:
    TrackListAdaptor(QObject* parent, bool canEdit, int addDelayMs)
        : QDBusAbstractAdaptor(parent), canEdit_(canEdit), addDelayMs_(addDelayMs) {}
    bool canEditTracks() const { return canEdit_; }
    QList<QDBusObjectPath> tracks();

    struct Added {
        QString uri;
        QString after;
        bool setAsCurrent;
    };
    std::vector<Added> Take();
    // The URIs of the track list, first to last.
    std::vector<QString> Uris();
    // Puts a track at the end of the list at once.
    void Seed(const QString& uri);

public slots:
    void AddTrack(const QString& uri, const QDBusObjectPath& after, bool setAsCurrent);

private:
    void Insert(const QString& uri, const QString& after);

    bool canEdit_;
    int addDelayMs_;
    std::mutex mutex_;
    std::vector<Added> added_;
    std::vector<std::pair<QString, QString>> list_; // track id, URI
    int nextId_ = 0;
};

// A player on the private bus, living in its own thread with its own connection, so that the
// link's blocking calls from the test thread are answered.
class FakePlayer {
public:
    // addDelayMs > 0: a track joins the list that long after AddTrack has been answered.
    FakePlayer(const QString& service, bool canEdit, int addDelayMs = 0);
    ~FakePlayer();
    FakePlayer(const FakePlayer&) = delete;
    FakePlayer& operator=(const FakePlayer&) = delete;
    bool ok() const { return ok_; }
    // The tracks added since the last call, in the order they arrived.
    std::vector<TrackListAdaptor::Added> Added() { return adaptor_->Take(); }
    std::vector<QString> TrackUris() { return adaptor_->Uris(); }
    void Seed(const QString& uri) { adaptor_->Seed(uri); }

private:
    QString service_;
    QThread thread_;
    QObject* root_ = nullptr;
    TrackListAdaptor* adaptor_ = nullptr;
    std::unique_ptr<QDBusConnection> connection_;
    bool ok_ = false;
};

} // namespace twtest
