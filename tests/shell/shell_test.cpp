// The shell hand-overs: the copy-data record, the recorder, the desktop's open through a
// stand-in opener, and the player link against a stand-in player on a private session bus.
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/shell/shell.h"
#include "support/fake_desktop.h"
#include "support/fake_player.h"
#include "support/scratch_dir.h"

namespace {

using twtest::FakePlayer;
using twtest::PrivateBus;

class ShellTest : public ::testing::Test {
protected:
    void TearDown() override { shell::SetRecorder({}); }
};

TEST_F(ShellTest, CopyDataRecordHoldsThePathAndItsNul) {
    const std::string path = "/music/twenty b.wma"; // 19 bytes
    const std::string twenty = path + "x";
    ASSERT_EQ(twenty.size(), 20u);
    const shell::CopyDataRecord record = shell::MakeCopyDataRecord(100, twenty);
    EXPECT_EQ(record.dwData, 100u);
    EXPECT_EQ(record.cbData, 21u);
    EXPECT_EQ(record.data, twenty + std::string(1, '\0'));
    EXPECT_EQ(shell::MakeCopyDataRecord(7, "").cbData, 1u);
}

TEST_F(ShellTest, RecorderSeesEveryCallAndDecidesWhetherAPlayerRuns) {
    std::vector<shell::Call> calls;
    shell::SetRecorder([&](const shell::Call& c) { calls.push_back(c); }, false);
    EXPECT_TRUE(shell::PlayerLink::Find().IsNull());
    shell::SetRecorder([&](const shell::Call& c) { calls.push_back(c); }, true);
    const shell::PlayerLink link = shell::PlayerLink::Find();
    ASSERT_FALSE(link.IsNull());

    shell::ShellOpen("/music/a.wma");
    shell::HtmlHelp("/opt/tw/orbelhelp.chm", shell::HH_DISPLAY_TOPIC, 0);
    link.Send(shell::MakeCopyDataRecord(100, "/music/\xff.wma"));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, shell::Call::Kind::Open);
    EXPECT_EQ(calls[0].path, "/music/a.wma");
    EXPECT_EQ(calls[1].kind, shell::Call::Kind::Help);
    EXPECT_EQ(calls[1].path, "/opt/tw/orbelhelp.chm");
    EXPECT_EQ(calls[1].command, shell::HH_DISPLAY_TOPIC);
    EXPECT_EQ(calls[2].kind, shell::Call::Kind::PlayerSend);
    EXPECT_EQ(calls[2].path, "/music/\xff.wma");
    EXPECT_EQ(calls[2].record.cbData, 13u);
}

TEST_F(ShellTest, OpenHandsTheOpenerThePathsExactBytes) {
    twtest::FakeDesktop desktop;
    desktop.SetOpener(0);
    EXPECT_TRUE(shell::ShellOpen("/music/Caf\xc3\xa9 50% \xff\xfe.wma"));
    EXPECT_TRUE(shell::ShellOpen("/music/"));
    EXPECT_TRUE(shell::ShellOpen("relative name.wma")); // made absolute
    const std::vector<std::string> expected = {"/music/Caf\xc3\xa9 50% \xff\xfe.wma", "/music/",
                                               std::filesystem::current_path().string() +
                                                   "/relative name.wma"};
    EXPECT_EQ(desktop.Opened(), expected);
}

// The opener's failures: no application for the type (3), the action failed (4), no opener.
TEST_F(ShellTest, AnOpenerThatFailsOrIsMissingIsAFailedOpen) {
    twtest::FakeDesktop desktop;
    for (int status : {3, 4, 1}) {
        desktop.SetOpener(status);
        EXPECT_FALSE(shell::ShellOpen("/music/a.wma")) << status;
    }
    desktop.RemoveOpener();
    EXPECT_FALSE(shell::ShellOpen("/music/a.wma"));
    EXPECT_EQ(desktop.Opened().size(), 3u);
}

TEST_F(ShellTest, OpenAllNamesTheFailedPathsOnly) {
    twtest::FakeDesktop desktop;
    desktop.SetOpener(0);
    EXPECT_TRUE(shell::ShellOpenAll({"/a/", "/b/"}).empty());
    desktop.SetOpener(4);
    const std::vector<std::string> failed = shell::ShellOpenAll({"/c/", "/d/"});
    EXPECT_EQ(failed, (std::vector<std::string>{"/c/", "/d/"}));
    // The openers run side by side and may record in any order.
    std::vector<std::string> opened = desktop.Opened();
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"/a/", "/b/", "/c/", "/d/"}));
}

// An opener that keeps running (a browser in the foreground) is a success, and the call
// returns while it runs.
TEST_F(ShellTest, AnOpenerThatKeepsRunningIsASuccess) {
    twtest::FakeDesktop desktop;
    desktop.SetLingeringOpener();
    EXPECT_TRUE(shell::ShellOpen("/music/a.wma"));
    ASSERT_GT(desktop.LingeringOpener(), 0);
    EXPECT_EQ(::kill(desktop.LingeringOpener(), 0), 0); // still running
}

TEST_F(ShellTest, HelpOpensAnExistingFileWhenTheDesktopHasAViewerForIt) {
    twtest::ScratchDir dir;
    const std::string help = dir.Write("orbelhelp.chm", "ITSF");
    twtest::FakeDesktop desktop;
    desktop.SetOpener(0);

    desktop.SetDefaultApplication("chmviewer.desktop");
    EXPECT_FALSE(shell::HtmlHelp(dir.PathOf("missing.chm"), shell::HH_DISPLAY_TOPIC, 0));
    EXPECT_FALSE(shell::HtmlHelp(dir.Path(), shell::HH_DISPLAY_TOPIC, 0)); // a folder
    EXPECT_TRUE(shell::HtmlHelp(help, shell::HH_DISPLAY_TOPIC, 0));
    EXPECT_EQ(desktop.Opened(), std::vector<std::string>{help});

    desktop.SetDefaultApplication(""); // no viewer: the file is not handed to the opener
    EXPECT_FALSE(shell::HtmlHelp(help, shell::HH_DISPLAY_TOPIC, 0));
    EXPECT_EQ(desktop.Opened().size(), 1u);

    desktop.SetDefaultApplication("chmviewer.desktop");
    desktop.SetOpener(4); // a viewer that fails
    EXPECT_FALSE(shell::HtmlHelp(help, shell::HH_DISPLAY_TOPIC, 0));
    EXPECT_EQ(desktop.Opened().size(), 2u);
}

// Without xdg-mime the desktop cannot be asked, and the open decides.
TEST_F(ShellTest, HelpWithoutTheMimeQueryTriesTheOpen) {
    twtest::ScratchDir dir;
    const std::string help = dir.Write("orbelhelp.chm", "ITSF");
    twtest::FakeDesktop desktop;
    desktop.SetOpener(0);
    EXPECT_TRUE(shell::HtmlHelp(help, shell::HH_DISPLAY_TOPIC, 0));
    desktop.SetOpener(3);
    EXPECT_FALSE(shell::HtmlHelp(help, shell::HH_DISPLAY_TOPIC, 0));
    EXPECT_EQ(desktop.Opened().size(), 2u);
}

TEST_F(ShellTest, NoPlayerOnTheBusGivesANullLink) {
    if (PrivateBus::Address().isEmpty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    EXPECT_TRUE(shell::PlayerLink::Find().IsNull());
}

TEST_F(ShellTest, APlayerThatCannotTakeTracksDoesNotCount) {
    if (PrivateBus::Address().isEmpty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    FakePlayer player("org.mpris.MediaPlayer2.readonly", false);
    ASSERT_TRUE(player.ok());
    EXPECT_TRUE(shell::PlayerLink::Find().IsNull());
}

// Files sent one after the other end up at the end of the player's list in the order sent, also
// when the list already holds tracks and when the player adds a track only after its reply.
TEST_F(ShellTest, AppendsTheFilesToARunningPlayersTrackListInOrder) {
    if (PrivateBus::Address().isEmpty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    using Uris = std::vector<std::string>;
    struct Case {
        Uris seeded;
        int addDelayMs;
    };
    const Case cases[] = {
        {{}, 0},
        {{"file:///music/earlier.wma", "file:///music/later.wma"}, 0},
        {{}, 10},
        {{"file:///music/earlier.wma"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seeded.size() << " tracks, delay " << c.addDelayMs);
        FakePlayer player("org.mpris.MediaPlayer2.fake", true, c.addDelayMs);
        ASSERT_TRUE(player.ok());
        for (const std::string& uri : c.seeded)
            player.Seed(QString::fromStdString(uri));
        const shell::PlayerLink link = shell::PlayerLink::Find();
        ASSERT_FALSE(link.IsNull());

        link.Send(shell::MakeCopyDataRecord(100, "/music/first.wma"));
        link.Send(shell::MakeCopyDataRecord(100, "/music/\xff odd.wma"));
        link.Send(shell::MakeCopyDataRecord(101, "/music/not-a-playlist-command.wma"));
        link.Send(shell::MakeCopyDataRecord(100, "/music/third.wma"));

        const auto added = player.Added();
        ASSERT_EQ(added.size(), 3u);
        for (const auto& a : added)
            EXPECT_FALSE(a.setAsCurrent);
        EXPECT_EQ(added[0].after.toStdString(),
                  c.seeded.empty()
                      ? "/org/mpris/MediaPlayer2/TrackList/NoTrack"
                      : "/org/tagwright/test/track/" + std::to_string(c.seeded.size() - 1));
        Uris expected = c.seeded;
        for (const char* uri :
             {"file:///music/first.wma", "file:///music/%FF%20odd.wma", "file:///music/third.wma"})
            expected.push_back(uri);
        Uris listed;
        for (int tries = 0; tries < 500 && listed.size() < expected.size(); ++tries) {
            if (!listed.empty() || tries > 0)
                QThread::msleep(10);
            listed.clear();
            for (const QString& uri : player.TrackUris())
                listed.push_back(uri.toStdString());
        }
        EXPECT_EQ(listed, expected);
    }
}

// The bus connection is made once per process, so the look-up without a bus runs in a child.
constexpr char kProbeArgument[] = "--probe-player-link";

TEST_F(ShellTest, NoSessionBusGivesANullLink) {
    for (const char* address : {"unix:path=/nonexistent/bus", ""}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("XDG_RUNTIME_DIR", "/nonexistent");
        if (*address != '\0')
            env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        else
            env.remove("DBUS_SESSION_BUS_ADDRESS");
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {kProbeArgument});
        ASSERT_TRUE(child.waitForFinished(30000)) << address;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << address;
        EXPECT_EQ(child.exitCode(), 0) << address;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == kProbeArgument) {
        QGuiApplication app(argc, argv);
        return shell::PlayerLink::Find().IsNull() ? 0 : 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PrivateBus);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
