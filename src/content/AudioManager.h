#pragma once
// The application's three sound channels (menu or gameplay music, an extra channel for downloaded story
// sounds, short effects), the three player switches kept in the stored settings (music, effects,
// vibration; integers, 1 = on, absent = on) and the master mute.
//
// Master mute (`allAudioGoToHell`): on from creation and nothing in the client turns it off. While it is
// on, music and effects are neither started, paused, resumed nor stopped; the extra channel is not
// affected, so downloaded story sounds still play while music is switched on.
//
// Lifetime: one manager, created on first use as the persistent object "_AudioManager" with the children
// "bg music src", "bg music extra src" and "sfx src", each holding one channel. Fades and delayed resumes
// are tasks of the manager's object. Main thread only.

#include <memory>
#include <string_view>

#include "engine/Component.h"
#include "engine/Task.h"
#include "engine/audio/Audio.h"

namespace Orvanta::Helpers {

class AudioManager : public Engine::Cloneable<AudioManager> {
public:
    static constexpr std::string_view MUSIC_KEY = "_isAudioEnabled";
    static constexpr std::string_view SFX_KEY = "_isSfxEnabled";
    static constexpr std::string_view VIBRATION_KEY = "_isVibrationEnabled";
    static constexpr double EXTRA_FADE_DURATION = 0.5;

    static AudioManager& Instance();
    static AudioManager* Existing();

    bool allAudioGoToHell = true;
    std::shared_ptr<Engine::AudioClip> buttonClip;
    std::shared_ptr<Engine::AudioClip> tapClip;
    std::shared_ptr<Engine::AudioClip> bgClip;
    std::shared_ptr<Engine::AudioClip> gameplayBGClip;

    Engine::AudioSource* MusicSource() const { return musicSource_.Get(); }
    Engine::AudioSource* MusicExtraSource() const { return musicExtraSource_.Get(); }
    Engine::AudioSource* SfxSource() const { return sfxSource_.Get(); }

    // --- switches ---
    bool IsMusicEnabled() const;
    bool IsSfxEnabled() const;
    bool IsVibrationEnabled() const;
    // Stores the value when it differs, then resumes the music (enabling) or pauses it (disabling).
    void SetMusicSetting(bool enabled);
    void SetSfxSetting(bool enabled);
    void SetVibrationSetting(bool enabled);
    void ToggleMusicSettings() { SetMusicSetting(!IsMusicEnabled()); }
    void ToggleSfxSettings() { SetSfxSetting(!IsSfxEnabled()); }
    void ToggleVibrationSettings() { SetVibrationSetting(!IsVibrationEnabled()); }

    // --- effects ---
    void PlayTapSound(bool playEvenWhenSfxDiabled = false);
    void PlayCaptureSound();
    void PlayButtonClickedSound(std::shared_ptr<Engine::AudioClip> clip = nullptr);

    // --- music ---
    // A volume of 0 keeps the channel's volume; no clip: the default menu (gameplay) music.
    void PlayBackgroundMusic(float volume = 0, std::shared_ptr<Engine::AudioClip> clip = nullptr);
    void PlayGamePlayMusic(float volume = 0, std::shared_ptr<Engine::AudioClip> clip = nullptr);
    void PauseBackGroundMusic();
    void StopBackGroundMusic();
    void ResumeCurrentMusic();

    // --- downloaded story sounds ---
    // Fades the music out and plays `clip` on the extra channel; a repeating clip resumes the music after
    // one clip length while it keeps looping. Nothing while music is switched off.
    void PlayExtraSoundClip(std::shared_ptr<Engine::AudioClip> clip, bool repeat);
    void StopAssetCacheSound();
    // The downloaded sound of `key`, through the asset cache.
    void PlayAssetCacheSound(const std::string& key, bool repeat);

protected:
    void Awake() override;

private:
    Engine::Task<void> PlayExtra(std::shared_ptr<Engine::AudioClip> clip, bool repeat);
    void PlayMusic(float volume, std::shared_ptr<Engine::AudioClip> clip);
    bool Switch(std::string_view key) const;
    void Store(std::string_view key, bool enabled);

    Engine::Handle<Engine::AudioSource> musicSource_;
    Engine::Handle<Engine::AudioSource> musicExtraSource_;
    Engine::Handle<Engine::AudioSource> sfxSource_;
};

class AudioSourceExtensions {
public:
    AudioSourceExtensions() = delete;
    // Lowers the channel's volume once per frame, at the end of the frame, by start volume x frame time /
    // `duration` until it reaches 0; then stops the channel and puts its volume back to the start volume.
    // A task of `owner`: it ends with the owner (or with the channel).
    static Engine::TaskHandle FadeOut(Engine::AudioSource* channel, const Engine::Object* owner,
                                      double duration);
};

}  // namespace Orvanta::Helpers
