#include "platform/shell/shell.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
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
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// How long the opener may take to report a failure. An opener that fails (no application for
// the type, a missing file) ends well within it; one still running afterwards has started the
// application in the foreground and is left to run.
constexpr auto kOpenerWait = std::chrono::milliseconds(1500);
constexpr char kOpener[] = "xdg-open";
constexpr char kMimeQuery[] = "xdg-mime";

// The path made absolute, its bytes kept: the opener gets it as one argument, so no quoting or
// encoding can change which file it names.
std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return path;
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        return path;
    return std::string(cwd) + '/' + path;
}

// Starts the opener on each path and waits, until one shared deadline, for each to end.
// Openers still running then are reaped by a thread of their own when they end.
std::vector<bool> OpenWithDesktop(const std::vector<std::string>& paths) {
    std::vector<pid_t> children(paths.size(), -1);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string absolute = AbsolutePath(paths[i]);
        char* argv[] = {const_cast<char*>(kOpener), const_cast<char*>(absolute.c_str()), nullptr};
        pid_t pid = -1;
        if (::posix_spawnp(&pid, kOpener, nullptr, nullptr, argv, environ) == 0)
            children[i] = pid;
    }
    std::vector<bool> opened(paths.size(), false);
    const auto deadline = std::chrono::steady_clock::now() + kOpenerWait;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const pid_t pid = children[i];
        if (pid < 0)
            continue; // the opener is missing
        for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                opened[i] = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                break;
            }
            if (done < 0) {
                opened[i] = true; // reaped elsewhere; nothing says it failed
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                opened[i] = true;
                std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return opened;
}

enum class Handler { Known, None, Unknown };

// Whether the desktop names a default application for the MIME type; Unknown when it cannot
// be asked (xdg-mime missing).
Handler DefaultApplication(const std::string& mimeType) {
    const std::string command =
        std::string(kMimeQuery) + " query default " + mimeType + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return Handler::Unknown;
    std::string out;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return Handler::Unknown;
    if (WEXITSTATUS(status) != 0)
        return Handler::None;
    return out.find_first_not_of(" \t\r\n") == std::string::npos ? Handler::None : Handler::Known;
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

bool ShellOpen(const std::string& path) {
    return ShellOpenAll({path}).empty();
}

std::vector<std::string> ShellOpenAll(const std::vector<std::string>& paths) {
    Recorder& recorder = TheRecorder();
    if (recorder.record) {
        for (const std::string& path : paths)
            recorder.record(Call{Call::Kind::Open, path, 0, {}});
        return {};
    }
    const std::vector<bool> opened = OpenWithDesktop(paths);
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!opened[i])
            failed.push_back(paths[i]);
    return failed;
}

bool HtmlHelp(const std::string& helpFile, int command, std::uintptr_t data) {
    (void)data; // the default topic needs no argument
    Recorder& recorder = TheRecorder();
    if (recorder.record) {
        recorder.record(Call{Call::Kind::Help, helpFile, command, {}});
        return true;
    }
    struct stat st;
    if (command != HH_DISPLAY_TOPIC || ::stat(helpFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Without a viewer for compiled help, a generic opener would hand the file to a browser,
    // which offers to save it. When the desktop cannot be asked, the open decides.
    if (DefaultApplication("application/vnd.ms-htmlhelp") == Handler::None)
        return false;
    return OpenWithDesktop({helpFile}).front();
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
