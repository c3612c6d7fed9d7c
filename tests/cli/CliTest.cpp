#include "AsRunLog.h"
#include "CapturedConsole.h"
#include "FakeSoundDevices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QTemporaryDir>

using namespace sonavel;

namespace {

TEST(CliTest, CommandLineMistakesPrintUsageOnStandardErrorAndExitTwo) {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("one"));
    const QString second = dir.filePath(QStringLiteral("two"));
    const struct {
        QStringList arguments;
        QString problem;
        QString usage;
    } cases[] = {
        {{}, "sonavel: missing command", "Try 'sonavel --help'"},
        {{"play"}, "sonavel: unknown command 'play'", "Try 'sonavel --help'"},
        {{"--yes"}, "sonavel: unrecognized option '--yes'", "Try 'sonavel --help'"},
        {{"create-playlists", "--force"},
         "sonavel: create-playlists: unrecognized option '--force'",
         "Usage: sonavel create-playlists [OPTION]..."},
        {{"create-playlists", "now"},
         "sonavel: create-playlists: extra operand 'now'",
         "Try 'sonavel create-playlists --help'"},
        {{"demo-station"},
         "sonavel: demo-station: missing operand",
         "Usage: sonavel demo-station [OPTION]... DIR"},
        // The second folder is refused before anything is written to the first.
        {{"demo-station", first, second},
         QStringLiteral("sonavel: demo-station: extra operand '%1'").arg(second),
         "Try 'sonavel demo-station --help'"},
        {{"demo-station", "-y", first},
         "sonavel: demo-station: unrecognized option '-y'",
         "Usage: sonavel demo-station"},
    };
    for (const auto& c : cases) {
        CapturedConsole console;
        EXPECT_EQ(console.Run(c.arguments), kExitUsage) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(console.errText.startsWith(c.problem + QLatin1Char('\n')))
            << console.errText.toStdString();
        EXPECT_TRUE(console.errText.contains(c.usage)) << console.errText.toStdString();
        EXPECT_TRUE(console.outText.isEmpty());
    }
    EXPECT_FALSE(QDir(first).exists());
    EXPECT_FALSE(QDir(second).exists());
}

TEST(CliTest, HelpGoesToStandardOutputWhateverElseTheCommandLineSays) {
    CapturedConsole program;
    EXPECT_EQ(program.Run({"--help"}), kExitSuccess);
    EXPECT_TRUE(program.outText.startsWith("Usage: sonavel COMMAND"));
    EXPECT_TRUE(program.outText.contains("\n  create-playlists    write the week's 168 playlists"));
    EXPECT_TRUE(program.outText.contains("\n  demo-station        write a complete demo station"));
    EXPECT_TRUE(program.outText.contains("Exit status:"));
    EXPECT_TRUE(program.errText.isEmpty());

    // A command's help wins over its missing operand, and nothing runs.
    CapturedConsole demo;
    EXPECT_EQ(demo.Run({"demo-station", "-h"}), kExitSuccess);
    EXPECT_TRUE(demo.outText.startsWith("Usage: sonavel demo-station [OPTION]... DIR\n"));
    EXPECT_TRUE(demo.outText.contains("      --tones"));
    EXPECT_TRUE(demo.errText.isEmpty());

    CapturedConsole create;
    EXPECT_EQ(create.Run({"create-playlists", "--yes", "--help"}), kExitSuccess);
    EXPECT_TRUE(create.outText.startsWith("Usage: sonavel create-playlists [OPTION]...\n"));
    EXPECT_TRUE(create.outText.contains("  -y, --yes"));
    EXPECT_TRUE(create.outText.contains("  -h, --help"));
    EXPECT_TRUE(create.errText.isEmpty());

    CapturedConsole version;
    EXPECT_EQ(version.Run({"--version"}), kExitSuccess);
    EXPECT_TRUE(version.outText.startsWith("sonavel "));
}

TEST(CliTest, DevicesListsTheCardsOrNamesTheSilentOutputWithoutOne) {
    const auto cards = std::make_shared<FakeSoundDevices>();
    CapturedConsole none;
    none.soundDevices = cards;
    EXPECT_EQ(none.Run({"devices"}), kExitSuccess);
    EXPECT_EQ(none.outText,
              "No sound device was found on this machine.\n"
              "Sonavel Player and 'sonavel air' play on the silent output paced in real\n"
              "time: the programme keeps its timeline, and nothing is heard.\n");

    cards->Add("USB Desk");
    cards->Add("default", true);
    CapturedConsole two;
    two.soundDevices = cards;
    EXPECT_EQ(two.Run({"devices"}), kExitSuccess);
    EXPECT_TRUE(
        two.outText.startsWith("Sound devices (* the default):\n"
                               "  USB Desk  (Fake, 2 channels)\n"
                               "* default  (Fake, 2 channels)\n"))
        << two.outText.toStdString();
    EXPECT_TRUE(two.errText.isEmpty());

    CapturedConsole help;
    EXPECT_EQ(help.Run({"--help"}), kExitSuccess);
    EXPECT_TRUE(help.outText.contains("\n  devices             list the sound devices"));
    CapturedConsole air;
    EXPECT_EQ(air.Run({"air", "--help"}), kExitSuccess);
    EXPECT_TRUE(air.outText.contains("      --device=NAME   play on this sound device"))
        << air.outText.toStdString();
    EXPECT_TRUE(
        air.outText.contains("      --stream=URL    stream to the Icecast mount "
                             "icecast://USER:PASSWORD@HOST:PORT/MOUNT"))
        << air.outText.toStdString();
}

TEST(CliTest, AsRunPrintsTheDaysOfAPeriodUnderOneHeader) {
    QTemporaryDir dir;
    const StationPaths station{dir.filePath(QStringLiteral("settings.db")), dir.path(), {}};
    const auto log = [&](int day, const QString& element) {
        asrun::Line line;
        line.start = QDateTime(QDate(2026, 12, day), QTime(9, 0));
        line.end = line.start.addSecs(61);
        line.seconds = 61;
        line.element = element;
        ASSERT_TRUE(asrun::Append(dir.path(), line));
    };
    log(6, QStringLiteral("Sunday, late"));
    log(4, QStringLiteral("Friday"));
    log(5, QStringLiteral("Saturday"));
    log(5, QStringLiteral("Saturday again"));
    const QString header = asrun::Header() + QStringLiteral("\r\n");

    CapturedConsole period;
    EXPECT_EQ(period.Run({"as-run", "--from", "2026-12-05", "--to=2026-12-06"}, station),
              kExitSuccess);
    EXPECT_TRUE(period.outText.startsWith(header));
    EXPECT_EQ(period.outText.count(asrun::Header()), 1);
    EXPECT_EQ(period.outText.count(QStringLiteral("\r\n")), 4);
    const qsizetype saturday = period.outText.indexOf(QStringLiteral(",Saturday,"));
    const qsizetype again = period.outText.indexOf(QStringLiteral(",Saturday again,"));
    const qsizetype sunday = period.outText.indexOf(QStringLiteral(",\"Sunday, late\","));
    EXPECT_TRUE(saturday > 0 && saturday < again && again < sunday) << period.outText.toStdString();
    EXPECT_TRUE(period.errText.isEmpty());

    // One day alone is that day; a day without a file prints only the header.
    CapturedConsole friday;
    EXPECT_EQ(friday.Run({"as-run", "--to", "2026-12-04"}, station), kExitSuccess);
    EXPECT_EQ(friday.outText.count(QStringLiteral("\r\n")), 2);
    CapturedConsole empty;
    EXPECT_EQ(empty.Run({"as-run", "--from", "2026-11-30"}, station), kExitSuccess);
    EXPECT_EQ(empty.outText, header);
    EXPECT_TRUE(empty.errText.contains(QStringLiteral("nothing went to air")));

    // A pipe where a day's file should be is reported, never waited on.
    const QString pipe = asrun::FileName(dir.path(), QDate(2026, 12, 7));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    CapturedConsole blocked;
    EXPECT_EQ(blocked.Run({"as-run", "--from", "2026-12-06", "--to", "2026-12-07"}, station), 1);
    EXPECT_TRUE(blocked.outText.contains(QStringLiteral("Sunday, late")));
    EXPECT_TRUE(blocked.errText.contains(QStringLiteral("cannot read ") + pipe));

    for (const QStringList& wrong :
         {QStringList{"as-run", "--from", "7 Dec 2026"},
          QStringList{"as-run", "--from", "2026-02-30"},
          QStringList{"as-run", "--from", "2026-12-07", "--to", "2026-12-06"}}) {
        CapturedConsole console;
        EXPECT_EQ(console.Run(wrong, station), kExitUsage) << wrong.join(' ').toStdString();
        EXPECT_TRUE(console.outText.isEmpty());
    }
}

}  // namespace
