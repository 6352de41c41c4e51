/*
 * Decodes 16-byte ASTC blocks into RGBA8 pixels under the rules of the LDR profile. The work runs
 * in three steps: the physical block is parsed into symbolic fields, these are expanded into float
 * texels, and the texels are written to the image. Inside a block the weights grow down from the
 * top bit while modes and colours grow up from the bottom, so the space left for colours is known
 * only after the other fields are placed. Errors travel along as a block type, then as NaN texels,
 * and come out as magenta.
 */
#include "renderer/decoders/AstcBlockDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "renderer/decoders/AstcIntegerSequence.h"
#include "renderer/LittleEndian.h"

namespace ax {

namespace {

// Value of the lowest nine bits that marks a block of one constant colour.
constexpr uint32_t kVoidExtentPattern = 0x1FC;

using astc::readBits;

// Mirrors the bits by swapping nibbles, then pairs, then single bits: 0x01 becomes 0x10, 0x40 and
// finally 0x80.
uint8_t reverseByte(uint8_t byte)
{
    byte = uint8_t((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
    byte = uint8_t((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
    return uint8_t((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
}

void decodeVoidExtent(const uint8_t block[16], AstcSymbolicBlock& symbolic)
{
    // Set first, so that each early return below leaves an error block.
    symbolic.blockType = AstcBlockType::Error;
    if (readBits(block, 10, 2) != 3)
        return;
    const uint32_t sLow = readBits(block, 12, 13), sHigh = readBits(block, 25, 13);
    const uint32_t tLow = readBits(block, 38, 13), tHigh = readBits(block, 51, 13);
    const bool noExtent = sLow == 0x1FFF && sHigh == 0x1FFF && tLow == 0x1FFF && tHigh == 0x1FFF;
    // The extent is only validated, not kept: unless all four coordinates are all ones, each low
    // one must lie strictly below its high one.
    if (!noExtent && (sLow >= sHigh || tLow >= tHigh))
        return;
    // The colour fills the upper eight bytes as four little-endian 16-bit values.
    for (int c = 0; c < 4; ++c)
        symbolic.constantColour[c] = littleendian::load16(block + 8 + 2 * c);
    // Half-float constants are told apart here but end up as errors when the texels are decoded.
    symbolic.blockType = readBits(block, 9, 1) ? AstcBlockType::ConstantHalfFloat : AstcBlockType::ConstantUnorm16;
}

// Endpoint modes of every partition; extraBits tells how many mode bits sit below the weights.
void decodeEndpointModes(const uint8_t block[16], int weightBits, AstcSymbolicBlock& symbolic, int& extraBits)
{
    extraBits = 0;
    if (symbolic.partitionCount == 1) {
        symbolic.endpointModes[0] = uint8_t(readBits(block, 13, 4));
        return;
    }
    const uint32_t field = readBits(block, 23, 6);
    // Low bits of 0 mean that all partitions share the mode in the upper four bits.
    if ((field & 3) == 0) {
        std::fill_n(symbolic.endpointModes, symbolic.partitionCount, uint8_t(field >> 2));
        return;
    }
    // The mode field needs 2 + 3 bits per partition, of which 6 are already read: two partitions
    // leave 2 extra bits, four leave 8.
    extraBits = 3 * symbolic.partitionCount - 4;
    const uint32_t encoded = field | readBits(block, 128 - weightBits - extraBits, extraBits) << 6;
    // Low bits 1 to 3 give a base class of 0 to 2, to which each partition adds 0 or 1. With two
    // partitions and encoded 0x1A the base is 1, the offsets are 0 and 1 and the modes within the
    // class 1 and 0, which makes modes 5 and 8.
    const uint32_t baseClass = (encoded & 3) - 1;
    for (int p = 0; p < symbolic.partitionCount; ++p) {
        const uint32_t classOffset = (encoded >> (2 + p)) & 1;
        const uint32_t modeInClass = (encoded >> (2 + symbolic.partitionCount + 2 * p)) & 3;
        symbolic.endpointModes[p] = uint8_t((baseClass + classOffset) << 2 | modeInClass);
    }
}

void decodeWeights(const uint8_t block[16], const AstcBlockTables& tables, const AstcBlockMode& mode, AstcSymbolicBlock& symbolic)
{
    // The weights run backwards from the block's last bit. Mirroring all 128 bits lets the
    // sequence decoder read them forwards from bit 0.
    uint8_t reversed[16];
    for (int i = 0; i < 16; ++i)
        reversed[i] = reverseByte(block[15 - i]);
    const AstcWeightGrid& grid = tables.weightGrids[mode.gridIndex];
    const int count = grid.weightCount * (mode.dualPlane ? 2 : 1);
    uint8_t values[AstcBlockTables::kMaxWeights];
    astc::decode_astc_ise(mode.weightLevel, count, reversed, 0, values);
    for (int i = 0; i < count; ++i) {
        const uint8_t weight = astc::unquantiseWeight(mode.weightLevel, values[i]);
        // Two planes come interleaved: even values go to the first plane, odd ones to the second,
        // which starts at 32. Value 5 lands in weights[34].
        if (mode.dualPlane)
            symbolic.weights[(i & 1) * 32 + i / 2] = weight;
        else
            symbolic.weights[i] = weight;
    }
}

bool decodeColourValues(const uint8_t block[16], int colourStart, int colourEnd, AstcSymbolicBlock& symbolic)
{
    int count = 0;
    // A mode's class, mode / 4, fixes its number of values at 2, 4, 6 or 8: modes 5 and 8 together
    // take 4 + 6 = 10.
    for (int p = 0; p < symbolic.partitionCount; ++p)
        count += 2 * (symbolic.endpointModes[p] / 4) + 2;
    if (count > AstcBlockTables::kMaxColourValues)
        return false;
    // The block does not store the colour level; it follows from how many values have to share the
    // bits left over.
    const int level = astc::colourQuantLevel(count, colourEnd - colourStart);
    if (level < astc::kQuant6)
        return false;
    symbolic.colourQuantLevel = uint8_t(level);
    uint8_t values[AstcBlockTables::kMaxColourValues];
    astc::decode_astc_ise(level, count, block, colourStart, values);
    // The partitions' values lie one after the other in a single sequence, so this index runs on
    // across them.
    int next = 0;
    for (int p = 0; p < symbolic.partitionCount; ++p)
        for (int i = 0; i < 2 * (symbolic.endpointModes[p] / 4) + 2; ++i)
            symbolic.colourValues[p][i] = astc::unquantiseColour(level, values[next++]);
    return true;
}

// The two end colours of a partition as RGBA in 0..255; weight 0 gives e0 and weight 64 gives e1.
struct Endpoints {
    int e0[4];
    int e1[4];
};

int clamp255(int value)
{
    return std::clamp(value, 0, 255);
}

// b becomes the base with a's top bit, a the signed 6-bit offset.
void bitTransferSigned(int& a, int& b)
{
    // b is computed first because it needs a's top bit, which the next line drops. For a = 0x7E
    // and b = 0x40 the base becomes 32 and the offset -1.
    b = (b >> 1) | (a & 0x80);
    a = (a >> 1) & 0x3F;
    if (a & 0x20)
        a -= 0x40;
}

void set(int* e, int r, int g, int b, int a)
{
    e[0] = clamp255(r), e[1] = clamp255(g), e[2] = clamp255(b), e[3] = clamp255(a);
}

// Moves red and green halfway towards blue: (200, 100, 50) becomes (125, 75, 50).
void blueContract(int* e, int r, int g, int b, int a)
{
    set(e, (r + b) >> 1, (g + b) >> 1, b, a);
}

Endpoints unpack_astc_endpoints(int mode, const uint8_t* values)
{
    // Signed and wider than a byte, since offsets can be negative and sums can pass 255 before set
    // clamps them.
    int v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = values[i];
    Endpoints e{};
    switch (mode) {
    case 0:
        set(e.e0, v[0], v[0], v[0], 255), set(e.e1, v[1], v[1], v[1], 255);
        break;
    // Grey base plus a 6-bit offset, with the base's top two bits taken from v[1]: 100 and 0x4A
    // give 25 | 64 = 89 and 89 + 10 = 99.
    case 1: {
        const int l0 = (v[0] >> 2) | (v[1] & 0xC0);
        const int l1 = std::min(l0 + (v[1] & 0x3F), 255);
        set(e.e0, l0, l0, l0, 255), set(e.e1, l1, l1, l1, 255);
        break;
    }
    case 4:
        set(e.e0, v[0], v[0], v[0], v[2]), set(e.e1, v[1], v[1], v[1], v[3]);
        break;
    // Grey and alpha, each as a base and a signed offset; the sums are clamped by set.
    case 5:
        bitTransferSigned(v[1], v[0]), bitTransferSigned(v[3], v[2]);
        set(e.e0, v[0], v[0], v[0], v[2]), set(e.e1, v[0] + v[1], v[0] + v[1], v[0] + v[1], v[2] + v[3]);
        break;
    // The first end is the second scaled by v[3] / 256: a red of 200 with a scale of 128 starts at
    // 100.
    case 6:
        set(e.e0, (v[0] * v[3]) >> 8, (v[1] * v[3]) >> 8, (v[2] * v[3]) >> 8, 255), set(e.e1, v[0], v[1], v[2], 255);
        break;
    case 8:
    case 12: {
        const int a0 = mode == 12 ? v[6] : 255, a1 = mode == 12 ? v[7] : 255;
        // The order of the two colours carries a flag: if the second has the smaller sum, the ends
        // are swapped, alpha included, and both are blue-contracted.
        if (v[1] + v[3] + v[5] >= v[0] + v[2] + v[4])
            set(e.e0, v[0], v[2], v[4], a0), set(e.e1, v[1], v[3], v[5], a1);
        else
            blueContract(e.e0, v[1], v[3], v[5], a1), blueContract(e.e1, v[0], v[2], v[4], a0);
        break;
    }
    case 9:
    case 13: {
        // The offsets have to be unpacked before their sum is tested, as its sign takes the place
        // of the comparison used for modes 8 and 12.
        bitTransferSigned(v[1], v[0]), bitTransferSigned(v[3], v[2]), bitTransferSigned(v[5], v[4]);
        if (mode == 13)
            bitTransferSigned(v[7], v[6]);
        const int a0 = mode == 13 ? v[6] : 255, a1 = mode == 13 ? v[6] + v[7] : 255;
        if (v[1] + v[3] + v[5] >= 0)
            set(e.e0, v[0], v[2], v[4], a0), set(e.e1, v[0] + v[1], v[2] + v[3], v[4] + v[5], a1);
        else
            blueContract(e.e0, v[0] + v[1], v[2] + v[3], v[4] + v[5], a1), blueContract(e.e1, v[0], v[2], v[4], a0);
        break;
    }
    // Scaled like mode 6, but with an alpha of its own for each end.
    case 10:
        set(e.e0, (v[0] * v[3]) >> 8, (v[1] * v[3]) >> 8, (v[2] * v[3]) >> 8, v[4]), set(e.e1, v[0], v[1], v[2], v[5]);
        break;
    default:
        // The HDR modes (2, 3, 7, 11, 14, 15) are not allowed in the LDR profile.
        set(e.e0, 255, 0, 255, 255), set(e.e1, 255, 0, 255, 255);
    }
    return e;
}

// A unorm16 value as the float of its half-float conversion: v / 65536 truncated to 11 significant
// bits, except that 0xffff is exactly 1.
float unorm16ToFloat(uint32_t value)
{
    if (value >= 0xFFFF)
        return 1.0f;
    // The zero case is split off because countl_zero would return 32 and make the position -1.
    const int topBit = value ? 31 - std::countl_zero(value) : 0;
    // For 0xFFFE the top bit is 15, so the low 5 bits are cleared: 65504 / 65536, about 0.9995.
    if (topBit > 10)
        value &= ~((1u << (topBit - 10)) - 1);
    return float(value) / 65536.0f;
}

void fillBlock(AstcDecodedBlock& decoded, uint32_t texelCount, const float colour[4])
{
    std::fill_n(decoded.red, texelCount, colour[0]);
    std::fill_n(decoded.green, texelCount, colour[1]);
    std::fill_n(decoded.blue, texelCount, colour[2]);
    std::fill_n(decoded.alpha, texelCount, colour[3]);
}

int infill_astc_weights(const AstcTexelInfill& infill, const uint8_t* weights)
{
    int sum = 0;
    for (int k = 0; k < infill.count; ++k)
        sum += weights[infill.weightIndex[k]] * infill.factor[k];
    // Divides by 16 with rounding: weights 10 and 20 with factors 12 and 4 give (200 + 8) >> 4 =
    // 13.
    return (sum + 8) >> 4;
}

void decodeOrdinary(const AstcBlockTables& tables, const AstcSymbolicBlock& symbolic, AstcDecodedBlock& decoded)
{
    // The mode index needs no check here, since a block becomes Ordinary only after its mode was
    // found valid.
    const AstcBlockMode& mode = tables.blockModes[tables.blockModeMap[symbolic.blockMode]];
    const AstcWeightGrid& grid = tables.weightGrids[mode.gridIndex];
    Endpoints endpoints[4];
    for (int p = 0; p < symbolic.partitionCount; ++p)
        endpoints[p] = unpack_astc_endpoints(symbolic.endpointModes[p], symbolic.colourValues[p]);
    float* channels[4]{decoded.red, decoded.green, decoded.blue, decoded.alpha};
    for (uint32_t t = 0; t < tables.texelCount; ++t) {
        const Endpoints& e = endpoints[tables.partitionOf(symbolic.partitionCount, symbolic.partitionSeed, t)];
        const int plane1 = infill_astc_weights(grid.texels[t], symbolic.weights);
        // With a single plane both results are equal, so the choice of channel below makes no
        // difference.
        const int plane2 = mode.dualPlane ? infill_astc_weights(grid.texels[t], symbolic.weights + 32) : plane1;
        for (int c = 0; c < 4; ++c) {
            const int w = c == symbolic.plane2Component ? plane2 : plane1;
            // The factor 257 widens 0..255 to 0..65535, and 32 rounds the division by 64. Ends 0
            // and 255 at weight 32 give 32768, which is 0.5.
            const uint32_t value = uint32_t(e.e0[c] * 257 * (64 - w) + e.e1[c] * 257 * w + 32) >> 6;
            channels[c][t] = unorm16ToFloat(value);
        }
    }
}

}

void decode_astc_physical_block(const AstcBlockTables& tables, const uint8_t block[16], AstcSymbolicBlock& symbolic)
{
    // Clears what an earlier block left behind, so a caller can reuse the struct.
    symbolic = AstcSymbolicBlock{};
    // Tested before the mode lookup, because these blocks lay out their remaining bits
    // differently.
    if (readBits(block, 0, 9) == kVoidExtentPattern) {
        decodeVoidExtent(block, symbolic);
        return;
    }
    symbolic.blockMode = uint16_t(readBits(block, 0, 11));
    const uint16_t modeIndex = tables.blockModeMap[symbolic.blockMode];
    if (modeIndex == AstcBlockTables::kInvalidMode)
        return;
    const AstcBlockMode& mode = tables.blockModes[modeIndex];
    symbolic.partitionCount = uint8_t(readBits(block, 11, 2) + 1);
    if (mode.dualPlane && symbolic.partitionCount == 4)
        return;
    decodeWeights(block, tables, mode, symbolic);
    int extraBits = 0;
    decodeEndpointModes(block, mode.weightBits, symbolic, extraBits);
    // A single partition has its 4-bit mode at bit 13, so colours begin at 17. With more, a 10-bit
    // seed and the 6-bit mode field move the start to 29.
    int colourStart = 17;
    if (symbolic.partitionCount > 1) {
        symbolic.partitionSeed = uint16_t(readBits(block, 13, 10));
        colourStart = 29;
    }
    // Working down from the top come the weights, the extra mode bits and the two plane bits. With
    // 48 weight bits, 2 extra bits and two planes, colours of a two-partition block fill bits 29
    // to 75.
    int colourEnd = 128 - mode.weightBits - extraBits;
    if (mode.dualPlane) {
        colourEnd -= 2;
        symbolic.plane2Component = uint8_t(readBits(block, colourEnd, 2));
    }
    if (colourEnd <= colourStart || !decodeColourValues(block, colourStart, colourEnd, symbolic))
        return;
    // Set last, so a block that failed any check above never counts as ordinary.
    symbolic.blockType = AstcBlockType::Ordinary;
}

void decode_astc_symbolic_block(AstcProfile, const AstcBlockTables& tables, uint32_t x, uint32_t y, uint32_t z,
                                const AstcSymbolicBlock& symbolic, AstcDecodedBlock& decoded)
{
    decoded.x = x, decoded.y = y, decoded.z = z;
    std::fill_n(decoded.rgbIsHdr, tables.texelCount, false);
    std::fill_n(decoded.alphaIsHdr, tables.texelCount, false);
    switch (symbolic.blockType) {
    case AstcBlockType::Ordinary:
        decodeOrdinary(tables, symbolic, decoded);
        return;
    case AstcBlockType::ConstantUnorm16: {
        const float colour[4]{unorm16ToFloat(symbolic.constantColour[0]), unorm16ToFloat(symbolic.constantColour[1]),
                              unorm16ToFloat(symbolic.constantColour[2]), unorm16ToFloat(symbolic.constantColour[3])};
        fillBlock(decoded, tables.texelCount, colour);
        return;
    }
    default: {
        // Error blocks and half-float constants, which the LDR profile does not allow.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // NaN cannot result from a valid block, which makes it usable as the error mark that
        // store_astc_block looks for.
        const float colour[4]{nan, nan, nan, nan};
        fillBlock(decoded, tables.texelCount, colour);
    }
    }
}

void store_astc_block(const AstcOutputImage& image, const AstcDecodedBlock& decoded, const AstcBlockTables& tables)
{
    // Rounds to the nearest byte: 0.5 becomes 128.
    const auto toByte = [](float value) { return uint8_t(std::min(value, 1.0f) * 255.0f + 0.5f); };
    // Blocks reaching past the right or bottom edge are clipped: a block 6 texels wide at x = 12
    // of a 16-pixel image writes 4 columns.
    for (uint32_t ty = 0; ty < tables.footprintHeight && decoded.y + ty < image.height; ++ty) {
        for (uint32_t tx = 0; tx < tables.footprintWidth && decoded.x + tx < image.width; ++tx) {
            const uint32_t t = ty * tables.footprintWidth + tx;
            uint8_t* out = image.pixels + (size_t(decoded.y + ty) * image.width + decoded.x + tx) * 4;
            // Testing red is enough, as an error fills all four channels with NaN.
            if (std::isnan(decoded.red[t])) {
                out[0] = 255, out[1] = 0, out[2] = 255, out[3] = 255;
                continue;
            }
            out[0] = toByte(decoded.red[t]), out[1] = toByte(decoded.green[t]);
            out[2] = toByte(decoded.blue[t]), out[3] = toByte(decoded.alpha[t]);
        }
    }
}

}
