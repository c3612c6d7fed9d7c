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

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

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

TEST_F(AirSessionTest, NextHourStartsAfterTheElementAndAMissingOneIsRetriedEveryFiveSeconds) {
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

    // Tried again every five seconds, said once; the list comes on air at
    // the first try after it is there, and the silence is logged.
    for (const int second : {21, 24, 26, 27}) {
        At(10, 0, second);
        air.Tick();
        EXPECT_FALSE(air.Engine().PlayerRunning) << second;
    }
    Playlist("Mon1000.lst", {"/s/ten-a.wav", "/s/ten-b.wav"});
    At(10, 0, 30);
    air.Tick();
    EXPECT_FALSE(air.Engine().PlayerRunning) << "not yet five seconds since the last try";
    At(10, 0, 31);
    air.Tick();
    ASSERT_TRUE(air.Engine().PlayerRunning);
    EXPECT_EQ(Playing().FileName(), "/s/ten-a.wav");
    air.Stop();
    EXPECT_EQ(Log(), (QStringList{"Program Loaded", "Program Element: nine-a", Log()[2],
                                  "Program Element: ten-a",
                                  "Silence ended after 10 s: playing " + Path("lists/Mon1000.lst"),
                                  "Program Ended"}));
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
    // A stereo tone in the test's folder; empty when it could not be written.
    QString Tone(long frames, unsigned seed, int format) {
        const QString path = m_dir.filePath(QStringLiteral("tone.wav"));
        return ts::Write(path, ts::Signal(frames, 2, seed), 2, 48000, format) ? path : QString();
    }
    // The same list for every hour of the week.
    void EveryHourPlays(const QStringList& elements) {
        const QString lists = m_dir.filePath(QStringLiteral("data/Sonavel/Playlists"));
        QDir().mkpath(lists);
        for (const char* day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"})
            for (int hour = 0; hour < 24; ++hour)
                textfile::WriteLines(
                    QDir(lists).filePath(QStringLiteral("%1%2.lst")
                                             .arg(day)
                                             .arg(hour * 100, 4, 10, QLatin1Char('0'))),
                    elements);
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

    // A second copy of the same station is refused, also one started from
    // another login's runtime folder (cron, su, a service beside a desktop).
    for (const bool otherRuntime : {false, true}) {
        QProcessEnvironment env = m_process.processEnvironment();
        if (otherRuntime) {
            env.insert("XDG_RUNTIME_DIR", m_dir.filePath("other-run"));
            QDir().mkpath(m_dir.filePath("other-run"));
        }
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(SONAVEL_PROGRAM), {"air", "--for", "1"});
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitCode(), 1) << otherRuntime;
        EXPECT_TRUE(second.readAllStandardError().contains("already running")) << otherRuntime;
    }

    m_process.terminate();
    ASSERT_TRUE(m_process.waitForFinished(10000));
    out += m_process.readAllStandardOutput();
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_TRUE(out.contains("  Program Ended\nOutput: nothing was played\n")) << out.toStdString();
}

// A terminal closed under the run (SIGHUP) ends it as SIGTERM does: the end
// logged and the air check a whole file.
TEST_F(AirProgramTest, SighupEndsTheRunCleanly) {
    const QString sound = Tone(48000, 5, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_FALSE(sound.isEmpty());
    EveryHourPlays({sound, sound});
    const QString capture = m_dir.filePath("air.wav");
    m_process.setArguments({"air", "--capture", capture});
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted());
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains("Program Element: tone"); ++i) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("Program Element: tone")) << out.toStdString();
    kill(static_cast<pid_t>(m_process.processId()), SIGHUP);
    ASSERT_TRUE(m_process.waitForFinished(10000));
    out += m_process.readAllStandardOutput();
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_TRUE(out.contains("  Program Ended\nOutput: ")) << out.toStdString();
    // However little was rendered before the signal, the file has a valid header.
    int channels = 0;
    ts::ReadAll(capture, &channels);
    EXPECT_EQ(channels, 2) << "the air check has no valid header";
}

// A sound card emulated by ALSA: a "file" PCM writing into a FIFO that the
// test drains in real time, as a card's clock would. The whole program is
// stopped for a second (SIGSTOP): the card must go on sounding afterwards,
// not be given up for the silent output.
TEST_F(AirProgramTest, AStoppedProcessKeepsItsSoundCard) {
    const QString fifo = m_dir.filePath("card.fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile asoundrc(m_dir.filePath("home/.asoundrc"));
    QDir().mkpath(m_dir.filePath("home"));
    ASSERT_TRUE(asoundrc.open(QIODevice::WriteOnly));
    asoundrc.write("pcm.sonavelcard {\n  type file\n  slave.pcm \"null\"\n  file \"" +
                   QFile::encodeName(fifo) + "\"\n  format \"raw\"\n}\n");
    asoundrc.close();
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert("HOME", m_dir.filePath("home"));
    m_process.setProcessEnvironment(env);

    QProcess devices;
    devices.setProcessEnvironment(env);
    devices.start(QStringLiteral(SONAVEL_PROGRAM), {"devices"});
    ASSERT_TRUE(devices.waitForFinished(20000));
    if (!devices.readAllStandardOutput().contains("sonavelcard"))
        GTEST_SKIP() << "ALSA offers no emulated card here";

    const QString sound = Tone(96000, 7, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_FALSE(sound.isEmpty());
    EveryHourPlays({sound, sound});

    // The card's clock: 48,000 float stereo frames a second leave the FIFO.
    std::atomic<bool> done{false};
    std::vector<long> soundingPerSecond(12, 0);
    std::thread card([&] {
        const int fd = open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return;
        fcntl(fd, F_SETFL, 0);
        constexpr int kFrames = 480;
        std::vector<float> buffer(std::size_t{kFrames} * 2);
        auto next = std::chrono::steady_clock::now();
        const auto start = next;
        while (!done) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 0) <= 0) continue;
            const ssize_t got = read(fd, buffer.data(), buffer.size() * sizeof(float));
            if (got <= 0) continue;
            const auto second = static_cast<std::size_t>(
                std::chrono::duration_cast<std::chrono::seconds>(next - start).count());
            for (ssize_t k = 0; k < got / static_cast<ssize_t>(sizeof(float)); ++k) {
                if (buffer[static_cast<std::size_t>(k)] != 0.0f &&
                    second < soundingPerSecond.size())
                    ++soundingPerSecond[second];
            }
        }
        close(fd);
    });
    m_process.setArguments({"air", "--device", "sonavelcard", "--for", "8"});
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted());
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains("Program Element: tone"); ++i) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto pid = static_cast<pid_t>(m_process.processId());
    kill(pid, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(pid, SIGCONT);
    const bool finished = m_process.waitForFinished(20000);
    done = true;
    card.join();
    ASSERT_TRUE(finished);
    out += m_process.readAllStandardOutput();
    const QString err = QString::fromUtf8(m_process.readAllStandardError());
    EXPECT_EQ(m_process.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains("stopped answering")) << err.toStdString();
    EXPECT_TRUE(out.contains("sound device \"sonavelcard\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("  Output stalled for 1.")) << out.toStdString();
    EXPECT_TRUE(out.contains(", stalls 1 (1.")) << out.toStdString();
    // Every whole second after the stall: the card was sounding.
    for (std::size_t second = 5; second < 8; ++second)
        EXPECT_GT(soundingPerSecond[second], 48000) << "second " << second;
}

// The air check's disk fills up while the station plays: said at once, on
// standard error and in the program log, and the programme goes on.
TEST_F(AirProgramTest, AnAirCheckThatStopsIsSaidWhenItStops) {
    const QString full = m_dir.filePath("full");
    QDir().mkpath(full);
    if (geteuid() != 0 ||
        QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", full}) != 0) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
    }
    const QString sound = Tone(96000, 3, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_FALSE(sound.isEmpty());
    EveryHourPlays({sound, sound});
    // A megabyte holds under three seconds of the recording.
    m_process.setArguments({"air", "--for", "6", "--capture", full + "/air.wav"});
    m_process.start();
    QByteArray err;
    bool runningWhenSaid = false;
    for (int i = 0; i < 150 && !err.contains("Air check stopped"); ++i) {
        m_process.waitForReadyRead(100);
        err += m_process.readAllStandardError();
        runningWhenSaid = m_process.state() == QProcess::Running;
    }
    const bool finished = m_process.waitForFinished(20000);
    QProcess::execute("umount", {full});
    ASSERT_TRUE(finished);
    err += m_process.readAllStandardError();
    const QString out = QString::fromUtf8(m_process.readAllStandardOutput());
    EXPECT_TRUE(err.contains("sonavel: Air check stopped: writing " + QFile::encodeName(full)))
        << err.toStdString();
    EXPECT_TRUE(runningWhenSaid) << "said only at the end of the run";
    EXPECT_TRUE(out.contains("  Air check stopped: writing ")) << out.toStdString();
    EXPECT_GE(out.count("Program Element: tone"), 3) << "the programme went on";
    EXPECT_EQ(m_process.exitCode(), 1);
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
    QStringList missing;
    for (int n = 0; n < 50; ++n)
        missing << m_dir.filePath(QStringLiteral("gone/%1.wav").arg(n));
    EveryHourPlays(missing);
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
    const QString sound = Tone(4800, 9, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_FALSE(sound.isEmpty());
    EveryHourPlays({sound, sound, sound});
    const QString capture = m_dir.filePath("air.wav");
    m_process.setArguments({"air", "--device", "Nowhere", "--for", "1", "--capture", capture});
    m_process.start();
    ASSERT_TRUE(m_process.waitForFinished(20000));
    EXPECT_EQ(m_process.exitCode(), 0);
    const QString err = QString::fromUtf8(m_process.readAllStandardError());
    EXPECT_EQ(err.count("sonavel: The sound device \"Nowhere\" is not available; playing on "), 1)
        << err.toStdString();
    const QString out = QString::fromUtf8(m_process.readAllStandardOutput());
    EXPECT_GE(out.count("Program Element: tone"), 2) << out.toStdString();

    // The as-run log accounts for what the output played, frame for frame:
    // every tone that sounded has its line, the one cut by the end included,
    // each starting where the one before ended, and together they are the
    // air check from its first sound on.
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
    for (qsizetype k = 1; k < lines.size(); ++k) {
        const QString& line = lines[k];
        seconds += line.section(u',', 2, 2).toDouble();
        EXPECT_EQ(line.section(u',', 4, 5), "tone," + sound);
        EXPECT_TRUE(line.section(u',', 6).startsWith(m_dir.filePath("data/Sonavel/Playlists/")))
            << line.toStdString();
        if (k > 1) {
            EXPECT_EQ(line.section(u',', 0, 0), lines[k - 1].section(u',', 1, 1));
        }
    }
    // The end of the run cuts the element on air, unless it falls on a
    // boundary: then the last line is a whole tone, and the next one, which
    // sounded nothing, has no line.
    if (lines.last().section(u',', 3, 3) == "complete") {
        EXPECT_EQ(lines.last().section(u',', 2, 2), "0.100") << lines.last().toStdString();
    } else {
        EXPECT_EQ(lines.last().section(u',', 3, 3), "stopped") << lines.last().toStdString();
    }
    const std::vector<float> aired = ts::ReadAll(capture);
    long first = 0;
    while (2 * first < static_cast<long>(aired.size()) && aired[2 * first] == 0.0f)
        ++first;
    const double sounding = (static_cast<double>(aired.size()) / 2 - first) / 48000;
    EXPECT_NEAR(seconds, sounding, 0.001 * static_cast<double>(lines.size() - 1))
        << lines.join('\n').toStdString();
    EXPECT_LE(sounding, played.captured(1).toDouble() / 48000);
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
