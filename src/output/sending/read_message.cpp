/*
 * Builds the JSON text sent for one read. ordered_json keeps the keys in the order they are set
 * here, and bytes that are not UTF-8 are handled per field, since JSON text cannot carry them.
 */
#include "output/sending/read_message.h"

#include <QByteArray>
#include <cstdio>

#include "decode/utf8.h"
#include "model/symbology.h"
#include "results/timestamp.h"

namespace quorvel {

std::string iso8601_local(std::chrono::system_clock::time_point time) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()) % 1000;
    // Before 1970 the remainder is negative; adding 1000 brings it back into range: -250 becomes
    // 750.
    const long millis = static_cast<long>((ms.count() + 1000) % 1000);
    // strftime gives "+0900"; ISO 8601's extended form wants "+09:00".
    const std::string offset = format_local_time(time, "%z");
    // From "+0900" this takes "+09" and, from index 3, "00"; a shorter offset gets "00" as its
    // minutes.
    char tail[32];
    std::snprintf(tail, sizeof tail, ".%03ld%.3s:%.2s", millis, offset.c_str(),
                  offset.size() >= 5 ? offset.c_str() + 3 : "00");
    return format_local_time(time, "%Y-%m-%dT%H:%M:%S") + tail;
}

std::string read_message_json(const OutgoingRead& read) {
    using Json = nlohmann::ordered_json;
    Json message = Json::object();
    message["schema"] = READ_MESSAGE_SCHEMA;
    message["id"] = read.id;
    message["station"] = read.station;
    message["time"] = iso8601_local(read.time);
    if (read.symbology)
        message["symbology"] = std::string(display_name(*read.symbology));
    else
        message["symbology"] = nullptr;
    message["label"] = is_valid_utf8(read.label) ? read.label : utf8_drop_invalid(read.label);
    const bool utf8 = is_valid_utf8(read.data);
    if (utf8) {
        message["text"] = read.data;
    } else {
        // The data must arrive unchanged, so it goes as Base64 with text_base64 set, while the
        // label merely loses its invalid bytes.
        const QByteArray bytes(read.data.data(), static_cast<qsizetype>(read.data.size()));
        message["text"] = bytes.toBase64().toStdString();
    }
    message["text_base64"] = !utf8;
    if (read.gs1) message["gs1"] = *read.gs1;
    // Invalid UTF-8 left in another field, such as the station, is replaced instead of making
    // dump() throw.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quorvel
