#include "../media/TestSounds.h"
#include "AirCommand.h"
#include "CapturedConsole.h"
#include "CommonModule.h"
#include "Events.h"
#include "FakeMediaPlayer.h"
#include "RunningCopy.h"
#include "Session.h"
#include "TempFolder.h"
#include "TextFile.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace sonavel;
namespace ts = sonavel::testsounds;

namespace {

class AirSessionTest : public TempFolderTest {
  protected:
    AirSessionTest() {
        Session& session = MakeSession(Product::Player);
        SetRegistryDefaults(session);
        const auto set = [this](const char* key, const QString& value) {
            m_store->SaveSetting(kAppName, kPlayerSection, QString::fromLatin1(key), value);
        };
        set("Program Logging Enabled", "True");
        set("Program Log File Name", Path("program.log"));
        set("Playlist Folder", Path("lists"));
        // The window's last mode; air ignores it.
        set("Automatic", "False");
        set("Manual", "True");
        QDir().mkpath(Path("lists"));
        for (FakeMediaPlayer* player : {&player1, &player2})
            player->SetDefaultDuration(100);
    }
    void Playlist(const QString& name, const QStringList& lines) {
        textfile::WriteLines(QDir(Path("lists")).filePath(name), lines);
    }
    void At(int hour, int minute, int second) {
        m_clock.Set(QDateTime(QDate(2026, 12, 7), QTime(hour, minute, second)));  // a Monday
    }
    FakeMediaPlayer& Playing() {
        return player1.PlayState() == media::kPlaying ? player1 : player2;
    }
    QStringList Log() {
        QStringList lines;
        for (const QString& line : textfile::ReadLines(Path("program.log")))
            lines << line.section(QStringLiteral("  "), 1);
        return lines;
    }

    FakeMediaPlayer player1;
    FakeMediaPlayer player2;
};

TEST_F(AirSessionTest, NextHourStartsAfterTheElementAndAMissingOneIsRetriedEachMinute) {
    Playlist("Mon0900.lst", {"/s/nine-a.wav", "/s/nine-b.wav", "/s/nine-c.wav"});
    At(9, 59, 50);
    AirSession air(*m_session, player1, player2);
    air.Engine().MaxPolls = 20;
    int status = -1;
    ASSERT_TRUE(air.Start(status));
    ASSERT_TRUE(air.Engine().PlayerRunning);
    EXPECT_TRUE(air.Engine().AutomaticMode);

    // The top of the hour is seen by the tick; the element plays on.
    At(10, 0, 0);
    air.Tick();
    EXPECT_TRUE(air.Engine().HourChangePending);
    EXPECT_EQ(Playing().FileName(), "/s/nine-a.wav");

    // It ends; the ten o'clock list is missing: logged, no box, silence.
    At(10, 0, 20);
    Playing().Finish();
    DoEvents();
    EXPECT_FALSE(air.Engine().PlayerRunning);
    EXPECT_TRUE(
        Log().last().startsWith("The playlist file for the current hour cannot be located in "));

    // Within the minute nothing is tried again; at the next one it is.
    Playlist("Mon1000.lst", {"/s/ten-a.wav", "/s/ten-b.wav"});
    At(10, 0, 40);
    air.Tick();
    EXPECT_FALSE(air.Engine().PlayerRunning);
    At(10, 1, 0);
    air.Tick();
    ASSERT_TRUE(air.Engine().PlayerRunning);
    EXPECT_EQ(Playing().FileName(), "/s/ten-a.wav");
    air.Stop();
    EXPECT_EQ(Log(), (QStringList{"Program Loaded", "Program Element: nine-a", Log()[2],
                                  "Program Element: ten-a", "Program Ended"}));
    EXPECT_TRUE(m_dialogs.Shown().empty());
}

// The program as a station's service manager runs it.
class AirProgramTest : public ::testing::Test {
  protected:
    AirProgramTest() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", m_dir.filePath("run"));
        QDir().mkpath(m_dir.filePath("run"));
        QFile::setPermissions(m_dir.filePath("run"), QFileDevice::ReadOwner |
                                                         QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(SONAVEL_PROGRAM));
    }
    QTemporaryDir m_dir;
    QProcess m_process;
};

TEST_F(AirProgramTest, EndsCleanlyOnSigtermAndRefusesWhilePlayerRuns) {
    m_process.setArguments({"air"});
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted());
    // A fresh account: defaults written, the hour's playlist missing, and the
    // program keeps waiting for it instead of ending.
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains("cannot be located"); ++i) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
    }
    EXPECT_TRUE(out.contains("Program Loaded")) << out.toStdString();
    EXPECT_TRUE(out.contains("cannot be located")) << out.toStdString();
    EXPECT_EQ(m_process.state(), QProcess::Running);

    // A second copy, as the window would be, is refused.
    QProcess second;
    second.setProcessEnvironment(m_process.processEnvironment());
    second.start(QStringLiteral(SONAVEL_PROGRAM), {"air", "--for", "1"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("already running"));

    m_process.terminate();
    ASSERT_TRUE(m_process.waitForFinished(10000));
    out += m_process.readAllStandardOutput();
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_TRUE(out.contains("  Program Ended\nOutput: nothing was played\n")) << out.toStdString();
}

// An air check that cannot be written is refused before anything goes on air.
TEST_F(AirProgramTest, ARecordingThatCannotBeCreatedStopsTheRunBeforeItStarts) {
    const QString capture = m_dir.filePath("no such folder/air.wav");
    m_process.setArguments({"air", "--for", "5", "--capture", capture});
    m_process.start();
    ASSERT_TRUE(m_process.waitForFinished(10000));
    EXPECT_EQ(m_process.exitCode(), 1);
    const QString err = QString::fromUtf8(m_process.readAllStandardError());
    EXPECT_TRUE(err.startsWith("sonavel: cannot record the air check: " + capture))
        << err.toStdString();
    const QByteArray out = m_process.readAllStandardOutput();
    EXPECT_FALSE(out.contains("Program Loaded")) << out.toStdString();
    EXPECT_FALSE(out.contains("Air check recorded")) << out.toStdString();
}

// Every hour's list holds only files that are not there, so the engine is
// always inside a load's wait: the time being up still ends the run at once.
TEST_F(AirProgramTest, TheTimeBeingUpEndsTheRunInsideTheEnginesWaits) {
    const QString lists = m_dir.filePath("data/Sonavel/Playlists");
    QDir().mkpath(lists);
    QStringList missing;
    for (int n = 0; n < 50; ++n)
        missing << m_dir.filePath(QStringLiteral("gone/%1.wav").arg(n));
    for (const char* day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"})
        for (int hour = 0; hour < 24; ++hour)
            textfile::WriteLines(
                QDir(lists).filePath(
                    QStringLiteral("%1%2.lst").arg(day).arg(hour * 100, 4, 10, QLatin1Char('0'))),
                missing);
    QElapsedTimer timer;
    timer.start();
    m_process.setArguments({"air", "--for", "1"});
    m_process.start();
    ASSERT_TRUE(m_process.waitForFinished(20000));
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_EQ(m_process.exitCode(), 0);
    const QByteArray out = m_process.readAllStandardOutput();
    // Nothing is logged after the end, though the list had elements left.
    EXPECT_TRUE(out.contains("  Program Ended\nOutput: ")) << out.toStdString();
}

// The device asked for is not there: another output plays, said once
// however many elements follow.
TEST_F(AirProgramTest, AMissingDeviceGivesWayOnceAndTheProgrammePlays) {
    const QString lists = m_dir.filePath("data/Sonavel/Playlists");
    QDir().mkpath(lists);
    const QString sound = m_dir.filePath("tone.wav");
    ASSERT_TRUE(
        ts::Write(sound, ts::Signal(4800, 2, 9), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    for (const char* day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"})
        for (int hour = 0; hour < 24; ++hour)
            textfile::WriteLines(
                QDir(lists).filePath(
                    QStringLiteral("%1%2.lst").arg(day).arg(hour * 100, 4, 10, QLatin1Char('0'))),
                {sound, sound, sound});
    m_process.setArguments({"air", "--device", "Nowhere", "--for", "1"});
    m_process.start();
    ASSERT_TRUE(m_process.waitForFinished(20000));
    EXPECT_EQ(m_process.exitCode(), 0);
    const QString err = QString::fromUtf8(m_process.readAllStandardError());
    EXPECT_EQ(err.count("sonavel: The sound device \"Nowhere\" is not available; playing on "), 1)
        << err.toStdString();
    const QString out = QString::fromUtf8(m_process.readAllStandardOutput());
    EXPECT_GE(out.count("Program Element: tone"), 2) << out.toStdString();

    // The as-run log accounts for what the output played, to within one
    // element: every tone that sounded has its line, the one cut by the end
    // included.
    const QRegularExpression frames(QStringLiteral(", (\\d+) frames at 48000 Hz"));
    const QRegularExpressionMatch played = frames.match(out);
    ASSERT_TRUE(played.hasMatch()) << out.toStdString();
    QProcess report;
    report.setProcessEnvironment(m_process.processEnvironment());
    const QDate today = QDate::currentDate();
    report.start(QStringLiteral(SONAVEL_PROGRAM),
                 {"as-run", "--from", today.addDays(-1).toString(Qt::ISODate), "--to",
                  today.toString(Qt::ISODate)});
    ASSERT_TRUE(report.waitForFinished(10000));
    EXPECT_EQ(report.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(report.readAllStandardOutput()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    double seconds = 0;
    for (const QString& line : lines.mid(1)) {
        seconds += line.section(u',', 2, 2).toDouble();
        EXPECT_EQ(line.section(u',', 4, 5), "tone," + sound);
        EXPECT_TRUE(line.section(u',', 6).startsWith(lists + "/")) << line.toStdString();
    }
    EXPECT_EQ(lines.last().section(u',', 3, 3), "stopped");
    EXPECT_NEAR(seconds, played.captured(1).toDouble() / 48000, 0.1)
        << lines.join('\n').toStdString();
}

TEST(AirArgumentsTest, BadValuesAreUsageErrors) {
    const struct {
        QStringList arguments;
        QString problem;
    } cases[] = {
        {{"air", "--for"}, "sonavel: air: option '--for' requires an argument"},
        {{"air", "--for", "soon"}, "sonavel: air: invalid number of seconds 'soon'"},
        {{"air", "--for=-5"}, "sonavel: air: invalid number of seconds '-5'"},
        {{"air", "--device"}, "sonavel: air: option '--device' requires an argument"},
        {{"air", "now"}, "sonavel: air: extra operand 'now'"},
        {{"air", "--stream", "http://source:pw@host:8000/a.ogg"},
         "sonavel: air: invalid --stream address: not an icecast://USER:PASSWORD@HOST:PORT/MOUNT "
         "address"},
        // The address holds a password: it is not repeated back.
        {{"air", "--stream", "icecast://source:Secret-7@host:8000/"},
         "sonavel: air: invalid --stream address: the address names no mount"},
        {{"air", "--stream-format", "aac"},
         "sonavel: air: invalid stream format 'aac' (vorbis, opus or mp3)"},
        {{"air", "--stream-bitrate", "9000"},
         "sonavel: air: invalid bit rate '9000' (16 to 320 kbit/s)"},
        {{"create-playlists", "--yes=no"},
         "sonavel: create-playlists: option '--yes' doesn't allow an argument"},
    };
    for (const auto& c : cases) {
        CapturedConsole console;
        EXPECT_EQ(console.Run(c.arguments), kExitUsage) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(console.errText.startsWith(c.problem + "\n")) << console.errText.toStdString();
        EXPECT_FALSE(console.errText.contains("Secret-7"));
    }
}

}  // namespace
