// Plain value types of the graphics layer: vectors, matrices, colours, materials,
// lights, and the numeric render and texture-stage states the game sets.
// The numbers are the ones the game's routines pass; backends map them.
#pragma once
#include <cstdint>

// 32 bytes: position, normal, one texture set. The layout of every mesh, of AVF
// records and of every array handed to the kernel libraries.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
};
static_assert(sizeof(MeshVertex) == 32, "MeshVertex must stay 32 bytes");

struct Vector2 {
    float x = 0, y = 0;
};
struct Vector3 {
    float x = 0, y = 0, z = 0;
};

// Row-vector convention: a point p becomes p * M; m[3][0..2] is the translation.
struct Matrix {
    float m[4][4] = {};
};

struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0;
};

enum class LightType : uint32_t { Point = 1, Spot = 2, Directional = 3 };

struct Light {
    LightType type = LightType::Point;
    ColorValue diffuse, specular, ambient;
    Vector3 position, direction;
    float range = 0, falloff = 0;
    float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
    float theta = 0, phi = 0;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

enum class TransformType : uint32_t { View = 2, Projection = 3, World = 256 };

enum class RenderState : uint32_t {
    ZEnable = 7,
    FillMode = 8,
    ShadeMode = 9,
    ZWriteEnable = 14,
    AlphaTestEnable = 15,
    SrcBlend = 19,
    DestBlend = 20,
    CullMode = 22,
    ZFunc = 23,
    AlphaRef = 24,
    AlphaFunc = 25,
    AlphaBlendEnable = 27,
    FogEnable = 28,
    SpecularEnable = 29,
    FogColor = 34,
    FogTableMode = 35,
    FogStart = 36,
    FogEnd = 37,
    FogDensity = 38,
    StencilEnable = 52,
    StencilFail = 53,
    StencilZFail = 54,
    StencilPass = 55,
    StencilFunc = 56,
    StencilRef = 57,
    StencilMask = 58,
    StencilWriteMask = 59,
    TextureFactor = 60,
    Lighting = 137,
    Ambient = 139,
    FogVertexMode = 140,
    ColorVertex = 141,
    NormalizeNormals = 143,
    PointSize = 154,
    PointSizeMin = 155,
    PointSpriteEnable = 156,
    PointScaleEnable = 157,
    PointScaleA = 158,
    PointScaleB = 159,
    PointScaleC = 160,
    MultisampleAntialias = 161,
    ScissorTestEnable = 174,
};

enum class TextureStageState : uint32_t {
    ColorOp = 1,
    ColorArg1 = 2,
    ColorArg2 = 3,
    AlphaOp = 4,
    AlphaArg1 = 5,
    AlphaArg2 = 6,
    TexCoordIndex = 11,
    AddressU = 13,
    AddressV = 14,
    MagFilter = 16,
    MinFilter = 17,
    MipFilter = 18,
};

// Values of the states above, by the numbers the game uses.
// clang-format off
namespace Blend { enum : uint32_t { Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5,
    InvSrcAlpha = 6, DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10 }; }
namespace Cmp { enum : uint32_t { Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5,
    NotEqual = 6, GreaterEqual = 7, Always = 8 }; }
namespace StencilOp { enum : uint32_t { Keep = 1, Zero = 2, Replace = 3, IncrSat = 4, DecrSat = 5,
    Invert = 6, Incr = 7, Decr = 8 }; }
namespace Cull { enum : uint32_t { None = 1, CW = 2, CCW = 3 }; }
namespace Shade { enum : uint32_t { Flat = 1, Gouraud = 2 }; }
namespace FogMode { enum : uint32_t { None = 0, Exp = 1, Exp2 = 2, Linear = 3 }; }
namespace TexOp { enum : uint32_t { Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4 }; }
namespace TexArg { enum : uint32_t { Diffuse = 0, Current = 1, Texture = 2 }; }
namespace TexFilter { enum : uint32_t { None = 0, Point = 1, Linear = 2 }; }

enum class PrimitiveType : uint32_t { PointList = 1, LineList = 2, LineStrip = 3,
    TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };

// Flexible vertex format bits.
namespace Fvf { enum : uint32_t { Xyz = 0x2, XyzRhw = 0x4, Normal = 0x10, Diffuse = 0x40,
    Specular = 0x80, Tex1 = 0x100, Mesh = Xyz | Normal | Tex1 /* 0x112 */,
    Screen = XyzRhw | Diffuse | Specular | Tex1 /* 0x1C4 */ }; }
// clang-format on

namespace ClearFlag {
enum : uint32_t { Target = 1, ZBuffer = 2, Stencil = 4 };
}

namespace Format {
enum : uint32_t { Unknown = 0, X8R8G8B8 = 22, R5G6B5 = 23, D24S8 = 75 };
}

namespace Behaviour {
enum : uint32_t { SoftwareVertexProcessing = 0x20, HardwareVertexProcessing = 0x40, PureDevice = 0x10 };
}

// Pre-transformed vertex for screen-space quads (Fvf::Screen).
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float tu, tv;
};
static_assert(sizeof(ScreenVertex) == 32, "ScreenVertex must stay 32 bytes");

// The largest back-buffer side a device is asked for: Mesa's render buffers go to
// 16384, and at 8192 x 8192 one 32-bit buffer is already 256 MB.
constexpr int kMaxBackBufferSide = 8192;

struct PresentParameters {
    uint32_t backBufferWidth = 0, backBufferHeight = 0;
    uint32_t backBufferFormat = Format::Unknown;
    uint32_t backBufferCount = 0;
    uint32_t multiSampleType = 0;
    uint32_t swapEffect = 0;
    void* deviceWindow = nullptr;
    bool windowed = false;
    bool enableAutoDepthStencil = false;
    uint32_t autoDepthStencilFormat = Format::Unknown;
    uint32_t flags = 0, refreshRate = 0, presentationInterval = 0;
};
