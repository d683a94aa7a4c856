/*
 * Works out how pixels and vertices are laid out in memory for the device layer. A format first
 * becomes a unit size and unit edge, from which the pitch and row count of a level follow, with
 * blocks and single pixels sharing one path. Vertex layouts come either from FVF bits or from
 * Direct3D 8 declaration tokens, and both end as the same element list closed by D3dDeclEnd. The
 * functions keep no state, and those that can refuse input report it through their return value.
 */
#include "oslayer/d3d/d3dformat.h"

// A unit is one pixel, or one 4 by 4 block for the Dxt formats. On false, layout is left
// untouched.
bool D3dFormatLayoutOf(D3dFormat format, D3dFormatLayout* layout) {
    uint32_t bytes = 0, edge = 1;
    switch (format) {
    case D3dFmtA8R8G8B8: case D3dFmtX8R8G8B8: case D3dFmtR32F: bytes = 4; break;
    case D3dFmtR8G8B8: bytes = 3; break;
    case D3dFmtR5G6B5: case D3dFmtX1R5G5B5: case D3dFmtA1R5G5B5: case D3dFmtA4R4G4B4: case D3dFmtX4R4G4B4:
    case D3dFmtA8L8: case D3dFmtV8U8: bytes = 2; break;
    case D3dFmtA8: case D3dFmtL8: case D3dFmtA4L4: bytes = 1; break;
    case D3dFmtDxt1: bytes = 8; edge = 4; break;
    case D3dFmtDxt2: case D3dFmtDxt3: case D3dFmtDxt4: case D3dFmtDxt5: bytes = 16; edge = 4; break;
    default: return false;
    }
    layout->unitBytes = bytes;
    layout->unitEdge = edge;
    return true;
}

uint32_t D3dFormatPitch(const D3dFormatLayout& layout, uint32_t width) {
    // Partial blocks count as whole ones: a Dxt1 row 5 pixels wide needs (5 + 3) / 4 = 2 blocks,
    // 16 bytes.
    if (layout.unitEdge > 1) return (width + 3) / 4 * layout.unitBytes;
    // Rounds up to a multiple of 4 bytes: 5 pixels of 3 bytes make 15, padded to 16.
    return (width * layout.unitBytes + 3) & ~3u;
}

uint32_t D3dFormatRows(const D3dFormatLayout& layout, uint32_t height) {
    return layout.unitEdge > 1 ? (height + 3) / 4 : height;
}

// Each side halves, rounding down and stopping at 1, until both are 1: 8 by 2 goes 4 by 1, 2 by 1,
// 1 by 1, which is 4 levels.
uint32_t D3dFullChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

uint32_t D3dDeclTypeSize(uint8_t type) {
    switch (type) {
    case D3dDeclFloat1: return 4;
    case D3dDeclFloat2: return 8;
    case D3dDeclFloat3: return 12;
    case D3dDeclFloat4: return 16;
    case D3dDeclD3dColor: case D3dDeclUByte4: return 4;
    default: return 0;
    }
}

// Returns the vertex size in bytes, or 0 for a refused code, when elements may be partly written.
// Code 0x152 (position, normal, diffuse, one texture set) gives 12 + 12 + 4 + 8 = 36. At most 13
// elements and the end marker are written, so 16 slots suffice.
uint32_t D3dFvfElements(uint32_t fvf, D3dVertexElement elements[16]) {
    constexpr uint32_t known = D3dFvfPositionMask | D3dFvfNormal | D3dFvfDiffuse | D3dFvfSpecular |
                               D3dFvfTexCountMask | D3dFvfLastBetaUByte4 | D3dFvfLastBetaD3dColor;
    uint32_t n = 0, offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
        elements[n++] = {0, static_cast<uint16_t>(offset), type, 0, usage, index};
        offset += D3dDeclTypeSize(type);
    };
    uint32_t position = fvf & D3dFvfPositionMask;
    uint32_t texCount = (fvf & D3dFvfTexCountMask) >> D3dFvfTexCountShift;
    if ((fvf & ~known) || texCount > 8) return 0;
    if (position == D3dFvfXyz) {
        add(D3dDeclFloat3, D3dDeclUsagePosition, 0);
    } else if (position == D3dFvfXyzRhw) {
        add(D3dDeclFloat4, D3dDeclUsagePositionT, 0);
    } else if (position == D3dFvfXyzB1) {
        add(D3dDeclFloat3, D3dDeclUsagePosition, 0);
        // The single beta is the blend indices when the code says how to read it.
        uint8_t type = (fvf & D3dFvfLastBetaUByte4) ? D3dDeclUByte4 : D3dDeclD3dColor;
        if (!(fvf & (D3dFvfLastBetaUByte4 | D3dFvfLastBetaD3dColor))) return 0;
        add(type, D3dDeclUsageBlendIndices, 0);
    } else {
        return 0;
    }
    if ((fvf & (D3dFvfLastBetaUByte4 | D3dFvfLastBetaD3dColor)) && position != D3dFvfXyzB1) return 0;
    if (fvf & D3dFvfNormal) add(D3dDeclFloat3, D3dDeclUsageNormal, 0);
    if (fvf & D3dFvfDiffuse) add(D3dDeclD3dColor, D3dDeclUsageColor, 0);
    if (fvf & D3dFvfSpecular) add(D3dDeclD3dColor, D3dDeclUsageColor, 1);
    for (uint32_t t = 0; t < texCount; ++t) add(D3dDeclFloat2, D3dDeclUsageTexCoord, static_cast<uint8_t>(t));
    elements[n] = D3dDeclEnd;
    return offset;
}

// On failure, count and elements keep what was decoded so far without an end marker, so use them
// only after true.
bool D3dDecl8Elements(const uint32_t* tokens, D3dVertexElement elements[17], uint32_t* count, std::string* error) {
    // 0xFFFF means no stream token has been seen yet, which makes a leading register token fail.
    uint32_t offset = 0, stream = 0xFFFF;
    uint32_t registers = 0;
    *count = 0;
    if (!tokens) return (*error = "no declaration", false);
    for (uint32_t i = 0;; ++i) {
        if (i >= D3dDecl8MaxWords) return (*error = "no end within 64 words", false);
        const uint32_t t = tokens[i];
        if (t == 0xFFFFFFFFu) break;
        if (t == 0) continue;
        switch (t >> 29) {
        case 1:
            if ((t & 0x0FFFFFFFu) != 0) return (*error = "only stream 0 is drawn", false);
            stream = 0;
            offset = 0;
            break;
        case 2: {
            if (stream != 0) return (*error = "register before a stream", false);
            if (t & 0x10000000u) {
                // A skip token: the type field holds a count of 4-byte words, so 3 moves the
                // offset on by 12 bytes.
                offset += ((t >> 16) & 0xF) * 4;
                break;
            }
            const uint32_t type = (t >> 16) & 0xF, reg = t & 0x1F;
            static const uint32_t sizes[] = {4, 8, 12, 16, 4, 4};
            // The mask refuses bits outside the type and register fields. 0x40020003 passes as
            // type 2 on register 3: three floats, 12 bytes.
            if (type > 5 || reg >= 16 || (t & 0x0FF0FFE0u)) return (*error = "bad register token", false);
            if (registers & (1u << reg)) return (*error = "register declared twice", false);
            if (*count >= 16) return (*error = "too many registers", false);
            registers |= 1u << reg;
            // usage holds the shader register number here, not a D3dDeclUsage value, so this list
            // must not be read like the one D3dFvfElements makes.
            elements[(*count)++] = {0, uint16_t(offset), uint8_t(type), 0, uint8_t(reg), 0};
            offset += sizes[type];
            if (offset > 0xFFFF) return (*error = "vertex too large", false);
            break;
        }
        default: return (*error = "unsupported declaration token", false);
        }
    }
    elements[*count] = D3dDeclEnd;
    return true;
}

