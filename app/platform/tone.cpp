// SPDX-License-Identifier: MIT
#include "tone.h"

#include "pm_dos.h"
#include "test_hooks.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// Where rendered tones go. openSoundSink picks one implementation and DosBeep calls play on it;
// play blocks in sinks that make sound, so successive beeps don't overlap.
class Sink {
public:
    virtual ~Sink() = default;
    // Plays the samples and returns when they have sounded.
    virtual void play(const std::vector<std::int16_t>& samples) = 0;
};

class SilentSink final : public Sink {
public:
    void play(const std::vector<std::int16_t>&) override {}
};

// Stores v lowest byte first whatever the host's byte order, as WAV requires: 36 becomes the bytes
// 36, 0, 0, 0.
void putLe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putLe16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// Loops because pwrite may accept only part of the buffer. The explicit offset leaves the file
// position unused, so samples and header can be written in either order. On failure errno is left
// for the caller's message.
bool writeAll(int fd, const void* data, std::size_t size, off_t offset)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = pwrite(fd, p, size, offset);
        if (n < 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Every tone of the run, in order, in one 16-bit mono PCM WAV file. The
// header is brought up to date after each tone, so the file is complete
// whenever the program stops.
class WavSink final : public Sink {
public:
    explicit WavSink(std::string path) : path_(std::move(path))
    {
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0 || !writeHeader()) {
            std::fprintf(stderr, "tickwise: cannot write sound file %s: %s\n", path_.c_str(), std::strerror(errno));
            // Closed only after the message is printed, since close could change errno. With fd_
            // at -1 the sink stays in place but ignores later tones.
            closeFile();
        }
    }
    ~WavSink() override { closeFile(); }

    void play(const std::vector<std::int16_t>& samples) override
    {
        if (fd_ < 0 || samples.empty())
            return;
        std::vector<unsigned char> bytes(samples.size() * 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            putLe16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
        // Samples go right after the 44-byte header and those already stored: after 1000 samples,
        // dataBytes_ is 2000 and the next tone starts at byte 2044.
        if (!writeAll(fd_, bytes.data(), bytes.size(), static_cast<off_t>(44 + dataBytes_))) {
            std::fprintf(stderr, "tickwise: cannot write sound file %s: %s\n", path_.c_str(), std::strerror(errno));
            closeFile();
            return;
        }
        // Counted only once the whole tone is written, so the header never covers a partial one.
        dataBytes_ += bytes.size();
        writeHeader();
    }

private:
    bool writeHeader()
    {
        unsigned char h[44];
        std::memcpy(h, "RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples. 2000 data
        // bytes give 2036.
        putLe32(h + 4, static_cast<std::uint32_t>(36 + dataBytes_));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        putLe32(h + 16, 16);
        putLe16(h + 20, 1); // PCM
        putLe16(h + 22, 1); // mono
        putLe32(h + 24, kSampleRate);
        // Bytes per second: one channel of two-byte samples. The next two fields, 2 and 16, are
        // bytes per frame and bits per sample and must agree with it.
        putLe32(h + 28, kSampleRate * 2);
        putLe16(h + 32, 2);
        putLe16(h + 34, 16);
        std::memcpy(h + 36, "data", 4);
        putLe32(h + 40, static_cast<std::uint32_t>(dataBytes_));
        return writeAll(fd_, h, sizeof h, 0);
    }
    void closeFile()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
    // Sample bytes written so far, without the header; both the next write offset and the header
    // sizes derive from it.
    std::size_t dataBytes_ = 0;
};

// Discards ALSA's diagnostics, which its default handler prints to stderr.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The default ALSA device, which PipeWire and PulseAudio also serve. It is
// opened at the first tone; when no device opens, tones are silent.
class AlsaSink final : public Sink {
public:
    ~AlsaSink() override
    {
        if (pcm_ != nullptr)
            snd_pcm_close(pcm_);
    }

    void play(const std::vector<std::int16_t>& samples) override
    {
        if (samples.empty() || !ensureOpen())
            return;
        const std::int16_t* p = samples.data();
        snd_pcm_uframes_t left = samples.size();
        while (left > 0) {
            // Counts are in frames; with one channel a frame is one sample, so n advances p
            // directly.
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, p, left);
            if (n < 0) {
                // Recovers from errors such as an underrun, then retries from the same p and left.
                // If recovery fails, the rest of the tone is dropped.
                if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0)
                    return;
                continue;
            }
            p += n;
            left -= static_cast<snd_pcm_uframes_t>(n);
        }
        snd_pcm_drain(pcm_); // returns when the tone has sounded
        // Draining leaves the stream stopped; it must be prepared again before the next tone can
        // be written.
        snd_pcm_prepare(pcm_);
    }

private:
    bool ensureOpen()
    {
        if (tried_)
            return pcm_ != nullptr;
        // Set before the attempt, so a failed open isn't repeated for each beep; the sink then
        // stays silent until it is replaced.
        tried_ = true;
        snd_lib_error_set_handler(quietAlsa);
        if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            pcm_ = nullptr;
            return false;
        }
        // Mono 16-bit at kSampleRate, with resampling allowed for devices that lack that rate, and
        // a latency of 50000 microseconds.
        if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate, 1,
                               50000) < 0) {
            snd_pcm_close(pcm_);
            // Null marks the device as unusable and keeps the destructor from closing it again.
            pcm_ = nullptr;
            return false;
        }
        return true;
    }

    snd_pcm_t* pcm_ = nullptr;
    bool tried_ = false;
};

// Empty until openSoundSink first runs, which DosBeep triggers when needed.
std::unique_ptr<Sink>& sink()
{
    static std::unique_ptr<Sink> current;
    return current;
}

ToneHook& toneHook()
{
    static ToneHook hook;
    return hook;
}

} // namespace

// Returns duration milliseconds of a square wave, the length rounded down to whole samples.
std::vector<std::int16_t> renderTone(ULONG frequency, ULONG duration)
{
    const std::size_t count = static_cast<std::size_t>(duration) * kSampleRate / 1000;
    std::vector<std::int16_t> samples(count, 0);
    // Above half the sample rate a square wave cannot be rendered; such a
    // tone keeps its length as silence.
    if (frequency == 0 || frequency * 2 >= kSampleRate)
        return samples;
    constexpr double amplitude = 9000.0;
    // Fade length at each end, at most a quarter of the tone so the two never meet. Under 4
    // samples it is 0, and the checks on ramp below then skip the division.
    const std::size_t ramp = std::min<std::size_t>(kSampleRate / 500, count / 4); // 2 ms
    for (std::size_t i = 0; i < count; ++i) {
        // Which half of the period sample i falls into, in exact integers.
        const bool high = (2 * static_cast<std::uint64_t>(i) * frequency / kSampleRate) % 2 == 0;
        double gain = 1.0;
        // Gain climbs from 0 and falls back to 0 at the last sample, so the wave doesn't start or
        // stop with a jump. With a ramp of 4 the first gains are 0, 0.25, 0.5, 0.75, then 1.
        if (ramp > 0 && i < ramp)
            gain = static_cast<double>(i) / ramp;
        else if (ramp > 0 && count - 1 - i < ramp)
            gain = static_cast<double>(count - 1 - i) / ramp;
        samples[i] = static_cast<std::int16_t>(std::lround((high ? amplitude : -amplitude) * gain));
    }
    return samples;
}

void openSoundSink()
{
    const char* setting = std::getenv("TICKWISE_SOUND");
    std::string value = setting ? setting : "auto";
    auto& current = sink();
    // Destroys the old sink first, so its file or device is closed before a new one opens.
    current.reset();
    if (value == "none")
        current = std::make_unique<SilentSink>();
    else if (value.rfind("wav:", 0) == 0 && value.size() > 4)
        current = std::make_unique<WavSink>(value.substr(4));
    else {
        // A bare "wav:" without a path also lands here and is reported; an empty setting takes the
        // device without a message.
        if (value != "auto" && !value.empty())
            std::fprintf(stderr, "tickwise: unknown TICKWISE_SOUND \"%s\", using the sound device\n", value.c_str());
        current = std::make_unique<AlsaSink>();
    }
}

void setToneHook(ToneHook hook)
{
    toneHook() = std::move(hook);
}

} // namespace platform

APIRET DosBeep(ULONG frequency, ULONG duration)
{
    // Checked ahead of the hook, so a hook sees only frequencies from 37 to 32767. Those too high
    // for kSampleRate still pass and are rendered as silence.
    if (frequency < 37 || frequency > 32767)
        return ERROR_INVALID_FREQUENCY;
    if (auto& hook = platform::toneHook()) {
        hook(frequency, duration);
        return NO_ERROR;
    }
    // A reference to the shared pointer, so it sees the sink that openSoundSink installs below.
    auto& sink = platform::sink();
    if (!sink)
        platform::openSoundSink();
    if (duration > 0)
        sink->play(platform::renderTone(frequency, duration));
    return NO_ERROR;
}
