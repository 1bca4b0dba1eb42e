/*
 * Passes play, pause and volume calls from an AudioSource to the one installed device, which
 * starts as a silent one that records channel state. A source takes a channel at its first Play
 * with a clip, keeps it through Stop and disabling, and gives it back in its destructor. Until
 * then channel_ is -1 and calls that need a channel skip the device. Channel numbers have meaning
 * just for the device that handed them out, so a device has to be installed before sources start
 * to play.
 */
#include "engine/audio/Audio.h"

#include <algorithm>
#include <filesystem>

#include "json/Log.h"

namespace Orvanta::Engine {
namespace {

// Created at first use, so sources work before a backend installs a device. The pointer stays
// non-null because SetAudioDevice replaces null with a silent device.
std::shared_ptr<AudioDevice>& Device() {
    static std::shared_ptr<AudioDevice> device = std::make_shared<SilentAudioDevice>();
    return device;
}

}  // namespace

std::shared_ptr<AudioClip> SilentAudioDevice::LoadClip(const std::string& path) {
    // With the error code overload an unreadable path counts as missing instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        Log::Warning("Sound file \"{}\" not found", path);
        return nullptr;
    }
    return std::make_shared<AudioClip>(path, nextClip_++, 0.0);
}

int SilentAudioDevice::OpenChannel() {
    // The lowest closed slot is reused: with 0 and 1 open, closing 0 makes the next call return 0.
    // The fresh Channel drops the old volume and flags.
    for (size_t i = 0; i < channels_.size(); ++i) {
        if (!channels_[i].open) {
            channels_[i] = Channel{.open = true};
            return static_cast<int>(i);
        }
    }
    channels_.push_back(Channel{.open = true});
    return static_cast<int>(channels_.size() - 1);
}

void SilentAudioDevice::CloseChannel(int channel) {
    if (channel >= 0 && channel < static_cast<int>(channels_.size())) {
        channels_[static_cast<size_t>(channel)] = Channel{};
    }
}

void SilentAudioDevice::Play(int channel, const AudioClip&, float volume, bool) {
    if (channel >= 0 && channel < static_cast<int>(channels_.size())) {
        auto& c = channels_[static_cast<size_t>(channel)];
        c.playing = true;
        c.paused = false;
        c.volume = volume;
    }
}

void SilentAudioDevice::PlayOneShot(const AudioClip&, float) {
    ++oneShots_;
}

void SilentAudioDevice::Pause(int channel) {
    if (channel >= 0 && channel < static_cast<int>(channels_.size()) &&
        channels_[static_cast<size_t>(channel)].playing) {
        channels_[static_cast<size_t>(channel)].paused = true;
    }
}

void SilentAudioDevice::Resume(int channel) {
    if (channel >= 0 && channel < static_cast<int>(channels_.size())) {
        channels_[static_cast<size_t>(channel)].paused = false;
    }
}

void SilentAudioDevice::Stop(int channel) {
    if (channel >= 0 && channel < static_cast<int>(channels_.size())) {
        channels_[static_cast<size_t>(channel)].playing = false;
        channels_[static_cast<size_t>(channel)].paused = false;
    }
}

void SilentAudioDevice::SetVolume(int channel, float volume) {
    if (channel >= 0 && channel < static_cast<int>(channels_.size())) {
        channels_[static_cast<size_t>(channel)].volume = volume;
    }
}

bool SilentAudioDevice::IsPlaying(int channel) const {
    return channel >= 0 && channel < static_cast<int>(channels_.size()) &&
           channels_[static_cast<size_t>(channel)].playing && !channels_[static_cast<size_t>(channel)].paused;
}

bool SilentAudioDevice::IsPaused(int channel) const {
    return channel >= 0 && channel < static_cast<int>(channels_.size()) &&
           channels_[static_cast<size_t>(channel)].paused;
}

void SetAudioDevice(std::shared_ptr<AudioDevice> device) {
    Device() = device ? std::move(device) : std::make_shared<SilentAudioDevice>();
}
AudioDevice& GetAudioDevice() {
    return *Device();
}

// channel_ is left out, so the copy opens its own channel on its first Play. If it were shared,
// destroying one source would close the channel of the other.
AudioSource::AudioSource(const AudioSource& other)
    : Cloneable<AudioSource>(other),
      clip(other.clip),
      volume(other.volume),
      loop(other.loop),
      playOnAwake(other.playOnAwake),
      mute(other.mute) {}

AudioSource::~AudioSource() {
    if (channel_ >= 0) {
        GetAudioDevice().Stop(channel_);
        GetAudioDevice().CloseChannel(channel_);
    }
}

int AudioSource::Channel() {
    if (channel_ < 0) {
        // A device with no free channel returns -1, which leaves channel_ unset, so the next Play
        // asks again.
        channel_ = GetAudioDevice().OpenChannel();
    }
    return channel_;
}

void AudioSource::Awake() {
    if (playOnAwake) {
        Play();
    }
}

void AudioSource::OnDisable() {
    if (channel_ >= 0) {
        GetAudioDevice().Stop(channel_);
    }
}

void AudioSource::SetVolume(float v) {
    // The field keeps the clamped volume while a muted source sends 0 to the device.
    volume = std::clamp(v, 0.0f, 1.0f);
    if (channel_ >= 0) {
        GetAudioDevice().SetVolume(channel_, mute ? 0 : volume);
    }
}

void AudioSource::Play() {
    if (!clip) {
        return;
    }
    GetAudioDevice().Play(Channel(), *clip, mute ? 0 : volume, loop);
}

void AudioSource::Pause() {
    if (channel_ >= 0) {
        GetAudioDevice().Pause(channel_);
    }
}

void AudioSource::UnPause() {
    if (channel_ >= 0) {
        GetAudioDevice().Resume(channel_);
    }
}

void AudioSource::Stop() {
    if (channel_ >= 0) {
        GetAudioDevice().Stop(channel_);
    }
}

void AudioSource::PlayOneShot(const AudioClip& oneShot, float volumeScale) {
    // One-shots need no channel of the source. Volume 0.5 with scale 0.5 plays at 0.25.
    GetAudioDevice().PlayOneShot(oneShot, mute ? 0 : volume * volumeScale);
}

bool AudioSource::IsPlaying() const {
    return channel_ >= 0 && GetAudioDevice().IsPlaying(channel_);
}

}  // namespace Orvanta::Engine
