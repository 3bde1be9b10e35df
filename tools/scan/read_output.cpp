/*
 * Formats reads as single lines and writes them out: tab-separated fields, or JSON records for a
 * read, a loss in a frame and the close of an input. Codes can hold control bytes, so the
 * formatters escape line breaks in what they return, and write() adds the one that ends the line.
 * read_resume_file later parses the JSON records back and relies on their path, done and reads
 * keys.
 */
#include "scan/read_output.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "results/gs1_json.h"

namespace quorvel::scan {

std::string escape_field(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // As a signed char, a byte such as 0xC3 would be negative, pass for a control byte below
        // and index outside HEX. Unsigned, it is copied, which keeps UTF-8 text whole.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    // A byte of 0x1D splits into 1 and 13 and comes out as \x1D.
                    out += "\\x";
                    out += HEX[byte >> 4];
                    out += HEX[byte & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string tab_line(const ToolRead& r) {
    return escape_field(r.path) + '\t' + escape_field(r.read.label) + '\t' +
           escape_field(r.read.data);
}

std::string json_line(const ToolRead& r) {
    nlohmann::ordered_json line;
    line["path"] = r.path;
    line["frame"] = r.frame;
    line["time"] = r.read.timestamp_text;
    line["label"] = r.read.label;
    line["data"] = r.read.data;
    line["engine"] = r.engine;
    if (r.read.gs1) add_gs1_json(r.read.data, line);
    if (r.read.polygon) {
        // Starts as an array, so that a polygon without points prints as [] and not as null.
        nlohmann::ordered_json points = nlohmann::ordered_json::array();
        for (const auto& p : *r.read.polygon) points.push_back({p.x, p.y});
        line["polygon"] = std::move(points);
    } else {
        line["polygon"] = nullptr;
    }
    // Bytes that are not UTF-8 become U+FFFD rather than breaking the line.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string lost_line(const std::string& path, long long frame, const std::string& engine,
                      const std::string& why) {
    nlohmann::ordered_json line;
    line["path"] = path;
    line["frame"] = frame;
    line["engine"] = engine;
    line["lost"] = why;
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string done_line(const std::string& path, std::size_t reads) {
    nlohmann::ordered_json line;
    line["path"] = path;
    // A JSON boolean, because read_resume_file compares it with true and passes over other values.
    line["done"] = true;
    line["reads"] = reads;
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void LineWriter::write(const std::string& line) {
    // A full disk may show only when the buffer is flushed, so a line counts as written once
    // fflush has succeeded.
    const bool written = std::fwrite(line.data(), 1, line.size(), out_) == line.size() &&
                         std::fputc('\n', out_) != EOF && std::fflush(out_) == 0;
    if (!written && error_.empty()) error_ = errno != 0 ? std::strerror(errno) : "write failed";
}

}  // namespace quorvel::scan
