/*
 * The operators work component by component and return new values without clamping, so a blend
 * written as a + (b - a) * s follows s outside 0..1 as well.
 */
#pragma once
// Small value types shared by the engine and the layers above: 2-D and 3-D vectors (positions, anchors,
// scales, sizes) and RGBA colours (components 0..1). Plain aggregates; tweens interpolate them.

#include <cmath>

namespace Orvanta::Engine {

struct Vec2 {
    float x = 0;
    float y = 0;

    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator*(float s, Vec2 a) { return a * s; }
    // Exact comparison with no tolerance, so values reached by different arithmetic may differ in
    // the last bit.
    friend constexpr bool operator==(Vec2 a, Vec2 b) = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;

    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator*(float s, Vec3 a) { return a * s; }
    friend constexpr bool operator==(Vec3 a, Vec3 b) = default;
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

// A default colour is opaque white, unlike the vectors, which start at zero.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;

    // Sums may leave 0..1: 0.8 + 0.5 gives 1.3, and the difference taken in a blend may be
    // negative.
    friend constexpr Color operator+(Color p, Color q) {
        return {p.r + q.r, p.g + q.g, p.b + q.b, p.a + q.a};
    }
    friend constexpr Color operator-(Color p, Color q) {
        return {p.r - q.r, p.g - q.g, p.b - q.b, p.a - q.a};
    }
    // Alpha is scaled too, so opaque white times 0.5 is half-transparent grey.
    friend constexpr Color operator*(Color p, float s) { return {p.r * s, p.g * s, p.b * s, p.a * s}; }
    friend constexpr Color operator*(float s, Color p) { return p * s; }
    friend constexpr bool operator==(Color p, Color q) = default;
};

}  // namespace Orvanta::Engine
