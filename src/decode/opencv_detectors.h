#pragma once

#include <memory>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/raw_result.h"

namespace quorvel {

// What OpenCV's QR code detector gives for one image.
struct QrDetection {
    std::string text;                // empty when nothing was decoded
    std::optional<Polygon> corners;  // fractional, as the detector gave them
};

// What OpenCV's barcode detector gives for one image, parallel lists in the detector's order.
struct BarcodeDetection {
    bool ok = false;
    std::vector<std::string> texts;               // empty text: found but not decoded
    std::vector<int> types;                       // the detector's integer types; may be shorter
    std::optional<std::vector<Polygon>> corners;  // may be absent
};

// One raw result per text of `found`, in the detector's order, with its integer type and corners
// where those lists reach that far; naming the type is left to the adapter.
std::vector<RawResult> raw_results(BarcodeDetection found);

// OpenCV's two detectors, created once on the first frame and kept for the whole run.
// Behind an interface so the adapters' logic can be tested with chosen results.
class OpenCvDetectors {
  public:
    virtual ~OpenCvDetectors() = default;
    virtual bool has_barcode_detector() const = 0;
    virtual QrDetection detect_qr(const cv::Mat& image) = 0;
    virtual BarcodeDetection detect_barcodes(const cv::Mat& image) = 0;
};

// Creates the real detectors. The barcode detector is left out (has_barcode_detector() false)
// when this OpenCV build has none or creating it fails; the QR detector's failure propagates.
std::unique_ptr<OpenCvDetectors> create_opencv_detectors();

}  // namespace quorvel
