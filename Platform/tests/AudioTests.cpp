// The audio model: WAV headers read as soxi reads them and damaged ones refused, sources
// simulated on real time with every call recorded, one listener, the seedable random range.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Audio/AudioSource.h"
#include "Platform/Audio/WavReader.h"
#include "Platform/Math/Random.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "tests/support/AssetFiles.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// Every WAV test goes through this one call into the reader, which throws AudioFormatError for
// bytes it refuses.
WavInfo ReadWav(const std::vector<uint8_t>& b) { return WavReader::Read(b.data(), b.size()); }

// Asks soxi for one property and strips the trailing line breaks, so that the answer compares
// equal to std::to_string of the same number. Its stderr is discarded, so a failing soxi shows
// only as an empty or wrong answer.
std::string Soxi(const std::string& soxi, const std::string& flag, const fs::path& file) {
    std::string out = OrvaneTest::Run(OrvaneTest::Quote(soxi) + " " + flag + " " + OrvaneTest::Quote(file.string()) + " 2>/dev/null");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Counts are compared as text, exactly as soxi prints them. The length is a printed decimal, so it
// is parsed and allowed to differ by a millionth of a second.
void ExpectSoxiAgrees(const std::string& soxi, const fs::path& file, const std::string& label) {
    const WavInfo w = ReadWav(OrvaneTest::ReadFile(file));
    EXPECT_EQ(std::to_string(w.channels), Soxi(soxi, "-c", file)) << label;
    EXPECT_EQ(std::to_string(w.frequency), Soxi(soxi, "-r", file)) << label;
    EXPECT_EQ(std::to_string(w.samples), Soxi(soxi, "-s", file)) << label;
    EXPECT_NEAR(w.length, std::stod(Soxi(soxi, "-D", file)), 1e-6) << label;
}

// A 16-bit mono WAV with a 3-byte "LIST" chunk (and its pad byte) before "data".
std::vector<uint8_t> OddChunkWav(uint32_t frames) {
    auto plain = OrvaneTest::MakeWav(1, 8000, 16, frames);
    // The first 36 bytes are the 12-byte RIFF header and the 24-byte fmt chunk, so the new chunk
    // lands between fmt and data.
    std::vector<uint8_t> out(plain.begin(), plain.begin() + 36);
    // The size field says 3 although 4 bytes follow it: RIFF pads chunks to an even length without
    // counting the pad. A reader that skipped only 3 bytes would look for the data chunk one byte
    // too early.
    const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    out.insert(out.end(), std::begin(list), std::end(list));
    out.insert(out.end(), plain.begin() + 36, plain.end());
    // The RIFF size counts what follows its own 8 bytes and has to grow with the insertion. With
    // 100 frames the file is 44 + 200 + 12 = 256 bytes, so 248 is written, low byte first.
    const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return out;
}

TEST(AudioWav, SoxClipsReadAsSoxiReadsThem) {
    ORVANE_REQUIRE_PROGRAM(sox, "sox");
    ORVANE_REQUIRE_PROGRAM(soxi, "soxi");
    const fs::path dir = OrvaneTest::ScratchDir("audio_wav");
    // rate, channels, bits, float samples, seconds
    struct Row {
        int rate, channels, bits;
        bool floating;
        const char* seconds;
    };
    // The rows vary the sample width, the channel count and the sample type, since each of them
    // changes the header's block align, byte rate or format code.
    const Row rows[] = {
        {8000, 1, 8, false, "0.25"},  {22050, 2, 16, false, "2.5"},  {44100, 1, 24, false, "0.3"},
        {48000, 2, 32, true, "0.1"},  {96000, 6, 16, false, "0.05"}, {11025, 1, 16, false, "1.7"},
        {32000, 2, 24, false, "0.01"},
    };
    for (const Row& r : rows) {
        const std::string label = std::to_string(r.rate) + "x" + std::to_string(r.channels) + "x" + std::to_string(r.bits);
        const fs::path file = dir / (label + ".wav");
        // Starts as a failure, so the assertion below passes only once Run has stored an exit
        // status of 0.
        int status = -1;
        OrvaneTest::Run(OrvaneTest::Quote(sox) + " -n -r " + std::to_string(r.rate) + " -c " + std::to_string(r.channels) +
                            " -b " + std::to_string(r.bits) + (r.floating ? " -e floating-point " : " ") +
                            OrvaneTest::Quote(file.string()) + " synth " + r.seconds + " sine 440 2>&1",
                        &status);
        ASSERT_EQ(status, 0) << label;
        ExpectSoxiAgrees(soxi, file, label);
        // Format 1 is integer PCM and 3 is floating point. The reader has to give one of these
        // even where the header uses the extensible form.
        EXPECT_EQ(ReadWav(OrvaneTest::ReadFile(file)).format, r.floating ? 3 : 1) << label;
    }
    const fs::path odd = dir / "odd.wav";
    OrvaneTest::WriteFile(odd, OddChunkWav(12345));
    ExpectSoxiAgrees(soxi, odd, "odd-sized chunk");
    fs::remove_all(dir);
}

// A valid extensible (six-channel) header to damage: fmt at 12, data header at 60.
std::vector<uint8_t> SixChannelWav() {
    std::vector<uint8_t> out;
    // Appends the low n bytes of x, lowest first, as RIFF stores its numbers.
    auto le = [&](uint64_t x, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    auto text = [&](const char* s) { out.insert(out.end(), s, s + 4); };
    const uint32_t frames = 10, align = 12;
    // 4 for the WAVE tag, 48 for the fmt chunk with its header, 8 for the data header and 10 * 12
    // sample bytes make 180, in a file of 188 bytes.
    text("RIFF"), le(4 + 48 + 8 + frames * align, 4), text("WAVE");
    // 0xFFFE marks the extensible form, whose real format code stands in the sub-format further
    // on. One frame is 6 channels of 2 bytes, hence the align of 12 and a byte rate of 96000.
    text("fmt "), le(40, 4), le(0xFFFE, 2), le(6, 2), le(8000, 4), le(8000 * align, 4), le(align, 2), le(16, 2);
    le(22, 2), le(16, 2), le(0x3F, 4);
    // The sub-format fills offsets 44 to 59 of the file. Its first two bytes hold the format code,
    // and the damaged rows below patch offset 44 and offset 59, so a change in the header's layout
    // has to move those offsets too.
    const uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    out.insert(out.end(), std::begin(guid), std::end(guid));
    text("data"), le(frames * align, 4);
    out.resize(out.size() + frames * align);
    return out;
}

TEST(AudioWav, DamagedHeadersAreRefusedWithTheirReason) {
    // The undamaged header has to be accepted first; otherwise the extensible rows below could be
    // refused for a reason other than their patch.
    const WavInfo six = ReadWav(SixChannelWav());
    EXPECT_EQ(six.channels, 6);
    EXPECT_EQ(six.samples, 10);

    // Takes the bytes by value, so each row damages its own copy. It overwrites in place and never
    // lengthens the file, so offset and patch must fit inside it.
    auto patch = [](std::vector<uint8_t> b, size_t at, std::vector<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    const auto mono = OrvaneTest::MakeWav(1, 8000, 16, 10);  // fmt at 12, data header at 36
    // Puts 70 empty chunks before fmt, more than the 64 the reader accepts. The RIFF size is
    // rewritten to 616 for the 624 bytes, so the chunk count is the only thing wrong.
    auto manyChunks = [&] {
        std::vector<uint8_t> b(mono.begin(), mono.begin() + 12);
        for (int i = 0; i < 70; ++i) b.insert(b.end(), {'j', 'u', 'n', 'k', 0, 0, 0, 0});
        b.insert(b.end(), mono.begin() + 12, mono.end());
        const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
        return b;
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    // The mono file is 64 bytes long. Its fmt body starts at 20, which leaves 44, and its data
    // body at 44, which leaves 20. The rows also fix the order of the checks: a rate of 0 is
    // reported as such although the byte rate no longer fits it either. 0x05DC01 is 384001.
    const std::vector<Row> rows = {
        {"RIFF size beyond the file", patch(mono, 4, {0xFF, 0, 0, 0}), "RIFF size 255 beyond the file"},
        {"not WAVE", patch(mono, 8, {'A', 'V', 'I', ' '}), "no RIFF/WAVE header"},
        {"chunk beyond the file", patch(mono, 16, {0x30, 0, 0, 0}), "fmt  chunk of 48 bytes, 44 left"},
        {"data beyond the file", patch(mono, 40, {21, 0, 0, 0}), "data chunk of 21 bytes, 20 left"},
        {"unprintable chunk id", patch(mono, 36, {0, 'a', 't', 'a', 21}), "?ata chunk of 21 bytes, 20 left"},
        {"short fmt", patch(mono, 16, {14, 0, 0, 0}), "fmt chunk of 14 bytes"},
        {"no fmt", patch(mono, 12, {'f', 'm', 't', 'x'}), "data chunk before its fmt chunk"},
        {"zero rate", patch(mono, 24, {0, 0, 0, 0}), "0 Hz"},
        {"rate too high", patch(mono, 24, {0x01, 0xDC, 0x05, 0}), "384001 Hz"},
        {"zero channels", patch(mono, 22, {0, 0}), "0 channels"},
        {"block align", patch(mono, 32, {4, 0}), "block align 4"},
        {"byte rate", patch(mono, 28, {1, 0, 0, 0}), "byte rate 1"},
        {"12 bits", patch(mono, 34, {12, 0}), "12 bits a sample"},
        {"ADPCM", patch(mono, 20, {2, 0}), "format 2 is not PCM or float"},
        {"16-bit float", patch(mono, 20, {3, 0}), "float samples of 16 bits"},
        {"extensible over ADPCM", patch(SixChannelWav(), 44, {2, 0}), "format 2 is not PCM or float"},
        {"extensible with a foreign GUID", patch(SixChannelWav(), 59, {0x70}), "extensible sub-format is not PCM or float"},
        {"too many chunks", manyChunks(), "file of more than 64 chunks"},
    };
    for (const Row& r : rows) {
        try {
            ReadWav(r.bytes);
            ADD_FAILURE() << r.what << ": accepted";
        } catch (const AudioFormatError& e) {
            // The whole text is compared, so rewording a message in the reader means changing its
            // row here.
            EXPECT_EQ(std::string(e.what()), "WAV " + r.reason) << r.what;
        }
    }

    // These 256 bytes claim their full length in the RIFF size, so each shorter prefix, the empty
    // one included, has to be refused.
    const auto odd = OddChunkWav(100);
    for (size_t n = 0; n < odd.size(); ++n)
        EXPECT_THROW(WavReader::Read(odd.data(), n), AudioFormatError) << "cut at " << n;

    // The cap is shared by the whole process. It is set one byte below the file's size, then put
    // back, and the last read proves that the same bytes pass again.
    WavReader::SetMaxFileBytes(odd.size() - 1);
    EXPECT_THROW(ReadWav(odd), AudioFormatError);
    WavReader::SetMaxFileBytes(WavReader::kMaxFileBytes);
    EXPECT_EQ(ReadWav(odd).samples, 100);
}

// Gives each test a clock that moves only when told to and a clip of 2.5 seconds, so play
// positions and recorded times can be stated exactly.
struct AudioModel : ::testing::Test {
    TestClock clock;
    std::shared_ptr<AudioClip> clip = std::make_shared<AudioClip>();
    void SetUp() override {
        MainThreadQueue::SetMainThread();
        Player::Reset();
        clip->name = "beep";
        clip->length = 2.5f;
    }
    void TearDown() override { Player::Reset(); }
    // Turns each recorded call into a line of time, call, clip and volume, such as "1.00 Pause
    // beep 0.50". Two decimals keep the comparison free of floating-point noise.
    static std::vector<std::string> Calls(const AudioSource& s) {
        std::vector<std::string> out;
        char line[96];
        for (const auto& c : s.Calls()) {
            std::snprintf(line, sizeof line, "%.2f %s %s %.2f", c.time, c.call.c_str(), c.clip.c_str(), c.volume);
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(AudioModel, ASourcePlaysItsClipOnRealTimeAndRecordsEachCall) {
    auto source = SceneObject::Create("Speaker")->AddComponent<AudioSource>();
    source->clip(clip);
    source->volume(0.5f);
    source->Play();
    clock.Advance(1);
    source->Pause();
    clock.Advance(5);  // a pause holds its place
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->time(), 1);
    source->UnPause();
    // One second was played before the pause, so this brings the position to 2.4 of 2.5 seconds.
    // The next 0.1 ends the clip, with the clock at 7.5.
    clock.Advance(1.4);
    EXPECT_TRUE(source->isPlaying());
    clock.Advance(0.1);
    EXPECT_FALSE(source->isPlaying());  // 2.5 s played
    // A volume above 1 is held to 1, as the last recorded line shows. The call is recorded
    // although nothing is playing any more.
    source->volume(3);
    EXPECT_EQ(Calls(*source), (std::vector<std::string>{"0.00 clip beep 1.00", "0.00 volume beep 0.50", "0.00 Play beep 0.50",
                                                        "1.00 Pause beep 0.50", "6.00 UnPause beep 0.50",
                                                        "7.50 volume beep 1.00"}));

    source->loop = true;
    source->Play();
    // That is 40 lengths of the clip, so a looping source stops only when it is told to.
    clock.Advance(100);
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioModel, OneShotsHaveTheirOwnVoiceAndDisabledSourcesPlayNothing) {
    auto object = SceneObject::Create("Speaker");
    auto source = object->AddComponent<AudioSource>();
    // Without this, activating the object again further down would start the clip and hide that
    // the deactivation had stopped it.
    source->playOnAwake = false;
    auto other = std::make_shared<AudioClip>();
    other->name = "click";
    other->length = 0.5f;
    source->clip(clip);
    source->PlayOneShot(other, 0.25f);
    EXPECT_EQ(source->clip(), clip);
    EXPECT_TRUE(source->isPlaying());
    // The click lasts 0.5 seconds, and the source counts as playing only while a voice of its own
    // or a one-shot still sounds.
    clock.Advance(0.5);
    EXPECT_FALSE(source->isPlaying());

    source->enabled(false);
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    source->enabled(true);
    source->Play();
    object->SetActive(false);
    EXPECT_FALSE(source->isPlaying());
    object->SetActive(true);
    EXPECT_FALSE(source->isPlaying());  // deactivation stopped it
    std::vector<std::string> calls = Calls(*source);
    EXPECT_EQ(calls[1], "0.00 PlayOneShot click 0.25");
    // A Play on a disabled source is still recorded, but marked as ignored. Index 0 is the clip
    // being set, which is why the one-shot is at 1.
    EXPECT_EQ(calls[2], "0.50 Play ignored beep 1.00");

    // Play on creation: an enabled source with a clip starts when it is enabled.
    auto later = SceneObject::Create("Later");
    // The object is inactive while the component is added, so the clip can be set before the
    // source is first enabled.
    later->SetActive(false);
    auto auto_ = later->AddComponent<AudioSource>();
    auto_->clip(clip);
    later->SetActive(true);
    EXPECT_TRUE(auto_->isPlaying());
}

TEST_F(AudioModel, ASecondListenerWarnsAndTheRandomRangeRepeatsForASeed) {
    LogCapture log;
    SceneObject::Create("Ears")->AddComponent<AudioListener>();
    EXPECT_EQ(log.Count(LogType::Warning), 0);
    auto second = SceneObject::Create("More ears");
    second->AddComponent<AudioListener>();
    EXPECT_TRUE(log.Contains("More than one audio listener: More ears joins Ears"));
    DestroyNow(second);

    std::vector<float> first, again;
    Random::InitState(7);
    for (int i = 0; i < 100; ++i) first.push_back(Random::Range(2.0f, 5.0f));
    Random::InitState(7);
    for (int i = 0; i < 100; ++i) again.push_back(Random::Range(2.0f, 5.0f));
    // Exact equality of the floats is meant: the same seed has to give the same sequence bit for
    // bit.
    EXPECT_EQ(first, again);
    for (float v : first) {
        EXPECT_GE(v, 2.0f);
        EXPECT_LE(v, 5.0f);
    }
}

}  // namespace
