// SPDX-License-Identifier: MIT
#include "tone.h"

#include "pm_dos.h"
#include "test_hooks.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

class Sink {
public:
    virtual ~Sink() = default;
    // Plays the samples and returns when they have sounded; `inTune` says a
    // tune is playing, so that another tone may follow at once.
    virtual void play(const std::vector<std::int16_t>& samples, bool inTune) = 0;
    // The tune has ended: returns once all of it has sounded.
    virtual void endTune() {}
};

class SilentSink final : public Sink {
public:
    void play(const std::vector<std::int16_t>&, bool) override {}
};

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
            closeFile();
        }
    }
    ~WavSink() override { closeFile(); }

    void play(const std::vector<std::int16_t>& samples, bool) override
    {
        if (fd_ < 0 || samples.empty())
            return;
        std::vector<unsigned char> bytes(samples.size() * 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            putLe16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
        if (!writeAll(fd_, bytes.data(), bytes.size(), static_cast<off_t>(44 + dataBytes_))) {
            std::fprintf(stderr, "tickwise: cannot write sound file %s: %s\n", path_.c_str(), std::strerror(errno));
            closeFile();
            return;
        }
        dataBytes_ += bytes.size();
        writeHeader();
    }

private:
    bool writeHeader()
    {
        unsigned char h[44];
        std::memcpy(h, "RIFF", 4);
        putLe32(h + 4, static_cast<std::uint32_t>(36 + dataBytes_));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        putLe32(h + 16, 16);
        putLe16(h + 20, 1); // PCM
        putLe16(h + 22, 1); // mono
        putLe32(h + 24, kSampleRate);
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
    std::size_t dataBytes_ = 0;
};

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The ALSA library, loaded at the first tone rather than at every start:
// a run that plays nothing (edit mode, check mode with nothing due) does
// not pay for loading and binding it.
struct Alsa {
    decltype(&snd_lib_error_set_handler) lib_error_set_handler;
    decltype(&snd_pcm_open) pcm_open;
    decltype(&snd_pcm_nonblock) pcm_nonblock;
    decltype(&snd_pcm_set_params) pcm_set_params;
    decltype(&snd_pcm_get_params) pcm_get_params;
    decltype(&snd_strerror) strerror;
    decltype(&snd_pcm_close) pcm_close;
    decltype(&snd_pcm_writei) pcm_writei;
    decltype(&snd_pcm_recover) pcm_recover;
    decltype(&snd_pcm_state) pcm_state;
    decltype(&snd_pcm_start) pcm_start;
    decltype(&snd_pcm_avail) pcm_avail;
    decltype(&snd_pcm_drain) pcm_drain;
};

template <typename Function>
bool bind(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The library's file name; tests may name another (setToneLibrary).
std::string& alsaLibraryName()
{
    static std::string name = "libasound.so.2";
    return name;
}

// The library's calls, or null with `problem` saying why they cannot be
// had. The library stays loaded for the rest of the run once found.
const Alsa* alsa(std::string& problem)
{
    static Alsa calls{};
    static std::string failure;
    static const bool loaded = [] {
        void* library = dlopen(alsaLibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            failure = why != nullptr ? why : "cannot load " + alsaLibraryName();
            return false;
        }
        const bool all = bind(library, "snd_lib_error_set_handler", calls.lib_error_set_handler) &&
                         bind(library, "snd_pcm_open", calls.pcm_open) &&
                         bind(library, "snd_pcm_nonblock", calls.pcm_nonblock) &&
                         bind(library, "snd_pcm_set_params", calls.pcm_set_params) &&
                         bind(library, "snd_pcm_get_params", calls.pcm_get_params) &&
                         bind(library, "snd_strerror", calls.strerror) &&
                         bind(library, "snd_pcm_close", calls.pcm_close) &&
                         bind(library, "snd_pcm_writei", calls.pcm_writei) &&
                         bind(library, "snd_pcm_recover", calls.pcm_recover) &&
                         bind(library, "snd_pcm_state", calls.pcm_state) &&
                         bind(library, "snd_pcm_start", calls.pcm_start) &&
                         bind(library, "snd_pcm_avail", calls.pcm_avail) &&
                         bind(library, "snd_pcm_drain", calls.pcm_drain);
        if (!all) {
            failure = alsaLibraryName() + " lacks a call this program uses";
            dlclose(library);
        }
        return all;
    }();
    if (!loaded) {
        problem = failure;
        return nullptr;
    }
    return &calls;
}

// The default ALSA device, which PipeWire and PulseAudio also serve.
class AlsaDevice final : public ToneDevice {
public:
    static std::unique_ptr<ToneDevice> open(std::string& problem)
    {
        const Alsa* a = alsa(problem);
        if (a == nullptr)
            return nullptr;
        a->lib_error_set_handler(quietAlsa);
        snd_pcm_t* pcm = nullptr;
        // Opened without blocking, so that a device somebody else holds is
        // reported busy instead of stopping the program until it is free.
        int err = a->pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err >= 0)
            err = a->pcm_nonblock(pcm, 0);
        if (err >= 0)
            err = a->pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate, 1,
                                    100000);
        snd_pcm_uframes_t buffer = 0, period = 0;
        if (err >= 0)
            err = a->pcm_get_params(pcm, &buffer, &period);
        if (err < 0) {
            problem = a->strerror(err);
            if (pcm != nullptr)
                a->pcm_close(pcm);
            return nullptr;
        }
        return std::unique_ptr<ToneDevice>(new AlsaDevice(*a, pcm, buffer));
    }
    ~AlsaDevice() override { alsa_->pcm_close(pcm_); }

    bool write(const std::int16_t* samples, std::size_t count) override
    {
        while (count > 0) {
            snd_pcm_sframes_t n = alsa_->pcm_writei(pcm_, samples, count);
            if (n < 0) {
                // An underrun (the caller came late) or a suspend: prepare
                // again and go on after the gap it made.
                if (alsa_->pcm_recover(pcm_, static_cast<int>(n), 1) < 0)
                    return false;
                continue;
            }
            samples += n;
            count -= static_cast<std::size_t>(n);
        }
        // A tone shorter than the buffer does not fill it up to the start
        // threshold; later tones then continue the running stream.
        if (alsa_->pcm_state(pcm_) == SND_PCM_STATE_PREPARED && alsa_->pcm_start(pcm_) < 0)
            return false;
        return true;
    }

    // What the device's buffer holds. The server's latency behind it is
    // left out: a wait for that to play out too would empty the buffer.
    std::size_t queued() override
    {
        snd_pcm_sframes_t avail = alsa_->pcm_avail(pcm_);
        if (avail < 0 || static_cast<snd_pcm_uframes_t>(avail) >= buffer_)
            return 0; // an underrun plays nothing
        return buffer_ - static_cast<snd_pcm_uframes_t>(avail);
    }

    void wait(std::chrono::microseconds time) override { std::this_thread::sleep_for(time); }

    void drain() override { alsa_->pcm_drain(pcm_); }

private:
    AlsaDevice(const Alsa& calls, snd_pcm_t* pcm, snd_pcm_uframes_t buffer)
        : alsa_(&calls), pcm_(pcm), buffer_(buffer)
    {
    }

    const Alsa* alsa_;
    snd_pcm_t* pcm_;
    snd_pcm_uframes_t buffer_;
};

// Says once in a run that there is no sound, whichever sink found it out.
void tellNoDevice(const std::string& problem)
{
    static bool told = false;
    if (told)
        return;
    told = true;
    std::fprintf(stderr, "tickwise: no sound device: %s\n", problem.empty() ? "cannot open" : problem.c_str());
}

// The "auto" sink: a stream on the sound device, opened at a tone.
//
// Draining the device after each tone and preparing it again restarts the
// stream on every note (through PipeWire's ALSA plugin that is 24 ms of
// silence each time), so a tune would stutter. Within a tune the stream
// therefore keeps running: DosBeep writes its tone and waits until the
// device holds no more than kTail of it, and the next tone's samples follow
// before that tail has played, so the notes join without a gap while each
// DosBeep still takes as long as its tone. The tune's end drains the stream,
// so that what the caller shows next comes after the last note is heard,
// and closes it. The program has no thread or timer that could close a
// stream once it stands idle, so a tone outside a tune (edit mode's click)
// is drained and closed before DosBeep returns: no stream stays open while
// nothing plays.
//
// When no device opens, the sink says so once and stays silent: tones then
// return at once, as they do with "none".
class StreamSink final : public Sink {
public:
    explicit StreamSink(ToneDeviceOpener opener) : opener_(std::move(opener)) {}

    void play(const std::vector<std::int16_t>& samples, bool inTune) override
    {
        if (samples.empty() || !ensureOpen())
            return;
        if (!device_->write(samples.data(), samples.size())) {
            device_.reset(); // the next tone tries a fresh stream
            return;
        }
        if (inTune)
            playAllButTail();
        else
            endTune();
    }

    void endTune() override
    {
        if (!device_)
            return;
        device_->drain();
        device_.reset();
    }

private:
    // Long enough for the caller to render and write the next tone, short
    // enough that DosBeep returns about when its tone ends.
    static constexpr std::size_t kTail = kSampleRate / 40; // 25 ms

    static std::chrono::microseconds timeOf(std::size_t samples)
    {
        return std::chrono::microseconds(static_cast<std::int64_t>(samples) * 1000000 / kSampleRate);
    }

    bool ensureOpen()
    {
        if (device_)
            return true;
        if (unavailable_)
            return false;
        std::string problem;
        device_ = opener_ ? opener_(problem) : AlsaDevice::open(problem);
        if (!device_) {
            unavailable_ = true;
            tellNoDevice(problem);
            return false;
        }
        return true;
    }

    void playAllButTail()
    {
        using namespace std::chrono_literals;
        std::size_t queued = device_->queued();
        // A device that stops playing (suspended, a stalled server) must not
        // hold the program: no longer than the queue takes, and some grace.
        auto budget = timeOf(queued) + 250ms;
        while (queued > kTail && budget > 0us) {
            const auto step = std::max<std::chrono::microseconds>(timeOf(queued - kTail), 1ms);
            device_->wait(step);
            budget -= step;
            queued = device_->queued();
        }
    }

    ToneDeviceOpener opener_;
    std::unique_ptr<ToneDevice> device_;
    bool unavailable_ = false;
};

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

ToneDeviceOpener& toneDeviceOpener()
{
    static ToneDeviceOpener opener;
    return opener;
}

int& tuneDepth()
{
    static int depth = 0;
    return depth;
}

// x rounded to the nearest integer, halves away from zero, as std::lround
// rounds it, for |x| below 2^62: without it the program needs the maths
// library, which every start would load for this alone.
long roundHalfAway(double x)
{
    const auto whole = static_cast<long>(x); // toward zero
    const double rest = x - static_cast<double>(whole); // exact
    return whole + (rest >= 0.5) - (rest <= -0.5);
}

} // namespace

std::vector<std::int16_t> renderTone(ULONG frequency, ULONG duration)
{
    const std::size_t count = static_cast<std::size_t>(duration) * kSampleRate / 1000;
    std::vector<std::int16_t> samples(count, 0);
    // Above half the sample rate a square wave cannot be rendered; such a
    // tone keeps its length as silence.
    if (frequency == 0 || frequency * 2 >= kSampleRate)
        return samples;
    constexpr double amplitude = 9000.0;
    const std::size_t ramp = std::min<std::size_t>(kSampleRate / 500, count / 4); // 2 ms
    for (std::size_t i = 0; i < count; ++i) {
        // Which half of the period sample i falls into, in exact integers.
        const bool high = (2 * static_cast<std::uint64_t>(i) * frequency / kSampleRate) % 2 == 0;
        double gain = 1.0;
        if (ramp > 0 && i < ramp)
            gain = static_cast<double>(i) / ramp;
        else if (ramp > 0 && count - 1 - i < ramp)
            gain = static_cast<double>(count - 1 - i) / ramp;
        samples[i] = static_cast<std::int16_t>(roundHalfAway((high ? amplitude : -amplitude) * gain));
    }
    return samples;
}

void openSoundSink()
{
    const char* setting = std::getenv("TICKWISE_SOUND");
    std::string value = setting ? setting : "auto";
    auto& current = sink();
    current.reset();
    if (value == "none")
        current = std::make_unique<SilentSink>();
    else if (value.rfind("wav:", 0) == 0 && value.size() > 4)
        current = std::make_unique<WavSink>(value.substr(4));
    else {
        if (value != "auto" && !value.empty())
            std::fprintf(stderr, "tickwise: unknown TICKWISE_SOUND \"%s\", using the sound device\n", value.c_str());
        current = std::make_unique<StreamSink>(toneDeviceOpener());
    }
}

void setToneHook(ToneHook hook)
{
    toneHook() = std::move(hook);
}

void setToneLibrary(std::string name)
{
    alsaLibraryName() = std::move(name);
}

void setToneDeviceOpener(ToneDeviceOpener opener)
{
    toneDeviceOpener() = std::move(opener);
}

Tune::Tune()
{
    ++tuneDepth();
}

Tune::~Tune()
{
    if (--tuneDepth() == 0 && sink())
        sink()->endTune();
}

} // namespace platform

APIRET DosBeep(ULONG frequency, ULONG duration)
{
    if (frequency < 37 || frequency > 32767)
        return ERROR_INVALID_FREQUENCY;
    if (auto& hook = platform::toneHook()) {
        hook(frequency, duration);
        return NO_ERROR;
    }
    auto& sink = platform::sink();
    if (!sink)
        platform::openSoundSink();
    if (duration > 0)
        sink->play(platform::renderTone(frequency, duration), platform::tuneDepth() > 0);
    return NO_ERROR;
}
