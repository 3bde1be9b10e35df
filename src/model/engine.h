#pragma once

#include <string_view>

namespace quorvel {

// The decoding engines behind the adapters. The stand-alone PDF417 decoder is built on ZXing-C++'s
// PDF417 reader but reads an image of its own; the OpenCV fallback uses both OpenCV detectors.
enum class Engine : unsigned char { ZXing, ZBar, Libdmtx, OpenCvQr, OpenCvBarcode, Pdf417Decoder };

constexpr std::string_view engine_name(Engine e) {
    switch (e) {
        case Engine::ZXing: return "zxing";
        case Engine::ZBar: return "zbar";
        case Engine::Libdmtx: return "dmtx";
        case Engine::OpenCvQr: return "opencv-qr";
        case Engine::OpenCvBarcode: return "opencv-barcode";
        case Engine::Pdf417Decoder: return "pdf417";
    }
    return "unknown";
}

}  // namespace quorvel
