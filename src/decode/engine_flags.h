#pragma once

namespace quorvel {

// Which engines this run has, decided once at start-up before the window exists.
struct EngineFlags {
    bool ZBAR_AVAILABLE = false;
    bool ZBAR_SUPPORTS_PDF417 = false;
    bool LIBDMTX_AVAILABLE = false;
    bool ZXING_AVAILABLE = false;
    bool PDF417_DECODER_AVAILABLE = false;
    // The region stage, built on ZXing-C++: reads codes anywhere in the frame.
    bool REGION_STAGE_AVAILABLE = false;

    bool operator==(const EngineFlags&) const = default;
};

// Probes every engine compiled into this build, in the fixed order ZBar, libdmtx, ZXing-C++,
// PDF417 decoder; each probe catches its own failures and leaves its flag false.
EngineFlags probe_engines();

}  // namespace quorvel
