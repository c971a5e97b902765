// Image files: PNG (zlib), BMP and RAW, written through a temporary file that
// replaces the target only once it is complete.

#include "atomicfile.h"
#include "image.h"
#include "image_rows.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <vector>

namespace trelvik {

namespace {

// Writes most significant byte first, the order PNG uses for lengths, sizes and CRCs: 13 becomes
// 00 00 00 0D.
void putBe32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// Least significant byte first, as BMP headers need: 54 becomes 36 00 00 00.
void putLe32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

void putLe16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

// Supplies the image row by row as 8-bit grey or as 8-bit colour.
class RowSource
{
public:
    // Holds the view and layout by value and builds rows_ from them; prepare must be called and
    // checked before any fill.
    RowSource(const ImageView &src, const PixelLayout &layout)
        : src_(src), layout_(layout), rows_(src, layout), width_(std::size_t(src.width))
    {}

    bool colour() const { return layout_.kind != PixelLayout::Mono; }
    // Bytes in an output row. Every layout other than Mono, Bayer included, gives three channels:
    // width 640 gives 1920 in colour and 640 in grey.
    std::size_t rowBytes() const { return colour() ? width_ * 3 : width_; }

    // Only a Bayer image needs the scratch row of four bytes a pixel; a failed allocation, or
    // rows_ reporting invalid, gives false.
    bool prepare()
    {
        try {
            if (layout_.kind == PixelLayout::Bayer)
                bgra_.resize(width_ * 4);
            return rows_.valid();
        } catch (const std::bad_alloc &) {
            return false;
        }
    }

    // Row y as grey, or as colour in the order blue, green, red when bgr, else red, green, blue.
    void fill(std::int64_t y, std::uint8_t *out, bool bgr)
    {
        if (layout_.kind == PixelLayout::Mono) {
            std::memcpy(out, rows_.row(y), width_);
            return;
        }
        // Rgb rows are read straight from the view, width times 3 bytes apart, and are swapped per
        // pixel only when blue must come first.
        if (layout_.kind == PixelLayout::Rgb) {
            const std::uint8_t *in = src_.data + std::size_t(y) * width_ * 3;
            if (!bgr) {
                std::memcpy(out, in, width_ * 3);
                return;
            }
            for (std::size_t x = 0; x < width_; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
            return;
        }
        // Demosaics just row y into BGRA. first picks byte 0 or 2, so bgr gives B,G,R and
        // otherwise R,G,B; the alpha byte is dropped.
        demosaicToBgra(rows_, bgra_.data(), y, y + 1);
        const int first = bgr ? 0 : 2;
        for (std::size_t x = 0; x < width_; ++x) {
            out[3 * x] = bgra_[4 * x + first];
            out[3 * x + 1] = bgra_[4 * x + 1];
            out[3 * x + 2] = bgra_[4 * x + 2 - first];
        }
    }

private:
    ImageView src_;
    PixelLayout layout_;
    MosaicRows rows_;
    std::size_t width_;
    std::vector<std::uint8_t> bgra_;
};

// Frames one PNG chunk: big-endian length, four-letter type, data, then a CRC-32 over type and
// data but not the length. With size 0, as for IEND, no data is written and only the type enters
// the CRC.
void pngChunk(AtomicFile &file, const char *type, const std::uint8_t *data, std::uint32_t size)
{
    std::uint8_t head[8];
    putBe32(head, size);
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(type), 4);
    if (size)
        crc = crc32(crc, data, size);
    std::uint8_t tail[4];
    putBe32(tail, std::uint32_t(crc));
    file.write(head, 8);
    if (size)
        file.write(data, size);
    file.write(tail, 4);
}

std::int32_t writePng(AtomicFile &file, RowSource &rows, std::uint64_t width, std::uint64_t height)
{
    // PNG dimensions are limited to 2^31-1, so larger images are refused before anything is
    // written.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return imagecode::InvalidParameter;
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.write(signature, 8);
    std::uint8_t ihdr[13];
    putBe32(ihdr, std::uint32_t(width));
    putBe32(ihdr + 4, std::uint32_t(height));
    ihdr[8] = 8;                        // bits a sample
    ihdr[9] = rows.colour() ? 2 : 0;    // RGB or grey
    ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filtering, no interlace
    pngChunk(file, "IHDR", ihdr, sizeof ihdr);

    z_stream z{};
    // A positive window of 15 bits makes deflate produce the zlib-wrapped stream that IDAT data
    // must be. A failure here is reported as out of memory.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return imagecode::OutOfMemory;
    std::vector<std::uint8_t> row, filtered, out;
    try {
        row.resize(rows.rowBytes());
        filtered.resize(rows.rowBytes() + 1);
        // Compressed output collects in a 64 KiB buffer, and each time it fills, it becomes one
        // IDAT chunk.
        out.resize(1 << 16);
    } catch (const std::bad_alloc &) {
        deflateEnd(&z);
        return imagecode::OutOfMemory;
    }
    const std::size_t bpp = rows.colour() ? 3 : 1;
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int zrc = Z_OK;
    // Runs height+1 passes; the extra pass, with y equal to height, feeds no row and finishes the
    // stream. With height 2, rows 0 and 1 are compressed and pass 2 flushes.
    for (std::uint64_t y = 0; y <= height && zrc != Z_STREAM_END; ++y) {
        const bool last = y == height;
        if (!last) {
            rows.fill(std::int64_t(y), row.data(), false);
            // The "sub" filter: each byte minus the same channel of the pixel before it.
            filtered[0] = 1;
            // RGB bytes 10,20,30,12,25,31 become 1,10,20,30,2,5,1: the filter byte, the first
            // pixel unchanged, then differences taken modulo 256.
            for (std::size_t i = 0; i < bpp; ++i)
                filtered[1 + i] = row[i];
            for (std::size_t i = bpp; i < row.size(); ++i)
                filtered[1 + i] = std::uint8_t(row[i] - row[i - bpp]);
            z.next_in = filtered.data();
            z.avail_in = uInt(filtered.size());
        }
        // Input is consumed until none is left, and an IDAT is emitted whenever the buffer is
        // full. On the last pass, Z_FINISH repeats until Z_STREAM_END, the remainder goes out as
        // the final IDAT, and that status also ends the outer loop.
        do {
            zrc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (zrc == Z_STREAM_ERROR) {
                deflateEnd(&z);
                return imagecode::Error;
            }
            if (z.avail_out == 0 || (last && zrc == Z_STREAM_END)) {
                pngChunk(file, "IDAT", out.data(), std::uint32_t(out.size() - z.avail_out));
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
            }
        } while (z.avail_in > 0 || (last && zrc != Z_STREAM_END));
    }
    deflateEnd(&z);
    pngChunk(file, "IEND", nullptr, 0);
    return imagecode::Success;
}

std::int32_t writeBmp(AtomicFile &file, RowSource &rows, std::uint64_t width, std::uint64_t height)
{
    // Rows are padded to a multiple of four bytes: width 5 gives 15 colour bytes padded to 16, or
    // 5 grey bytes padded to 8.
    const std::uint64_t stride = (rows.rowBytes() + 3) & ~std::uint64_t(3);
    const std::uint32_t paletteBytes = rows.colour() ? 0 : 256 * 4;
    // A 14-byte file header plus a 40-byte info header, plus 1024 palette bytes for grey, so pixel
    // data starts at 54 in colour and at 1078 in grey.
    const std::uint64_t offset = 14 + 40 + paletteBytes;
    // Width and height must fit the signed 32-bit header fields, and the whole file size must fit
    // the unsigned 32-bit one.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || offset + stride * height > 0xFFFFFFFFu)
        return imagecode::InvalidParameter;
    // Zero-filled, so the compression field and the important-colours count stay 0.
    std::uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    putLe32(header + 2, std::uint32_t(offset + stride * height));
    putLe32(header + 10, std::uint32_t(offset));
    putLe32(header + 14, 40);
    putLe32(header + 18, std::uint32_t(width));
    putLe32(header + 22, std::uint32_t(height)); // positive: rows bottom-up
    putLe16(header + 26, 1);
    putLe16(header + 28, rows.colour() ? 24 : 8);
    putLe32(header + 34, std::uint32_t(stride * height));
    putLe32(header + 38, 2835); // 72 dpi
    putLe32(header + 42, 2835);
    putLe32(header + 46, rows.colour() ? 0 : 256);
    file.write(header, sizeof header);
    if (!rows.colour()) {
        // Grey images are written as 8-bit indexed, so entry i is the grey i,i,i with a zero
        // reserved byte.
        std::uint8_t palette[256 * 4];
        for (int i = 0; i < 256; ++i) {
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = std::uint8_t(i);
            palette[4 * i + 3] = 0;
        }
        file.write(palette, sizeof palette);
    }
    std::vector<std::uint8_t> row;
    try {
        // fill writes only rowBytes, so the zeroed tail of each stride-long row is the padding.
        row.assign(stride, 0);
    } catch (const std::bad_alloc &) {
        return imagecode::OutOfMemory;
    }
    for (std::uint64_t i = 0; i < height; ++i) {
        // Bottom row first, in blue, green, red order: i = 0 writes row height-1.
        rows.fill(std::int64_t(height - 1 - i), row.data(), true);
        file.write(row.data(), row.size());
    }
    return imagecode::Success;
}

} // namespace

std::int32_t saveImage(const ImageView &src, const char *path, int fileFormat)
{
    // Format numbers outside 0..2 are refused, and one that is neither Raw nor Png is written as
    // BMP.
    if (!path || !*path || fileFormat < 0 || fileFormat > 2)
        return imagecode::InvalidParameter;
    PixelLayout layout;
    if (!src.data || src.width == 0 || src.height == 0
        || !describePixelFormat(src.pixelFormat, layout))
        return imagecode::InvalidParameter;
    // A buffer shorter than the layout needs, or a need of zero, is refused before any file is
    // opened.
    const std::uint64_t need = imageBytes(layout, src.width, src.height);
    if (need == 0 || src.size < need)
        return imagecode::InvalidParameter;

    AtomicFile file;
    if (!file.open(path))
        return imagecode::Io;
    std::int32_t rc = imagecode::Success;
    if (ImageFileFormat(fileFormat) == ImageFileFormat::Raw) {
        // Raw writes all src.size bytes, which may be more than need.
        file.write(src.data, std::size_t(src.size));
    } else {
        RowSource rows(src, layout);
        if (!rows.prepare())
            return imagecode::OutOfMemory;
        rc = ImageFileFormat(fileFormat) == ImageFileFormat::Png
            ? writePng(file, rows, src.width, src.height)
            : writeBmp(file, rows, src.width, src.height);
    }
    // The temporary file replaces the target only when writing succeeded and commit does too.
    if (rc == imagecode::Success && !file.commit())
        rc = imagecode::Io;
    return rc;
}

} // namespace trelvik
