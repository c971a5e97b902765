// Pixel-format conversions for display: the viewer's per-frame hot path.
//
// The inner loops work on 16 pixels at a time with the compiler's vector types;
// on x86-64 they are also built for SSE4.2 and AVX2 and picked at load time.

#include "image.h"
#include "image_parallel.h"
#include "image_rows.h"

#include <pfnc.h>

#include <algorithm>
#include <atomic>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

// The 32-byte vectors below never cross a library boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace trelvik {

namespace {

using u8x16 = std::uint8_t __attribute__((vector_size(16)));
using u16x8 = std::uint16_t __attribute__((vector_size(16)));
using u16x16 = std::uint16_t __attribute__((vector_size(32)));

// Lanes of two vectors picked by constant indices (GCC and clang name this differently).
#if defined(__clang__)
#define SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define SHUFFLE(a, b, ...) __builtin_shuffle(a, b, decltype(a){__VA_ARGS__})
#endif

// Where the build allows target clones (the top-level CMakeLists.txt says where).
#ifdef LUMIVEX_TARGET_CLONES
#define TRELVIK_HOT __attribute__((target_clones("avx2", "sse4.2", "default")))
#else
#define TRELVIK_HOT
#endif

inline u8x16 load16(const std::uint8_t *p)
{
    u8x16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline u8x16 narrow(u16x16 v) { return __builtin_convertvector(v, u8x16); }

// Writes 16 pixels blue, green, red, 0xFF.
inline void storeBgra(std::uint8_t *out, u8x16 b, u8x16 g, u8x16 r)
{
    const u8x16 a = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#define LO 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23
#define HI 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31
    const u16x8 bgLo = (u16x8)SHUFFLE(b, g, LO);
    const u16x8 bgHi = (u16x8)SHUFFLE(b, g, HI);
    const u16x8 raLo = (u16x8)SHUFFLE(r, a, LO);
    const u16x8 raHi = (u16x8)SHUFFLE(r, a, HI);
#undef LO
#undef HI
#define LO 0, 8, 1, 9, 2, 10, 3, 11
#define HI 4, 12, 5, 13, 6, 14, 7, 15
    const u16x8 o0 = SHUFFLE(bgLo, raLo, LO);
    const u16x8 o1 = SHUFFLE(bgLo, raLo, HI);
    const u16x8 o2 = SHUFFLE(bgHi, raHi, LO);
    const u16x8 o3 = SHUFFLE(bgHi, raHi, HI);
#undef LO
#undef HI
    std::memcpy(out, &o0, 16);
    std::memcpy(out + 16, &o1, 16);
    std::memcpy(out + 32, &o2, 16);
    std::memcpy(out + 48, &o3, 16);
}

inline std::size_t reflect(std::int64_t i, std::size_t n)
{
    if (i < 0)
        return std::min<std::size_t>(std::size_t(-i), n - 1);
    if (std::size_t(i) >= n)
        return n >= 2 ? std::size_t(2 * std::int64_t(n) - 2 - i) : 0;
    return std::size_t(i);
}

// One pixel of a bilinear demosaic, any column (borders mirrored).
inline void demosaicPixel(const std::uint8_t *up, const std::uint8_t *cur, const std::uint8_t *dn,
                          std::size_t x, std::size_t w, bool redRow, bool greenFirst,
                          std::uint8_t *out)
{
    const std::size_t xl = reflect(std::int64_t(x) - 1, w);
    const std::size_t xr = reflect(std::int64_t(x) + 1, w);
    const auto avg = [](unsigned a, unsigned b) { return (a + b + 1) >> 1; };
    const unsigned c = cur[x];
    const unsigned h2 = avg(cur[xl], cur[xr]);
    const unsigned v2 = avg(up[x], dn[x]);
    const bool green = ((x & 1) == 0) == greenFirst;
    unsigned own, g, other;
    if (green) {
        own = h2;
        g = c;
        other = v2;
    } else {
        own = c;
        g = avg(h2, v2);
        other = avg(avg(up[xl], up[xr]), avg(dn[xl], dn[xr]));
    }
    out[0] = std::uint8_t(redRow ? other : own);
    out[1] = std::uint8_t(g);
    out[2] = std::uint8_t(redRow ? own : other);
    out[3] = 0xFF;
}

// Rounded-up mean of two bytes, lane by lane: (a + b + 1) >> 1 without widening.
inline u8x16 average(u8x16 a, u8x16 b)
{
#if defined(__SSE2__)
    return (u8x16)_mm_avg_epu8((__m128i)a, (__m128i)b);
#else
    return (a | b) - ((a ^ b) >> 1);
#endif
}

// One output row of a bilinear demosaic from three 8-bit mosaic rows (the rows above
// and below already mirrored at the image's edges). The vector path takes the mean of
// four samples as the mean of two pair means, which can round up by one step.
TRELVIK_HOT
void demosaicRow(const std::uint8_t *up, const std::uint8_t *cur, const std::uint8_t *dn,
                 std::uint8_t *out, std::size_t w, bool redRow, bool greenFirst)
{
    std::size_t x = 0;
    for (; x < w && x < 2; ++x)
        demosaicPixel(up, cur, dn, x, w, redRow, greenFirst, out + 4 * x);

    // Lanes that hold a red or blue sample (chunks start at even columns).
    u8x16 colourSite;
    for (int i = 0; i < 16; ++i)
        colourSite[i] = (((i & 1) == 0) != greenFirst) ? 0xFF : 0;

    for (; x + 16 < w; x += 16) {
        const u8x16 c = load16(cur + x);
        const u8x16 h2 = average(load16(cur + x - 1), load16(cur + x + 1));
        const u8x16 v2 = average(load16(up + x), load16(dn + x));
        const u8x16 cross = average(h2, v2);
        const u8x16 diag = average(average(load16(up + x - 1), load16(up + x + 1)),
                                   average(load16(dn + x - 1), load16(dn + x + 1)));
        const u8x16 own = (c & colourSite) | (h2 & ~colourSite);
        const u8x16 g = (cross & colourSite) | (c & ~colourSite);
        const u8x16 other = (diag & colourSite) | (v2 & ~colourSite);
        if (redRow)
            storeBgra(out + 4 * x, other, g, own);
        else
            storeBgra(out + 4 * x, own, g, other);
    }
    for (; x < w; ++x)
        demosaicPixel(up, cur, dn, x, w, redRow, greenFirst, out + 4 * x);
}

TRELVIK_HOT
void greyToBgra(const std::uint8_t *src, std::uint8_t *out, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const u8x16 v = load16(src + i);
        storeBgra(out + 4 * i, v, v, v);
    }
    for (; i < n; ++i) {
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = src[i];
        out[4 * i + 3] = 0xFF;
    }
}

void rgbToBgra(const std::uint8_t *src, std::uint8_t *out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        out[4 * i] = src[3 * i + 2];
        out[4 * i + 1] = src[3 * i + 1];
        out[4 * i + 2] = src[3 * i];
        out[4 * i + 3] = 0xFF;
    }
}

// n 16-bit samples at src, which need not be aligned for 16-bit loads.
TRELVIK_HOT
void words16To8(const std::uint8_t *src, std::uint8_t *out, std::size_t n, unsigned shift)
{
    std::size_t i = 0;
    const u16x16 limit = {255, 255, 255, 255, 255, 255, 255, 255,
                          255, 255, 255, 255, 255, 255, 255, 255};
    for (; i + 16 <= n; i += 16) {
        u16x16 v;
        std::memcpy(&v, src + 2 * i, sizeof v);
        v >>= shift;
        v = v > limit ? limit : v;
        const u8x16 r = narrow(v);
        std::memcpy(out + i, &r, 16);
    }
    for (; i < n; ++i) {
        std::uint16_t word;
        std::memcpy(&word, src + 2 * i, sizeof word);
        const unsigned v = unsigned(word) >> shift;
        out[i] = std::uint8_t(v > 255 ? 255 : v);
    }
}

// Packed 12-bit: pixel 2k in bytes 3k (bits 11..4) and the low nibble of 3k+1
// (bits 3..0); pixel 2k+1 in the high nibble of 3k+1 (bits 3..0) and 3k+2 (bits 11..4).
TRELVIK_HOT
void packed12To8(const std::uint8_t *src, std::uint8_t *out, std::size_t n)
{
    std::size_t i = 0;
    // 16 pixels from 24 bytes: two overlapping 16-byte loads.
    for (; i + 16 <= n; i += 16) {
        const std::uint8_t *p = src + i / 2 * 3;
        const u8x16 v = SHUFFLE(load16(p), load16(p + 8), 0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15,
                                16 + 9, 16 + 10, 16 + 12, 16 + 13, 16 + 15);
        std::memcpy(out + i, &v, 16);
    }
    for (; i < n; ++i)
        out[i] = src[i / 2 * 3 + ((i & 1) ? 2 : 0)];
}

// Eight packed pixels (12 bytes at p, 16 readable) to 16-bit words shifted left by 4.
inline u16x8 unpack8Words(const std::uint8_t *p)
{
    // Each pair's bytes gathered to (b1, b0, b1, b2): the even word is b0:b1<<4, the odd b2:b1&0xF0.
    const u16x8 evenLane = {0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0};
    const u8x16 bytes = load16(p);
    const u16x8 w = (u16x8)SHUFFLE(bytes, bytes, 1, 0, 1, 2, 4, 3, 4, 5, 7, 6, 7, 8, 10, 9, 10, 11);
    const u16x8 even = ((w << 4) & 0x00F0) | (w & 0xFF00);
    const u16x8 odd = w & 0xFFF0;
    return (even & evenLane) | (odd & ~evenLane);
}

TRELVIK_HOT
void packed12To16(const std::uint8_t *src, std::uint16_t *out, std::size_t n)
{
    std::size_t i = 0;
    const std::size_t bytes = (n * 3 + 1) / 2;
    for (; i + 16 <= n && i / 2 * 3 + 28 <= bytes; i += 16) {
        const std::uint8_t *p = src + i / 2 * 3;
        const u16x8 a = unpack8Words(p);
        const u16x8 b = unpack8Words(p + 12);
        std::memcpy(out + i, &a, 16);
        std::memcpy(out + i + 8, &b, 16);
    }
    for (; i < n; ++i) {
        const std::uint8_t *p = src + i / 2 * 3;
        const std::uint16_t v = (i & 1) ? std::uint16_t((p[2] << 8) | (p[1] & 0xF0))
                                        : std::uint16_t((p[0] << 8) | ((p[1] << 4) & 0xF0));
        std::memcpy(out + i, &v, 2);
    }
}

// The source checks shared by every conversion.
std::int32_t checkSource(const ImageView &src, PixelLayout &layout, std::uint64_t &pixels)
{
    if (!src.data || src.width == 0 || src.height == 0)
        return imagecode::InvalidParameter;
    if (!describePixelFormat(src.pixelFormat, layout))
        return imagecode::InvalidParameter;
    const std::uint64_t need = imageBytes(layout, src.width, src.height);
    if (need == 0 || need > SIZE_MAX || src.size < need)
        return imagecode::InvalidParameter;
    pixels = src.width * src.height;
    return imagecode::Success;
}

std::int32_t checkDestination(const void *dst, std::uint64_t dstSize, std::uint64_t pixels,
                              std::uint64_t bytesPerPixel)
{
    if (!dst)
        return imagecode::InvalidParameter;
    std::uint64_t need = 0;
    if (__builtin_mul_overflow(pixels, bytesPerPixel, &need) || dstSize < need)
        return imagecode::BufferTooSmall;
    return imagecode::Success;
}

// The checks of every conversion: a displayable source of a layout that `accepts`
// takes, covered by its size, and a destination of bytesPerPixel a pixel.
template <typename Accepts>
std::int32_t checkConversion(const ImageView &src, const void *dst, std::uint64_t dstSize,
                             std::uint64_t bytesPerPixel, Accepts accepts, PixelLayout &layout,
                             std::uint64_t &pixels)
{
    std::int32_t rc = checkSource(src, layout, pixels);
    if (rc == imagecode::Success && !accepts(layout))
        rc = imagecode::InvalidParameter;
    if (rc == imagecode::Success)
        rc = checkDestination(dst, dstSize, pixels, bytesPerPixel);
    return rc;
}

} // namespace

std::uint64_t standardPixelFormat(std::uint64_t code)
{
    if (code > 0xFFF)
        return code;
    const unsigned kind = (code >> 8) & 0xF;
    const unsigned order = (code >> 4) & 0xF;
    const unsigned depth = code & 0xF;
    static const std::uint64_t mono[] = {0, pfnc::Mono8, pfnc::Mono10, pfnc::Mono12,
                                         0, pfnc::Mono16};
    static const std::uint64_t bayer[4][6] = {
        {0, pfnc::BayerGR8, pfnc::BayerGR10, pfnc::BayerGR12, 0, pfnc::BayerGR16},
        {0, pfnc::BayerRG8, pfnc::BayerRG10, pfnc::BayerRG12, 0, pfnc::BayerRG16},
        {0, pfnc::BayerGB8, pfnc::BayerGB10, pfnc::BayerGB12, 0, pfnc::BayerGB16},
        {0, pfnc::BayerBG8, pfnc::BayerBG10, pfnc::BayerBG12, 0, pfnc::BayerBG16},
    };
    if (depth > 5)
        return code;
    std::uint64_t result = 0;
    if (kind == 1 && order == 0)
        result = mono[depth];
    else if (kind == 3 && order >= 1 && order <= 4)
        result = bayer[order - 1][depth];
    return result ? result : code;
}

bool describePixelFormat(std::uint64_t code, PixelLayout &layout)
{
    code = standardPixelFormat(code);
    layout = PixelLayout();
    switch (code) {
    case pfnc::Mono8:
        layout.bits = 8;
        return true;
    case pfnc::Mono10:
        layout.bits = 10;
        return true;
    case pfnc::Mono12:
        layout.bits = 12;
        return true;
    case pfnc::Mono16:
        layout.bits = 16;
        return true;
    case pfnc::Mono12Packed:
        layout.bits = 12;
        layout.packed = true;
        return true;
    case PixelFormatRgb24:
        layout.kind = PixelLayout::Rgb;
        return true;
    default:
        break;
    }
    // Bayer orders GR, RG, GB, BG at 8, 10, 12, 16 bits and 12 bits packed.
    int order = -1;
    if (code >= pfnc::BayerGR8 && code <= pfnc::BayerBG8) {
        order = int(code - pfnc::BayerGR8);
        layout.bits = 8;
    } else if (code >= pfnc::BayerGR10 && code <= pfnc::BayerBG10) {
        order = int(code - pfnc::BayerGR10);
        layout.bits = 10;
    } else if (code >= pfnc::BayerGR12 && code <= pfnc::BayerBG12) {
        order = int(code - pfnc::BayerGR12);
        layout.bits = 12;
    } else if (code >= pfnc::BayerGR16 && code <= pfnc::BayerBG16) {
        order = int(code - pfnc::BayerGR16);
        layout.bits = 16;
    } else if (code >= pfnc::BayerGR12Packed && code <= pfnc::BayerBG12Packed) {
        order = int(code - pfnc::BayerGR12Packed);
        layout.bits = 12;
        layout.packed = true;
    }
    if (order < 0)
        return false;
    layout.kind = PixelLayout::Bayer;
    // GR: G R / B G;  RG: R G / G B;  GB: G B / R G;  BG: B G / G R.
    layout.redRowFirst = order <= 1;
    layout.greenFirst = order == 0 || order == 2;
    return true;
}

std::uint64_t imageBytes(const PixelLayout &layout, std::uint64_t width, std::uint64_t height)
{
    std::uint64_t pixels = 0;
    if (__builtin_mul_overflow(width, height, &pixels) || pixels > (UINT64_MAX / 4))
        return 0;
    if (layout.packed)
        return (pixels * 3 + 1) / 2;
    if (layout.kind == PixelLayout::Rgb)
        return pixels * 3;
    return layout.bits == 8 ? pixels : pixels * 2;
}

const std::uint8_t *MosaicRows::row(std::int64_t y)
{
    const std::size_t ry = reflect(y, height_);
    if (layout_.bits == 8 && !layout_.packed)
        return src_.data + ry * width_;
    const int slot = int(ry % 3);
    std::uint8_t *dst = scratch() + std::size_t(slot) * width_;
    if (loaded_[slot] == std::int64_t(ry))
        return dst;
    loaded_[slot] = std::int64_t(ry);
    const std::size_t first = ry * width_;
    if (layout_.packed) {
        // A row of packed samples can start in the middle of a three-byte pair.
        std::size_t x = 0;
        if (first & 1) {
            dst[0] = src_.data[first / 2 * 3 + 2];
            x = 1;
        }
        packed12To8(src_.data + (first + x) / 2 * 3, dst + x, width_ - x);
    } else {
        words16To8(src_.data + 2 * first, dst, width_, layout_.bits - 8);
    }
    return dst;
}

MosaicRows::MosaicRows(const ImageView &src, const PixelLayout &layout)
    : src_(src), layout_(layout), width_(std::size_t(src.width)), height_(std::size_t(src.height))
{}

std::uint8_t *MosaicRows::scratch()
{
    thread_local std::unique_ptr<std::uint8_t[]> buffer;
    thread_local std::size_t capacity = 0;
    if (capacity < 3 * width_) {
        buffer.reset(new std::uint8_t[3 * width_]);
        capacity = 3 * width_;
    }
    return buffer.get();
}

bool MosaicRows::valid() const
{
    if (layout_.bits == 8 && !layout_.packed)
        return true;
    try {
        const_cast<MosaicRows *>(this)->scratch();
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void demosaicToBgra(MosaicRows &rows, std::uint8_t *out, std::int64_t firstRow, std::int64_t endRow)
{
    const PixelLayout &layout = rows.layout();
    const std::size_t w = rows.width();
    for (std::int64_t y = firstRow; y < endRow; ++y) {
        const std::uint8_t *up = rows.row(y - 1);
        const std::uint8_t *cur = rows.row(y);
        const std::uint8_t *dn = rows.row(y + 1);
        const bool odd = y & 1;
        demosaicRow(up, cur, dn, out + std::size_t(y - firstRow) * w * 4, w,
                    layout.redRowFirst != odd, layout.greenFirst != odd);
    }
}

namespace {

// Frames from about one Mpixel on are split over the worker pool.
constexpr std::size_t PixelsForThreads = std::size_t(1) << 20;

template <typename Work>
void inSlices(std::size_t count, std::size_t grain, std::size_t minimumForThreads, const Work &work)
{
    parallelSlices(
        count, grain, minimumForThreads,
        [](void *context, std::size_t begin, std::size_t end) {
            (*static_cast<const Work *>(context))(begin, end);
        },
        const_cast<Work *>(&work));
}

// Converts rows [begin, end) of a mono or Bayer image to BGRA; false when the scratch
// rows cannot be had.
bool mosaicSliceToBgra(const ImageView &src, const PixelLayout &layout, std::uint8_t *dst,
                       std::size_t begin, std::size_t end)
{
    try {
        MosaicRows rows(src, layout);
        const std::size_t w = rows.width();
        if (layout.kind == PixelLayout::Bayer) {
            demosaicToBgra(rows, dst + begin * w * 4, std::int64_t(begin), std::int64_t(end));
        } else {
            for (std::size_t y = begin; y < end; ++y)
                greyToBgra(rows.row(std::int64_t(y)), dst + y * w * 4, w);
        }
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace

std::int32_t convertToBgra(std::uint8_t *dst, std::uint64_t dstSize, const ImageView &src)
{
    PixelLayout layout;
    std::uint64_t pixels = 0;
    const auto any = [](const PixelLayout &) { return true; };
    if (std::int32_t rc = checkConversion(src, dst, dstSize, 4, any, layout, pixels))
        return rc;
    if (layout.kind == PixelLayout::Rgb) {
        rgbToBgra(src.data, dst, std::size_t(pixels));
        return imagecode::Success;
    }
    std::atomic<bool> failed{false};
    inSlices(std::size_t(src.height), 1, PixelsForThreads / std::size_t(src.width) + 1,
             [&](std::size_t begin, std::size_t end) {
                 if (!mosaicSliceToBgra(src, layout, dst, begin, end))
                     failed = true;
             });
    return failed ? imagecode::OutOfMemory : imagecode::Success;
}

std::int32_t convert16To8(std::uint8_t *dst, std::uint64_t dstSize, const ImageView &src)
{
    PixelLayout layout;
    std::uint64_t pixels = 0;
    const auto inWords = [](const PixelLayout &l) {
        return !l.packed && l.bits > 8 && l.kind != PixelLayout::Rgb;
    };
    if (std::int32_t rc = checkConversion(src, dst, dstSize, 1, inWords, layout, pixels))
        return rc;
    inSlices(std::size_t(pixels), 64, PixelsForThreads, [&](std::size_t begin, std::size_t end) {
        words16To8(src.data + 2 * begin, dst + begin, end - begin, layout.bits - 8);
    });
    return imagecode::Success;
}

std::int32_t convert12PackedTo8(std::uint8_t *dst, std::uint64_t dstSize, const ImageView &src)
{
    PixelLayout layout;
    std::uint64_t pixels = 0;
    const auto packed = [](const PixelLayout &l) { return l.packed; };
    if (std::int32_t rc = checkConversion(src, dst, dstSize, 1, packed, layout, pixels))
        return rc;
    // Slices start at even pixels, so at the start of a three-byte pair.
    inSlices(std::size_t(pixels), 64, PixelsForThreads, [&](std::size_t begin, std::size_t end) {
        packed12To8(src.data + begin / 2 * 3, dst + begin, end - begin);
    });
    return imagecode::Success;
}

std::int32_t convert12PackedTo16(std::uint16_t *dst, std::uint64_t dstSize, const ImageView &src)
{
    PixelLayout layout;
    std::uint64_t pixels = 0;
    const auto packed = [](const PixelLayout &l) { return l.packed; };
    if (std::int32_t rc = checkConversion(src, dst, dstSize, 2, packed, layout, pixels))
        return rc;
    inSlices(std::size_t(pixels), 64, PixelsForThreads, [&](std::size_t begin, std::size_t end) {
        packed12To16(src.data + begin / 2 * 3, dst + begin, end - begin);
    });
    return imagecode::Success;
}

} // namespace trelvik
