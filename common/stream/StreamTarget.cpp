#include "StreamTarget.h"

#include <QUrl>

namespace sonavel {

QString FormatName(StreamFormat format) {
    switch (format) {
        case StreamFormat::OggVorbis:
            return QString::fromLatin1(kFormatOggVorbis);
        case StreamFormat::OggOpus:
            return QString::fromLatin1(kFormatOggOpus);
        case StreamFormat::Mp3:
            return QString::fromLatin1(kFormatMp3);
    }
    return {};
}

std::optional<StreamFormat> FormatFromName(const QString& name) {
    const QString word = name.trimmed().toLower();
    if (word == QLatin1String("vorbis") || word == QLatin1String("ogg vorbis"))
        return StreamFormat::OggVorbis;
    if (word == QLatin1String("opus") || word == QLatin1String("ogg opus"))
        return StreamFormat::OggOpus;
    if (word == QLatin1String("mp3")) return StreamFormat::Mp3;
    return std::nullopt;
}

std::optional<StreamFormat> FormatOfMount(const QString& mount) {
    const QString lower = mount.toLower();
    if (lower.endsWith(QLatin1String(".ogg"))) return StreamFormat::OggVorbis;
    if (lower.endsWith(QLatin1String(".opus"))) return StreamFormat::OggOpus;
    if (lower.endsWith(QLatin1String(".mp3"))) return StreamFormat::Mp3;
    return std::nullopt;
}

QString StreamTarget::Url() const {
    return QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(mount);
}

bool ParseStreamUrl(const QString& text, StreamTarget& target, QString& problem) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("icecast")) {
        problem = QStringLiteral("not an icecast://USER:PASSWORD@HOST:PORT/MOUNT address");
        return false;
    }
    if (url.host().isEmpty()) {
        problem = QStringLiteral("the address names no server");
        return false;
    }
    const QString mount = url.path(QUrl::FullyDecoded);
    if (mount.size() < 2 || !mount.startsWith(u'/')) {
        problem = QStringLiteral("the address names no mount");
        return false;
    }
    const int port = url.port(8000);
    if (port <= 0 || port > 65535) {
        problem = QStringLiteral("the port is not a port number");
        return false;
    }
    target.host = url.host();
    target.port = port;
    target.mount = mount;
    if (!url.userName().isEmpty()) target.user = url.userName(QUrl::FullyDecoded);
    target.password = url.password(QUrl::FullyDecoded);
    if (const auto format = FormatOfMount(mount)) target.format = *format;
    return true;
}

std::optional<StreamTarget> TargetFromSettings(const StreamingSettings& settings) {
    if (!settings.Enabled || settings.Server.trimmed().isEmpty()) return std::nullopt;
    StreamTarget target;
    target.host = settings.Server.trimmed();
    target.port = settings.Port;
    target.mount = settings.Mount.startsWith(u'/') ? settings.Mount : u'/' + settings.Mount;
    target.user = settings.User;
    target.password = settings.Password;
    target.format = FormatFromName(settings.Format).value_or(StreamFormat::OggVorbis);
    target.bitrate = settings.Bitrate;
    target.name = settings.Name;
    target.description = settings.Description;
    target.genre = settings.Genre;
    target.isPublic = settings.Public;
    return target;
}

}  // namespace sonavel
