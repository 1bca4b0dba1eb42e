#pragma once
// Sound channels: an AudioSource component plays one clip at a time on a channel of the audio device
// (clip, volume, loop, play, pause, stop) and fires one-shots over it. Clips are loaded from files (MP3,
// OGG, WAV) by the device. The backend installs the SDL_mixer device; without one (tests) a silent device
// keeps the same state a real one would, so the logic above is testable.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Component.h"

namespace Orvanta::Engine {

class AudioClip {
public:
    AudioClip(std::string path, uint64_t id, double length)
        : path_(std::move(path)), id_(id), length_(length) {}
    virtual ~AudioClip() = default;
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;
    const std::string& Path() const { return path_; }
    uint64_t Id() const { return id_; }
    double Length() const { return length_; }  // seconds; 0 when unknown

private:
    std::string path_;
    uint64_t id_;
    double length_;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // nullptr and a logged warning when the file cannot be read as sound.
    virtual std::shared_ptr<AudioClip> LoadClip(const std::string& path) = 0;
    virtual int OpenChannel() = 0;
    virtual void CloseChannel(int channel) = 0;
    virtual void Play(int channel, const AudioClip& clip, float volume, bool loop) = 0;
    virtual void PlayOneShot(const AudioClip& clip, float volume) = 0;
    virtual void Pause(int channel) = 0;
    virtual void Resume(int channel) = 0;
    virtual void Stop(int channel) = 0;
    virtual void SetVolume(int channel, float volume) = 0;
    virtual bool IsPlaying(int channel) const = 0;
    virtual bool IsPaused(int channel) const = 0;
};

// Keeps every channel's state and plays nothing; a clip "plays" until stopped (looping or not).
class SilentAudioDevice final : public AudioDevice {
public:
    std::shared_ptr<AudioClip> LoadClip(const std::string& path) override;
    int OpenChannel() override;
    void CloseChannel(int channel) override;
    void Play(int channel, const AudioClip& clip, float volume, bool loop) override;
    void PlayOneShot(const AudioClip& clip, float volume) override;
    void Pause(int channel) override;
    void Resume(int channel) override;
    void Stop(int channel) override;
    void SetVolume(int channel, float volume) override;
    bool IsPlaying(int channel) const override;
    bool IsPaused(int channel) const override;
    int OneShots() const { return oneShots_; }

private:
    struct Channel {
        bool open = false;
        bool playing = false;
        bool paused = false;
        float volume = 1;
    };
    std::vector<Channel> channels_;
    int oneShots_ = 0;
    uint64_t nextClip_ = 1;
};

void SetAudioDevice(std::shared_ptr<AudioDevice> device);
AudioDevice& GetAudioDevice();

class AudioSource : public Cloneable<AudioSource> {
public:
    AudioSource() = default;
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;

    void SetVolume(float v);
    void Play();
    void Pause();
    void UnPause();
    void Stop();
    void PlayOneShot(const AudioClip& oneShot, float volumeScale = 1);
    bool IsPlaying() const;

protected:
    void Awake() override;
    void OnDisable() override;

private:
    int Channel();
    int channel_ = -1;
};

}  // namespace Orvanta::Engine
