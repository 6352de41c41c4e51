#pragma once

#include <cstdint>

namespace ax::backend {

// Ids of the built-in programs, named after their shaders. A built-in program's type is its id;
// every custom program has the type CUSTOM_PROGRAM and the key of its shader names as id.
namespace ProgramType {
inline constexpr uint32_t POSITION_COLOR_LENGTH_TEXTURE = 0;
inline constexpr uint32_t POSITION_COLOR_TEXTURE_AS_POINTSIZE = 1;
inline constexpr uint32_t POSITION_COLOR = 2;
inline constexpr uint32_t POSITION_UCOLOR = 3;
inline constexpr uint32_t POSITION_TEXTURE = 4;
inline constexpr uint32_t POSITION_TEXTURE_COLOR = 5;
inline constexpr uint32_t POSITION_TEXTURE_COLOR_ALPHA_TEST = 6;
inline constexpr uint32_t LABEL_NORMAL = 7;
inline constexpr uint32_t LABEL_OUTLINE = 8;
inline constexpr uint32_t LABEL_DISTANCE_NORMAL = 9;
inline constexpr uint32_t LABEL_DISTANCE_OUTLINE = 10;
inline constexpr uint32_t LABEL_DISTANCE_GLOW = 11;
inline constexpr uint32_t LAYER_RADIAL_GRADIENT = 12;
inline constexpr uint32_t DUAL_SAMPLER = 13;
inline constexpr uint32_t DUAL_SAMPLER_GRAY = 14;
inline constexpr uint32_t GRAY_SCALE = 15;
inline constexpr uint32_t CAMERA_CLEAR = 16;
inline constexpr uint32_t PARTICLE_TEXTURE = 29;
inline constexpr uint32_t PARTICLE_COLOR = 30;
inline constexpr uint32_t QUAD_COLOR = 31;
inline constexpr uint32_t QUAD_TEXTURE = 32;
inline constexpr uint32_t HSV = 33;
inline constexpr uint32_t DUAL_SAMPLER_HSV = 34;
// Ids below this are built-in; their program states batch.
inline constexpr uint32_t BUILTIN_COUNT = 39;
inline constexpr uint32_t CUSTOM_PROGRAM = 4096;
}

// The ten built-in vertex layouts.
enum class VertexLayoutKind : int32_t {
    NONE = 0,
    POS = 1,
    POS_UV = 2,
    TEXTURED_VERTEX = 3,
    TEXTURED_VERTEX_2D = 4,
    POS_COLOR = 5,
    POS_BY_NAME = 6,
    POS_UV_COLOR_FLOAT = 7,
    POS_COLOR_FLOAT = 8,
    POS_UV_NORMAL = 9,
    COUNT = 10,
};

}
