#include "Cli.h"

#include "AirCommand.h"
#include "AsRunLog.h"
#include "BackupCommand.h"
#include "ConsoleDialogs.h"
#include "DemoStation.h"
#include "LoudnessCommand.h"
#include "Paths.h"
#include "RenderCommand.h"
#include "SoundDevices.h"
#include "StreamTarget.h"
#include "Version.h"

#include <QCoreApplication>

namespace sonavel {

namespace {

const QString kProgram = QStringLiteral("sonavel");
const CliOption kHelpOption{QStringLiteral("help"), QLatin1Char('h'),
                            QStringLiteral("show this help and exit")};

QString UsageLine(const Subcommand& command) {
    return QStringLiteral("Usage: ") + kProgram + QLatin1Char(' ') + command.name +
           (command.synopsis.isEmpty() ? QString() : QLatin1Char(' ') + command.synopsis);
}

QString OptionLines(const QList<CliOption>& options) {
    QString text;
    for (const CliOption& option : options) {
        QString left = option.shortName.isNull()
                           ? QStringLiteral("    ")
                           : QStringLiteral("-") + option.shortName + QStringLiteral(", ");
        left = QStringLiteral("  ") + left + QStringLiteral("--") + option.longName;
        if (!option.valueName.isEmpty()) left += QLatin1Char('=') + option.valueName;
        text += left.leftJustified(22) + option.help + QLatin1Char('\n');
    }
    return text;
}

const QString kExitStatusText = QStringLiteral(
    "Exit status:\n"
    "  0  the command did its work\n"
    "  1  it could not, or a question was answered No or Cancel\n"
    "  2  the command line was wrong\n");

void PrintProgramHelp(QTextStream& out, const QList<Subcommand>& commands) {
    out << "Usage: " << kProgram << " COMMAND [OPTION]... [ARGUMENT]...\n"
        << "Prepares a Sonavel station from the command line, on the same settings and\n"
        << "folders as Sonavel Creator and Sonavel Player.\n\n"
        << "Commands:\n";
    for (const Subcommand& command : commands)
        out << (QStringLiteral("  ") + command.name).leftJustified(22) << command.summary << '\n';
    out << "\nOptions:\n"
        << OptionLines(
               {kHelpOption,
                {QStringLiteral("version"), QChar(), QStringLiteral("show the version and exit")}})
        << "\nRun '" << kProgram << " COMMAND --help' for a command's own options.\n\n"
        << kExitStatusText;
    const QString help = HelpIndexPath(QCoreApplication::applicationDirPath());
    if (!help.isEmpty()) out << "\nHelp pages: " << help << '\n';
}

void PrintCommandHelp(QTextStream& out, const Subcommand& command) {
    out << UsageLine(command) << '\n'
        << command.description << "\n\nOptions:\n"
        << OptionLines(command.options + QList<CliOption>{kHelpOption}) << '\n'
        << kExitStatusText;
}

int UsageError(QTextStream& err, const QString& problem, const Subcommand* command) {
    if (command) {
        err << kProgram << ": " << command->name << ": " << problem << '\n'
            << UsageLine(*command) << '\n'
            << "Try '" << kProgram << ' ' << command->name << " --help' for more information.\n";
    } else {
        err << kProgram << ": " << problem << '\n'
            << "Usage: " << kProgram << " COMMAND [OPTION]... [ARGUMENT]...\n"
            << "Try '" << kProgram << " --help' for more information.\n";
    }
    err.flush();
    return kExitUsage;
}

// GNU-style: options and operands in any order, "--" ends the options.
// Returns false, with the problem, for an option the command does not know
// or a wrong number of operands.
bool Parse(const QStringList& arguments, const Subcommand& command, ParsedArguments& parsed,
           QString& problem) {
    const QList<CliOption> options = command.options + QList<CliOption>{kHelpOption};
    bool onlyOperands = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (onlyOperands || argument == QLatin1String("-") || !argument.startsWith(u'-')) {
            parsed.operands << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            onlyOperands = true;
            continue;
        }
        // "--name=value" carries its value in the same word.
        const qsizetype equals = argument.indexOf(u'=');
        const QString word = argument.startsWith(QLatin1String("--")) && equals > 0
                                 ? argument.left(equals)
                                 : argument;
        const CliOption* found = nullptr;
        for (const CliOption& option : options) {
            if (word == QStringLiteral("--") + option.longName ||
                (!option.shortName.isNull() && word.size() == 2 && word[1] == option.shortName)) {
                found = &option;
            }
        }
        if (!found) {
            problem = QStringLiteral("unrecognized option '%1'").arg(argument);
            return false;
        }
        if (found->valueName.isEmpty() && word != argument) {
            problem =
                QStringLiteral("option '--%1' doesn't allow an argument").arg(found->longName);
            return false;
        }
        if (!found->valueName.isEmpty()) {
            if (word != argument) {
                parsed.values[found->longName] = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                parsed.values[found->longName] = arguments[++i];
            } else {
                problem = QStringLiteral("option '%1' requires an argument").arg(argument);
                return false;
            }
            parsed.allValues[found->longName] << parsed.values[found->longName];
        }
        parsed.options << found->longName;
    }
    if (parsed.Has(kHelpOption.longName)) return true;
    if (parsed.operands.size() < command.minOperands) {
        problem = QStringLiteral("missing operand");
        return false;
    }
    if (parsed.operands.size() > command.maxOperands) {
        problem = QStringLiteral("extra operand '%1'").arg(parsed.operands[command.maxOperands]);
        return false;
    }
    return true;
}

int CreatePlaylistsCommand(const ParsedArguments& arguments, CliContext& context) {
    Console& console = context.console;
    ConsoleDialogs dialogs(console.in, console.err,
                           ConsoleDialogs::AnsweringFor(arguments.Has(QStringLiteral("yes")),
                                                        console.inputIsTerminal));
    return CreatePlaylistsRun(context.station ? *context.station : StationPaths::ForUser(), dialogs,
                              console.err,
                              arguments.Has(QStringLiteral("wait")) ? context.creatorRetry
                                                                    : std::chrono::milliseconds(0));
}

int DemoStationCommand(const ParsedArguments& arguments, CliContext& context) {
    Console& console = context.console;
    // Nothing to ask while a demo is written; an error box ends the work.
    ConsoleDialogs dialogs(console.in, console.err, ConsoleDialogs::Answering::Refuse);
    DemoOptions options;
    options.speech = !arguments.Has(QStringLiteral("tones"));
    return WriteDemoStation(arguments.operands.first(), options, dialogs, console.out, console.err);
}

int AirCommand(const ParsedArguments& arguments, CliContext& context) {
    AirOptions options;
    options.station = context.station;
    options.playerLock = context.playerLock;
    options.silentOutput = context.silentOutput;
    options.capture = arguments.Value(QStringLiteral("capture"));
    if (arguments.Has(QStringLiteral("wait"))) options.waitForPlayer = context.playerRetry;
    if (arguments.Has(QStringLiteral("device")))
        options.device = arguments.Value(QStringLiteral("device"));
    const auto usage = [&context](const QString& problem) {
        context.console.err << "sonavel: air: " << problem << '\n'
                            << "Try 'sonavel air --help' for more information.\n";
        context.console.err.flush();
        return kExitUsage;
    };
    std::optional<StreamFormat> format;
    if (arguments.Has(QStringLiteral("stream-format"))) {
        format = FormatFromName(arguments.Value(QStringLiteral("stream-format")));
        if (!format) {
            return usage(QStringLiteral("invalid stream format '%1' (vorbis, opus or mp3)")
                             .arg(arguments.Value(QStringLiteral("stream-format"))));
        }
    }
    int bitrate = 0;
    if (arguments.Has(QStringLiteral("stream-bitrate"))) {
        bool ok = false;
        bitrate = arguments.Value(QStringLiteral("stream-bitrate")).toInt(&ok);
        if (!ok || bitrate < 16 || bitrate > 320) {
            return usage(QStringLiteral("invalid bit rate '%1' (16 to 320 kbit/s)")
                             .arg(arguments.Value(QStringLiteral("stream-bitrate"))));
        }
    }
    for (const QString& address : arguments.Values(QStringLiteral("stream"))) {
        StreamTarget target;
        QString problem;
        // The address holds the password: it is never repeated back.
        if (!ParseStreamUrl(address, target, problem))
            return usage(QStringLiteral("invalid --stream address: ") + problem);
        if (format) target.format = *format;
        if (bitrate > 0) target.bitrate = bitrate;
        options.streams.push_back(target);
    }
    if (arguments.Has(QStringLiteral("for"))) {
        bool ok = false;
        options.seconds = arguments.Value(QStringLiteral("for")).toDouble(&ok);
        if (!ok || !(options.seconds > 0)) {
            context.console.err << "sonavel: air: invalid number of seconds '"
                                << arguments.Value(QStringLiteral("for")) << "'\n"
                                << "Try 'sonavel air --help' for more information.\n";
            context.console.err.flush();
            return kExitUsage;
        }
    }
    return AirRun(options, context.console.out, context.console.err);
}

int BackupCommand(const ParsedArguments& arguments, CliContext& context) {
    Console& console = context.console;
    const QString to = arguments.Value(QStringLiteral("to"));
    if (to.isEmpty()) {
        console.err << "sonavel: backup: the option --to DIR is required\n"
                    << "Try 'sonavel backup --help' for more information.\n";
        console.err.flush();
        return kExitUsage;
    }
    BackupRunOptions options;
    options.overwrite = arguments.Has(QStringLiteral("overwrite"));
    if (arguments.Has(QStringLiteral("keep"))) {
        bool ok = false;
        const QString text = arguments.Value(QStringLiteral("keep"));
        options.keep = text.toInt(&ok);
        // Keeping none would remove the backup just made.
        if (!ok || options.keep < 1) {
            console.err << "sonavel: backup: invalid number of backups to keep '" << text
                        << "'\nTry 'sonavel backup --help' for more information.\n";
            console.err.flush();
            return kExitUsage;
        }
    }
    // Every box is a message; nothing here asks.
    ConsoleDialogs dialogs(console.in, console.err, ConsoleDialogs::Answering::Refuse);
    return BackupRun(context.station ? *context.station : StationPaths::ForUser(), to, options,
                     dialogs, console.err);
}

int AsRunCommand(const ParsedArguments& arguments, CliContext& context) {
    Console& console = context.console;
    QDate days[2];
    const QString names[2] = {QStringLiteral("from"), QStringLiteral("to")};
    for (int i = 0; i < 2; ++i) {
        if (!arguments.Has(names[i])) continue;
        const QString text = arguments.Value(names[i]);
        days[i] = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!days[i].isValid()) {
            console.err << "sonavel: as-run: invalid date '" << text << "' (use YYYY-MM-DD)\n"
                        << "Try 'sonavel as-run --help' for more information.\n";
            console.err.flush();
            return kExitUsage;
        }
    }
    // One day given names the period; none means today.
    QDate& from = days[0];
    QDate& to = days[1];
    if (!from.isValid() && !to.isValid()) from = to = QDate::currentDate();
    if (!from.isValid()) from = to;
    if (!to.isValid()) to = from;
    if (from > to) {
        console.err << "sonavel: as-run: --from " << from.toString(Qt::ISODate) << " is after --to "
                    << to.toString(Qt::ISODate) << '\n';
        console.err.flush();
        return kExitUsage;
    }
    const StationPaths station = context.station ? *context.station : StationPaths::ForUser();
    QStringList unreadable;
    const QByteArray records = asrun::Read(station.programFolder, from, to, &unreadable);
    for (const QString& path : unreadable)
        console.err << "sonavel: as-run: cannot read " << path << '\n';
    // Standard output is UTF-8, as the files are: a name in any script
    // comes out as it was logged.
    console.out << asrun::Header() << "\r\n" << QString::fromUtf8(records);
    console.out.flush();
    if (records.isEmpty()) {
        console.err << "sonavel: as-run: nothing went to air from " << from.toString(Qt::ISODate)
                    << " to " << to.toString(Qt::ISODate) << " in "
                    << asrun::Folder(station.programFolder) << '\n';
        console.err.flush();
    }
    return unreadable.isEmpty() ? kExitSuccess : 1;
}

int LoudnessCommand(const ParsedArguments& arguments, CliContext& context) {
    return LoudnessRun(context.station ? *context.station : StationPaths::ForUser(),
                       arguments.operands, context.console.out, context.console.err);
}

RenderCommandOptions RenderArguments(const ParsedArguments& arguments) {
    RenderCommandOptions options;
    options.from = arguments.Value(QStringLiteral("from"));
    options.to = arguments.Value(QStringLiteral("to"));
    options.logs = arguments.Value(QStringLiteral("logs"));
    options.week = arguments.Has(QStringLiteral("week"));
    options.csv = arguments.Has(QStringLiteral("csv"));
    options.estimate = arguments.Has(QStringLiteral("estimate"));
    return options;
}

// The hours asked for with --hours; false, having said why, when they make no sense.
bool RenderHours(const ParsedArguments& arguments, CliContext& context, const QString& command,
                 RenderCommandOptions& options) {
    if (!arguments.Has(QStringLiteral("hours"))) return true;
    const QString text = arguments.Value(QStringLiteral("hours"));
    bool ok = false;
    options.hours = text.toInt(&ok);
    if (ok && options.hours >= 1 && options.hours <= 168) return true;
    context.console.err << "sonavel: " << command << ": invalid number of hours '" << text
                        << "' (1 to 168)\n"
                        << "Try 'sonavel " << command << " --help' for more information.\n";
    context.console.err.flush();
    return false;
}

int RenderCommand(const ParsedArguments& arguments, CliContext& context) {
    RenderCommandOptions options = RenderArguments(arguments);
    if (!RenderHours(arguments, context, QStringLiteral("render"), options)) return kExitUsage;
    return RenderRun(context.station ? *context.station : StationPaths::ForUser(), options,
                     QDateTime::currentDateTime(), context.console.out, context.console.err);
}

int HourReportCommand(const ParsedArguments& arguments, CliContext& context) {
    RenderCommandOptions options = RenderArguments(arguments);
    if (!RenderHours(arguments, context, QStringLiteral("hour-report"), options)) return kExitUsage;
    return HourReportRun(context.station ? *context.station : StationPaths::ForUser(), options,
                         QDateTime::currentDateTime(), context.console.out, context.console.err);
}

int DevicesCommand(const ParsedArguments&, CliContext& context) {
    const std::shared_ptr<SoundDevices> source =
        context.soundDevices ? context.soundDevices : SystemSoundDevices();
    PrintSoundDevices(source->List(), context.console.out);
    return kExitSuccess;
}

}  // namespace

void PrintSoundDevices(const std::vector<SoundDevice>& devices, QTextStream& out) {
    if (devices.empty()) {
        out << "No sound device was found on this machine.\n"
            << "Sonavel Player and 'sonavel air' play on the silent output paced in real\n"
            << "time: the programme keeps its timeline, and nothing is heard.\n";
        out.flush();
        return;
    }
    out << "Sound devices (* the default):\n";
    for (const SoundDevice& device : devices) {
        out << (device.isDefault ? "* " : "  ") << device.name << "  (" << device.hostApi << ", "
            << device.channels << " channels)\n";
    }
    out << "Choose one in Sonavel Player's options (Sound Output) or for one run with\n"
        << "'sonavel air --device NAME'.\n";
    out.flush();
}

QList<Subcommand> StandardSubcommands() {
    return {
        Subcommand{
            QStringLiteral("create-playlists"),
            QStringLiteral("write the week's 168 playlists from the clocks and keywords"),
            QStringLiteral("[OPTION]..."),
            QStringLiteral(
                "Runs Sonavel Creator's playlist creation without its windows: checks the\n"
                "keywords, their folders and the default clock, then writes one playlist for\n"
                "every hour of the week into the Playlist Folder, using each hour's own clock\n"
                "where there is one. Works on the user's settings ($XDG_CONFIG_HOME/Sonavel)\n"
                "and program folder ($XDG_DATA_HOME/Sonavel); a fresh account gets the default\n"
                "settings first. Refuses to run while Sonavel Creator is running. When the\n"
                "station evens loudness out, the files the week uses that are not measured\n"
                "yet are measured afterwards (see 'sonavel loudness').\n\n"
                "Messages are printed on standard error. Questions are asked on the terminal;\n"
                "without one, and without --yes, they are answered No or Cancel, so a run from\n"
                "a timer never waits for an answer. With --wait, a run that finds Sonavel\n"
                "Creator open tries again every minute and writes the playlists once it has\n"
                "closed, instead of failing."),
            {CliOption{QStringLiteral("yes"), QLatin1Char('y'),
                       QStringLiteral("answer Yes or OK to every question")},
             CliOption{QStringLiteral("wait"), QChar(),
                       QStringLiteral("wait for Sonavel Creator to close")}},
            0,
            0,
            CreatePlaylistsCommand,
        },
        Subcommand{
            QStringLiteral("demo-station"),
            QStringLiteral("write a complete demo station into a folder"),
            QStringLiteral("[OPTION]... DIR"),
            QStringLiteral(
                "Writes a station that plays by itself into DIR, which must be new or empty:\n"
                "the settings of both programs in DIR/config/Sonavel/settings.db and the\n"
                "program folder DIR/data/Sonavel with five keywords of generated sounds (two\n"
                "music beds, jingles, station IDs, promos), the time-check keyword and its\n"
                "1,440 announcements, a default clock and clocks for weekday mornings 06-09.\n"
                "Station IDs, promos and the time are spoken when espeak-ng is installed.\n"
                "Point the programs at it with XDG_CONFIG_HOME=DIR/config and\n"
                "XDG_DATA_HOME=DIR/data, then create its playlists."),
            {CliOption{QStringLiteral("tones"), QChar(),
                       QStringLiteral("use tones instead of speech")}},
            1,
            1,
            DemoStationCommand,
        },
        Subcommand{
            QStringLiteral("air"),
            QStringLiteral("put the station on air without a window"),
            QStringLiteral("[OPTION]..."),
            QStringLiteral(
                "Plays the station as Sonavel Player does in automatic mode, on the same\n"
                "settings, without a window: the playlist of the current hour at once, the\n"
                "next hour's when the element playing at the top of the hour ends. Every line\n"
                "of the program log is also printed on standard output as it is written.\n"
                "Where the window would ask (the hour's playlist missing or blank), the\n"
                "message is logged and the playlist is tried again at the next minute.\n\n"
                "The same mix goes to listeners through Icecast when the stored stream\n"
                "(Sonavel Player's Streaming tab) is enabled, or to each --stream mount for\n"
                "this run, titled with each element's name as it starts. The stream never\n"
                "holds up the air: a server that is down, slow or refuses the password is\n"
                "retried after 1, 2, 4 ... 30 seconds while the programme plays on, and each\n"
                "change is one line of the program log. The password is written nowhere.\n\n"
                "When the station evens loudness out, each element plays at the target\n"
                "loudness (see 'sonavel loudness').\n\n"
                "Refuses to start while Sonavel Player runs (with --wait, waits for it to end,\n"
                "trying again every five seconds), and Sonavel Player refuses to start while\n"
                "this runs. SIGINT, SIGTERM and SIGHUP end it cleanly with \"Program Ended\".\n"
                "Started by systemd (NOTIFY_SOCKET), it reports ready once the first element\n"
                "sounds, the element on air as its status, and pings the watchdog\n"
                "(WATCHDOG_USEC) only while its sound output advances."),
            {CliOption{QStringLiteral("capture"), QChar(),
                       QStringLiteral("record the air output as a WAV file"),
                       QStringLiteral("FILE")},
             CliOption{QStringLiteral("for"), QChar(),
                       QStringLiteral("end after this many seconds"), QStringLiteral("SECONDS")},
             CliOption{QStringLiteral("device"), QChar(),
                       QStringLiteral("play on this sound device instead of the stored one"),
                       QStringLiteral("NAME")},
             CliOption{QStringLiteral("stream"), QChar(),
                       QStringLiteral("stream to the Icecast mount "
                                      "icecast://USER:PASSWORD@HOST:PORT/MOUNT instead of the "
                                      "stored stream; may be given more than once"),
                       QStringLiteral("URL")},
             CliOption{QStringLiteral("stream-format"), QChar(),
                       QStringLiteral("vorbis, opus or mp3 for every --stream (by default the "
                                      "mount's extension: .ogg, .opus, .mp3)"),
                       QStringLiteral("FORMAT")},
             CliOption{QStringLiteral("stream-bitrate"), QChar(),
                       QStringLiteral("the streams' bit rate in kbit/s (default 128)"),
                       QStringLiteral("KBPS")},
             CliOption{QStringLiteral("wait"), QChar(),
                       QStringLiteral("wait for Sonavel Player to end")}},
            0,
            0,
            AirCommand,
        },
        Subcommand{
            QStringLiteral("backup"),
            QStringLiteral("copy the keywords, the default clock and every clock to a folder"),
            QStringLiteral("--to DIR [--keep N] [OPTION]..."),
            QStringLiteral(
                "Runs Sonavel Creator's backup without its window, for a nightly timer: writes\n"
                "the keyword definition file backup.key from the keyword store, then copies it\n"
                "and Default.clk from the program folder into DIR, and every hourly clock of\n"
                "the Clock Folder into DIR/Clocks. DIR is made when missing; \"A:\" is the\n"
                "first removable disk mounted under /media/$USER or /run/media/$USER. Without\n"
                "--overwrite a file already in DIR is kept and the copy takes a new name, such\n"
                "as \"Mon0700 (2).clk\". With it, each file is replaced only once its new copy\n"
                "is complete. DIR must not be the program folder, nor hold the Clock Folder as\n"
                "its Clocks.\n\n"
                "With --keep N each run writes into a new folder DIR/YYYY-MM-DD_HHMMSS, named\n"
                "by the time it started, and once every file is copied removes all but the N\n"
                "newest folders so named. Nothing else in DIR is touched, and nothing is\n"
                "removed after a backup that failed.\n\n"
                "Messages are printed on standard error. The exit status is 0 only when every\n"
                "file was copied."),
            {CliOption{QStringLiteral("to"), QChar(), QStringLiteral("the folder to back up to"),
                       QStringLiteral("DIR")},
             CliOption{QStringLiteral("overwrite"), QChar(),
                       QStringLiteral("replace files of the same name in DIR")},
             CliOption{QStringLiteral("keep"), QChar(),
                       QStringLiteral("back up into a new dated folder; keep the N newest"),
                       QStringLiteral("N")}},
            0,
            0,
            BackupCommand,
        },
        Subcommand{
            QStringLiteral("as-run"),
            QStringLiteral("print what went to air over a period, as CSV"),
            QStringLiteral("[--from DATE] [--to DATE]"),
            QStringLiteral(
                "Prints the as-run log of the days from --from to --to (YYYY-MM-DD, both\n"
                "included; one of them alone is that day; neither is today) under one header\n"
                "line: start,end,seconds,ended,element,file,playlist. Sonavel Player and\n"
                "'sonavel air' write a line for every element that went to air when it comes\n"
                "off, into Logs/AsRun-YYYY-MM-DD.csv of the program folder, dated by its end:\n"
                "start and end as ISO 8601 with the offset from UTC, the seconds it sounded\n"
                "(pauses left out), how it ended (complete, paused then resumed, skipped,\n"
                "failed, or stopped when its playlist was dropped or the program ended), its\n"
                "name, its file and its playlist. Fields are quoted as RFC 4180 says."),
            {CliOption{QStringLiteral("from"), QChar(), QStringLiteral("the first day"),
                       QStringLiteral("DATE")},
             CliOption{QStringLiteral("to"), QChar(), QStringLiteral("the last day"),
                       QStringLiteral("DATE")}},
            0,
            0,
            AsRunCommand,
        },
        Subcommand{
            QStringLiteral("loudness"),
            QStringLiteral("measure the loudness of the station's sound files"),
            QStringLiteral("[FOLDER]..."),
            QStringLiteral(
                "Measures the integrated loudness (EBU R128, LUFS) and the true peak (dBTP) of\n"
                "the sound files in each FOLDER (the files in it, as a keyword's folder offers\n"
                "them; not its subfolders), decoded as the players decode them. Without a\n"
                "FOLDER, every keyword's folder and the Time Check Folder. Files measured\n"
                "before and unchanged since (same size and time) are not measured again: the\n"
                "results are kept in Loudness.db in the program folder, where Sonavel Player,\n"
                "'sonavel air' and the playlist creation run find them.\n\n"
                "With \"Enabled\" on in the Loudness settings (Player's options, Sound Output),\n"
                "each element then plays at the Target loudness, as far as its true peak stays\n"
                "at or below the True Peak Limit and the gain at or below the Maximum Gain.\n\n"
                "Progress is printed on standard error; a line per file (loudness, true peak,\n"
                "path, or why it could not be measured: damaged, shorter than the 0.4 s the\n"
                "gate needs, silent) and a summary on standard output."),
            {},
            0,
            1 << 20,
            LoudnessCommand,
        },
        Subcommand{
            QStringLiteral("render"),
            QStringLiteral(
                "play hours of the week through the Player engine, faster than real time"),
            QStringLiteral("[--from \"DAY HH\"] [--hours N] [--to FILE.wav] [--logs DIR]"),
            QStringLiteral(
                "Plays the station's playlists through Sonavel Player's own engine, its decoders\n"
                "and its mixer, as fast as the machine allows: the hour's playlist, the time\n"
                "checks with the announcement for the minute they start in, the next hour's\n"
                "list when the element sounding at the top of the hour ends. Its clock is the\n"
                "sound rendered, so everything happens as it would on air. It starts at the\n"
                "top of the hour given by --from (\"Mon 07\": the next Monday at 07:00; the next\n"
                "hour when not given), goes on for --hours (1 when not given) and ends with\n"
                "the element sounding across the last top. --to writes what would have aired\n"
                "as a 32-bit float WAV file at 48 kHz (at most 2 hours). A missing file is\n"
                "passed over and named, as on air.\n\n"
                "The render keeps logs of its own in DIR/Logs (Program.log, Error.log and\n"
                "AsRun-*.csv), every line stamped with the rendered time; DIR is\n"
                "./sonavel-render-DAYHH unless --logs names one, and must not hold logs yet. It\n"
                "never writes into the station's Logs, nor into its settings. The hours are\n"
                "then listed as they aired (see 'sonavel hour-report')."),
            {CliOption{QStringLiteral("from"), QChar(),
                       QStringLiteral("the hour to start at, such as \"Mon 07\""),
                       QStringLiteral("\"DAY HH\"")},
             CliOption{QStringLiteral("hours"), QChar(),
                       QStringLiteral("how many hours (1 to 168)"), QStringLiteral("N")},
             CliOption{QStringLiteral("to"), QChar(),
                       QStringLiteral("write what would have aired as a WAV file"),
                       QStringLiteral("FILE")},
             CliOption{QStringLiteral("logs"), QChar(),
                       QStringLiteral("the render's own folder for its logs"),
                       QStringLiteral("DIR")}},
            0,
            0,
            RenderCommand,
        },
        Subcommand{
            QStringLiteral("hour-report"),
            QStringLiteral("how long each hour runs against 60:00, the worst hours first"),
            QStringLiteral("[--week] [--csv] [--from \"DAY HH\"] [--hours N] [--estimate]"),
            QStringLiteral(
                "Renders the hours as 'sonavel render' does and reports each one: its list\n"
                "once through against 60:00 from when it started (over: the rest of the list\n"
                "never airs; under: the list starts again), how late it started, the element\n"
                "sounding across the top of the next hour and by how much it delays that hour,\n"
                "how often the list started again, any silence, and the files passed over. An\n"
                "hour without a playlist is an hour of silence. The table is sorted with the\n"
                "worst hours first; --csv gives the same as CSV.\n\n"
                "Without --week the report covers the 24 hours from the next one (or --from\n"
                "and --hours); --week covers the coming week, Monday 00 to Sunday 23, which\n"
                "takes some minutes. --estimate works the hours out from the decoded lengths of\n"
                "their elements instead, in seconds, without the engine: exact for files at\n"
                "48 kHz, close for the others."),
            {CliOption{QStringLiteral("week"), QChar(),
                       QStringLiteral("report the week's 168 hours")},
             CliOption{QStringLiteral("csv"), QChar(),
                       QStringLiteral("print CSV instead of a table")},
             CliOption{QStringLiteral("from"), QChar(),
                       QStringLiteral("the first hour, such as \"Mon 07\""),
                       QStringLiteral("\"DAY HH\"")},
             CliOption{QStringLiteral("hours"), QChar(),
                       QStringLiteral("how many hours (1 to 168)"), QStringLiteral("N")},
             CliOption{QStringLiteral("estimate"), QChar(),
                       QStringLiteral("from the decoded lengths, without rendering")},
             CliOption{QStringLiteral("logs"), QChar(),
                       QStringLiteral("keep the render's logs in this folder"),
                       QStringLiteral("DIR")}},
            0,
            0,
            HourReportCommand,
        },
        Subcommand{
            QStringLiteral("devices"),
            QStringLiteral("list the sound devices the station can play on"),
            QStringLiteral("[OPTION]..."),
            QStringLiteral(
                "Lists the sound devices that can play stereo, with their host API and\n"
                "channels, the default device marked '*'. The names are what Sonavel Player's\n"
                "Sound Output tab stores and what 'sonavel air --device' takes. A device that\n"
                "is missing when the Player starts, or that goes while on air, gives way to\n"
                "the default device, or else to a silent output paced in real time, with one\n"
                "entry in the error log."),
            {},
            0,
            0,
            DevicesCommand,
        },
    };
}

int RunCli(const QStringList& arguments, CliContext& context, const QList<Subcommand>& commands) {
    QTextStream& out = context.console.out;
    QTextStream& err = context.console.err;
    if (arguments.isEmpty()) return UsageError(err, QStringLiteral("missing command"), nullptr);

    const QString& first = arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        PrintProgramHelp(out, commands);
        out.flush();
        return kExitSuccess;
    }
    if (first == QLatin1String("--version")) {
        out << kProgram << ' ' << kSonavelVersion << '\n';
        out.flush();
        return kExitSuccess;
    }
    if (first.startsWith(u'-')) {
        return UsageError(err, QStringLiteral("unrecognized option '%1'").arg(first), nullptr);
    }
    for (const Subcommand& command : commands) {
        if (command.name != first) continue;
        ParsedArguments parsed;
        QString problem;
        if (!Parse(arguments.mid(1), command, parsed, problem)) {
            return UsageError(err, problem, &command);
        }
        if (parsed.Has(kHelpOption.longName)) {
            PrintCommandHelp(out, command);
            out.flush();
            return kExitSuccess;
        }
        return command.run(parsed, context);
    }
    return UsageError(err, QStringLiteral("unknown command '%1'").arg(first), nullptr);
}

}  // namespace sonavel
