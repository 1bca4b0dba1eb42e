/*
 * Checks the audio manager's music, extra and effects channels on a silent device, with time
 * passing only as frames are run. Tests read the state of a channel directly for music and extra
 * sounds, and the device's one-shot count for short effects. Three stored switches and a master
 * mute decide what may sound. The mute starts out on, so a test that wants music or effects clears
 * it first.
 */
#include <gtest/gtest.h>

#include "ContentHostFixture.h"
#include "content/AssetCache.h"
#include "content/AudioManager.h"
#include "engine/audio/Audio.h"

namespace Orvanta::Helpers {
namespace {

using Testing::ContentHostFixture;

class AudioTest : public ContentHostFixture {
protected:
    void SetUp() override {
        // The base class resets the world first, so the device is installed before the test
        // creates its audio manager.
        ContentHostFixture::SetUp();
        device = std::make_shared<Engine::SilentAudioDevice>();
        Engine::SetAudioDevice(device);
    }
    void TearDown() override {
        // The world goes while this test's device is still installed. A fresh device then replaces
        // it, so no count carries over into another test.
        ContentHostFixture::TearDown();
        Engine::SetAudioDevice(std::make_shared<Engine::SilentAudioDevice>());
    }
    static std::shared_ptr<Engine::AudioClip> Clip(double seconds) {
        // All clips share one path, so a rising number tells them apart; the first clip made gets
        // 1001.
        static uint64_t id = 1000;
        return std::make_shared<Engine::AudioClip>("clip.mp3", ++id, seconds);
    }

    // Kept by the test as well as the engine, so that OneShots() can be read.
    std::shared_ptr<Engine::SilentAudioDevice> device;
};

TEST_F(AudioTest, CreatesThreeChannelsAndSwitchesDefaultToOn) {
    AudioManager& audio = AudioManager::Instance();
    Engine::SceneObject& object = audio.GetSceneObject();
    EXPECT_EQ(object.Name(), "_AudioManager");
    ASSERT_EQ(object.ChildCount(), 3U);
    EXPECT_EQ(object.Child(0)->Name(), "bg music src");
    EXPECT_EQ(object.Child(1)->Name(), "bg music extra src");
    EXPECT_EQ(object.Child(2)->Name(), "sfx src");
    EXPECT_TRUE(audio.IsMusicEnabled());
    EXPECT_TRUE(audio.IsSfxEnabled());
    EXPECT_TRUE(audio.IsVibrationEnabled());
    EXPECT_TRUE(audio.allAudioGoToHell);

    audio.ToggleSfxSettings();
    audio.SetVibrationSetting(false);
    // The fallback 9 is neither on nor off, so reading 0 proves that the switch was really stored.
    EXPECT_EQ(settings->GetInt("_isSfxEnabled", 9), 0);
    EXPECT_EQ(settings->GetInt("_isVibrationEnabled", 9), 0);
    settings->SetInt("_isAudioEnabled", 2);  // only 1 means on
    EXPECT_FALSE(audio.IsMusicEnabled());
}

TEST_F(AudioTest, MusicSwitchStoresAndPausesOnce) {
    AudioManager& audio = AudioManager::Instance();
    // Without this the master mute would keep the music from starting at all.
    audio.allAudioGoToHell = false;
    audio.PlayBackgroundMusic(0.6f, Clip(10));
    ASSERT_TRUE(audio.MusicSource()->IsPlaying());
    EXPECT_FLOAT_EQ(audio.MusicSource()->volume, 0.6f);

    audio.SetMusicSetting(false);
    EXPECT_FALSE(audio.MusicSource()->IsPlaying());
    audio.MusicSource()->Play();  // playing again by other means: a second, unchanged switch leaves it alone
    audio.SetMusicSetting(false);
    EXPECT_TRUE(audio.MusicSource()->IsPlaying());
    EXPECT_EQ(settings->GetInt("_isAudioEnabled", 9), 0);

    audio.MusicSource()->Stop();
    // The clip stays on the channel after Stop, which is what lets the switch start it again.
    audio.SetMusicSetting(true);
    EXPECT_TRUE(audio.MusicSource()->IsPlaying()) << "enabling resumes the current music";
}

TEST_F(AudioTest, MasterMuteSilencesMusicAndEffectsButNotTheExtraChannel) {
    AudioManager& audio = AudioManager::Instance();
    audio.tapClip = Clip(0.1);
    audio.buttonClip = Clip(0.1);
    audio.PlayBackgroundMusic(0.5f, Clip(10));
    // True lets the tap sound through when effects are switched off, but not through the master
    // mute, which is still on here.
    audio.PlayTapSound(true);
    audio.PlayButtonClickedSound();
    audio.PlayCaptureSound();
    EXPECT_FALSE(audio.MusicSource()->IsPlaying());
    EXPECT_EQ(device->OneShots(), 0);

    // The extra channel ignores the master mute but follows the music switch, as the second
    // attempt below shows.
    audio.PlayExtraSoundClip(Clip(3), false);
    EXPECT_TRUE(audio.MusicExtraSource()->IsPlaying());
    EXPECT_FLOAT_EQ(audio.MusicExtraSource()->volume, 1.0f);

    audio.MusicExtraSource()->Stop();
    audio.SetMusicSetting(false);
    audio.PlayExtraSoundClip(Clip(3), false);
    EXPECT_FALSE(audio.MusicExtraSource()->IsPlaying()) << "music off: no extra sound";

    audio.allAudioGoToHell = false;
    audio.PlayTapSound(false);
    audio.PlayButtonClickedSound();
    // One tap and one button sound. With effects off the count stays at 2, until the forced tap
    // brings it to 3.
    EXPECT_EQ(device->OneShots(), 2);
    audio.SetSfxSetting(false);
    audio.PlayTapSound(false);
    audio.PlayButtonClickedSound();
    EXPECT_EQ(device->OneShots(), 2);
    audio.PlayTapSound(true);
    EXPECT_EQ(device->OneShots(), 3);
}

TEST_F(AudioTest, FadeOutReachesZeroInHalfASecondAndRestoresTheVolume) {
    AudioManager& audio = AudioManager::Instance();
    Engine::AudioSource* channel = audio.MusicExtraSource();
    channel->clip = Clip(10);
    channel->SetVolume(0.8f);
    channel->Play();
    Engine::World::RunFrames(1);
    // Needs a running object to carry the fade over the frames; the manager serves as that here.
    AudioSourceExtensions::FadeOut(channel, &audio, 0.5);
    int frames = 0;
    // The frame limit ends the loop if the fade never stops the channel, so a failure shows up as
    // a failed check and not as a hang.
    while (channel->IsPlaying() && frames < 100) {
        // The first pass comes before any further frame, so the fade must already lower the volume
        // within the call that starts it.
        EXPECT_LT(channel->volume, 0.8f);
        Engine::World::RunFrames(1);
        ++frames;
    }
    EXPECT_FALSE(channel->IsPlaying());
    // Half a second at 60 frames per second is 30 frames, with one frame allowed either way.
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 31) << "about 0.5 s at 60 frames per second";
    // The old volume returns once the channel has stopped; otherwise the next sound on it would be
    // silent.
    EXPECT_FLOAT_EQ(channel->volume, 0.8f);
}

TEST_F(AudioTest, LoopingExtraSoundResumesTheMusicAfterOneClipLength) {
    AudioManager& audio = AudioManager::Instance();
    audio.allAudioGoToHell = false;
    audio.PlayBackgroundMusic(0.8f, Clip(60));
    // The extra sound loops on, but the music waits for just one clip length. The checks fall at
    // 1.0 s, 1.9 s and 2.1 s, on both sides of the clip's 2 s.
    audio.PlayExtraSoundClip(Clip(2), true);
    EXPECT_TRUE(audio.MusicExtraSource()->IsPlaying());
    EXPECT_TRUE(audio.MusicExtraSource()->loop);

    Engine::World::RunFor(1.0);
    EXPECT_FALSE(audio.MusicSource()->IsPlaying()) << "faded out and stopped";
    // The fade has put the volume back already, so the music resumes at its own level.
    EXPECT_FLOAT_EQ(audio.MusicSource()->volume, 0.8f);
    Engine::World::RunFor(0.9);
    EXPECT_FALSE(audio.MusicSource()->IsPlaying());
    Engine::World::RunFor(0.2);
    EXPECT_TRUE(audio.MusicSource()->IsPlaying()) << "resumed after the clip's 2 s";
    EXPECT_TRUE(audio.MusicExtraSource()->IsPlaying());
}

TEST_F(AudioTest, CachedSoundsPlayThroughTheExtraChannel) {
    http.Answer("http://cdn.example/call.mp3", {.body = "sound"});
    std::optional<bool> done;
    AssetCache::Instance().EnqueueOneResAndWait("call", "http://cdn.example/call.mp3",
                                                [&](bool ok) { done = ok; });
    Engine::World::RunUntil([&] { return done.has_value(); }, 5);
    AudioManager& audio = AudioManager::Instance();
    audio.PlayAssetCacheSound("call", false);
    // An unknown key must leave the sound already playing alone.
    audio.PlayAssetCacheSound("unknown", false);
    Engine::World::RunFrames(2);
    EXPECT_TRUE(audio.MusicExtraSource()->IsPlaying());
    audio.StopAssetCacheSound();
    // The channel is checked after 0.6 s, not at once, which leaves room for a fade of half a
    // second.
    Engine::World::RunFor(0.6);
    EXPECT_FALSE(audio.MusicExtraSource()->IsPlaying());

    // As gameplay music: nothing for an empty key or while muted; the file's clip once the mute is off.
    AssetCache::Instance().PlayAudio("", true, false);
    AssetCache::Instance().PlayAudio("call", true, false);
    // Playing from the cache is given two frames to take effect before the channel is checked,
    // here and in the other checks.
    Engine::World::RunFrames(2);
    EXPECT_FALSE(audio.MusicSource()->IsPlaying());
    audio.allAudioGoToHell = false;
    AssetCache::Instance().PlayAudio("call", true, false);
    Engine::World::RunFrames(2);
    ASSERT_TRUE(audio.MusicSource()->IsPlaying());
    EXPECT_TRUE(audio.MusicSource()->loop);
    // The clip comes from the cached file, whose name is the digest of the address and not the key
    // "call".
    EXPECT_TRUE(
        audio.MusicSource()->clip->Path().ends_with(AssetCache::GenMD5("http://cdn.example/call.mp3")));
}

}  // namespace
}  // namespace Orvanta::Helpers
