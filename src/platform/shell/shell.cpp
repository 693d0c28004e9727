#include "platform/shell/shell.h"

#include <algorithm>
#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

constexpr char kMprisPrefix[] = "org.mpris.MediaPlayer2.";
constexpr char kMprisPath[] = "/org/mpris/MediaPlayer2";
constexpr char kTrackListInterface[] = "org.mpris.MediaPlayer2.TrackList";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
constexpr char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// The data word that asks the player to add the file to its playlist.
constexpr std::uintptr_t kAddToPlaylist = 100;
// A player that does not answer within this time counts as absent; the tool waits no longer.
constexpr int kBusTimeoutMs = 2000;
// How long a send waits for the player to list the track it was given.
constexpr int kTrackWaitMs = 250;
// Stands for the player while a recorder is installed.
constexpr char kRecordedPlayer[] = "recorded player";

struct Recorder {
    std::function<void(const Call&)> record;
    bool playerRunning = false;
};

Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

// A file URL that keeps the path's exact bytes, also where they are not valid UTF-8
// (converting the path to text first would replace such bytes and name another file).
QUrl FileUrl(const std::string& path) {
    QByteArray bytes = QByteArray::fromStdString(path);
    if (!bytes.startsWith('/')) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr)
            bytes = QByteArray(cwd) + '/' + bytes;
    }
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

// QDesktopServices needs the GUI application's platform services.
void OpenWithDesktop(const std::string& path) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    QDesktopServices::openUrl(FileUrl(path));
}

// The player's track list as it reports it; false when it cannot be read.
bool TrackIds(QDBusConnection& bus, const QString& service, QList<QDBusObjectPath>& tracks) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, kMprisPath, kPropertiesInterface,
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(kTrackListInterface) << QStringLiteral("Tracks");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    if (!value.canConvert<QDBusArgument>())
        return false;
    tracks = qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return true;
}

QString LastTrack(const QList<QDBusObjectPath>& tracks) {
    return tracks.isEmpty() ? QString::fromLatin1(kNoTrack) : tracks.last().path();
}

bool AcceptsTracks(QDBusConnection& bus, const QString& service) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, kMprisPath, kPropertiesInterface,
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(kTrackListInterface) << QStringLiteral("CanEditTracks");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

} // namespace

void ShellOpen(const std::string& path) {
    Recorder& recorder = TheRecorder();
    if (recorder.record) {
        recorder.record(Call{Call::Kind::Open, path, 0, {}});
        return;
    }
    OpenWithDesktop(path);
}

void HtmlHelp(const std::string& helpFile, int command, std::uintptr_t data) {
    (void)data; // the default topic needs no argument
    Recorder& recorder = TheRecorder();
    if (recorder.record) {
        recorder.record(Call{Call::Kind::Help, helpFile, command, {}});
        return;
    }
    struct stat st;
    if (command != HH_DISPLAY_TOPIC || ::stat(helpFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    OpenWithDesktop(helpFile);
}

CopyDataRecord MakeCopyDataRecord(std::uintptr_t dataWord, const std::string& path) {
    CopyDataRecord record;
    record.dwData = dataWord;
    record.cbData = static_cast<std::uint32_t>(path.size() + 1);
    record.data = path;
    record.data.push_back('\0');
    return record;
}

PlayerLink PlayerLink::Find() {
    PlayerLink link;
    const Recorder& recorder = TheRecorder();
    if (recorder.record) {
        if (recorder.playerRunning)
            link.service_ = kRecordedPlayer;
        return link;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return link;
    const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return link;
    QStringList players;
    for (const QString& name : names.value())
        if (name.startsWith(QLatin1String(kMprisPrefix)))
            players << name;
    players.sort();
    for (const QString& name : std::as_const(players)) {
        if (AcceptsTracks(bus, name)) {
            link.service_ = name.toStdString();
            break;
        }
    }
    return link;
}

void PlayerLink::Send(const CopyDataRecord& record) const {
    if (IsNull())
        return;
    // The path is the record's bytes up to the terminating NUL, within the byte count.
    const std::size_t count = std::min<std::size_t>(record.cbData, record.data.size());
    std::string path = record.data.substr(0, count);
    if (const std::size_t nul = path.find('\0'); nul != std::string::npos)
        path.resize(nul);

    Recorder& recorder = TheRecorder();
    if (recorder.record) {
        recorder.record(Call{Call::Kind::PlayerSend, path, 0, record});
        return;
    }
    if (record.dwData != kAddToPlaylist || path.empty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString service = QString::fromStdString(service_);
    // "After no track" puts a file at the start of the list: a file is appended after the last
    // track the player lists, so that files sent one after the other keep their order.
    QList<QDBusObjectPath> tracks;
    const bool listed = TrackIds(bus, service, tracks);
    const QString after = LastTrack(tracks);
    QDBusMessage add = QDBusMessage::createMethodCall(service, kMprisPath, kTrackListInterface,
                                                      QStringLiteral("AddTrack"));
    add << QString::fromLatin1(FileUrl(path).toEncoded())
        << QVariant::fromValue(QDBusObjectPath(after)) << false;
    const QDBusMessage reply = bus.call(add, QDBus::Block, kBusTimeoutMs);
    if (!listed || reply.type() != QDBusMessage::ReplyMessage)
        return;
    // A player may add the track after its reply; the next file must see it as the last one.
    // Waits at most kTrackWaitMs for the list to show a new last track.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kTrackWaitMs) {
        if (!TrackIds(bus, service, tracks) || LastTrack(tracks) != after)
            return;
        QThread::msleep(5);
    }
}

void SetRecorder(std::function<void(const Call&)> recorder, bool playerRunning) {
    Recorder& state = TheRecorder();
    state.record = std::move(recorder);
    state.playerRunning = state.record ? playerRunning : false;
}

} // namespace shell
