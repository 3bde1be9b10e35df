// Any bytes as the settings file: the loader answers without crashing, and whatever it accepted
// survives a save and a load unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "results/settings.h"

namespace {

std::string make_temporary_file() {
    std::string path = "/tmp/quorvel-fuzz-settings-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) std::abort();
    ::close(fd);
    return path;
}

void write_file(const std::string& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = make_temporary_file();
    write_file(path, reinterpret_cast<const char*>(data), size);

    quorvel::Settings loaded;
    if (!quorvel::load_settings(path, loaded).ok) return 0;

    const std::string document = quorvel::settings_document(loaded);
    write_file(path, document.data(), document.size());
    quorvel::Settings reloaded;
    if (!quorvel::load_settings(path, reloaded).ok || !(reloaded == loaded)) std::abort();
    return 0;
}
