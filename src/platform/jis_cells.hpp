// Shift-JIS and VRAM cell codes as the hardware knows them, for the machine's own console
// and for front ends that turn cells back into characters.
// Its own, not the viewer's text/sjis, on purpose: the platform includes nothing of the viewer.
#pragma once

#include <cstdint>

namespace nzk::platform {

inline bool is_sjis_lead(std::uint8_t b) {
    return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFE);
}

inline bool is_sjis_narrow(std::uint16_t code) {
    return (code >= 0x8540 && code <= 0x869E) || code >= 0xFD00;
}

struct JisCells {
    std::uint8_t first;   // JIS row byte - 20h (E0h/E1h for the FDh/FEh codes)
    std::uint8_t second;  // JIS column byte
    bool wide;            // takes two cells
};

inline JisCells sjis_cells(std::uint8_t lead, std::uint8_t trail) {
    std::uint16_t code = static_cast<std::uint16_t>(lead << 8 | trail);
    bool wide = !is_sjis_narrow(code);
    if (lead > 0xFC) return {static_cast<std::uint8_t>(lead == 0xFD ? 0xE0 : 0xE1), trail, false};
    int h = lead > 0xDF ? lead - 0x40 : lead;
    int l = trail;
    h = 2 * h - 0xE1;
    if (l > 0x7F) --l;
    if (l > 0x9D) {
        ++h;
        l -= 0x7D;
    } else {
        l -= 0x1F;
    }
    return {static_cast<std::uint8_t>((h & 0xFF) - 0x20), static_cast<std::uint8_t>(l & 0xFF),
            wide};
}

// JIS row and column (21h-7Eh each) back to Shift-JIS.
inline std::uint16_t jis_to_sjis(std::uint8_t j1, std::uint8_t j2) {
    int s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    int s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
    return static_cast<std::uint16_t>(s1 << 8 | s2);
}

}  // namespace nzk::platform
