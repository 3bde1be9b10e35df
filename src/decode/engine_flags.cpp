/*
 * Finds out which engines can be used and logs the result of each probe. Every flag starts false
 * and turns true only when its probe says so; an engine left out of the build has no probe to run,
 * so it is logged as unavailable just like one that failed.
 */
#include "decode/engine_flags.h"

#include <exception>
#include <string>

#include "diagnostics/diagnostic_log.h"

#if QUORVEL_HAVE_ZBAR
#include "decode/zbar_adapter.h"
#endif
#if QUORVEL_HAVE_LIBDMTX
#include "decode/libdmtx_adapter.h"
#endif
#if QUORVEL_HAVE_ZXING
#include "decode/pdf417_decoder.h"
#include "decode/zxing_adapter.h"
#endif

namespace quorvel {

namespace {

void probe_zbar_into(EngineFlags& flags) {
#if QUORVEL_HAVE_ZBAR
    try {
        // Combined with the availability flag below, so PDF417 support is not claimed when ZBar
        // itself is unavailable, whatever the probe wrote here.
        bool supports_pdf417 = false;
        flags.ZBAR_AVAILABLE = probe_zbar(supports_pdf417);
        flags.ZBAR_SUPPORTS_PDF417 = flags.ZBAR_AVAILABLE && supports_pdf417;
    } catch (const std::exception& e) {
        flags.ZBAR_AVAILABLE = flags.ZBAR_SUPPORTS_PDF417 = false;
        diag(std::string("[初期化] ZBar読み込み失敗: ") + e.what());
    }
#endif
    if (!flags.ZBAR_AVAILABLE) {
        diag("[初期化] ZBarが利用できません");
        diag("[初期化] OpenCV BarcodeDetectorにフォールバック");
    } else if (flags.ZBAR_SUPPORTS_PDF417) {
        diag("[初期化] ZBar使用 - PDF417を含む全形式対応");
    } else {
        diag("[初期化] ZBar使用 - PDF417は非対応（OpenCVで補完）");
    }
}

void probe_libdmtx_into(EngineFlags& flags) {
#if QUORVEL_HAVE_LIBDMTX
    try {
        // If the probe throws, the assignment does not happen and the flag keeps its false.
        flags.LIBDMTX_AVAILABLE = probe_libdmtx();
    } catch (const std::exception& e) {
        diag(std::string("[初期化] libdmtx読み込み失敗: ") + e.what());
    }
#endif
    if (flags.LIBDMTX_AVAILABLE) {
        diag("[初期化] libdmtx使用 - 高精度Data Matrix検出");
    } else {
        diag("[初期化] libdmtxが利用できません");
        diag("[初期化] OpenCV BarcodeDetectorでData Matrix検出を試みます");
    }
}

void probe_zxing_into(EngineFlags& flags) {
#if QUORVEL_HAVE_ZXING
    try {
        flags.ZXING_AVAILABLE = probe_zxing();
    } catch (const std::exception& e) {
        diag(std::string("[初期化] zxing-cppインポート失敗: ") + e.what());
    }
#endif
    diag(flags.ZXING_AVAILABLE ? "[初期化] zxing-cpp使用 - 高性能PDF417/DataMatrix/MicroPDF417検出対応"
                               : "[初期化] zxing-cpp未検出");
}

// Compiled under the same switch as ZXing-C++ but probed by itself, so its flag does not follow
// ZXING_AVAILABLE.
void probe_pdf417_decoder_into(EngineFlags& flags) {
#if QUORVEL_HAVE_ZXING
    try {
        flags.PDF417_DECODER_AVAILABLE = probe_pdf417_decoder();
    } catch (const std::exception& e) {
        diag(std::string("[初期化] PDF417デコーダ読み込み失敗: ") + e.what());
    }
#endif
    diag(flags.PDF417_DECODER_AVAILABLE ? "[初期化] PDF417デコーダ使用 - 高精度PDF417検出"
                                        : "[初期化] PDF417デコーダ未検出");
}

}  // namespace

EngineFlags probe_engines() {
    EngineFlags flags;
    probe_zbar_into(flags);
    probe_libdmtx_into(flags);
    probe_zxing_into(flags);
    probe_pdf417_decoder_into(flags);
    // Has no probe of its own: it reads its regions with ZXing-C++, so this line must come after
    // that probe, or it would copy the initial false and the region stage would not run.
    flags.REGION_STAGE_AVAILABLE = flags.ZXING_AVAILABLE;
    return flags;
}

}  // namespace quorvel
