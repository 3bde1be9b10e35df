// Any bytes as the settings file: the loader answers without crashing, and whatever it accepted
// survives a save and a load unchanged. The file handling itself (links, FIFOs, sizes) is in
// the normal tests; this goes straight to the bytes.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "results/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvel::Settings loaded;
    try {
        quorvel::apply_settings_bytes({reinterpret_cast<const char*>(data), size}, loaded);
    } catch (const std::exception&) {
        return 0;
    }
    quorvel::Settings reloaded;
    try {
        quorvel::apply_settings_bytes(quorvel::settings_document(loaded), reloaded);
    } catch (const std::exception&) {
        std::abort();  // the document it writes must load
    }
    if (!(reloaded == loaded)) std::abort();
    return 0;
}
