#pragma once
// Every engine test starts from an empty world on the fixed-step clock, and leaves one behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/World.h"

namespace Orvanta::Engine::Testing {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { World::Reset(); }
    void TearDown() override { World::Reset(); }

    static double Now() { return World::GetClock().Time(); }
    static uint64_t Frame() { return World::GetClock().FrameCount(); }

    // Outlives the objects of a test: TearDown's Reset still runs their OnDisable/OnDestroy.
    std::vector<std::string> journal;
};

// Writes "<label>.<Hook>" into a shared journal for every lifecycle hook.
class Recorder : public Cloneable<Recorder> {
public:
    Recorder(std::vector<std::string>* journal, std::string label)
        : journal_(journal), label_(std::move(label)) {}

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }

private:
    void Note(const char* hook) { journal_->push_back(label_ + "." + hook); }
    std::vector<std::string>* journal_;
    std::string label_;
};

}  // namespace Orvanta::Engine::Testing
