// SPDX-License-Identifier: MIT
// Seams through which tests observe and answer what the layer would show
// or sound. Nothing in the program installs a hook; with none installed the
// real drivers run.
#pragma once

#include "pm_types.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct MessageBoxRequest {
    HWND parent = NULLHANDLE;
    HWND owner = NULLHANDLE;
    std::string text;
    std::string caption;
    ULONG id = 0;
    ULONG style = 0;
};

// Receives every message box instead of the screen and returns the button
// the user pressed. An empty function restores the drivers.
using MessageBoxHook = std::function<ULONG(const MessageBoxRequest&)>;
void setMessageBoxHook(MessageBoxHook hook);

// Receives every valid tone instead of the sound sink.
using ToneHook = std::function<void(ULONG frequency, ULONG duration)>;
void setToneHook(ToneHook hook);

// A sound device under the stream that the "auto" sink keeps: tests put one
// in place of ALSA to see what the stream asks of a device and when. The
// device is open for as long as the object lives.
class ToneDevice {
public:
    virtual ~ToneDevice() = default;
    // Queues 16-bit mono samples at kSampleRate, waiting while the device's
    // buffer is full, and has them play without a break after those written
    // before. False when the device failed; the stream then closes it.
    virtual bool write(const std::int16_t* samples, std::size_t count) = 0;
    // How many of the written samples the device has yet to play.
    virtual std::size_t queued() = 0;
    // Lets `time` pass while the device plays: the stream waits only here.
    virtual void wait(std::chrono::microseconds time) = 0;
    // Returns once every written sample has played.
    virtual void drain() = 0;
};

// Opens a device, or returns null and puts why into `problem`.
using ToneDeviceOpener = std::function<std::unique_ptr<ToneDevice>(std::string& problem)>;
// The "auto" sink chosen from now on opens its devices through `opener`;
// an empty function restores the ALSA device.
void setToneDeviceOpener(ToneDeviceOpener opener);

// The sound library the ALSA device loads at its first tone, in place of
// libasound.so.2. It is loaded once a run: set it before the first tone.
void setToneLibrary(std::string name);

} // namespace platform
