#include "Session.h"
#include "StreamDecode.h"
#include "StreamEncoder.h"
#include "StreamTarget.h"
#include "StreamingSettings.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace sonavel;
using namespace sonavel::icetest;

namespace {

std::vector<float> Tone(int hz, std::int64_t frames) {
    std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t f = 0; f < frames; ++f) {
        const float s = 0.4f * static_cast<float>(std::sin(2 * M_PI * hz * f / 48000.0));
        stereo[static_cast<std::size_t>(f) * 2] = s;
        stereo[static_cast<std::size_t>(f) * 2 + 1] = s;
    }
    return stereo;
}

// Fed in the uneven pieces the output's buffers come in.
void Feed(StreamEncoder& encoder, const std::vector<float>& stereo, Bytes& out) {
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t at = 0, piece = 1; at < frames; piece = piece * 7 % 1500 + 1) {
        const std::size_t n = std::min(piece, frames - at);
        encoder.Encode(stereo.data() + at * 2, n, out);
        at += n;
    }
}

TEST(StreamEncoderTest, EachFormatDecodesToWhatWentInWithItsTitles) {
    const struct {
        StreamFormat format;
        bool titledInStream;
        std::int64_t slack;  // frames the codec may add at the ends
    } cases[] = {
        {StreamFormat::OggVorbis, true, 0},
        {StreamFormat::OggOpus, true, 0},
        // No LAME tag in a stream: the decoder keeps the encoder's delay and
        // the last frame's padding.
        {StreamFormat::Mp3, false, 1105 + 2 * 1152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatName(c.format).toStdString());
        auto encoder = MakeStreamEncoder(c.format, 128);
        ASSERT_TRUE(encoder);
        EXPECT_EQ(encoder->Format(), c.format);
        Bytes bytes;
        encoder->Begin(QStringLiteral("Morning Ident"), bytes);
        Feed(*encoder, Tone(440, 48000), bytes);
        EXPECT_EQ(encoder->Retitle(QStringLiteral("Ça va — news"), bytes), c.titledInStream);
        Feed(*encoder, Tone(880, 72000), bytes);
        encoder->End(bytes);
        EXPECT_EQ(encoder->HeldFrames(), 0u);
        // No more than 128 kbit/s over 2.5 s, and headers; a pure tone may take far less.
        EXPECT_LT(bytes.size(), 46000u);
        EXPECT_GT(bytes.size(), 8000u);

        const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(bytes.size()));
        const Decoded decoded = c.format == StreamFormat::Mp3 ? DecodeMp3(data) : DecodeOgg(data);
        EXPECT_GE(decoded.Frames(), 120000);
        EXPECT_LE(decoded.Frames(), 120000 + c.slack);
        const std::vector<ToneRun> runs = Tones(decoded, {440, 880});
        std::vector<ToneRun> tones;
        for (const ToneRun& run : runs) {
            if (run.hz != 0) tones.push_back(run);
        }
        ASSERT_EQ(tones.size(), 2u);
        EXPECT_EQ(tones[0].hz, 440);
        EXPECT_EQ(tones[1].hz, 880);
        EXPECT_NEAR(static_cast<double>(tones[1].start), 48000.0 + c.slack / 3.0, 1500.0);
        if (c.titledInStream) {
            ASSERT_EQ(decoded.chains.size(), 2u);
            EXPECT_EQ(decoded.chains[0].title, "Morning Ident");
            EXPECT_EQ(decoded.chains[1].title, QStringLiteral("Ça va — news"));
            // The new title starts with the first frame after it was given.
            EXPECT_EQ(decoded.chains[1].startFrame, 48000);
        }
    }
}

TEST(StreamTargetTest, AddressesNameTheMountAndItsFormat) {
    const struct {
        QString text;
        bool ok;
        QString url;  // where listeners find it; never the password
        QString user;
        QString password;
        StreamFormat format;
    } cases[] = {
        {"icecast://source:s3cr%40t@127.0.0.1:8123/sonavel.ogg", true,
         "http://127.0.0.1:8123/sonavel.ogg", "source", "s3cr@t", StreamFormat::OggVorbis},
        {"icecast://dj:pw@radio.example:8000/live.opus", true,
         "http://radio.example:8000/live.opus", "dj", "pw", StreamFormat::OggOpus},
        {"icecast://:pw@host/a/b.MP3", true, "http://host:8000/a/b.MP3", "source", "pw",
         StreamFormat::Mp3},
        {"icecast://source:pw@host:8000/stream", true, "http://host:8000/stream", "source", "pw",
         StreamFormat::OggVorbis},
        {"http://source:pw@host:8000/a.ogg", false, {}, {}, {}, {}},
        {"icecast://source:pw@host:8000/", false, {}, {}, {}, {}},
        {"icecast://source:pw@:8000/a.ogg", false, {}, {}, {}, {}},
        {"icecast://source:pw@host:99999/a.ogg", false, {}, {}, {}, {}},
        {"not an address", false, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        StreamTarget target;
        QString problem;
        EXPECT_EQ(ParseStreamUrl(c.text, target, problem), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(problem.isEmpty());
            EXPECT_FALSE(problem.contains("pw"));
            continue;
        }
        EXPECT_EQ(target.Url(), c.url);
        EXPECT_EQ(target.user, c.user);
        EXPECT_EQ(target.password, c.password);
        EXPECT_EQ(target.format, c.format);
    }
    EXPECT_EQ(FormatFromName("OPUS"), StreamFormat::OggOpus);
    EXPECT_EQ(FormatFromName("Ogg Vorbis"), StreamFormat::OggVorbis);
    EXPECT_EQ(FormatFromName("mp3"), StreamFormat::Mp3);
    EXPECT_EQ(FormatFromName("aac"), std::nullopt);
}

class StreamingSettingsTest : public TempFolderTest {};

TEST_F(StreamingSettingsTest, MissingOrDamagedKeysReadAsTheirDefaults) {
    Session& session = MakeSession(Product::Player);
    StreamingSettings read = ReadStreamingSettings(session);
    EXPECT_FALSE(read.Enabled);
    EXPECT_EQ(read.Port, 8000);
    EXPECT_EQ(read.Mount, "/sonavel.ogg");
    EXPECT_EQ(read.User, "source");
    EXPECT_EQ(read.Format, "Ogg Vorbis");
    EXPECT_EQ(read.Bitrate, 128);
    EXPECT_FALSE(read.Public);
    EXPECT_EQ(TargetFromSettings(read), std::nullopt);

    StreamingSettings stored;
    stored.Enabled = true;
    stored.Server = "stream.example";
    stored.Port = 8010;
    stored.Mount = "live.mp3";
    stored.Password = "pw";
    stored.Format = "MP3";
    stored.Bitrate = 96;
    stored.Name = "Radio Sonavel";
    stored.Public = true;
    WriteStreamingSettings(session, stored);
    const QList<SettingRow> rows = m_store->GetAllSettings(kAppName, kStreamingSection);
    QStringList keys;
    for (const SettingRow& row : rows)
        keys << row.first;
    EXPECT_EQ(keys, QStringList({"Enabled", "Server", "Port", "Mount", "User", "Password", "Format",
                                 "Bitrate", "Name", "Description", "Genre", "Public"}));
    EXPECT_EQ(rows[0].second, "True");
    EXPECT_EQ(rows[2].second, "8010");

    m_store->SaveSetting(kAppName, kStreamingSection, "Bitrate", "lots");
    m_store->DeleteSetting(kAppName, kStreamingSection, "User");
    read = ReadStreamingSettings(session);
    EXPECT_EQ(read.Bitrate, 128);
    EXPECT_EQ(read.User, "source");
    EXPECT_EQ(read.Port, 8010);
    const auto target = TargetFromSettings(read);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Url(), "http://stream.example:8010/live.mp3");
    EXPECT_EQ(target->format, StreamFormat::Mp3);
    EXPECT_EQ(target->name, "Radio Sonavel");
    EXPECT_TRUE(target->isPublic);
}

}  // namespace
