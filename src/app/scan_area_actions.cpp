// The scan area from the window: dragged on the preview, cleared by its button, loaded with the
// settings.
#include <QPushButton>

#include "app/barcode_scanner_app.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

void BarcodeScannerApp::set_scan_area(std::optional<ScanArea> area) {
    if (area && scan_area_problem(*area)) return;
    settings_.scan_area = area;
    if (area)
        diag("[読取範囲] 左 " + std::to_string(area->left) + ", 上 " + std::to_string(area->top) +
             ", 幅 " + std::to_string(area->width) + ", 高さ " + std::to_string(area->height));
    else
        diag("[読取範囲] 解除しました");
    use_scan_area();
}

void BarcodeScannerApp::use_scan_area() {
    pipeline_.set_scan_area(settings_.scan_area);
    left_.scan_area_clear_button->setEnabled(settings_.scan_area.has_value());
}

}  // namespace quorvel
