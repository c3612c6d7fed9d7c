#pragma once

#include "StreamingSettings.h"

#include <QString>
#include <optional>

namespace sonavel {

enum class StreamFormat { OggVorbis, OggOpus, Mp3 };

// "Ogg Vorbis", "Ogg Opus", "MP3": the names the settings store.
QString FormatName(StreamFormat format);
// A stored name, or the short names the command line takes (vorbis, opus,
// mp3), in any letter case.
std::optional<StreamFormat> FormatFromName(const QString& name);
// The format a mount's extension names: .ogg Vorbis, .opus Opus, .mp3 MP3.
std::optional<StreamFormat> FormatOfMount(const QString& mount);

// One Icecast mount the programme is sent to.
struct StreamTarget {
    QString host;
    int port = 8000;
    QString mount = QStringLiteral("/sonavel.ogg");
    QString user = QStringLiteral("source");
    QString password;
    StreamFormat format = StreamFormat::OggVorbis;
    int bitrate = 128;  // kbit/s
    QString name;
    QString description;
    QString genre;
    bool isPublic = false;

    // Where listeners find it, "http://HOST:PORT/MOUNT": never the password.
    QString Url() const;
    bool operator==(const StreamTarget&) const = default;
};

// Reads "icecast://USER:PASSWORD@HOST:PORT/MOUNT" (the user and port may be
// left out). False, with what is wrong, when it is not such an address.
bool ParseStreamUrl(const QString& text, StreamTarget& target, QString& problem);

// The stored stream; empty when it is off or names no server.
std::optional<StreamTarget> TargetFromSettings(const StreamingSettings& settings);

}  // namespace sonavel
