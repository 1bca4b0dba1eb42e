/*
 * Gates each sound on the stored player switches and, for music and effects, on the master mute,
 * then drives one of three child audio sources that are fetched anew for each call and may be
 * null. The public music starters only pick a clip and hand it to one shared routine, and the clip
 * left on the music source is what a later resume restarts. Story sounds take their own route: the
 * music fades out while a task plays the extra source, and stopping the sound fades that source
 * and resumes the music. Fades are coroutines that lower the volume frame by frame.
 */
#include "content/AudioManager.h"

#include <utility>

#include "content/AssetCache.h"
#include "content/ContentHost.h"
#include "engine/Singleton.h"
#include "engine/World.h"
#include "platform/Settings.h"

namespace Orvanta::Helpers {

AudioManager& AudioManager::Instance() {
    return Engine::Singleton<AudioManager>::Instance();
}
AudioManager* AudioManager::Existing() {
    return Engine::Singleton<AudioManager>::Existing();
}

void AudioManager::Awake() {
    Engine::SceneObject& self = GetSceneObject();
    musicSource_ = self.CreateChild("bg music src")->AddComponent<Engine::AudioSource>();
    musicExtraSource_ = self.CreateChild("bg music extra src")->AddComponent<Engine::AudioSource>();
    sfxSource_ = self.CreateChild("sfx src")->AddComponent<Engine::AudioSource>();
}

// --- switches ---

bool AudioManager::Switch(std::string_view key) const {
    Platform::Settings* settings = Host().settings;
    // Without settings the switch reads as on. Of the stored integers only 1 counts as on, so a
    // stored 2 reads as off just as 0 does.
    return settings == nullptr || settings->GetInt(key, 1) == 1;
}

void AudioManager::Store(std::string_view key, bool enabled) {
    // Without settings the new value is dropped and Switch goes on answering true.
    if (Platform::Settings* settings = Host().settings) {
        settings->SetInt(key, enabled ? 1 : 0);
    }
}

bool AudioManager::IsMusicEnabled() const {
    return Switch(MUSIC_KEY);
}
bool AudioManager::IsSfxEnabled() const {
    return Switch(SFX_KEY);
}
bool AudioManager::IsVibrationEnabled() const {
    return Switch(VIBRATION_KEY);
}

void AudioManager::SetMusicSetting(bool enabled) {
    if (enabled == IsMusicEnabled()) {
        return;
    }
    // The value must be stored first: ResumeCurrentMusic reads the switch again and would return
    // early if it were still off.
    Store(MUSIC_KEY, enabled);
    if (enabled) {
        ResumeCurrentMusic();
    } else {
        PauseBackGroundMusic();
    }
}

void AudioManager::SetSfxSetting(bool enabled) {
    if (enabled != IsSfxEnabled()) {
        Store(SFX_KEY, enabled);
    }
}

void AudioManager::SetVibrationSetting(bool enabled) {
    if (enabled != IsVibrationEnabled()) {
        Store(VIBRATION_KEY, enabled);
    }
}

// --- effects ---

void AudioManager::PlayTapSound(bool playEvenWhenSfxDiabled) {
    // The argument overrides the stored effects switch only; the master mute still silences the
    // tap.
    if (allAudioGoToHell || (!IsSfxEnabled() && !playEvenWhenSfxDiabled)) {
        return;
    }
    if (Engine::AudioSource* sfx = SfxSource(); sfx != nullptr && tapClip) {
        sfx->PlayOneShot(*tapClip);
    }
}

void AudioManager::PlayCaptureSound() {
    if (allAudioGoToHell || !IsSfxEnabled()) {
        return;
    }
    if (Engine::AudioSource* sfx = SfxSource(); sfx != nullptr && tapClip) {
        sfx->PlayOneShot(*tapClip);
    }
}

void AudioManager::PlayButtonClickedSound(std::shared_ptr<Engine::AudioClip> clip) {
    if (allAudioGoToHell || !IsSfxEnabled()) {
        return;
    }
    // A null argument selects buttonClip. If that is null as well, the check below leaves the call
    // silent.
    const auto& chosen = clip ? clip : buttonClip;
    if (Engine::AudioSource* sfx = SfxSource(); sfx != nullptr && chosen) {
        sfx->PlayOneShot(*chosen);
    }
}

// --- music ---

void AudioManager::PlayMusic(float volume, std::shared_ptr<Engine::AudioClip> clip) {
    if (allAudioGoToHell || !IsMusicEnabled()) {
        return;
    }
    Engine::AudioSource* music = MusicSource();
    if (music == nullptr) {
        return;
    }
    if (volume != 0) {
        music->SetVolume(volume);
    }
    // The clip stays on the source after a pause or stop, which lets ResumeCurrentMusic continue
    // with the same track.
    music->clip = std::move(clip);
    music->loop = true;
    music->Play();
}

void AudioManager::PlayBackgroundMusic(float volume, std::shared_ptr<Engine::AudioClip> clip) {
    // The conditional builds a new shared_ptr: the argument is moved from, but bgClip is copied,
    // so the default stays available for later calls.
    PlayMusic(volume, clip ? std::move(clip) : bgClip);
}

void AudioManager::PlayGamePlayMusic(float volume, std::shared_ptr<Engine::AudioClip> clip) {
    PlayMusic(volume, clip ? std::move(clip) : gameplayBGClip);
}

void AudioManager::PauseBackGroundMusic() {
    // The music switch is not tested here, because SetMusicSetting has already stored it as off by
    // the time it calls this.
    if (Engine::AudioSource* music = MusicSource(); !allAudioGoToHell && music != nullptr) {
        music->Pause();
    }
}

void AudioManager::StopBackGroundMusic() {
    if (Engine::AudioSource* music = MusicSource(); !allAudioGoToHell && music != nullptr) {
        music->Stop();
    }
}

void AudioManager::ResumeCurrentMusic() {
    Engine::AudioSource* music = MusicSource();
    // A source that is already playing is left alone, so repeated calls do not restart the track.
    if (allAudioGoToHell || !IsMusicEnabled() || music == nullptr || music->IsPlaying()) {
        return;
    }
    if (music->clip) {
        music->Play();
    } else {
        PlayBackgroundMusic(0, nullptr);
    }
}

// --- downloaded story sounds ---

void AudioManager::PlayExtraSoundClip(std::shared_ptr<Engine::AudioClip> clip, bool repeat) {
    if (!IsMusicEnabled()) {
        return;
    }
    // A fade on a source at volume 0 would skip its loop and go straight to Stop, so music that is
    // already silent is not handed to it.
    if (Engine::AudioSource* music = MusicSource(); music != nullptr && music->volume > 0) {
        AudioSourceExtensions::FadeOut(music, this, EXTRA_FADE_DURATION);
    }
    // The fade is not awaited, so the extra clip can start while the music is still getting
    // quieter.
    Engine::StartTask(this, PlayExtra(std::move(clip), repeat), "AudioManager.PlayExtraSoundClip");
}

Engine::Task<void> AudioManager::PlayExtra(std::shared_ptr<Engine::AudioClip> clip, bool repeat) {
    Engine::AudioSource* extra = MusicExtraSource();
    if (extra == nullptr || !clip) {
        co_return;
    }
    extra->SetVolume(1);
    // Copied rather than moved, because the length is read from clip further down.
    extra->clip = clip;
    extra->loop = repeat;
    extra->Play();
    // A one-shot clip schedules no resume; the music then waits for another call, such as
    // StopAssetCacheSound. A repeating clip of 8 seconds asks for the music after 8 seconds.
    if (repeat) {
        co_await Engine::Delay(clip->Length());
        ResumeCurrentMusic();
    }
}

void AudioManager::StopAssetCacheSound() {
    if (Engine::AudioSource* extra = MusicExtraSource()) {
        AudioSourceExtensions::FadeOut(extra, this, EXTRA_FADE_DURATION);
    }
    // Runs without waiting for the fade above, so the returning music may overlap the end of the
    // story sound.
    ResumeCurrentMusic();
}

void AudioManager::PlayAssetCacheSound(const std::string& key, bool repeat) {
    AssetCache::Instance().PlayAudio(key, false, repeat);
}

// --- fades ---

namespace {

Engine::Task<void> Fade(Engine::Handle<Engine::AudioSource> channel, double duration) {
    Engine::AudioSource* source = channel.Get();
    if (source == nullptr) {
        co_return;
    }
    const float start = source->volume;
    // The handle is resolved again after each wait, since the source may have been destroyed in
    // the meantime.
    while ((source = channel.Get()) != nullptr && source->volume > 0) {
        // The step is based on the start volume, which makes the fade linear: from 0.8 over 0.5 s
        // with 0.1 s frames it is 0.16, about five frames. A duration of 0 or less takes the whole
        // volume in one step and avoids the division.
        double step = duration > 0 ? start * Engine::World::GetClock().DeltaTime() / duration : start;
        source->SetVolume(static_cast<float>(source->volume - step));
        co_await Engine::EndOfFrame();
    }
    if ((source = channel.Get()) != nullptr) {
        // Stopping comes before restoring the volume, so the sound is not heard again at full
        // strength and the next Play starts from the earlier level.
        source->Stop();
        source->SetVolume(start);
    }
}

}  // namespace

Engine::TaskHandle AudioSourceExtensions::FadeOut(Engine::AudioSource* channel, const Engine::Object* owner,
                                                  double duration) {
    if (channel == nullptr) {
        return {};
    }
    return Engine::StartTask(owner, Fade(Engine::Handle<Engine::AudioSource>(channel), duration), "FadeOut");
}

}  // namespace Orvanta::Helpers
