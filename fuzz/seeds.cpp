// Starting inputs for the fuzz targets, made by the program's own encoders so that they follow
// the formats as they are today: `fuzz_seeds DIR` writes DIR/<target>/seed-N.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "results/settings.h"
#include "workers/wire_format.h"

namespace {

namespace fs = std::filesystem;

// Files are numbered from seed-0 in list order, and a second run overwrites them because each is
// opened with trunc. Binary mode and the length-aware string output keep NUL, CR and LF bytes
// exactly as listed.
void write_seeds(const fs::path& folder, const std::vector<std::string>& seeds) {
    fs::create_directories(folder);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(folder / ("seed-" + std::to_string(i)),
                          std::ios::binary | std::ios::trunc);
        out << seeds[i];
    }
}

// Drops the header because the worker_answer target hands its input straight to
// decode_worker_message, which takes the body alone. The message must be at least
// MESSAGE_HEADER_BYTES long, or substr throws.
std::string body(const std::string& message) {
    return message.substr(quorvel::MESSAGE_HEADER_BYTES);
}

// Two documents come from settings_document, one of defaults and one of changed values with quotes
// to escape. The other two are written by hand to bring in a byte order mark, values of unexpected
// types and nested JSON.
std::vector<std::string> settings_seeds() {
    quorvel::Settings changed;
    changed.camera_id = "カメラ\"1\"";
    changed.display_duration = "abc";
    changed.auto_save = false;
    changed.code_types.set("Aztec", false);
    return {
        quorvel::settings_document(quorvel::Settings{}),
        quorvel::settings_document(changed),
        "\xEF\xBB\xBF{\"camera_id\": 1, \"auto_save\": \"yes\", \"code_types\": {\"ITF\": 0}}",
        R"({"allow_duplicate": true, "display_duration": [1.5, {"a": null}]})",
    };
}

std::vector<std::string> worker_seeds() {
    quorvel::WorkerAnswer answer;
    answer.sequence = 7;
    answer.outcome.read_count = 2;
    quorvel::RawResult qr;
    // The length is passed because the literal holds a NUL: 21 characters of address, the NUL and
    // the x make 23, where the plain constructor would stop at 21.
    qr.data = std::string("https://example.test/\0x", 23);
    qr.type_name = "QRCODE";
    qr.polygon = quorvel::Polygon{{1, 2}, {30.5f, 2}, {30.5f, 40}, {1, 40}};
    quorvel::RawResult ean;
    ean.data = "4901234567894";
    ean.type_code = 13;
    ean.pass = 3;
    answer.outcome.results = {qr, ean};
    quorvel::WorkerAnswer failed;
    failed.sequence = 8;
    failed.outcome.failed = true;
    failed.outcome.failure = "engine failed";
    quorvel::WorkerHello hello;
    hello.version = quorvel::PROTOCOL_VERSION;
    return {body(quorvel::encode_answer(answer)), body(quorvel::encode_answer(failed)),
            body(quorvel::encode_hello(hello))};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    write_seeds(root / "settings_loader", settings_seeds());
    write_seeds(root / "worker_answer", worker_seeds());
    // label length byte, label, data (the layout the csv_row target reads its input in)
    write_seeds(root / "csv_row", {std::string(8, '\x01') + "\x07QR Code" + "a,\"b\"\r\nc",
                                   std::string(8, '\x02') + "\x06"
                                                            "EAN-13=SUM(1,2)"});
    // A hex escape takes in every hex digit after it, so the third literal breaks before the e of
    // evil, which would otherwise join the escape. The last seed passes its length, 3, to keep the
    // leading NUL.
    write_seeds(root / "plain_text", {"plain ASCII", "l1\nl2\r\n\t\x7F",
                                      "\xE2\x80\xAE"
                                      "evil\xE2\x80\xAC\xC2\x85",
                                      std::string("\0\xFF\xC3", 3) + "日本語"});
    return 0;
}
